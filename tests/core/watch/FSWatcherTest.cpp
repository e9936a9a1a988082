#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/watch/FSWatcher.h"
#include "core/watch/FSWatcherInternal.h"
#include "platform/HostPath.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/support/SystemPath.h"
#include "tests/support/TempDir.h"

using namespace DraveneCommon;
using DVPlatform::DirectoryChange;
using DVPlatform::ToUTF8;
using VelmoorTest::CapturedLog;
using VelmoorTest::SystemPath;
namespace fs = std::filesystem;

namespace {

const char* const kLoopThread = "FSWatcher Event";  // the host keeps 15 bytes of the name

class RecordingListener : public NotificationListener {
public:
    void OnFileAdded(std::u16string path) override { Record("added " + ToUTF8(path)); }
    void OnFileModified(std::u16string path) override { Record("modified " + ToUTF8(path)); }
    void OnFileRemoved(std::u16string path) override { Record("removed " + ToUTF8(path)); }
    void OnFileRenamed(std::u16string from, std::u16string to) override
    {
        Record("renamed " + ToUTF8(from) + " -> " + ToUTF8(to));
    }

    // Bounded wait for one call; returns every call seen up to and including it.
    std::vector<std::string> WaitFor(const std::string& call)
    {
        std::unique_lock<std::mutex> hold(lock_);
        signal_.wait_for(hold, std::chrono::seconds(20), [&] {
            return std::find(calls_.begin(), calls_.end(), call) != calls_.end();
        });
        return calls_;
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return calls_;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.clear();
    }

private:
    void Record(std::string call)
    {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back(std::move(call));
        signal_.notify_all();
    }
    std::mutex lock_;
    std::condition_variable signal_;
    std::vector<std::string> calls_;
};

void Touch(const fs::path& path, const std::string& bytes = {})
{
    std::ofstream file(path);
    file << bytes;
}

std::string Shown(const fs::path& path)
{
    return ToUTF8(SystemPath(path));
}

}  // namespace

TEST(FSWatcher, AWatchedFolderReportsFilesInNewSubFoldersAndRenamesAsOneCall)
{
    VelmoorTest::TempDir dir;
    Touch(dir / "a.txt");
    auto listener = std::make_shared<RecordingListener>();
    FSWatcher watcher(SystemPath(dir.Path()), listener);

    fs::create_directory(dir / "sub");
    Touch(dir / "sub" / "new.eml");
    auto calls = listener->WaitFor("added " + Shown(dir / "sub" / "new.eml"));
    EXPECT_EQ(calls.front(), "added " + Shown(dir / "sub"));
    EXPECT_EQ(calls.back(), "added " + Shown(dir / "sub" / "new.eml"));
    // The file may be seen twice: by the scan of the new folder and by the folder's own watch,
    // when that watch was in place just before the file arrived. A later change comes after
    // every such report, so nothing of this step spills over into the next.
    Touch(dir / "settled");
    calls = listener->WaitFor("added " + Shown(dir / "settled"));
    EXPECT_EQ(calls.back(), "added " + Shown(dir / "settled"));
    for (size_t i = 1; i + 1 < calls.size(); ++i)
        EXPECT_EQ(calls[i], "added " + Shown(dir / "sub" / "new.eml"));

    listener->Clear();
    fs::rename(dir / "a.txt", dir / "b.txt");
    Touch(dir / "marker");
    calls = listener->WaitFor("added " + Shown(dir / "marker"));
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "renamed " + Shown(dir / "a.txt") + " -> " + Shown(dir / "b.txt"),
                         "added " + Shown(dir / "marker"),
                     }));
}

TEST(FSWatcher, AWatchedFileReportsOnlyItsOwnChanges)
{
    VelmoorTest::TempDir dir;
    Touch(dir / "watched.txt");
    Touch(dir / "sibling.txt");
    auto listener = std::make_shared<RecordingListener>();
    FSWatcher watcher(SystemPath(dir / "watched.txt"), listener);

    Touch(dir / "sibling.txt", "sibling bytes");
    fs::rename(dir / "sibling.txt", dir / "sibling2.txt");
    Touch(dir / "other.txt");
    Touch(dir / "watched.txt", "new bytes");
    fs::rename(dir / "watched.txt", dir / "renamed.txt");
    const std::string renamed =
        "renamed " + Shown(dir / "watched.txt") + " -> " + Shown(dir / "renamed.txt");
    auto calls = listener->WaitFor(renamed);
    // Opening for writing truncates, then the bytes arrive: one or two changes.
    ASSERT_GE(calls.size(), 2u);
    for (size_t i = 0; i + 1 < calls.size(); ++i)
        EXPECT_EQ(calls[i], "modified " + Shown(dir / "watched.txt"));
    EXPECT_EQ(calls.back(), renamed);
}

TEST(FSWatcher, DispatchMapsEveryKindOfChange)
{
    using C = DirectoryChange;
    struct Case {
        const char* what;
        bool fileMode;
        std::vector<DirectoryChange> changes;
        std::vector<std::string> calls;
    };
    const std::u16string root = u"\\data\\mail";
    const std::vector<Case> cases = {
        {"each kind, joined to the folder", false,
         {{C::Added, u"a"}, {C::Removed, u"sub\\b"}, {C::Modified, u"c"},
          {C::RenamedOldName, u"d"}, {C::RenamedNewName, u"e"}},
         {"added \\data\\mail\\a", "removed \\data\\mail\\sub\\b", "modified \\data\\mail\\c",
          "renamed \\data\\mail\\d -> \\data\\mail\\e"}},
        {"lost changes make the store rescan the folder", false,
         {{C::Added, u"a"}, {C::Overflow, u""}},
         {"added \\data\\mail\\a", "modified \\data\\mail"}},
        {"an unpaired rename half is dropped", false,
         {{C::RenamedNewName, u"x"}, {C::RenamedOldName, u"y"}}, {}},
        {"file mode keeps its own name, case-sensitively", true,
         {{C::Modified, u"inbox"}, {C::Modified, u"Inbox"}, {C::Added, u"inbox.msf"}},
         {"modified \\data\\inbox"}},
        {"file mode filters a rename by its old name", true,
         {{C::RenamedOldName, u"tmp"}, {C::RenamedNewName, u"inbox"},
          {C::RenamedOldName, u"inbox"}, {C::RenamedNewName, u"inbox.bak"}},
         {"renamed \\data\\inbox -> \\data\\inbox.bak"}},
        {"file mode: lost changes are a change of the file", true, {{C::Overflow, u""}},
         {"modified \\data\\inbox"}},
    };
    for (const auto& c : cases) {
        RecordingListener listener;
        FSWatcherInternal::DispatchChanges(c.changes, c.fileMode ? u"\\data\\inbox" : root,
                                           c.fileMode, listener);
        EXPECT_EQ(listener.Calls(), c.calls) << c.what;
    }
}

TEST(FSWatcher, TheWatchThreadLivesWhileWatchesExist)
{
    ASSERT_TRUE(VelmoorTest::WaitForNoThreadNamed(kLoopThread));
    VelmoorTest::TempDir dir;
    auto listener = std::make_shared<RecordingListener>();
    {
        FSWatcher first(SystemPath(dir.Path()), listener);
        FSWatcher second(SystemPath(dir / "file.txt"), listener);
        EXPECT_TRUE(VelmoorTest::WaitForThreadsNamed(kLoopThread, 1));
    }
    EXPECT_TRUE(VelmoorTest::WaitForNoThreadNamed(kLoopThread));

    // A new watch starts a new thread, and it still reports.
    FSWatcher again(SystemPath(dir.Path()), listener);
    EXPECT_TRUE(VelmoorTest::WaitForThreadsNamed(kLoopThread, 1));
    Touch(dir / "late.txt");
    auto calls = listener->WaitFor("added " + Shown(dir / "late.txt"));
    EXPECT_EQ(calls.back(), "added " + Shown(dir / "late.txt"));
}

TEST(FSWatcher, AFolderThatCannotBeWatchedIsLoggedAndReportsNothing)
{
    CapturedLog log;
    VelmoorTest::TempDir dir;
    auto listener = std::make_shared<RecordingListener>();
    FSWatcher watcher(SystemPath(dir / "missing" / "inbox"), listener);
    EXPECT_NE(log.Text().find("ERROR: FSWatcherInternal::AddWatch - Unable to watch dir " +
                              Shown(dir / "missing") + " [2] \n"),
              std::string::npos)
        << log.Text();
}
