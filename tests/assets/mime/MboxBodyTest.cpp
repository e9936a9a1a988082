// mbox bodies: From-quoting both ways across line-end styles, the synthesized Received header,
// and reading what we write with Python's mailbox module.
#include <gtest/gtest.h>

#include <unicode/regex.h>

#include <memory>
#include <random>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "assets/mime/EMLEmailAsset.h"
#include "assets/mime/EmailAddressText.h"
#include "assets/mime/MboxBody.h"
#include "assets/mime/MessageTextHelpers.h"
#include "core/time/MailDates.h"
#include "platform/HostPath.h"
#include "streams/ContainerData.h"
#include "tests/assets/mime/MimeTestHelpers.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;
using VelmoorTest::CRLF;
using VelmoorTest::ParseMessage;

namespace {

// The text is copied into a string of its own that the stream shares, so callers may pass a
// temporary or change their text afterwards.
std::shared_ptr<DVDataStreamIn> Source(const std::string& text)
{
    return std::make_shared<DVStringData>(std::make_shared<std::string>(text));
}

// Gives the entry as written, without the separator line that goes before it in an mbox: "a\r\n"
// gives just "a\n". A null message is allowed; the writer then has only the text itself to take
// header fields from.
std::string MboxBody(const std::string& text, GMimeMessage* message)
{
    std::ostringstream out;
    WriteMessageAsMBOX(Source(text), message, out);
    return out.str();
}

// The way back from MboxBody, except for line ends: the entry holds LF alone whatever the message
// had, so the original style is gone and the result has CR LF.
std::string BackToEML(const std::string& body)
{
    auto out = std::make_shared<std::string>();
    WriteMBOXEntryAsEML(reinterpret_cast<const uint8_t*>(body.data()), body.size(), std::make_shared<DVStringData>(out));
    return *out;
}

std::string WithLineEnds(const std::string& lfText, const std::string& end)
{
    std::string out;
    for (char c : lfText)
        if (c == '\n')
            out += end;
        else
            out += c;
    return out;
}

const std::string kSynthesizedPrefix =
    "Received: (Synthesized by Dravene MIME Converter Same as Date. Ignore in case of forensic analysis.); ";

}  // namespace

TEST(MboxBody, FromQuotingRoundTripsWithEveryLineEnd)
{
    // A line is quoted when it begins with any number of ">" followed by "From " with its space.
    // So "From me", ">From you" and "From \n" get one more ">", while "Fromage", " From x" and
    // "from lower" stay. The last line has no end and must not be given one.
    const std::string lines = "Subject: s\n\nFrom me\n>From you\n>>From them\nFromage\n From x\nfrom lower\nFrom \nlast";
    const std::string quoted = "Subject: s\n\n>From me\n>>From you\n>>>From them\nFromage\n From x\nfrom lower\n>From \nlast";
    for (const std::string end : {"\r\n", "\n", "\r"}) {
        const std::string body = MboxBody(WithLineEnds(lines, end), nullptr);
        EXPECT_EQ(body, quoted) << "line end size " << end.size();
        EXPECT_EQ(BackToEML(body), WithLineEnds(lines, "\r\n"));
    }
    // A last line end stays a line end; a message that is one quoted line reads back too.
    EXPECT_EQ(MboxBody("a\r\n", nullptr), "a\n");
    EXPECT_EQ(BackToEML(">From x"), "From x");
    EXPECT_EQ(BackToEML(""), "");
}

// Unquoting in place looks only at a ">" that begins a line (after CR, LF or at the very start),
// whatever the line ends, and keeps every other byte where it was, line ends included.
TEST(MboxBody, UnquotingTakesOneQuoteOffEachQuotedFromLineOnly)
{
    // The quote comes off only when "From " with its space follows the run of ">" directly. That
    // is why the fifth entry comes back unchanged: "Fromage" goes on with a letter, ">From" is
    // followed by a line end or nothing, and "> From x" has a space after the ">".
    const struct {
        std::string entry;
        std::string unquoted;
    } cases[] = {
        {">From x", "From x"},
        {">>From x\n", ">From x\n"},
        {"a\n>From b\r\n>From c\r>From d", "a\nFrom b\r\nFrom c\rFrom d"},
        {"a >From b\n>x>From c\n", "a >From b\n>x>From c\n"},
        {">Fromage\n>From\n> From x\n>From", ">Fromage\n>From\n> From x\n>From"},
        {"<p>a</p>\n>>>From deep\n\n>From last\n", "<p>a</p>\n>>From deep\n\nFrom last\n"},
        {">", ">"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes(c.entry.begin(), c.entry.end());
        UnquoteMBOXEntry(bytes);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.unquoted) << c.entry;
    }
}

// A message saved from an mbox keeps its envelope line; the copies we write leave it out, so the
// header block is the message's first text.
// One ">" comes off a From line only where the line begins: after LF, CR, CR LF or at the start
// of the entry, also on a last line without its end; a ">" inside a line or before anything but a
// From prefix stays.
TEST(MboxBody, UnquotingTakesOneQuoteOffEachQuotedLineStart)
{
    // The entries that end in ">From" and ">" stop in the middle of the prefix: the comparison has
    // to make do with the bytes there are and leave the ">" in place.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {">From a\n", "From a\n"},
        {"x\n>From a\n>>From b\n>Fromage\nx >From c\n", "x\nFrom a\n>From b\n>Fromage\nx >From c\n"},
        {"a\r\n>From b\r\n>>From c\r\n", "a\r\nFrom b\r\n>From c\r\n"},
        {"a\r>From b\r", "a\rFrom b\r"},
        {"a\n>From b", "a\nFrom b"},
        {"a\n>From", "a\n>From"},
        {"a\n>", "a\n>"},
        {">From a\n>From b\n\n>From c\n", "From a\nFrom b\n\nFrom c\n"},
        {"no quote at all\n", "no quote at all\n"},
    };
    for (const auto& [entry, expected] : cases) {
        std::vector<uint8_t> bytes(entry.begin(), entry.end());
        DraveneMIMEEngineCommon::UnquoteMBOXEntry(bytes);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected) << entry;
    }
}

TEST(MboxBody, EnvelopeLineIsNotCopiedIntoTheMessage)
{
    const std::string envelope = "From someone@example.com Mon Jan  5 16:04:05 2015";
    for (const std::string end : {"\r\n", "\n", "\r"}) {
        // The body has its own "From " line, which shows that only the first line is dropped: the
        // mbox copy quotes it and the EML copy leaves it as it is.
        const std::string message = "Subject: s" + end + end + "From me" + end;
        const std::string text = envelope + end + message;
        EXPECT_EQ(MboxBody(text, nullptr), "Subject: s\n\n>From me\n") << "line end size " << end.size();
        // The length takes in the line end, so it is the offset of the message's first byte: the
        // envelope has 49 characters, which gives 51 with CR LF and 50 with LF or CR.
        EXPECT_EQ(EnvelopeLineLength(reinterpret_cast<const uint8_t*>(text.data()), text.size()), envelope.size() + end.size());

        EMLEmailAsset asset(std::make_shared<std::vector<uint8_t>>(text.begin(), text.end()), 0);
        auto eml = std::make_shared<std::string>();
        ASSERT_EQ(asset.ConvertToEML(std::make_shared<DVStringData>(eml), nullptr, nullptr), 0);
        EXPECT_EQ(*eml, message) << "line end size " << end.size();
    }
    // Only the very first line is an envelope; a quoted one is a body line of the message.
    EXPECT_EQ(MboxBody(envelope, nullptr), "");
    EXPECT_EQ(MboxBody(">" + envelope + "\n", nullptr), ">>" + envelope + "\n");
    EXPECT_EQ(MboxBody("Subject: s\n" + envelope + "\n", nullptr), "Subject: s\n>" + envelope + "\n");
    // Beginning with "From " is not enough to be an envelope: this first line is a field with a
    // space before its colon, so it is kept as message text, and quoted because it still begins
    // with "From ".
    EXPECT_EQ(MboxBody("From : a@example.com\n\nx\n", nullptr), ">From : a@example.com\n\nx\n");
}

TEST(MboxBody, SynthesizedReceivedHeaderOnlyAfterReceivedSPF)
{
    const std::string date = "Date: Mon, 05 Jan 2015 16:04:05 +0100\n";
    // What decides is which of the two fields comes first: with Received-SPF ahead the header is
    // written even though a Received follows, with Received ahead it is not. Without a Date there
    // is nothing to fill it with, so none is written.
    struct Case {
        const char* name;
        std::string headers;
        bool synthesized;
    } cases[] = {
        {"Received-SPF first", "Received-SPF: pass\n" + date + "Received: by x; " + date.substr(6), true},
        {"Received first", "Received: by x; Mon, 05 Jan 2015 16:04:05 +0100\nReceived-SPF: pass\n" + date, false},
        {"neither", date, false},
        {"Received-SPF without any date", "Received-SPF: pass\nSubject: s\n", false},
    };
    for (const auto& c : cases) {
        const std::string text = CRLF(c.headers + "\nbody\n");
        auto message = ParseMessage(text);
        for (bool given : {true, false}) {
            const std::string body = MboxBody(text, given ? message.get() : nullptr);
            const bool has = body.rfind(kSynthesizedPrefix, 0) == 0;
            EXPECT_EQ(has, c.synthesized) << c.name << (given ? " (message given)" : " (from the header block)");
            if (has) {
                // 1420470245 is 15:04:05 UTC on 5 January 2015, the moment the Date header gives
                // as 16:04:05 +0100. Comparing up to and including the first LF also shows that
                // nothing follows the date on that line.
                EXPECT_EQ(body.substr(0, body.find('\n') + 1),
                          kSynthesizedPrefix + Utilities::FormatRFC2822Date(1420470245, nullptr) + "\n");
            }
        }
    }
    // Without an empty line there is no header block, so nothing is synthesized.
    EXPECT_EQ(MboxBody("Received-SPF: pass\r\n" + date, nullptr).rfind(kSynthesizedPrefix, 0), std::string::npos);
}

TEST(MboxBody, PythonMailboxReadsWhatWeWrite)
{
    if (std::system("python3 -c 'import mailbox' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 with its mailbox module is not available";
    VelmoorTest::TempDir dir;
    const auto mboxPath = dir / "out.mbox";
    {
        // The inner block closes the file, and so flushes it, before Python opens it. Binary mode
        // keeps the line ends as they are written.
        std::ofstream out(mboxPath, std::ios::binary);
        // One message for each difficulty: CR LF ends with a From line, a quoted line and no last
        // line end, CR alone as line end, and an envelope line of its own. All four go into one
        // file, so a wrong separator would merge or split messages.
        const std::string messages[] = {
            CRLF("From: a@example.com\nSubject: first\nDate: Mon, 05 Jan 2015 16:04:05 +0100\n\nFrom here\nplain\n"),
            "From: b@example.com\nSubject: second\n\n>From there\nno end",
            "Subject: third\r\rcr only\r",
            "From someone@example.com Mon Jan  5 16:04:05 2015\nSubject: fourth\n\nenveloped\n",
        };
        for (const auto& text : messages) {
            EMLEmailAsset asset(std::make_shared<std::vector<uint8_t>>(text.begin(), text.end()), 0);
            ASSERT_EQ(asset.ConvertToMBOX(out, nullptr, nullptr), 0);
        }
    }
    const auto script = dir.WriteFile("read.py",
                                      "import mailbox, sys\n"
                                      "for m in mailbox.mbox(sys.argv[1]):\n"
                                      "    print(repr((m['Subject'], m.get_payload())))\n");
    const std::string command = "python3 " + script.string() + " " + mboxPath.string();
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string printed;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr)
        printed += buffer;
    EXPECT_EQ(pclose(pipe), 0);
    // Python's reader keeps the quoting (mboxo/mboxrd readers differ in undoing it) and takes
    // the one empty line before the next separator as the separator's: each message reads back
    // with its own line ends, none added.
    EXPECT_EQ(printed,
              "('first', '>From here\\nplain\\n')\n"
              "('second', '>>From there\\nno end\\n')\n"
              "('third', 'cr only\\n')\n"
              "('fourth', 'enveloped\\n')\n");
}

TEST(MessageTextHelpers, MboxFileTest)
{
    VelmoorTest::TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        bool mbox;
    } cases[] = {
        {"empty", "", true},
        {"separator", "From - Mon Jan 05 16:04:05 2015\nSubject: s\n", true},
        {"lower case", "from - x\n", false},
        {"other", "Subject: s\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsMBOXFile(DVPlatform::FromHostPath(dir.WriteFile(c.name, c.bytes).string())), c.mbox) << c.name;
    EXPECT_FALSE(IsMBOXFile(DVPlatform::FromHostPath((dir / "missing").string())));
}

TEST(MessageTextHelpers, ReadLineCRLF)
{
    std::istringstream two("a\r\nb");
    std::vector<uint8_t> line;
    ASSERT_TRUE(ReadLineCRLF(two, line));
    EXPECT_EQ(line, std::vector<uint8_t>{'a'});
    ASSERT_TRUE(ReadLineCRLF(two, line));
    EXPECT_EQ(line, std::vector<uint8_t>{'b'});
    EXPECT_FALSE(ReadLineCRLF(two, line));

    std::istringstream lf("\n");
    ASSERT_TRUE(ReadLineCRLF(lf, line));
    EXPECT_TRUE(line.empty());
    // A line end closes a line and does not open another, so "\n" is one empty line and not two.
    EXPECT_FALSE(ReadLineCRLF(lf, line));

    std::istringstream cr("x\ry");
    ASSERT_TRUE(ReadLineCRLF(cr, line));
    EXPECT_EQ(line, std::vector<uint8_t>{'x'});
}

TEST(MessageTextHelpers, HeaderStreamEndsAfterTheBlankLine)
{
    // The window runs up to and including the empty line. A text that begins with the empty line
    // has just that as its header block, and a text with none is header block to its end.
    struct Case {
        std::string text;
        std::string headers;
    } cases[] = {
        {"A: 1\r\nB: 2\r\n\r\nbody\r\n", "A: 1\r\nB: 2\r\n\r\n"},
        {"A: 1\n\nbody", "A: 1\n\n"},
        {"A: 1\r\rbody", "A: 1\r\r"},
        {"\r\nbody", "\r\n"},
        {"A: 1\r\nno blank line", "A: 1\r\nno blank line"},
    };
    for (const auto& c : cases) {
        auto source = std::make_shared<DVStringData>(std::make_shared<std::string>(c.text));
        auto window = GetMessageHeaderStream(source);
        ASSERT_TRUE(window);
        auto handle = LockDataStream(std::shared_ptr<DVDataStreamIn>(window));
        // The buffer is larger than the whole text, so a window that reached into the body would
        // be seen; resize cuts it to the bytes really read.
        std::string read(c.text.size() + 8, '\0');
        read.resize(handle->Read_UnLocked(read.data(), read.size()));
        EXPECT_EQ(read, c.headers) << c.text;
    }
    EXPECT_EQ(GetMessageHeaderStream(nullptr), nullptr);
}

TEST(EmailAddressText, NormalizingNamesAndAddresses)
{
    // An empty side is filled from the other one, after trimming, and "-" is put in when both are
    // empty. With search set, an address found inside the name is taken and the name stays as it
    // is; when there is none, the name itself becomes the address, as for a bare "Ann".
    struct Case {
        std::u16string name, address;
        bool search;
        std::u16string outName, outAddress;
    } cases[] = {
        {u"Ann", u"", false, u"Ann", u"Ann"},
        {u"Ann <ann@example.com>", u"", true, u"Ann <ann@example.com>", u"ann@example.com"},
        {u"Ann", u"", true, u"Ann", u"Ann"},
        {u"", u" ann@example.com ", false, u"ann@example.com", u"ann@example.com"},
        {u"  Ann  ", u"a@b.c", false, u"Ann", u"a@b.c"},
        {u"", u"", false, u"-", u"-"},
    };
    for (auto c : cases) {
        NormalizeMIMENameAndAddress(c.name, c.address, c.search);
        EXPECT_EQ(c.name, c.outName);
        EXPECT_EQ(c.address, c.outAddress);
    }
}

TEST(EmailAddressText, ExtractingAddresses)
{
    std::vector<std::u16string> found;
    EXPECT_TRUE(ExtractEmailAddresses(u"", found));
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(ExtractEmailAddresses(u"Ann <ann.o'neil+x@mail.example.com>, bob@ex-ample.org; not@valid, "
                                      u"{odd}|#$%&*=?^_`~@a.b",
                                      found));
    EXPECT_EQ(found, (std::vector<std::u16string> {u"ann.o'neil+x@mail.example.com", u"bob@ex-ample.org",
                                                   u"{odd}|#$%&*=?^_`~@a.b"}));
}

namespace {

// The address pattern as a backtracking regular expression: the reference reading of the form,
// used on short texts only.
std::vector<std::u16string> AddressesByPattern(const std::u16string& text)
{
    static const char16_t kPattern[] =
        u"[a-zA-Z0-9\\!\\#\\$\\%\\&\\'\\*\\+\\/\\=\\?\\^\\_\\`\\{\\|\\}\\~\\-]+"
        u"(?:\\.[a-zA-Z0-9\\!\\#\\$\\%\\&\\'\\*\\+\\/\\=\\?\\^\\_\\`\\{\\|\\}\\~\\-]+)*"
        u"@(?:[a-zA-Z0-9](?:[a-zA-Z0-9\\-]*[a-zA-Z0-9])?\\.)+[a-zA-Z0-9](?:[a-zA-Z0-9\\-]*[a-zA-Z0-9])?";
    UErrorCode status = U_ZERO_ERROR;
    UParseError error;
    std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(icu::UnicodeString(kPattern), error, status));
    std::vector<std::u16string> found;
    if (U_FAILURE(status))
        return found;
    // The matcher keeps a reference to this string and to the pattern, not copies, so both have to
    // outlive it; being declared first, they are destroyed last.
    const icu::UnicodeString input(text.data(), static_cast<int32_t>(text.size()));
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    while (matcher->find(status) && U_SUCCESS(status)) {
        const icu::UnicodeString match = matcher->group(status);
        found.emplace_back(match.getBuffer(), static_cast<size_t>(match.length()));
    }
    return found;
}

}  // namespace

TEST(EmailAddressText, ExtractingAgreesWithTheBacktrackingPattern)
{
    const std::u16string cases[] = {
        u"a@b.c", u"a..b@c.d", u"a.@b.c", u".a@b.c", u"a@b", u"a@b.", u"a@b.c.", u"a@b.c-", u"a@b.c-d-",
        u"a@-b.c", u"a@b-.c", u"a@b.-c", u"a@b.c.-d", u"a@b..c", u"a@b.c..d", u"x a@b.c@d.e f", u"a@b@c.d",
        u"a@b.c-.d", u"a@1.2.3", u"@a.b", u"a@@b.c", u"a.b.c@d.e.f.g", u"a@b.c d@e.f", u"\u00e9a@b.c\u00e9",
    };
    for (const auto& text : cases) {
        std::vector<std::u16string> found;
        EXPECT_TRUE(ExtractEmailAddresses(text, found));
        EXPECT_EQ(found, AddressesByPattern(text)) << std::string(text.begin(), text.end());
    }
    // Every short text over the characters that matter.
    const char16_t alphabet[] = u"a1-.@ #";
    // A fixed seed and plain remainders instead of a library distribution give the same texts on
    // every run and platform.
    std::mt19937 random(59);
    for (int n = 0; n < 4000; ++n) {
        std::u16string text(1 + random() % 14, u' ');
        for (auto& c : text)
            c = alphabet[random() % 7];
        std::vector<std::u16string> found;
        ExtractEmailAddresses(text, found);
        ASSERT_EQ(found, AddressesByPattern(text)) << std::string(text.begin(), text.end());
    }
}

TEST(EmailAddressText, LongRunsWithoutAnAddressAreReadInOnePass)
{
    // Half a megabyte of atom characters and dots with an "@" that leads nowhere, then one address:
    // a backtracking search starts over at every character and never finishes.
    std::u16string text;
    for (int i = 0; i < 130000; ++i)
        text += u"a-a.";
    // The 520000 characters before it and this "a" form one valid local part, but "-x" can't begin
    // a domain, so the whole run is given up.
    text += u"a@-x ";
    for (int i = 0; i < 30000; ++i)
        text += u"b.c-";
    text += u"d@e.f";
    std::vector<std::u16string> found;
    ExtractEmailAddresses(text, found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].size(), 30000u * 4 + 5);
}
