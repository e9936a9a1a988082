// pstcat copy: every item of a builder file (Unicode and ANSI) copied into a new PST through the
// writable store, then read by the independent readers: the same folders, counts and subjects,
// byte-identical attachments, and a file that passes pstcat check; a copy killed part-way leaves
// a file that opens and passes the check.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "tests/pst/PeerTools.h"
#include "tests/pstbuilder/StoreBuilder.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;

namespace {

// "count <TAB> sorted subjects joined by |" of every message below the root.
constexpr const char* kPypffSubjectsScript =
    "import sys, pypff\n"
    "f = pypff.file(); f.open(sys.argv[1])\n"
    "subjects = []\n"
    "def walk(folder):\n"
    "    for i in range(folder.number_of_sub_messages):\n"
    "        subjects.append(folder.get_sub_message(i).subject or '')\n"
    "    for i in range(folder.number_of_sub_folders):\n"
    "        walk(folder.get_sub_folder(i))\n"
    "walk(f.get_root_folder())\n"
    "print('%d\\t%s' % (len(subjects), '|'.join(sorted(subjects))))\n";

// Relative path -> bytes of every attachment file pffexport writes (its ItemValues.txt aside,
// which names node ids).
std::map<std::string, std::string> ExportedAttachments(const std::filesystem::path& exported)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(exported)) {
        const std::string path = std::filesystem::relative(entry.path(), exported).string();
        if (entry.is_regular_file() && path.find("/Attachments/") != std::string::npos &&
            entry.path().filename() != "ItemValues.txt")
            files[path] = ReadFile(entry.path());
    }
    return files;
}

// Every property pffexport -d lists for a message of the source has the same bytes in the copy,
// but for the message size (recomputed) and the source's own table bookkeeping; the copy adds only
// what a new message gets (creation and change times, search key). Named properties are compared
// by the files' maps elsewhere (PSTCopyInTest); here their ids may differ and are left out.
void CompareItemValues(const std::filesystem::path& from, const std::filesystem::path& to)
{
    const std::set<uint32_t> excluded{0x0E080003, 0x6704000B, 0x6742000B, 0x67430014, 0x67F40014};
    const std::set<uint32_t> added{0x30070040, 0x30080040, 0x300B0102};
    size_t compared = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(from)) {
        const std::string path = std::filesystem::relative(entry.path(), from).string();
        if (entry.path().filename() != "ItemValues.txt" || path.find("/Message") == std::string::npos ||
            path.find("/Attachments/") != std::string::npos)
            continue;
        auto source = ParseItemValues(entry.path());
        auto copy = ParseItemValues(to / path);
        for (auto* values : {&source, &copy})
            for (auto it = values->begin(); it != values->end();)
                it = (it->first >> 16) >= 0x8000 || excluded.count(it->first) ? values->erase(it) : std::next(it);
        for (const uint32_t tag : added)
            if (!source.count(tag))
                copy.erase(tag);
        EXPECT_EQ(copy, source) << path;
        ++compared;
    }
    EXPECT_EQ(compared, 36u);
}

}  // namespace

TEST(PstcatCopy, EveryItemArrivesAndTheReadersAgree)
{
    for (const Variant variant : {Variant::Unicode, Variant::Ansi}) {
        SCOPED_TRACE(variant == Variant::Ansi ? "ANSI" : "Unicode");
        TempDir dir;
        StoreOptions options;
        options.ndb.variant = variant;
        const Bytes built = BuildStore(options, GenerateFolders(3, 12, 7, 4));
        const auto source = dir.WriteFile("source.pst", std::string_view(reinterpret_cast<const char*>(built.data()), built.size()));
        const auto target = dir / "copy.pst";

        const CommandResult copied = RunCommand(std::string(VELMOOR_PSTCAT) + " copy " + Quoted(source) + " " + Quoted(target));
        ASSERT_EQ(copied.exitCode, 0) << copied.output;
        EXPECT_NE(copied.output.find("items 36 copied 36\n"), std::string::npos) << copied.output;
        const CommandResult checked = RunCommand(std::string(VELMOOR_PSTCAT) + " check " + Quoted(target));
        EXPECT_EQ(checked.exitCode, 0) << checked.output;
        // A second copy never writes over the first.
        EXPECT_EQ(RunCommand(std::string(VELMOOR_PSTCAT) + " copy " + Quoted(source) + " " + Quoted(target)).exitCode, 1);

        if (HaveTool("/usr/bin/lspst")) {
            const FolderListing from = ListWithLspst(source), to = ListWithLspst(target);
            EXPECT_EQ(to.messages, from.messages);
            EXPECT_EQ(to.folders, from.folders);
        }
        if (RunCommand("/usr/bin/python3 -c 'import pypff'").exitCode == 0) {
            const auto script = dir.WriteFile("subjects.py", kPypffSubjectsScript);
            const CommandResult from = RunCommand("/usr/bin/python3 " + Quoted(script) + " " + Quoted(source));
            const CommandResult to = RunCommand("/usr/bin/python3 " + Quoted(script) + " " + Quoted(target));
            EXPECT_EQ(to.exitCode, 0);
            EXPECT_EQ(to.output, from.output);
            EXPECT_EQ(from.output.rfind("36\t", 0), 0u) << from.output;
        }
        if (HaveTool("/usr/bin/pffexport")) {
            RunCommand("cd " + Quoted(dir.Path()) + " && /usr/bin/pffexport -q -d -t from " + Quoted(source));
            RunCommand("cd " + Quoted(dir.Path()) + " && /usr/bin/pffexport -q -d -t to " + Quoted(target));
            const auto from = ExportedAttachments(dir / "from.export");
            EXPECT_FALSE(from.empty());
            EXPECT_EQ(ExportedAttachments(dir / "to.export"), from);
            if (variant == Variant::Unicode)
                CompareItemValues(dir / "from.export", dir / "to.export");
        }
    }
}

// A copy killed at any moment leaves a file in the state of its last commit: it opens in lspst,
// passes pstcat check, lists no more messages than the source; a new copy never writes into it.
TEST(PstcatCopy, AKilledCopyLeavesAFileOfItsLastCommit)
{
    TempDir dir;
    const Bytes built = BuildStore({}, GenerateFolders(6, 150, 3, 0));
    const auto source = dir.WriteFile("source.pst", std::string_view(reinterpret_cast<const char*>(built.data()), built.size()));
    for (const int delayMs : {40, 150, 400, 900, 1600}) {
        SCOPED_TRACE(delayMs);
        const auto target = dir / ("killed-" + std::to_string(delayMs) + ".pst");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
            ::execl(VELMOOR_PSTCAT, VELMOOR_PSTCAT, "copy", source.c_str(), target.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!std::filesystem::exists(target))
            continue;  // killed before the file was made
        const CommandResult checked = RunCommand(std::string(VELMOOR_PSTCAT) + " check " + Quoted(target));
        EXPECT_EQ(checked.exitCode, 0) << checked.output;
        const CommandResult tree = RunCommand(std::string(VELMOOR_PSTCAT) + " tree " + Quoted(target));
        EXPECT_EQ(tree.exitCode, 0);
        // Each folder is committed whole after its items: none is seen half-copied.
        std::istringstream lines(tree.output);
        for (std::string line; std::getline(lines, line);) {
            if (line.find("/Folder ") == std::string::npos)
                continue;
            const std::string messages = line.substr(0, line.rfind('\t')).substr(line.substr(0, line.rfind('\t')).rfind('\t') + 1);
            EXPECT_TRUE(messages == "0" || messages == "150") << line;
        }
        if (HaveTool("/usr/bin/lspst")) {
            EXPECT_EQ(RunCommand("/usr/bin/lspst " + Quoted(target) + " >/dev/null").exitCode, 0);
            EXPECT_LE(ListWithLspst(target).messages, 900u);
        }
        // The damaged-or-not file is never copied into again.
        const std::string before = ReadFile(target);
        EXPECT_EQ(RunCommand(std::string(VELMOOR_PSTCAT) + " copy " + Quoted(source) + " " + Quoted(target)).exitCode, 1);
        EXPECT_EQ(ReadFile(target), before);
    }
}
