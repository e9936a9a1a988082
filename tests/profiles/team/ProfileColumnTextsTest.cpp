#include <gtest/gtest.h>

#include <set>

#include "assets/ServerConfiguration.h"
#include "profiles/engine/AssetCountDay.h"
#include "profiles/engine/ProfileSyncStatus.h"
#include "profiles/team/ProfileColumnTexts.h"
#include "profiles/team/ProfileDatabase.h"
#include "tests/profiles/team/ProfileTestDatabase.h"
#include "tests/support/ChildProcess.h"

using namespace VMRAppCommon;
using DraveneMIMEEngineCommon::ScheduleSpec;

TEST(ProfileColumnTexts, ScheduleInfo)
{
    ScheduleSpec daily;
    daily.flags = 1;
    daily.kind = 3;
    daily.seconds = 0x7080;
    daily.id = "sched-1";
    ScheduleSpec weekly = daily;
    weekly.kind = 4;
    weekly.weekdays = 0x41;
    weekly.id = "sched-2";
    EXPECT_EQ(FormatScheduleInfo({daily, weekly}), "sched-1|01030000708000");
    EXPECT_EQ(FormatScheduleInfo({}), "");

    // Two lines read as two entries; a line without id is all fields; short fields keep defaults.
    auto schedules = ParseScheduleInfo("sched-1|01030000708000\n0104000070804100\n\n02\n");
    ASSERT_EQ(schedules.size(), 3u);
    EXPECT_EQ(schedules[0].id, "sched-1");
    EXPECT_EQ(schedules[0].kind, 3);
    EXPECT_EQ(schedules[0].seconds, 0x7080);
    EXPECT_EQ(schedules[1].id, "");
    EXPECT_EQ(schedules[1].kind, 4);
    EXPECT_EQ(schedules[1].weekdays, 0x41);
    EXPECT_EQ(schedules[2].flags, 2);
    EXPECT_EQ(schedules[2].kind, 0);
    EXPECT_EQ(schedules[2].seconds, 0);
    // The next write keeps only the first.
    EXPECT_EQ(FormatScheduleInfo(schedules), "sched-1|01030000708000");
}

TEST(ProfileColumnTexts, SyncHistory)
{
    ProfileSyncStatus status;
    status.status = SyncFailed;
    status.time = 0x5F5E100;
    EXPECT_EQ(status.ToText(), "0205F5E100");
    status.time = 0x123456789ABull;
    EXPECT_EQ(status.ToText(), "02123456789AB");

    struct Case {
        const char* text;
        bool read;
        uint16_t status;
        uint64_t time;
    };
    const Case cases[] = {
        {"0205F5E100", true, 2, 0x5F5E100},
        // A time over eight digits is cut after eight, as the stored format always read it.
        {"02123456789AB", true, 2, 0x12345678},
        {"00", true, 0, 0},
        {"4", true, 4, 0},
        {"", false, 7, 7},
        {"zz", false, 7, 7},
        // Signs, spaces and "0x" that a scan would take cannot be written back: no field.
        {"-1", false, 7, 7},
        {" 2", false, 7, 7},
        {"0x05", true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ProfileSyncStatus read;
        read.status = 7;
        read.time = 7;
        EXPECT_EQ(read.FromText(c.text, 2), c.read);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(read.time, c.time);
        if (c.read)
            EXPECT_EQ(read.kind, 2);
    }
}

TEST(ProfileColumnTexts, AssetCountDay)
{
    const std::vector<AssetCountDay> days = {{0x65A1B200, 12}, {0x123456789ull, 0xFFFFFFFF}};
    EXPECT_EQ(FormatAssetCounts(1500, days), "total:1500\nday:0000000C65A1B200\nday:FFFFFFFF123456789\n");

    struct Case {
        const char* what;
        std::string text;
        bool accepted;
        uint64_t total;
        size_t dayCount;
    };
    const Case cases[] = {
        {"total alone", "total:7\n", true, 7, 0},
        {"any case, days, other lines skipped", "TOTAL:9\nDay:0000000265A1B200\nnoise\nday:\n", true, 9, 1},
        {"a total that does not read keeps the old one", "total:x\n", true, 99, 0},
        {"a negative total is no count: the old one stays", "total:-1\nday:0000000265A1B200\n", true, 99, 1},
        {"a later total that reads wins", "total:-1500\ntotal:+12\n", true, 12, 0},
        {"empty", "", false, 99, 1},
        {"first line a day line", "day:0000000265A1B200\ntotal:3\n", false, 99, 1},
        {"a signed day field stops the record", "total:1\nday:-0000001\n", true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t total = 99;
        std::vector<AssetCountDay> read = {{1, 1}};
        EXPECT_EQ(ParseAssetCounts(c.text, total, read), c.accepted);
        EXPECT_EQ(total, c.total);
        EXPECT_EQ(read.size(), c.dayCount);
    }

    uint64_t total = 0;
    std::vector<AssetCountDay> read;
    ASSERT_TRUE(ParseAssetCounts(FormatAssetCounts(1500, days), total, read));
    EXPECT_EQ(total, 1500u);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].count, 12u);
    EXPECT_EQ(read[0].day, 0x65A1B200u);
    EXPECT_EQ(read[1].count, 0xFFFFFFFFu);
    // Eight digits at most per field: a day past 32 bits comes back cut, as it always did.
    EXPECT_EQ(read[1].day, 0x12345678u);
}

TEST(ProfileColumnTexts, SpaceLocationsAndFlags)
{
    EXPECT_EQ(FormatSpaceLocations({3, 0, 12}), "3\n0\n12\n");
    const std::set<int64_t> known = {3, 12};
    auto isKnown = [&](int64_t id) { return known.count(id) != 0; };
    std::vector<int64_t> ids = {42};
    EXPECT_TRUE(ParseSpaceLocations("3\n\n77\n12\n", isKnown, ids));
    EXPECT_EQ(ids, (std::vector<int64_t> {3, 12}));
    ids = {42};
    EXPECT_FALSE(ParseSpaceLocations("3\nx\n", isKnown, ids));
    EXPECT_EQ(ids, (std::vector<int64_t> {42}));

    struct Case {
        std::string text;
        bool read;
        uint64_t flags;
    };
    const Case cases[] = {
        {"36", true, 36},
        {"-1", true, 0xFFFFFFFFFFFFull},
        {"+5", true, 5},
        {std::to_string(static_cast<int64_t>(0x7FFF800000000001ull)), true, 0x800000000001ull},
        {"", false, 9},
        {"12a", false, 9},
        {"1.5", false, 9},
        {"+-1", false, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint64_t flags = 9;
        EXPECT_EQ(ReadStoredFlags(c.text, flags), c.read);
        EXPECT_EQ(flags, c.flags);
    }
    EXPECT_EQ(StoredFlags(0xFFFF123456789ABCull), 0x123456789ABCull);
    EXPECT_EQ(ReadPlainDecimal("12abc"), 12);
    EXPECT_EQ(ReadPlainDecimal("abc"), 0);
}

TEST(ProfileColumnTexts, ServerConfiguration)
{
    DraveneMIMEEngineCommon::ServerConfiguration configuration;
    configuration.ServerHostName = "imap.example.org";
    configuration.Port = 993;
    configuration.AuthenticationToken = "b3J2YW5l";
    const std::string xml = FormatServerConfiguration(configuration);
    EXPECT_NE(xml.find("<VMRProfile.ServerConfiguration>"), std::string::npos);
    auto read = ParseServerConfiguration(xml);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ServerHostName, "imap.example.org");
    EXPECT_EQ(read->Port, 993);
    EXPECT_EQ(read->AuthenticationToken, "b3J2YW5l");
    EXPECT_FALSE(ParseServerConfiguration("<FTP><Port>1</Port></FTP>"));
}

// Another program reading the columns we wrote, from the published forms alone.
TEST(ProfileColumnTexts, PythonDecoderReadsWhatWeWrote)
{
    constexpr const char* kPython = "/usr/bin/python3";
    if (!VelmoorTest::RunCommand({kPython, "-c", "import sqlite3"}))
        GTEST_SKIP() << "python3 with sqlite3 is not installed";
    VelmoorTest::ProfileTestDatabase db;
    ASSERT_EQ(CreateProfileDatabaseTables(db.Db()), 0);
    const int64_t row = InsertProfileRow(db.Db(), "agent", "p1", u"Mail", 0, 3, 0);
    ProfileSyncStatus status;
    status.status = SyncCanceled;
    status.time = 1700000000;
    ScheduleSpec spec;
    spec.kind = 4;
    spec.seconds = 3600;
    spec.weekdays = 0x22;
    spec.id = "s";
    const std::string sql = "UPDATE 'VMRTeamProfileManager.ProfileInfoV1' SET SYNCHISTORY='" + status.ToText() +
                            "', SCHEDULEINFO='" + FormatScheduleInfo({spec}) + "', ASSETCOUNTDAY='" +
                            FormatAssetCounts(1500, {{1699999200, 12}, {1700085600, 3}}) +
                            "' WHERE ROWID=" + std::to_string(row);
    ASSERT_EQ(db.Exec(sql), SQLITE_OK);

    const std::string script = R"(import sqlite3, sys
row = sqlite3.connect(sys.argv[1]).execute(
    "SELECT SYNCHISTORY, SCHEDULEINFO, ASSETCOUNTDAY FROM 'VMRTeamProfileManager.ProfileInfoV1'").fetchone()
history, schedule, counts = row
out = ["status=%d time=%d" % (int(history[:2], 16), int(history[2:10], 16))]
ident, fields = schedule.split("|")
out.append("id=%s flags=%d kind=%d seconds=%d days=%d" % (ident, int(fields[0:2], 16), int(fields[2:4], 16),
                                                          int(fields[4:12], 16), int(fields[12:14], 16)))
for line in counts.split("\n"):
    if line.lower().startswith("total:"):
        out.append("total=%d" % int(line[6:]))
    elif line.lower().startswith("day:"):
        out.append("day=%d count=%d" % (int(line[12:20], 16), int(line[4:12], 16)))
open(sys.argv[2], "w").write("\n".join(out))
)";
    db.Dir().WriteFile("decode.py", script);
    const auto output = db.Dir() / "decoded.txt";
    ASSERT_TRUE(VelmoorTest::RunCommand({kPython, (db.Dir() / "decode.py").string(), db.File(), output.string()}));
    EXPECT_EQ(VelmoorTest::ReadFile(output), "status=1 time=1700000000\n"
                                             "id=s flags=1 kind=4 seconds=3600 days=34\n"
                                             "total=1500\n"
                                             "day=1699999200 count=12\n"
                                             "day=1700085600 count=3");
}
