// MIME mail exported and restored into PST files through the export run and the PST provider:
// messages of the seeded corpus and of the MIME edge set, as the e-mail items of other stores
// hold them, split into two parts at a size limit; lspst and pypff count every message once and
// none is reported failed. A restore into a PST folder does the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "converters/ConvertersRegistration.h"
#include "pst/store/PSTAssetFolder.h"
#include "pst/store/PSTAssetStore.h"
#include "pst/store/PSTTemplateFile.h"
#include "tasks/export/OutputPSTStoreProvider.h"
#include "tests/tasks/export/ExportTestSupport.h"

using namespace VelmoorExportTest;

namespace mimetopstexport {

std::string ReadBytes(const fs::path& path)
{
    // Binary mode keeps the CRLF line ends as they are in the file. A file that cannot be opened
    // gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::shared_ptr<IAsset> MimeItem(const std::string& bytes)
{
    // The item gets its own copy of the bytes, so the export and the restore each work on fresh
    // items made from the same messages.
    return std::make_shared<EMLEmailAsset>(std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end()), 0);
}

// 200 corpus messages (with attachments) and the edge set's messages.
std::vector<std::string> Messages(const VelmoorTest::TempDir& dir)
{
    const std::string source = VELMOOR_EXPORT_TEST_DIR;
    // Cuts at the last "/tests/": /repo/tests/tasks/export gives /repo, under which the corpus
    // script and the edge set are found.
    const std::string root = source.substr(0, source.rfind("/tests/"));
    std::vector<std::string> messages;
    // A failed script yields an empty list, which the test's minimum count of messages then turns
    // into a failure.
    if (std::system(("/usr/bin/python3 '" + root + "/bench/corpus/make_corpus.py' --out '" + (dir / "corpus").string() +
                     "' --messages 200 --min-kb 1 --max-kb 40 --attachments 0.5 --folders 1 --forms files >/dev/null")
                        .c_str()) != 0)
        return messages;
    std::vector<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "corpus" / "files"))
        if (entry.is_regular_file())
            paths.push_back(entry.path());
    for (const auto& entry : fs::directory_iterator(root + "/tests/converters/mail/mime_edge"))
        paths.push_back(entry.path());
    // Directory iteration has no fixed order; sorting keeps the order in which messages are added,
    // and so the place of the split, from depending on it.
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths)
        messages.push_back(ReadBytes(path));
    return messages;
}

std::vector<fs::path> PstFiles(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".pst")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

size_t CountWithLspst(const fs::path& file)
{
    const std::string listing = CommandOutput("/usr/bin/lspst '" + file.string() + "' 2>/dev/null");
    size_t count = 0;
    // Counts the marker wherever it occurs in the listing, so the result equals the number of
    // messages only while no listed text contains the marker itself.
    for (size_t at = listing.find("Subject: "); at != std::string::npos; at = listing.find("Subject: ", at + 1))
        ++count;
    return count;
}

size_t CountWithPypff(const fs::path& file)
{
    // Adds up the messages of the root and, recursively, of its subfolders. Error output is merged
    // in, so a Python traceback parses as 0 and fails the comparison in the test.
    const std::string output = CommandOutput(
        "/usr/bin/python3 -c \"import sys, pypff\n"
        "f = pypff.file(); f.open(sys.argv[1])\n"
        "def count(folder):\n"
        "    return folder.number_of_sub_messages + sum(count(folder.get_sub_folder(i)) for i in range(folder.number_of_sub_folders))\n"
        "print(count(f.get_root_folder()))\" '" + file.string() + "' 2>&1");
    return size_t(std::strtoul(output.c_str(), nullptr, 10));
}

TEST(MIMEToPSTExport, MimeMailExportsIntoTwoPartsAndRestoresIntoAFolder)
{
    if (!fs::exists("/usr/bin/lspst"))
        GTEST_SKIP() << "lspst is not installed";
    RegisterConverters();
    VelmoorTest::TempDir dir;
    const auto messages = Messages(dir);
    // 200 corpus messages plus at least 30 from the edge set.
    ASSERT_GE(messages.size(), 230u);

    auto store = SourceStore::Make(u"\\backups\\Mail.mbox", u"Mail.mbox");
    auto folder = store->Folder(u"Mail");
    for (const auto& m : messages)
        folder->Add(MimeItem(m));
    // Each call builds a new provider over the same source folder and closes its stores before the
    // files are listed, so the readers see finished files. A split size of 0 gives one file.
    auto exportInto = [&](const fs::path& out, int64_t splitSize) {
        fs::create_directories(out);
        auto provider = std::make_shared<OutputPSTStoreProvider>(SystemPath(out), std::vector<int>{}, splitSize,
                                                                 u"Export", u"pst", false, false);
        ExportResult result;
        int64_t counter = 0;
        RunExport({}, result, nullptr, {folder}, nullptr, nullptr, provider, 0, true, counter);
        EXPECT_EQ(result.processed, int64_t(messages.size()));
        EXPECT_EQ(result.failed, 0);
        EXPECT_EQ(provider->CloseOutputStores(nullptr, nullptr), 0);
        return PstFiles(out);
    };
    // Whole, to learn the file's size; then split at 60 % of it: two parts.
    const auto whole = exportInto(dir / "whole", 0);
    ASSERT_EQ(whole.size(), 1u);
    // Multiplies before dividing, in integers: a whole file of 1,000,000 bytes gives a limit of
    // 600,000, which leaves about 40 % for the second part. A limit under half the size could need
    // a third.
    const auto parts = exportInto(dir / "split", int64_t(fs::file_size(whole[0]) * 6 / 10));
    EXPECT_EQ(parts.size(), 2u);
    // Summed over the parts, so a message lost at the split, or written to both sides of it,
    // changes the total. Two independent readers have to agree on it.
    size_t listed = 0, read = 0;
    for (const auto& part : parts) {
        listed += CountWithLspst(part);
        read += CountWithPypff(part);
    }
    EXPECT_EQ(listed, messages.size());
    EXPECT_EQ(read, messages.size());

    // A restore into a folder of a writable PST.
    const fs::path restored = dir / "restored.pst";
    ASSERT_EQ(CreatePSTFromTemplate(SystemPath(restored)), 0);
    {
        // The block closes and releases the store before lspst and pypff open the same file.
        auto target = std::make_shared<PSTAssetStore>(SystemPath(restored), u"Restored", nullptr, 0, u"");
        ASSERT_EQ(target->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr), 0);
        std::shared_ptr<IAssetFolderMutable> box;
        ASSERT_EQ(target->GetRootFolderMutable()->CreateAssetFolder(u"Restored mail", FolderTypeMail, "", nullptr, nullptr, box), 0);
        size_t copied = 0;
        // A failed item does not stop the loop; it only leaves copied short, so the check below
        // shows how many were refused.
        for (const auto& m : messages)
            copied += box->UpdateAsset(MimeItem(m), nullptr, nullptr, nullptr, "").status == 0 ? 1 : 0;
        EXPECT_EQ(copied, messages.size());
        // Called once after the whole batch, while the store is still open, not after each item.
        box->NotifyContentUpdated(nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(target->CloseStore(nullptr, nullptr), 0);
    }
    // The count covers the whole file and not just the new folder, so it also requires that the
    // template brings no messages of its own.
    EXPECT_EQ(CountWithLspst(restored), messages.size());
    EXPECT_EQ(CountWithPypff(restored), messages.size());
}

}  // namespace mimetopstexport
