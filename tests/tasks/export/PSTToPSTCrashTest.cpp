// The export of a PST file's items into split PST files through the export run, killed with
// SIGKILL at 6 points of its run: every part it leaves passes pstcat check, opens in lspst and
// pypff, holds only whole messages (subject, body, both recipients and the attachment's bytes as
// in the source) and, killed before the end, is named as incomplete; a later run over the same
// folder leaves those parts as they are.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "pst/ltp/Folder.h"
#include "pst/messaging/Message.h"
#include "tasks/export/OutputPSTStoreProvider.h"
#include "tests/support/ChildProcess.h"
#include "tests/tasks/export/ExportTestSupport.h"

using namespace VelmoorExportTest;

namespace psttopstcrash {

constexpr uint32_t kSubject = 0x0037001F;
constexpr uint32_t kBody = 0x1000001F;
constexpr uint32_t kAttachData = 0x37010102;
constexpr int kPerFolder = 60;
const char16_t* const kFolders[] = {u"Mail", u"Projects"};

DVWString SubjectOf(int folder, int i)
{
    return u"item " + DraveneStringUtilities::UTF8ToWide(std::to_string(folder) + "-" + std::to_string(i));
}

DVWString BodyOf(int folder, int i)
{
    return DVWString(size_t(100 + (i * 997 + folder * 31) % 30000), char16_t(u'a' + (i + folder) % 26));
}

std::vector<uint8_t> AttachmentOf(int folder, int i)
{
    std::vector<uint8_t> data(size_t(1 + (i * 1777 + folder * 7) % 25000));
    for (size_t k = 0; k < data.size(); ++k)
        data[k] = uint8_t(k * 31 + size_t(i));
    return data;
}

void WriteSource(const fs::path& path)
{
    auto store = std::make_shared<PSTAssetStore>(SystemPath(path), u"Source", nullptr, 0, u"");
    ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr), 0);
    for (int f = 0; f < 2; ++f) {
        std::shared_ptr<IAssetFolderMutable> made;
        ASSERT_EQ(store->GetRootFolderMutable()->CreateAssetFolder(kFolders[f], FolderTypeMail, "", nullptr, nullptr, made), 0);
        auto folder = std::static_pointer_cast<PSTAssetFolder>(made)->GetPSTFolder();
        for (int i = 0; i < kPerFolder; ++i) {
            auto m = folder->create_message(u"IPM.Note");
            const DVWString subject = SubjectOf(f, i);
            const DVWString body = BodyOf(f, i);
            const DVWString* text = &subject;
            m->write_prop(kSubject, &text);
            text = &body;
            m->write_prop(kBody, &text);
            m->add_recipient(u"Ann Example", 1, u"ann@example.com", u"SMTP");
            m->add_recipient(u"Bob Example", 2, u"bob@example.com", u"SMTP");
            m->add_attachment(u"a.bin", u"", u"", u"a.bin", u"a.bin", u"application/octet-stream", AttachmentOf(f, i),
                              u".bin", false);
            m->save();
        }
        folder.reset();
        made->NotifyContentUpdated(nullptr, nullptr, nullptr, nullptr);
    }
    ASSERT_EQ(store->CloseStore(nullptr, nullptr), 0);
}

void WalkMessages(const std::shared_ptr<pstsdk::folder>& folder, size_t depth,
                  std::vector<std::shared_ptr<pstsdk::message>>& messages)
{
    if (depth > 8)
        return;
    if (folder->get_contents_table()->size() > 0)
        for (auto it = folder->message_begin(); it != folder->message_end(); ++it)
            messages.push_back(*it);
    const auto range = folder->child_folders();
    for (auto it = range.begin(); it != range.end(); ++it)
        WalkMessages(*it, depth + 1, messages);
}

// The messages of every part in the folder, each checked whole; their subjects.
std::multiset<DVWString> CheckParts(const fs::path& out, const std::map<DVWString, std::pair<int, int>>& sources,
                                    std::map<fs::path, std::string>* contents)
{
    std::multiset<DVWString> held;
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
        if (entry.path().extension() != ".pst")
            continue;
        const std::string file = entry.path().string();
        SCOPED_TRACE(file);
        if (contents)
            (*contents)[entry.path()] = VelmoorTest::ReadFile(entry.path());
        EXPECT_TRUE(VelmoorTest::RunCommand({VELMOOR_PSTCAT, "check", file}));
        EXPECT_EQ(std::system(("/usr/bin/lspst '" + file + "' >/dev/null 2>&1").c_str()), 0);
        EXPECT_TRUE(VelmoorTest::RunCommand(
            {"/usr/bin/python3", "-c", "import sys, pypff\nf = pypff.file(); f.open(sys.argv[1]); f.get_root_folder()", file}));
        pstsdk::pst pst(SystemPath(entry.path()));
        std::vector<std::shared_ptr<pstsdk::message>> messages;
        WalkMessages(pst.open_root_folder(), 0, messages);
        for (const auto& message : messages) {
            const auto& bag = message->get_property_bag();
            const DVWString subject = bag.read_string_prop(kSubject);
            const auto source = sources.find(subject);
            if (source == sources.end()) {
                ADD_FAILURE() << "a message nobody exported: " << DraveneStringUtilities::WideToUTF8(subject);
                continue;
            }
            const auto [f, i] = source->second;
            held.insert(subject);
            EXPECT_EQ(bag.read_string_prop(kBody), BodyOf(f, i));
            EXPECT_EQ(message->recipient_count(), 2u);
            EXPECT_EQ(message->attachment_count(), 1u);
            if (message->attachment_count() == 1)
                EXPECT_EQ((*message->attachment_begin())->get_property_bag().read_variable_value(kAttachData), AttachmentOf(f, i));
        }
    }
    return held;
}

// The parts in the folder whose names say they are incomplete.
size_t IncompleteParts(const fs::path& out)
{
    size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out))
        if (entry.path().extension() == ".pst" && entry.path().filename().string().find(" (incomplete)") != std::string::npos)
            ++count;
    return count;
}

TEST(PSTToPSTCrash, EveryKilledExportLeavesPartsOfWholeMessages)
{
    if (!fs::exists("/usr/bin/lspst"))
        GTEST_SKIP() << "lspst is not installed";
    VelmoorTest::TempDir dir;
    const fs::path source = dir / "source.pst";
    WriteSource(source);
    std::map<DVWString, std::pair<int, int>> sources;
    for (int f = 0; f < 2; ++f)
        for (int i = 0; i < kPerFolder; ++i)
            sources[SubjectOf(f, i)] = {f, i};
    const std::string split = "1500000";

    // A whole run first: how long it takes, and that it ends well with every item once.
    const auto started = std::chrono::steady_clock::now();
    {
        VelmoorTest::ChildProcess child({PST_TO_PST_EXPORT_CHILD, source.string(), (dir / "whole").string(), split});
        std::string line;
        while (child.ReadLine(line) && line.rfind("done", 0) != 0) {
        }
        EXPECT_EQ(line, "done " + std::to_string(2 * kPerFolder) + " 0");
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    {
        const auto whole = CheckParts(dir / "whole", sources, nullptr);
        EXPECT_EQ(whole.size(), sources.size());
        EXPECT_EQ(std::set<DVWString>(whole.begin(), whole.end()).size(), sources.size());
        // A finished export's parts have their own names.
        EXPECT_EQ(IncompleteParts(dir / "whole"), 0u);
    }

    std::mt19937 random(77);
    std::uniform_real_distribution<double> when(0.0, seconds);
    for (int run = 0; run < 6; ++run) {
        SCOPED_TRACE(run);
        const fs::path out = dir / ("run" + std::to_string(run));
        fs::create_directories(out);
        double killedAfter = 0;
        {
            VelmoorTest::ChildProcess child({PST_TO_PST_EXPORT_CHILD, source.string(), out.string(), split});
            std::string line;
            ASSERT_TRUE(child.ReadLine(line));
            killedAfter = when(random);
            std::this_thread::sleep_for(std::chrono::duration<double>(killedAfter));
            child.Kill(SIGKILL);
        }
        std::map<fs::path, std::string> left;
        const auto held = CheckParts(out, sources, &left);
        // Killed before its end, the run leaves parts that say they are incomplete (or none, killed
        // before it made its first); killed after it, parts of their own names that hold every
        // item. Killed while it closes its parts, one after another, the parts closed so far have
        // their own names and the others still say they are incomplete.
        const size_t incomplete = IncompleteParts(out);
        if (incomplete == 0 && !left.empty())
            EXPECT_EQ(held.size(), sources.size());
        // An item is exported once: no part holds it twice, nor two parts.
        EXPECT_EQ(std::set<DVWString>(held.begin(), held.end()).size(), held.size());
        std::printf("run %d: killed after %.2f s, %zu parts, %zu messages held\n", run, killedAfter, left.size(), held.size());

        // A new run over the folder makes new parts and leaves the killed run's parts as they were.
        if (run % 3 != 2)
            continue;
        {
            VelmoorTest::ChildProcess child({PST_TO_PST_EXPORT_CHILD, source.string(), out.string(), split});
            std::string line;
            while (child.ReadLine(line) && line.rfind("done", 0) != 0) {
            }
            EXPECT_EQ(line.rfind("done", 0), 0u) << line;
        }
        for (const auto& [path, bytes] : left)
            EXPECT_EQ(VelmoorTest::ReadFile(path), bytes) << path;
        const auto again = CheckParts(out, sources, nullptr);
        EXPECT_EQ(again.size(), held.size() + sources.size());
    }
}

}  // namespace psttopstcrash
