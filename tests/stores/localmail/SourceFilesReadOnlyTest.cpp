// The user's mail files are read, never opened for writing: every message of an EML folder and
// of an mbox file is listed and read whole while the kernel reports how each file was opened and
// closed.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>

#include "stores/localmail/EMLAssetStore.h"
#include "stores/localmail/MBOXAssetStore.h"
#include "tests/stores/localmail/LocalMailTestSupport.h"
#include "tests/support/TempDir.h"

using namespace VelmoorLocalMailTest;
namespace fs = std::filesystem;

namespace {

// The closes of the files in one directory since the watch began: for each name, whether it was
// ever closed after an open for writing, and whether after an open for reading only.
class CloseWatch {
public:
    explicit CloseWatch(const fs::path& directory)
    {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0)
            inotify_add_watch(fd_, directory.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE);
    }
    ~CloseWatch()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    bool Watching() const { return fd_ >= 0; }
    void Collect()
    {
        alignas(inotify_event) char buffer[65536];
        for (;;) {
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got <= 0)
                return;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                const std::string name = event->len ? event->name : "";
                if (event->mask & IN_CLOSE_WRITE)
                    writtenNames.insert(name);
                if (event->mask & IN_CLOSE_NOWRITE)
                    readNames.insert(name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }
    std::set<std::string> writtenNames, readNames;

private:
    int fd_ = -1;
};

std::string Message(const std::string& subject)
{
    return "From: ann@example.org\nSubject: " + subject + "\nMessage-ID: <" + subject + "@example.org>\n\nBody\n";
}

}  // namespace

TEST(SourceFilesReadOnly, EmlAndMboxSourcesAreNeverOpenedForWriting)
{
    VelmoorTest::TempDir dir;
    WriteBytes(dir / "eml" / "Inbox" / "one.eml", Message("one"));
    WriteBytes(dir / "eml" / "Inbox" / "two.eml", Message("two"));
    WriteBytes(dir / "mbox" / "Inbox.mbox",
               "From ann@example.org Mon Jan  5 09:00:00 2026\n" + Message("three") + "\n" +
                   "From ann@example.org Mon Jan  5 09:00:00 2026\n" + Message("four") + "\n");
    const struct Case {
        const char* name;
        fs::path files;
        std::shared_ptr<IAssetStoreMutable> store;
        std::set<std::string> names;
        size_t items;
    } cases[] = {
        {"eml", dir / "eml" / "Inbox", std::make_shared<EMLAssetStore>(Sys(dir / "eml"), u"", 1, u""), {"one.eml", "two.eml"}, 2},
        {"mbox", dir / "mbox", std::make_shared<MBOXAssetStore>(Sys(dir / "mbox"), u"", u"", 6), {"Inbox.mbox"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloseWatch watch(c.files);
        ASSERT_TRUE(watch.Watching());
        ASSERT_EQ(c.store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
        // Every item listed and read whole, as a backup reads it.
        EXPECT_EQ(ItemLines(*c.store).size(), c.items);
        c.store->CloseStore(nullptr, nullptr);
        watch.Collect();
        EXPECT_EQ(watch.writtenNames, std::set<std::string>{});
        for (const std::string& name : c.names)
            EXPECT_TRUE(watch.readNames.count(name)) << name << " was not read";
    }
}
