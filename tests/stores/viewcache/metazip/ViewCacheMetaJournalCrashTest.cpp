// A process appending meta records is killed at arbitrary moments: every record it reported as
// appended is in a readable zip afterwards, and the next run goes on without reusing a number.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tests/stores/viewcache/ViewCacheStoreSupport.h"
#include "tests/stores/viewcache/metazip/ViewCacheMetaZipSupport.h"
#include "tests/support/ChildProcess.h"

using namespace ViewCacheTest;

namespace {

// Entry number to text over meta0.zip, meta1.zip, ... as long as they follow one another; a
// zip that does not pass libzip's consistency check counts as a failure.
bool ReadJournal(const std::filesystem::path& meta, std::map<int64_t, std::string>& entries, int& duplicates)
{
    for (int n = 0; std::filesystem::exists(meta / ("meta" + std::to_string(n) + ".zip")); ++n) {
        int error = 0;
        const std::string path = (meta / ("meta" + std::to_string(n) + ".zip")).string();
        zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (!archive)
            return false;
        zip_discard(archive);
        std::string all = ZipEntriesText(path);
        for (size_t start = 0; start < all.size();) {
            size_t end = all.find('|', start);
            if (end == std::string::npos)
                end = all.size();
            const std::string entry = all.substr(start, end - start);
            const int64_t number = std::stoll(entry.substr(0, entry.find('.')));
            duplicates += entries.count(number) ? 1 : 0;
            entries[number] = entry.substr(entry.find('=') + 1);
            start = end + 1;
        }
    }
    return true;
}

}  // namespace

TEST(ViewCacheMetaJournalCrash, EveryReportedRecordSurvivesAKill)
{
    CacheFolder cache;
    std::set<int64_t> reported;
    for (int linesBeforeKill : {3, 11, 24, 40}) {
        SCOPED_TRACE(linesBeforeKill);
        VelmoorTest::ChildProcess child({VIEWCACHE_JOURNAL_CHILD, cache.CachePath()});
        ASSERT_TRUE(child.Started());
        std::string line;
        for (int n = 0; n < linesBeforeKill; ++n) {
            ASSERT_TRUE(child.ReadLine(line)) << "the child ended early";
            reported.insert(std::stoll(line));
        }
        child.Kill(SIGKILL);

        std::map<int64_t, std::string> entries;
        int duplicates = 0;
        ASSERT_TRUE(ReadJournal(cache.Path() / ".meta", entries, duplicates));
        EXPECT_EQ(duplicates, 0);
        for (int64_t number : reported) {
            ASSERT_TRUE(entries.count(number)) << number;
            EXPECT_NE(entries[number].find("SourceAssetTrackId=\"s" + std::to_string(number) + "\""),
                      std::string::npos);
        }
    }
    EXPECT_GE(reported.size(), 78u);
}
