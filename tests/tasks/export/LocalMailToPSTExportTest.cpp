// Mail of local mail files (mbox entries, partial Apple Mail messages) converted into PST and EML
// files by the export run, read back by pypff and Python's email: every target reads a message as
// its sender wrote it, and what the mailbox does not hold is named in the run's report.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "converters/ConvertersRegistration.h"
#include "stores/localmail/EMLXEmailAsset.h"
#include "stores/localmail/MBOXEmailAsset.h"
#include "tasks/export/OutputPSTStoreProvider.h"
#include "tests/tasks/export/ExportTestSupport.h"

using namespace VelmoorExportTest;

namespace localmailtopstexport {

bool HavePypff()
{
    return CommandOutput("/usr/bin/python3 -c 'import pypff; print(1)' 2>/dev/null").rfind("1", 0) == 0;
}

std::vector<fs::path> FilesNamed(const fs::path& folder, const std::string& extension)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().extension() == extension)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// pypff's reading of every message of the file: its plain body, then per attachment
// "name|size", one line per message (texts as Python writes repr of them).
std::string ReadWithPypff(const fs::path& pst)
{
    return CommandOutput("/usr/bin/python3 -c \"import sys, pypff\n"
                         "f = pypff.file(); f.open(sys.argv[1])\n"
                         "def walk(folder):\n"
                         "    for i in range(folder.number_of_sub_messages):\n"
                         "        m = folder.get_sub_message(i)\n"
                         "        names = []\n"
                         "        for k in range(m.number_of_attachments):\n"
                         "            a = m.get_attachment(k)\n"
                         "            name = [e.data_as_string for r in [a.get_record_set(0)] for e in r.entries if e.entry_type == 0x3707]\n"
                         "            try:\n"
                         "                size = a.size\n"
                         "            except OSError:\n"
                         "                size = 0\n"
                         "            names.append('%s|%d' % ((name or [''])[0], size))\n"
                         "        print(repr((m.plain_text_body or b'').rstrip(b'\\\\0')), ' '.join(names))\n"
                         "    for i in range(folder.number_of_sub_folders):\n"
                         "        walk(folder.get_sub_folder(i))\n"
                         "walk(f.get_root_folder())\" '" + pst.string() + "' 2>&1");
}

// Python's email: the decoded text of the message's first text part.
std::string ReadWithPythonEmail(const fs::path& eml)
{
    return CommandOutput("/usr/bin/python3 -c \"import sys, email, email.policy\n"
                         "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
                         "print(repr(m.get_body(('plain',)).get_content()))\" '" + eml.string() + "' 2>&1");
}

ExportRunOutcome ExportInto(const fs::path& out, const std::string& target, const std::shared_ptr<IAssetFolder>& folder)
{
    fs::create_directories(out);
    std::shared_ptr<IOutputStoreProvider> provider;
    if (target == "pst")
        provider = std::make_shared<OutputPSTStoreProvider>(SystemPath(out), std::vector<int> {}, 0, u"Export", u"pst",
                                                            false, false);
    else
        provider = std::make_shared<OutputGeneralFormatStoreProvider>(SystemPath(out), 7, std::vector<int> {3, 4, 5},
                                                                      std::vector<int> {3, 4, 5}, false);
    return RunIntoReport(out, provider, {folder});
}

}  // namespace localmailtopstexport

using namespace localmailtopstexport;

// A body line "From ..." is quoted ">From ..." in the file; PST and EML targets alike read it back
// with one ">" taken off, as the mbox target keeps it quoted.
TEST(LocalMailToPSTExport, MboxFromQuotingIsUndoneForEveryTarget)
{
    if (!HavePypff())
        GTEST_SKIP() << "pypff is not installed";
    RegisterConverters();
    VelmoorTest::TempDir dir;
    const std::string entry = "From: Probe <probe@example.org>\nTo: t@example.org\nSubject: quoted from\n"
                              "Date: Tue, 05 Mar 2019 14:02:03 +0000\nMessage-ID: <q1@fromq>\n\n"
                              "line one\n>From the quoted line\n>>From twice quoted\nlast\n";
    auto store = SourceStore::Make(u"\\mail\\from-quoting.mbox", u"from-quoting.mbox");
    auto folder = store->Folder(u"from-quoting");
    folder->Add(std::make_shared<MBOXEmailAsset>(std::vector<uint8_t>(entry.begin(), entry.end())));

    const auto pst = ExportInto(dir / "pst", "pst", folder);
    EXPECT_EQ(pst.result.processed, 1);
    EXPECT_EQ(pst.result.failed, 0);
    const auto files = FilesNamed(dir / "pst", ".pst");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(ReadWithPypff(files[0]), "b'line one\\r\\nFrom the quoted line\\r\\n>From twice quoted\\r\\nlast\\r\\n' \n");

    const auto eml = ExportInto(dir / "eml", "eml", folder);
    EXPECT_EQ(eml.result.processed, 1);
    const auto emls = FilesNamed(dir / "eml", ".eml");
    ASSERT_EQ(emls.size(), 1u);
    EXPECT_EQ(ReadWithPythonEmail(emls[0]), "'line one\\nFrom the quoted line\\n>From twice quoted\\nlast\\n'\n");
}

// A partial Apple Mail message whose Attachments folder is gone: its attachments go into the PST
// with their names and no data, and the report names each one under the message.
TEST(LocalMailToPSTExport, AppleMailAttachmentsNotInTheMailboxAreNamed)
{
    if (!HavePypff())
        GTEST_SKIP() << "pypff is not installed";
    RegisterConverters();
    VelmoorTest::TempDir dir;
    std::string message = "From: a@example.com\r\nSubject: partial\r\nDate: Mon, 05 Jan 2015 14:03:09 +0000\r\n"
                          "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nbody\r\n";
    for (const char* name : {"report.pdf", "photo.jpg"})
        message += std::string("--b\r\nContent-Type: application/octet-stream; name=\"") + name +
                   "\"\r\nContent-Disposition: attachment; filename=\"" + name +
                   "\"\r\nContent-Transfer-Encoding: base64\r\nX-Apple-Content-Length: 4096\r\n\r\n\r\n";
    message += "--b--\r\n";
    fs::create_directories(dir / "INBOX.mbox" / "Messages");
    const fs::path path = dir / "INBOX.mbox" / "Messages" / "77.partial.emlx";
    std::ofstream(path, std::ios::binary) << message.size() << "\n" << message << "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict/></plist>\n";
    auto store = SourceStore::Make(u"\\mail", u"mail");
    auto folder = store->Folder(u"INBOX");
    folder->Add(std::make_shared<EMLXEmailAsset>(SystemPath(path)));

    const auto outcome = ExportInto(dir / "pst", "pst", folder);
    EXPECT_EQ(outcome.result.processed, 1);
    for (const char* name : {"report.pdf", "photo.jpg"}) {
        const std::string line = std::string("[Info] The attachment \"") + name +
                                 "\" (application/octet-stream, part " + (name[0] == 'r' ? "2" : "3") +
                                 ") is written without its data: Apple Mail did not keep it in the mailbox";
        const size_t at = outcome.report.find(line);
        EXPECT_NE(at, std::string::npos) << outcome.report;
        EXPECT_LT(outcome.report.find("Subject : partial"), at) << "named under its message";
    }
    const auto files = FilesNamed(dir / "pst", ".pst");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(ReadWithPypff(files[0]), "b'body' report.pdf|0 photo.jpg|0\n");
}
