// The e-mail record beside Python's email package on the same messages: subject, message id,
// date, the number of addresses per header and the attachment names agree, apart from the known
// differences listed below.
#include <gtest/gtest.h>

#include <gmime/gmime.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "stores/viewcache/indexing/ViewCacheIndexing.h"
#include "tests/stores/viewcache/records/IndexingTestSupport.h"
#include "tests/support/ChildProcess.h"

using namespace DraveneMIMEEngineCommon;
using namespace ViewCacheTest;

namespace {

// Runs the same messages through BuildEmailRecord and through a Python script and compares the
// results field by field. Each message is written to a file, one Python process prints one line
// per file, and Split cuts that line into fields. RecordFields builds the same list from the
// record. The script, RecordFields and the test's names array share one order of nine fields, so
// they must change together. Entries in kKnownDifferences refer to messages by position in this
// array, so a message inserted earlier shifts them.
const char* const kCorpus[] = {
    // Encoded words (Q and B), folded subject, two From mailboxes.
    "From: =?utf-8?q?Jos=C3=A9?= <jose@x>, Ann <ann@x>\r\nTo: bob@x\r\n"
    "Subject: =?utf-8?b?Q2Fmw6k=?= and\r\n more\r\nDate: Tue, 02 Jan 2024 10:00:00 +0100\r\n"
    "Message-ID: <one@x>\r\n\r\nbody\r\n",
    // Obsolete zone name, Cc and Bcc lists, quoted display names with commas.
    "From: \"Lee, Ann\" <ann@x>\r\nCc: a@x, b@x, \"C, D\" <c@x>\r\nBcc: z@x\r\nSubject: plain\r\n"
    "Date: Wed, 3 Jan 2024 08:30:00 EST\r\nMessage-ID: <two@x>\r\n\r\nbody\r\n",
    // Attachments: RFC 2231 name, name from Content-Type only, inline image, nameless part.
    "From: a@x\r\nTo: b@x\r\nSubject: files\r\nDate: Thu, 04 Jan 2024 00:00:00 +0000\r\nMessage-ID: <three@x>\r\n"
    "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=m\r\n\r\n"
    "--m\r\nContent-Type: text/plain\r\n\r\nsee files\r\n"
    "--m\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename*=UTF-8''r%C3%A9sum%C3%A9.pdf\r\n\r\n%PDF\r\n"
    "--m\r\nContent-Type: text/csv; name=\"data.csv\"\r\nContent-Disposition: attachment\r\n\r\na,b\r\n"
    "--m\r\nContent-Type: image/png; name=pic.png\r\nContent-Disposition: inline\r\n\r\npng\r\n"
    "--m\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment\r\n\r\nxx\r\n--m--\r\n",
    // A group in To, Reply-To, no Date, no Message-ID.
    "From: a@x\r\nTo: team: c@x, d@x;, e@x\r\nReply-To: r@x\r\nSubject: group\r\n\r\nbody\r\n",
    // Encoded attachment name in the old form and an ISO-8859-1 subject.
    "From: a@x\r\nSubject: =?iso-8859-1?q?r=E9union?=\r\nDate: Fri, 05 Jan 2024 12:00:00 -0800\r\nMessage-ID: <five@x>\r\n"
    "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=m\r\n\r\n"
    "--m\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
    "--m\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"=?utf-8?q?pr=C3=A9sentation.pdf?=\"\r\n\r\n%PDF\r\n--m--\r\n",
};

// Line breaks inside a field become spaces, since the reader expects exactly one line per message.
// A missing date prints as 0. Only parts with an attachment disposition are named, so the inline
// pic.png is left out, and a nameless part adds an empty name: the third message ends in
// "data.csv/".
const char* const kPythonScript =
    "import sys, email, email.policy, email.utils\n"
    "for path in sys.argv[1:]:\n"
    "    m = email.message_from_bytes(open(path, 'rb').read(), policy=email.policy.default)\n"
    "    f = []\n"
    "    f.append(str(m['subject'] or ''))\n"
    "    f.append((m['message-id'] or '').strip().strip('<>'))\n"
    "    d = m['date']\n"
    "    f.append(str(int(email.utils.parsedate_to_datetime(str(d)).timestamp())) if d else '0')\n"
    "    for h in ('from', 'to', 'cc', 'bcc', 'reply-to'):\n"
    "        f.append(str(len(email.utils.getaddresses([str(v) for v in m.get_all(h, [])]))))\n"
    "    names = [p.get_filename() or '' for p in m.walk() if p.get_content_disposition() == 'attachment']\n"
    "    f.append('/'.join(names))\n"
    "    print('\\x1f'.join(x.replace('\\n', ' ') for x in f))\n";

// Known differences: the record counts a group as one address of its header, where Python's
// getaddresses lists the group's members.
struct Difference {
    std::string ours;
    std::string theirs;
};
// The key is the message index and the field index, both from zero; field 4 is To. The group plus
// e@x makes 2 for the record, while Python counts c@x, d@x and e@x.
const std::map<std::pair<size_t, int>, Difference> kKnownDifferences = {
    {{3, 4}, {"2", "3"}},  // message 3, To: "team: c@x, d@x;, e@x"
};

std::vector<std::string> Split(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\x1f'))
        fields.push_back(field);
    // getline reports no empty field after a final separator. A message without attachments ends
    // in one, so without this line it would give eight fields instead of nine.
    if (!line.empty() && line.back() == '\x1f')
        fields.emplace_back();
    return fields;
}

// The record's fields in the script's order.
std::vector<std::string> RecordFields(const ViewCacheEmailRecord& r)
{
    std::vector<std::string> fields {r.Subject, r.MessageID, std::to_string(r.DateSent)};
    // Same order as the header loop in the script.
    for (int type : {RecipientFrom, RecipientTo, RecipientCC, RecipientBCC, RecipientReplyTo}) {
        size_t count = 0;
        for (const RecipientEntry& entry : r.Recipients) {
            if (entry.Type != type)
                continue;
            // One entry may hold several addresses, so the text is parsed again and its length
            // added. A group counts as one element. The parser returns null when it finds no
            // address, and otherwise a list the caller must release.
            InternetAddressList* list = internet_address_list_parse(nullptr, entry.AddressList.c_str());
            count += list ? static_cast<size_t>(internet_address_list_length(list)) : 0;
            if (list)
                g_object_unref(list);
        }
        fields.push_back(std::to_string(count));
    }
    std::string joined;
    bool first = true;
    for (const AttachmentEntry& attachment : r.Attachments) {
        // Other kinds are skipped to match the script, which looks at attachment dispositions
        // only.
        if (attachment.Kind != 1)
            continue;
        // The flag is needed because a name may be empty: testing whether the joined text is empty
        // would lose the slash after a nameless first attachment.
        joined += (first ? "" : "/") + attachment.Name;
        first = false;
    }
    fields.push_back(joined);
    return fields;
}

}  // namespace

TEST(EmailRecordPeer, PythonsEmailPackageReadsTheSameFields)
{
    if (std::system("/usr/bin/python3 -c 'import email.policy' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 with its email package is not installed";
    VelmoorTest::TempDir dir;
    std::vector<std::string> argv = {"/usr/bin/python3", "-c", kPythonScript};
    // The script prints in argument order, so line i of its output belongs to message i.
    for (size_t i = 0; i < std::size(kCorpus); ++i)
        argv.push_back(dir.WriteFile("m" + std::to_string(i) + ".eml", kCorpus[i]).string());
    VelmoorTest::ChildProcess python(argv);
    ASSERT_TRUE(python.Started());
    const char* names[] = {"Subject", "Message-ID", "Date", "From", "To", "Cc", "Bcc", "Reply-To", "attachments"};
    for (size_t i = 0; i < std::size(kCorpus); ++i) {
        std::string line;
        ASSERT_TRUE(python.ReadLine(line)) << "message " << i;
        // Only line ends are trimmed. A trailing field separator has to stay, because it marks an
        // empty last field.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        const std::vector<std::string> theirs = Split(line);
        auto mail = ParseMail(kCorpus[i]);
        const std::vector<std::string> ours =
            RecordFields(BuildEmailRecord(mail->GetMessage().get(), 0, 1, 0, 0, "", "", 0));
        // Stops here on a mismatch, since the loop below indexes both lists by the same number.
        ASSERT_EQ(theirs.size(), ours.size()) << "message " << i << ": " << line;
        for (size_t f = 0; f < ours.size(); ++f) {
            const auto known = kKnownDifferences.find({i, static_cast<int>(f)});
            if (known == kKnownDifferences.end()) {
                EXPECT_EQ(theirs[f], ours[f]) << "message " << i << ", " << names[f];
            } else {
                // Both sides are pinned, so a listed difference that disappears or changes also
                // fails the test.
                EXPECT_EQ(ours[f], known->second.ours) << "message " << i << ", " << names[f];
                EXPECT_EQ(theirs[f], known->second.theirs) << "message " << i << ", " << names[f];
            }
        }
    }
}
