/*
 * Runs AppPreferences, a key and value store in an SQLite table, against real databases and files,
 * and checks its integer answers: 0 for done, 4 for a key with no row, 2 for a call that was
 * refused or failed. The first tests bind the object with Open to a connection they supply and
 * inspect the tables with raw SQL. Later ones use OpenFile on a .preferences file in a temporary
 * folder and put that file through closing under load, damage, a full disk, two processes at once,
 * odd umasks and a read-only mount. The helpers between the tests read and write raw bytes, repeat
 * the store and reopen round trip, and mount the small file system.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <atomic>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/lexical_cast.hpp>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/sqlite/AppPreferences.h"
#include "platform/HostPath.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedUmask.h"
#include "tests/core/sqlite/SQLiteTestDB.h"

using namespace DraveneCommon;
using VelmoorTest::SQLiteTestDB;

namespace {

// The name is pasted between single quotes, so it must not hold one itself. The match is exact:
// asking for AppPreferences does not count AppPreferences.storepref. The answer is 0 or 1, since
// table names are unique in a database.
long long TableCount(const SQLiteTestDB& db, const std::string& table)
{
    return db.QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='" + table + "';");
}

}  // namespace

TEST(AppPreferences, TablesWithAndWithoutSuffix)
{
    SQLiteTestDB db;
    AppPreferences plain;
    AppPreferences store;
    AppPreferences profile;
    // An empty suffix gives the bare table name; otherwise the suffix follows a dot. The dots in
    // AppPreferences.p1.s2 are part of one name, so SQL that uses such a table has to quote it.
    ASSERT_EQ(plain.Open(db.Get(), ""), 0);
    ASSERT_EQ(store.Open(db.Get(), "storepref"), 0);
    ASSERT_EQ(profile.Open(db.Get(), "p1.s2"), 0);
    EXPECT_EQ(TableCount(db, "AppPreferences"), 1);
    EXPECT_EQ(TableCount(db, "AppPreferences.storepref"), 1);
    EXPECT_EQ(TableCount(db, "AppPreferences.p1.s2"), 1);

    // The same key lives separately in each table.
    ASSERT_EQ(plain.SetString("com.orvane.preventsleep", "1"), 0);
    ASSERT_EQ(store.SetString("com.orvane.preventsleep", "0"), 0);
    std::string value;
    EXPECT_EQ(plain.GetString("com.orvane.preventsleep", value), 0);
    EXPECT_EQ(value, "1");
    EXPECT_EQ(store.GetString("com.orvane.preventsleep", value), 0);
    EXPECT_EQ(value, "0");
    // The key exists in two other tables on the same connection, so 4 shows that a lookup does not
    // fall back to them.
    EXPECT_EQ(profile.GetString("com.orvane.preventsleep", value), 4);

    // A second Open changes nothing.
    SQLiteTestDB other("other.db");
    // The refusal has to come before any work on the new connection: the bound name stays, the
    // first table still answers, and the other database gets no table.
    EXPECT_EQ(store.Open(other.Get(), "else"), 2);
    EXPECT_EQ(store.TableName(), "AppPreferences.storepref");
    EXPECT_EQ(store.GetString("com.orvane.preventsleep", value), 0);
    EXPECT_EQ(TableCount(other, "AppPreferences.else"), 0);
}

TEST(AppPreferences, RefusesSuffixesThatLeaveTheirQuotes)
{
    SQLiteTestDB db;
    ASSERT_EQ(db.Exec("CREATE TABLE keep (a);"), SQLITE_OK);
    // Each entry carries a character that could end a quoted name or the SQL text: backtick,
    // single quote, double quote and NUL. The last needs its length of 3 given, because a plain
    // literal would stop at the NUL and become the harmless suffix n.
    const std::vector<std::string> suffixes = {"x`; DROP TABLE keep; --", "a'b", "q\"", std::string("n\0l", 3)};
    VelmoorTest::LogCapture log(DraveneCommon::LogVerbose);
    for (const std::string& suffix : suffixes) {
        SCOPED_TRACE(suffix);
        AppPreferences preferences;
        EXPECT_EQ(preferences.Open(db.Get(), suffix), 2);
        EXPECT_FALSE(preferences.IsBound());
        // A refused Open leaves the object unbound, so later calls answer 2 as if Open had never
        // been called.
        EXPECT_EQ(preferences.SetString("k", "v"), 2);
    }
    EXPECT_EQ(TableCount(db, "keep"), 1);
    // The total of 1 is the table keep alone, so no refused suffix left a table behind under some
    // other name.
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM sqlite_master;"), 1);
    EXPECT_NE(log.Text().find("ERROR: AppPreferences::Open - refused table suffix"), std::string::npos);
}

TEST(AppPreferences, ValuesAreBoundAndReadBack)
{
    SQLiteTestDB db;
    AppPreferences preferences;
    ASSERT_EQ(preferences.Open(db.Get(), "storepref"), 0);

    // Pasted into a statement, this text would end the literal and drop the table. Reading it back
    // unchanged shows that it travels as a bound parameter, and the key with all three quote signs
    // shows the same for keys.
    const std::string hostile = "v'); DROP TABLE `AppPreferences.storepref`; --";
    ASSERT_EQ(preferences.SetString("key'`\"", hostile), 0);
    std::string value = "unchanged";
    ASSERT_EQ(preferences.GetString("key'`\"", value), 0);
    EXPECT_EQ(value, hostile);

    // Zero bytes at the start and in the middle catch code that treats the value as a C string,
    // which would give back nothing; 0xFF catches code that expects UTF-8.
    auto bytes = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{0, 1, 0xFF, 0, 'x'});
    ASSERT_EQ(preferences.SetValue("blob", bytes), 0);
    std::shared_ptr<std::vector<uint8_t>> read;
    ASSERT_EQ(preferences.GetValue("blob", read), 0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(*read, *bytes);
    // Two rows match, the hostile string and the byte vector, so SetString stores its text as a
    // blob as well.
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM `AppPreferences.storepref` WHERE typeof(VALUE)='blob';"), 2);

    // An empty value is still a row: it answers 0 with an empty string, not 4 as a missing key
    // does.
    ASSERT_EQ(preferences.SetString("empty", ""), 0);
    ASSERT_EQ(preferences.GetString("empty", value), 0);
    EXPECT_EQ(value, "");

    // A rewrite keeps one row, with the second value and a new row id.
    const long long firstId = db.QueryInt("SELECT ROWID FROM `AppPreferences.storepref` WHERE KEY='blob';");
    // The id can only rise if the row is replaced, as an UPDATE in place would keep it. With the
    // three keys stored so far the ids are 1, 2 and 3; blob held 2 and its new row gets 4.
    // SetString also overwrites what SetValue stored, since both share one key space.
    ASSERT_EQ(preferences.SetString("blob", "second"), 0);
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM `AppPreferences.storepref` WHERE KEY='blob';"), 1);
    EXPECT_GT(db.QueryInt("SELECT ROWID FROM `AppPreferences.storepref` WHERE KEY='blob';"), firstId);
    ASSERT_EQ(preferences.GetString("blob", value), 0);
    EXPECT_EQ(value, "second");

    // A null vector, or a null pointer with a length of 3, is refused before a row is made. The
    // lookup below therefore answers 4 and leaves the caller's string alone.
    EXPECT_EQ(preferences.SetValue("nothing", nullptr), 2);
    EXPECT_EQ(preferences.SetData("nothing", nullptr, 3), 2);
    value = "unchanged";
    EXPECT_EQ(preferences.GetString("nothing", value), 4);
    EXPECT_EQ(value, "unchanged");

    // Integers are kept as decimal text, so the string getter can read them.
    ASSERT_EQ(preferences.SetInt("n", -42), 0);
    ASSERT_EQ(preferences.GetString("n", value), 0);
    EXPECT_EQ(value, "-42");

    ASSERT_EQ(preferences.Remove("n"), 0);
    EXPECT_EQ(preferences.GetString("n", value), 4);
    // Removing an absent key counts as done, while reading one answers 4.
    ASSERT_EQ(preferences.Remove("never there"), 0);
    // RemoveAll deletes the rows but keeps the table and the binding, which is why the next read
    // answers 4 and not 2.
    ASSERT_EQ(preferences.RemoveAll(), 0);
    EXPECT_EQ(preferences.GetString("empty", value), 4);
}

TEST(AppPreferences, BoolAndIntConversions)
{
    SQLiteTestDB db;
    AppPreferences preferences;
    ASSERT_EQ(preferences.Open(db.Get(), ""), 0);

    struct BoolCase {
        const char* text;
        bool valid;
        bool expected;
    };
    // Valid text is an optional sign, any number of leading zeros and a final 0 or 1. So 001 is
    // true and -0 is false, while -1, 2, the word true, empty text and a leading blank are
    // rejected.
    const BoolCase bools[] = {
        {"1", true, true},   {"+1", true, true},  {"001", true, true},  {"0", true, false},
        {"-0", true, false}, {"+00", true, false}, {"-1", false, false}, {"2", false, false},
        {"true", false, false}, {"", false, false}, {" 1", false, false},
    };
    for (const BoolCase& c : bools) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(preferences.SetString("b", c.text), 0);
        // Starts as the opposite of the expected result, so a call that answers 0 without writing
        // the value is caught.
        bool value = !c.expected;
        if (c.valid) {
            EXPECT_EQ(preferences.GetValue("b", value), 0);
            EXPECT_EQ(value, c.expected);
        } else {
            // Text that does not convert leaves the getter as an exception, not as an answer code,
            // so callers have to be ready for both.
            EXPECT_THROW(preferences.GetValue("b", value), boost::bad_lexical_cast);
        }
    }

    struct IntCase {
        const char* text;
        bool valid;
        int32_t expected;
    };
    // The whole text must be a number within int32_t. 2147483647 passes and 2147483648, one more,
    // throws; a trailing letter or a leading blank throws too.
    const IntCase ints[] = {
        {"-5", true, -5}, {"+7", true, 7}, {"2147483647", true, 2147483647}, {"-2147483648", true, INT32_MIN},
        {"5x", false, 0}, {"", false, 0},  {"2147483648", false, 0},         {" 5", false, 0},
    };
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(preferences.SetString("i", c.text), 0);
        // 99 is none of the expected results, so finding it after the exception shows that a
        // failed conversion leaves the caller's value untouched.
        int32_t value = 99;
        if (c.valid) {
            EXPECT_EQ(preferences.GetInt("i", value), 0);
            EXPECT_EQ(value, c.expected);
        } else {
            EXPECT_THROW(preferences.GetInt("i", value), boost::bad_lexical_cast);
            EXPECT_EQ(value, 99);
        }
    }
    ASSERT_EQ(preferences.SetInt("i", 12), 0);
    int32_t number = 0;
    EXPECT_EQ(preferences.GetInt("i", number), 0);
    EXPECT_EQ(number, 12);
    // A missing key never reaches the conversion: it answers 4 without throwing and keeps the
    // preset value, so a caller can put its default there first.
    EXPECT_EQ(preferences.GetInt("missing", number), 4);
    bool flag = true;
    EXPECT_EQ(preferences.GetValue("missing", flag), 4);
    EXPECT_TRUE(flag);
}

TEST(AppPreferences, UnboundObjectAnswersTwo)
{
    AppPreferences preferences;
    std::string value = "unchanged";
    std::shared_ptr<std::vector<uint8_t>> bytes;
    int32_t number = 0;
    bool flag = false;
    EXPECT_EQ(preferences.GetString("k", value), 2);
    EXPECT_EQ(value, "unchanged");
    EXPECT_EQ(preferences.GetValue("k", bytes), 2);
    EXPECT_EQ(preferences.GetInt("k", number), 2);
    EXPECT_EQ(preferences.GetValue("k", flag), 2);
    EXPECT_EQ(preferences.SetString("k", "v"), 2);
    EXPECT_EQ(preferences.SetInt("k", 1), 2);
    EXPECT_EQ(preferences.Remove("k"), 2);
    EXPECT_EQ(preferences.RemoveAll(), 2);
    EXPECT_EQ(preferences.Drop(), 2);
    // Close is the exception among these calls: with nothing bound there is nothing to do, and
    // that counts as success.
    EXPECT_EQ(preferences.Close(), 0);
    EXPECT_EQ(preferences.Open(nullptr, ""), 2);
}

TEST(AppPreferences, ReadOnlyDatabaseMakesChangesFail)
{
    SQLiteTestDB db;
    {
        AppPreferences writer;
        // The table and the row have to be made through the writable connection first, because the
        // read-only one below could not create them.
        ASSERT_EQ(writer.Open(db.Get(), "storepref"), 0);
        ASSERT_EQ(writer.SetString("k", "v"), 0);
    }
    sqlite3* readOnly = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.Path().c_str(), &readOnly, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr),
              SQLITE_OK);
    AppPreferences preferences;
    ASSERT_EQ(preferences.Open(readOnly, "storepref"), 0);
    VelmoorTest::LogCapture log(DraveneCommon::LogVerbose);
    std::string value;
    EXPECT_EQ(preferences.GetString("k", value), 0);
    EXPECT_EQ(value, "v");
    // Reads work on this connection, but each change answers 2 and must leave the row as it was;
    // the second read of k confirms that.
    EXPECT_EQ(preferences.SetString("k", "changed"), 2);
    EXPECT_EQ(preferences.SetInt("n", 1), 2);
    EXPECT_EQ(preferences.Remove("k"), 2);
    EXPECT_EQ(preferences.RemoveAll(), 2);
    EXPECT_EQ(preferences.GetString("k", value), 0);
    EXPECT_EQ(value, "v");
    // Drop cannot remove the table here and says so with 2, yet it still unbinds the object. The
    // table is counted through the other connection afterwards.
    EXPECT_EQ(preferences.Drop(), 2);
    EXPECT_FALSE(preferences.IsBound());
    // Open was handed this connection by the test, so the test closes it, and does so after Drop
    // has let go of it.
    sqlite3_close(readOnly);
    EXPECT_EQ(TableCount(db, "AppPreferences.storepref"), 1);
    // The number in brackets is the SQLite result code; 8 is SQLITE_READONLY.
    EXPECT_NE(log.Text().find("ERROR: AppPreferences - change of AppPreferences.storepref not stored (8)"),
              std::string::npos);
}

TEST(AppPreferences, PreferencesFileKeepsValuesAcrossOpens)
{
    VelmoorTest::TempDir dir;
    const std::u16string path = DVPlatform::FromHostPath((dir / ".preferences").string());
    {
        AppPreferences preferences;
        ASSERT_EQ(preferences.OpenFile(path), 0);
        // A second OpenFile is refused but does not disturb the first binding, as the SetInt that
        // follows still succeeds.
        EXPECT_EQ(preferences.OpenFile(path), 2);
        ASSERT_EQ(preferences.SetInt("com.orvane.preventsleep", 1), 0);
        EXPECT_EQ(preferences.Close(), 0);
        EXPECT_FALSE(preferences.IsBound());
    }
    AppPreferences preferences;
    ASSERT_EQ(preferences.OpenFile(path), 0);
    bool preventSleep = false;
    // SetInt stored the text 1, which the bool getter reads as true. The object is a new one, so
    // the value must have come from the file.
    EXPECT_EQ(preferences.GetValue("com.orvane.preventsleep", preventSleep), 0);
    EXPECT_TRUE(preventSleep);
    EXPECT_EQ(preferences.Drop(), 0);
    EXPECT_FALSE(preferences.IsBound());

    sqlite3* raw = nullptr;
    // Opened without the create flag, so this also fails if Drop had deleted the file; only the
    // table is meant to be gone.
    ASSERT_EQ(sqlite3_open_v2((dir / ".preferences").string().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT COUNT(*) FROM sqlite_master WHERE name='AppPreferences';", -1, &statement,
                                 nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), 0);
    sqlite3_finalize(statement);
    sqlite3_close(raw);

    AppPreferences missingFolder;
    // Parent folders are not created on the way: a path through missing folders answers 2.
    EXPECT_EQ(missingFolder.OpenFile(DVPlatform::FromHostPath((dir / "no" / "such" / ".preferences").string())), 2);
    EXPECT_FALSE(missingFolder.IsBound());
    EXPECT_EQ(GetAppPreferences(), GetAppPreferences());
}

namespace {

// Binary mode keeps the bytes exact. A file that cannot be opened gives an empty string, not an
// error.
std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the caller opens it as a database.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

// Workers may still read or write a setting while the program closes the file: each call either
// finds the connection or answers 2, never one closed under it.
TEST(AppPreferences, CloseWhileOtherThreadsReadAndWrite)
{
    VelmoorTest::TempDir dir;
    const std::u16string path = DVPlatform::FromHostPath((dir / ".preferences").string());
    // Where Close lands among the workers' calls is a matter of timing, so the race is run again
    // with a new object in each round.
    for (int round = 0; round < 20; ++round) {
        AppPreferences preferences;
        ASSERT_EQ(preferences.OpenFile(path), 0);
        ASSERT_EQ(preferences.SetString("com.orvane.finder.key", "value"), 0);
        std::atomic<bool> started{false};
        std::atomic<int> unexpected{0};
        std::vector<std::thread> workers;
        for (int i = 0; i < 4; ++i) {
            // Everything is captured by reference except i, which changes while the threads run.
            workers.emplace_back([&, i] {
                for (int n = 0; n < 200; ++n) {
                    std::string value;
                    const int read = preferences.GetString("com.orvane.finder.key", value);
                    // A read that claims success must deliver the stored text; other answers are
                    // accepted, since Close may come at any point. Worker 0 rewrites the same
                    // text, so there is only one right value.
                    if (read == 0 && value != "value")
                        ++unexpected;
                    if (i == 0)
                        preferences.SetString("com.orvane.finder.key", "value");
                    started = true;
                }
            });
        }
        // Waits until some worker has finished one pass, so Close meets running threads and not
        // ones still being created.
        while (!started)
            std::this_thread::yield();
        EXPECT_EQ(preferences.Close(), 0);
        // The joins must come before the round ends, because the workers hold references to its
        // local variables.
        for (auto& worker : workers)
            worker.join();
        EXPECT_EQ(unexpected.load(), 0);
        std::string value;
        EXPECT_EQ(preferences.GetString("com.orvane.finder.key", value), 2);
    }
}

TEST(AppPreferences, DamagedPreferencesFileIsReportedAndNeverWrittenOver)
{
    VelmoorTest::TempDir dir;
    const auto file = dir / ".preferences";
    const std::u16string path = DVPlatform::FromHostPath(file.string());
    // A sound file with settings in it, larger than one page so that truncation cuts a table.
    {
        AppPreferences preferences;
        ASSERT_EQ(preferences.OpenFile(path), 0);
        for (int n = 0; n < 200; ++n)
            ASSERT_EQ(preferences.SetString("com.orvane.key" + std::to_string(n), std::string(100, 'v')), 0);
        preferences.Close();
    }
    const std::string sound = ReadBytes(file);
    // 200 values of 100 bytes are 20,000 bytes before any overhead, so the file is well past two
    // pages of 4096 bytes, and both the cut at 4096 and the garbling after it hit real content.
    ASSERT_GT(sound.size(), 8192u);

    struct Damage {
        const char* what;
        std::string bytes;
    };
    std::string garbledPages = sound;
    // Every seventh byte from offset 4096 on is overwritten. The first page and the file size stay
    // intact, so looking at the header alone would not reveal this damage.
    for (size_t at = 4096; at < garbledPages.size(); at += 7)
        garbledPages[at] = static_cast<char>(0xA5);
    // The cases fail at different depths: a whole header whose later pages are gone, 60 bytes of a
    // header that needs 100, plain text, and a good first page with bad ones behind it.
    const Damage damages[] = {
        {"truncated to its first page", sound.substr(0, 4096)},
        {"truncated within the header", sound.substr(0, 60)},
        {"not a database at all", "[Preferences]\npreventsleep=1\n"},
        {"pages after the first garbled", garbledPages},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        WriteBytes(file, damage.bytes);
        VelmoorTest::LogCapture log;
        AppPreferences preferences;
        EXPECT_EQ(preferences.OpenFile(path), 2);
        EXPECT_FALSE(preferences.IsBound());
        EXPECT_EQ(log.Count("ERROR: AppPreferences::OpenFile - " + file.string() + " is damaged"), 1u) << log.Text();
        // The file must keep its bytes, so whatever can still be recovered from it is not lost.
        EXPECT_EQ(ReadBytes(file), damage.bytes);
        // A leftover journal could be rolled back into the file at the next open, and so spoil the
        // sound copy put back below.
        EXPECT_FALSE(std::filesystem::exists(file.string() + "-journal"));
    }

    // The sound file put back opens with its settings.
    WriteBytes(file, sound);
    AppPreferences preferences;
    ASSERT_EQ(preferences.OpenFile(path), 0);
    std::string value;
    EXPECT_EQ(preferences.GetString("com.orvane.key199", value), 0);
    EXPECT_EQ(value, std::string(100, 'v'));
    preferences.Close();
}

namespace {

// Gives the permission bits with set-id and sticky bits. A failed stat gives 0, which cannot pass
// for the 0600 that the test expects.
mode_t ModeOf(const std::filesystem::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Stores a key, closes, opens again and reads it back.
void ExpectStoredAcrossOpens(const std::u16string& path, const std::string& key)
{
    {
        AppPreferences preferences;
        // A failing ASSERT returns from this helper only, so the calling test carries on with its
        // own checks after it.
        ASSERT_EQ(preferences.OpenFile(path), 0);
        EXPECT_EQ(preferences.SetString(key, "stored"), 0);
        preferences.Close();
    }
    AppPreferences preferences;
    ASSERT_EQ(preferences.OpenFile(path), 0);
    std::string value;
    EXPECT_EQ(preferences.GetString(key, value), 0);
    EXPECT_EQ(value, "stored");
    preferences.Close();
}

// A small tmpfs mounted for one test and unmounted after it.
class SmallFileSystem {
public:
    // The mount point has to exist before the mount. Mounting needs privileges many test runs
    // lack, so a failure is kept as text for the skip message and does not fail the test.
    explicit SmallFileSystem(const std::filesystem::path& at) : at_(at)
    {
        std::filesystem::create_directories(at_);
        if (::mount("velmoor-test", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=128k,mode=0700") == 0)
            mounted_ = true;
        else
            error_ = std::strerror(errno);
    }
    ~SmallFileSystem()
    {
        // The lazy unmount works even while a file on it is still open. Tests declare this object
        // after their TempDir, so it is destroyed first and the folder is no longer a mount point
        // when TempDir goes.
        if (mounted_)
            ::umount2(at_.c_str(), MNT_DETACH);
    }
    // A copy would unmount the same path a second time.
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return mounted_; }
    bool MakeReadOnly() const
    {
        // A remount replaces the flags, so nosuid and nodev are given again to keep them. It fails
        // while a file there is open for writing, so the store must be closed first; errno then
        // holds the reason.
        return ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
    }
    const std::string& Error() const { return error_; }

    // Writes a file until the file system has no room left.
    void Fill(const std::filesystem::path& filler) const
    {
        std::FILE* out = std::fopen(filler.c_str(), "wb");
        if (out == nullptr)
            return;
        const std::string block(4096, 'f');
        // Flushing after each block makes a lack of room show at once instead of staying hidden in
        // the stdio buffer. At 128k the loop ends after at most 32 blocks of 4096 bytes.
        while (std::fwrite(block.data(), 1, block.size(), out) == block.size() && std::fflush(out) == 0) {
        }
        std::fclose(out);
    }

private:
    std::filesystem::path at_;
    bool mounted_ = false;
    std::string error_;
};

}  // namespace

TEST(AppPreferences, AnEmptyFileIsANewOne)
{
    // SQLite leaves an empty file where it could not write the first table (a full disk), and
    // another process that starts at the same moment finds it so: it is a new file, not a damaged one.
    VelmoorTest::TempDir dir;
    const auto file = dir / ".preferences";
    WriteBytes(file, "");
    VelmoorTest::LogCapture log;
    ExpectStoredAcrossOpens(DVPlatform::FromHostPath(file.string()), "com.orvane.after-empty");
    EXPECT_EQ(log.Count("is damaged"), 0u) << log.Text();
}

TEST(AppPreferences, AFullDiskFailsTheOpenAndTheFileWorksOnceThereIsRoom)
{
    VelmoorTest::TempDir dir;
    SmallFileSystem small(dir / "small");
    if (!small.Mounted())
        GTEST_SKIP() << "no small file system can be mounted here (" << small.Error()
                     << "); the full-disk case is not checked";
    const auto file = dir / "small" / ".preferences";
    const std::u16string path = DVPlatform::FromHostPath(file.string());
    // The room is used up before the first open, so the database file cannot get its first page.
    small.Fill(dir / "small" / "filler");
    {
        VelmoorTest::LogCapture log;
        AppPreferences preferences;
        EXPECT_EQ(preferences.OpenFile(path), 2);
        EXPECT_FALSE(preferences.IsBound());
        // The message differs from the one for damage, because a file without a table can still be
        // put to use later.
        EXPECT_EQ(log.Count("ERROR: AppPreferences::OpenFile - " + file.string() + " holds no preference table"), 1u)
            << log.Text();
        EXPECT_EQ(preferences.SetString("k", "v"), 2);
    }
    // Once there is room again, the file left behind takes settings.
    std::filesystem::remove(dir / "small" / "filler");
    ExpectStoredAcrossOpens(path, "com.orvane.after-full");
}

TEST(AppPreferences, TwoProcessesStartingOnANewFileBothStoreTheirSettings)
{
    VelmoorTest::TempDir dir;
    const auto file = dir / ".preferences";
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Each round starts without a file, so both processes compete to create it and its table.
        std::filesystem::remove(file);
        // A wall-clock time 200 ms ahead, in milliseconds, given to both children as their common
        // start. It comes from system_clock because its epoch means the same in each process.
        const auto start = std::chrono::duration_cast<std::chrono::milliseconds>(
                               (std::chrono::system_clock::now() + std::chrono::milliseconds(200)).time_since_epoch())
                               .count();
        VelmoorTest::ChildProcess first({PREFERENCES_OPEN_CHILD, file.string(), "first", std::to_string(start)});
        VelmoorTest::ChildProcess second({PREFERENCES_OPEN_CHILD, file.string(), "second", std::to_string(start)});
        ASSERT_TRUE(first.Started() && second.Started());
        std::string line;
        EXPECT_TRUE(first.ReadLine(line));
        EXPECT_EQ(line, "0 0");
        EXPECT_TRUE(second.ReadLine(line));
        EXPECT_EQ(line, "0 0");
        AppPreferences preferences;
        ASSERT_EQ(preferences.OpenFile(DVPlatform::FromHostPath(file.string())), 0);
        std::string value;
        // Both keys must be there: neither process may have replaced the table or the file the
        // other had already written to.
        EXPECT_EQ(preferences.GetString("first", value), 0);
        EXPECT_EQ(preferences.GetString("second", value), 0);
        preferences.Close();
    }
}

TEST(AppPreferences, TheFileIsOwnerOnlyAndWritableWhateverTheUmask)
{
    struct Case {
        mode_t umask;
        mode_t before;  // 0: no file yet
    };
    // A umask of 0277 or 0377 takes the owner's write bit, so a file asked for with 0600 comes out
    // as 0400. Creating it with the right mode is therefore not enough; the mode has to be set
    // afterwards.
    const Case cases[] = {
        {0022, 0}, {0077, 0}, {0277, 0}, {0377, 0},
        // Files an earlier session left under such a umask, or more open than they should be.
        {0022, 0400}, {0022, 0644}, {0277, 0200}, {0022, 0000},
    };
    for (const Case& c : cases) {
        // The trace prints both numbers in decimal: umask 0022 appears as 18 and mode 0400 as 256.
        SCOPED_TRACE("umask " + std::to_string(c.umask) + ", file mode " + std::to_string(c.before));
        VelmoorTest::TempDir dir;
        const auto file = dir / ".preferences";
        if (c.before != 0) {
            AppPreferences first;
            ASSERT_EQ(first.OpenFile(DVPlatform::FromHostPath(file.string())), 0);
            first.Close();
            std::filesystem::permissions(file, static_cast<std::filesystem::perms>(c.before));
        }
        // Set only after the folder and the earlier file exist, because under 0277 a new folder
        // would itself lack the owner's write bit.
        VelmoorTest::ScopedUmask mask(c.umask);
        ExpectStoredAcrossOpens(DVPlatform::FromHostPath(file.string()), "com.orvane.umask");
        // Bits are both added and taken away: 0400 gains owner write, and 0644 loses reading by
        // group and others.
        EXPECT_EQ(ModeOf(file), 0600u);
    }
}

TEST(AppPreferences, AFileThatCannotBeWrittenIsReadAndReported)
{
    VelmoorTest::TempDir dir;
    SmallFileSystem small(dir / "small");
    if (!small.Mounted())
        GTEST_SKIP() << "no small file system can be mounted here (" << small.Error()
                     << "); the read-only case is not checked";
    const auto file = dir / "small" / ".preferences";
    const std::u16string path = DVPlatform::FromHostPath(file.string());
    {
        AppPreferences preferences;
        ASSERT_EQ(preferences.OpenFile(path), 0);
        ASSERT_EQ(preferences.SetString("com.orvane.kept", "1"), 0);
        preferences.Close();
    }
    // A read-only mount is used because clearing the file's write bit would not stop root, who can
    // write regardless.
    if (!small.MakeReadOnly())
        GTEST_SKIP() << "the small file system cannot be made read-only: " << std::strerror(errno);
    VelmoorTest::LogCapture log;
    AppPreferences preferences;
    // Unlike on the full disk, the open succeeds, since the table is there and its settings can be
    // read. The log line is the only sign at this point; each later change answers 2.
    ASSERT_EQ(preferences.OpenFile(path), 0);
    EXPECT_EQ(log.Count("ERROR: AppPreferences::OpenFile - " + file.string() +
                        " cannot be written; no setting will be stored"),
              1u)
        << log.Text();
    std::string value;
    EXPECT_EQ(preferences.GetString("com.orvane.kept", value), 0);
    EXPECT_EQ(value, "1");
    EXPECT_EQ(preferences.SetString("com.orvane.new", "1"), 2);
    preferences.Close();
}
