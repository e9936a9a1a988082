// The export of MIME items into split PST files, killed with SIGKILL at 20 points of its run:
// every file it leaves passes pstcat check, opens in lspst and pypff, and holds only whole
// messages, each equal to its source under the survival table of the MIME round trip.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "converters/mail/PSTMessageConversion.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/Message.h"
#include "pst/ndb/DbContext.h"
#include "tests/support/ChildProcess.h"
#include "tests/tasks/export/ExportTestSupport.h"

using namespace VelmoorExportTest;

namespace mimetopstcrash {

// Ties a message read back from a PST to its source: the value is looked up among the keys
// SourcesById takes from the source files.
constexpr uint32_t kMessageId = 0x1035001F;

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Message-ID -> source file, from the parsed sources' own header.
std::map<std::string, fs::path> SourcesById(const fs::path& folder)
{
    std::map<std::string, fs::path> byId;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string text = ReadBytes(entry.path());
        const auto at = text.find("\nMessage-ID: ");
        // The leading newline in the first search keeps the match at the start of a line; the
        // plain search covers a file that opens with this header. Either way start lands on the M
        // of the name.
        const auto start = at == std::string::npos ? text.find("Message-ID: ") : at + 1;
        if (start == std::string::npos)
            continue;
        const auto end = text.find_first_of("\r\n", start);
        // The header name with its colon and space is 12 characters. For "Message-ID: <m1@x>" at
        // start 0 the line ends at 18, so 6 characters from position 12 are taken, angle brackets
        // included.
        std::string id = text.substr(start + 12, end - start - 12);
        while (!id.empty() && id.back() == ' ')
            id.pop_back();
        // A repeated id would replace the earlier path, and a message could then be compared with
        // another one's source; the corpus is made with --duplicates 0.
        byId[id] = entry.path();
    }
    return byId;
}

void WalkMessages(const std::shared_ptr<pstsdk::folder>& folder, size_t depth,
                  std::vector<std::shared_ptr<pstsdk::message>>& messages)
{
    // The root is depth 0, so folders down to depth 8 are read, and the walk ends even if a
    // damaged file links its folders in a circle.
    if (depth > 8)
        return;
    if (folder->get_contents_table()->size() > 0)
        for (auto it = folder->message_begin(); it != folder->message_end(); ++it)
            messages.push_back(*it);
    const auto range = folder->child_folders();
    for (auto it = range.begin(); it != range.end(); ++it)
        WalkMessages(*it, depth + 1, messages);
}

TEST(MIMEToPSTCrash, EveryKilledExportLeavesFilesOfWholeMessages)
{
    if (!fs::exists("/usr/bin/lspst"))
        GTEST_SKIP() << "lspst is not installed";
    VelmoorTest::TempDir dir;
    const std::string source = VELMOOR_EXPORT_TEST_DIR;
    const std::string root = source.substr(0, source.rfind("/tests/"));
    const fs::path sources = dir / "sources";
    fs::create_directories(sources);
    // 100 corpus messages with unique ids, and the edge set.
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + root + "/bench/corpus/make_corpus.py' --out '" + (dir / "corpus").string() +
                           "' --messages 100 --min-kb 1 --max-kb 30 --attachments 0.5 --duplicates 0 --folders 1 --forms files >/dev/null")
                              .c_str()),
              0);
    // The corpus tree is flattened into one folder; the prefix keeps its names apart from the edge
    // set's, since copy_file throws when the target exists.
    for (const auto& entry : fs::recursive_directory_iterator(dir / "corpus" / "files"))
        if (entry.is_regular_file())
            fs::copy_file(entry.path(), sources / ("c-" + entry.path().filename().string()));
    for (const auto& entry : fs::directory_iterator(root + "/tests/converters/mail/mime_edge"))
        fs::copy_file(entry.path(), sources / entry.path().filename());
    const auto byId = SourcesById(sources);
    const std::string split = "400000";

    // A whole run first: how long it takes, and that it ends well.
    const auto started = std::chrono::steady_clock::now();
    {
        VelmoorTest::ChildProcess child({MIME_TO_PST_EXPORT_CHILD, sources.string(), (dir / "whole").string(), split});
        std::string line;
        // Reads on until a line starts with "done" or the output ends; in the second case the
        // check below fails and shows the last line.
        while (child.ReadLine(line) && line.rfind("done", 0) != 0) {
        }
        EXPECT_EQ(line.rfind("done", 0), 0u) << line;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // The fixed seed repeats the same fractions on each test run, but the kill times scale with
    // the duration just measured.
    std::mt19937 random(85);
    std::uniform_real_distribution<double> when(0.0, seconds);
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        const fs::path out = dir / ("run" + std::to_string(run));
        fs::create_directories(out);
        double killedAfter = 0;
        {
            VelmoorTest::ChildProcess child({MIME_TO_PST_EXPORT_CHILD, sources.string(), out.string(), split});
            std::string line;
            // The delay counts from the child's first line, so start-up is not part of it. The
            // measured duration does include start-up, so a late draw can fall after the export
            // has ended; that run is checked like the others.
            ASSERT_TRUE(child.ReadLine(line));
            killedAfter = when(random);
            std::this_thread::sleep_for(std::chrono::duration<double>(killedAfter));
            child.Kill(SIGKILL);
        }
        const fs::path in = out / "in";
        const fs::path back = out / "back";
        fs::create_directories(in);
        fs::create_directories(back);
        size_t held = 0;
        // The loop below adds .eml files to in and back, which lie inside the folder being
        // iterated; the extension test keeps them out of the checks.
        for (const auto& entry : fs::recursive_directory_iterator(out)) {
            if (entry.path().extension() != ".pst")
                continue;
            const std::string file = entry.path().string();
            SCOPED_TRACE(file);
            EXPECT_TRUE(VelmoorTest::RunCommand({VELMOOR_PSTCAT, "check", file}));
            EXPECT_EQ(std::system(("/usr/bin/lspst '" + file + "' >/dev/null 2>&1").c_str()), 0);
            EXPECT_TRUE(VelmoorTest::RunCommand(
                {"/usr/bin/python3", "-c", "import sys, pypff\nf = pypff.file(); f.open(sys.argv[1]); f.get_root_folder()", file}));
            pstsdk::pst pst(SystemPath(entry.path()));
            std::vector<std::shared_ptr<pstsdk::message>> messages;
            WalkMessages(pst.open_root_folder(), 0, messages);
            for (const auto& message : messages) {
                std::ostringstream text;
                ASSERT_EQ(ConvertPSTMessageToMIME(text, *message, true, nullptr, false), 0);
                const auto id = DraveneStringUtilities::WideToUTF8(message->get_property_bag().read_string_prop(kMessageId));
                ASSERT_TRUE(byId.count(id)) << id;
                // The counter runs on over all parts of a run: if the first file holds 3 messages,
                // the second starts at 3.eml. The same name in both folders pairs a source with
                // its converted message.
                const std::string name = std::to_string(held++) + ".eml";
                fs::copy_file(byId.at(id), in / name);
                // The temporary stream closes at the end of the statement, so the text is on disk
                // before the comparison script reads it.
                std::ofstream(back / name, std::ios::binary) << text.str();
            }
        }
        std::printf("run %d: killed after %.2f s, %zu messages held\n", run, killedAfter, held);
        const std::string compared = CommandOutput(std::string("/usr/bin/python3 ") + VELMOOR_MIME_ROUND_TRIP + " '" +
                                                   in.string() + "' '" + back.string() + "'");
        std::istringstream lines(compared);
        for (std::string line; std::getline(lines, line);)
            EXPECT_EQ(line.rfind("row ", 0), 0u) << line;
    }
}

}  // namespace mimetopstcrash
