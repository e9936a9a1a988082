/*
 * Exercises the registry store that HostRegistry keeps in an SQLite file below HostConfigFolder.
 * Values are addressed by root, sub-key and name; the tests write, read, replace and delete them,
 * then open the database directly to pin its format and file modes. Reads must tell Absent, where
 * the store holds no such value, from Unavailable, where the store cannot be read. Each test sets
 * up a ScopedConfigHome first, so it starts without a store.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/HostConfigFolder.h"
#include "platform/HostRegistry.h"
#include "tests/platform/ScopedConfigHome.h"

using namespace DVPlatform;
using VelmoorTest::ScopedConfigHome;

namespace {

const WString kSubKey = u"Software\\Orvane\\com.orvane.velmoor.standalone";

// Gives a braced list a type: a bare {9} cannot be deduced as an argument of EXPECT_EQ.
std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> list)
{
    return list;
}

}  // namespace

TEST(HostRegistry, WritesReadsReplacesAndDeletesValues)
{
    ScopedConfigHome home;
    std::vector<uint8_t> data {9};
    EXPECT_EQ(ReadHostRegistryValue(RegistryRoot::CurrentUser, kSubKey, u"b3JhbmdlfGFubmE=", data), HostStoreStatus::Absent);
    // Absent leaves the caller's buffer untouched.
    EXPECT_EQ(data, Bytes({9}));
    // Deleting what is not there succeeds, as the wanted state already holds. Neither this call
    // nor the read before it creates the database.
    EXPECT_TRUE(DeleteHostRegistryValue(RegistryRoot::CurrentUser, kSubKey, u"nothing"));
    EXPECT_FALSE(std::filesystem::exists(HostRegistryFile()));

    ASSERT_TRUE(WriteHostRegistryValue(RegistryRoot::CurrentUser, kSubKey, RegBinary, u"b3JhbmdlfGFubmE=", Bytes({1, 2, 3})));
    // A value without data still exists: reading it below gives Found and an empty buffer.
    ASSERT_TRUE(WriteHostRegistryValue(RegistryRoot::CurrentUser, kSubKey, RegBinary, u"\u00e9t\u00e9", Bytes({})));
    uint32_t type = 0;
    ASSERT_EQ(ReadHostRegistryValue(RegistryRoot::CurrentUser, kSubKey, u"b3JhbmdlfGFubmE=", data, &type),
              HostStoreStatus::Found);
    EXPECT_EQ(data, Bytes({1, 2, 3}));
    EXPECT_EQ(type, RegBinary);
    ASSERT_EQ(ReadHostRegistryValue(RegistryRoot::CurrentUser, kSubKey, u"\u00e9t\u00e9", data), HostStoreStatus::Found);
    EXPECT_TRUE(data.empty());

    // Names and sub-keys compare byte for byte: base64 names differ in case only by content.
    EXPECT_EQ(ReadHostRegistryValue(RegistryRoot::CurrentUser, kSubKey, u"B3JhbmdlfGFubmE=", data), HostStoreStatus::Absent);
    EXPECT_EQ(ReadHostRegistryValue(RegistryRoot::CurrentUser, u"Software\\Orvane\\Velmoor", u"b3JhbmdlfGFubmE=", data),
              HostStoreStatus::Absent);

    // A second write under the same name replaces the type along with the data.
    ASSERT_TRUE(WriteHostRegistryValue(RegistryRoot::CurrentUser, kSubKey, RegString, u"b3JhbmdlfGFubmE=", Bytes({7})));
    ASSERT_EQ(ReadHostRegistryValue(RegistryRoot::CurrentUser, kSubKey, u"b3JhbmdlfGFubmE=", data, &type), HostStoreStatus::Found);
    EXPECT_EQ(data, Bytes({7}));
    EXPECT_EQ(type, RegString);

    EXPECT_TRUE(DeleteHostRegistryValue(RegistryRoot::CurrentUser, kSubKey, u"b3JhbmdlfGFubmE="));
    EXPECT_EQ(ReadHostRegistryValue(RegistryRoot::CurrentUser, kSubKey, u"b3JhbmdlfGFubmE=", data), HostStoreStatus::Absent);
    // The other value under the same sub-key must survive the deletion.
    EXPECT_EQ(ReadHostRegistryValue(RegistryRoot::CurrentUser, kSubKey, u"\u00e9t\u00e9", data), HostStoreStatus::Found);
}

TEST(HostRegistry, StoresKeysAsTheSystemFormsThemInOwnerOnlyFiles)
{
    ScopedConfigHome home;
    ASSERT_TRUE(WriteHostRegistryValue(RegistryRoot::CurrentUser, kSubKey, RegBinary, u"T3JhbmdlfA==", Bytes({5})));
    EXPECT_EQ(HostRegistryFile(), home.Dir().Path() / "Velmoor" / "registry.db");

    struct stat info {};
    ASSERT_EQ(stat(HostConfigFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(HostRegistryFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    sqlite3* db = nullptr;
    // Goes past HostRegistry to the file itself, so a change to the table, its columns or the
    // stored texts fails here even if reads and writes still agree with each other.
    ASSERT_EQ(sqlite3_open_v2(HostRegistryFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT Root, SubKey, Name, Type, hex(Data) FROM RegistryValues", -1, &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    // SQLite owns the returned text and may drop it at the next step, so it is copied into a
    // string at once.
    auto text = [&](int column) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, column))); };
    EXPECT_EQ(text(0), "HKEY_CURRENT_USER");
    EXPECT_EQ(text(1), "Software\\Orvane\\com.orvane.velmoor.standalone");
    EXPECT_EQ(text(2), "T3JhbmdlfA==");
    // Types are stored as numbers, so RegBinary must keep the value 3 for existing files to stay
    // readable.
    EXPECT_EQ(sqlite3_column_int(statement, 3), 3);
    EXPECT_EQ(text(4), "05");
    // No second row: one write makes one record.
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    // The statement has to go first, because sqlite3_close refuses to close a connection that
    // still has one.
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

TEST(HostRegistry, UnreadableStoreIsUnavailableNotAbsent)
{
    ScopedConfigHome home;
    std::vector<uint8_t> data {4};
    // Damaged database file.
    std::filesystem::create_directories(HostConfigFolder());
    // These bytes lack the header that SQLite expects at the start of a database.
    home.Dir().WriteFile("Velmoor/registry.db", std::string(4096, 'x'));
    EXPECT_EQ(ReadHostRegistryValue(RegistryRoot::CurrentUser, kSubKey, u"name", data), HostStoreStatus::Unavailable);
    EXPECT_FALSE(WriteHostRegistryValue(RegistryRoot::CurrentUser, kSubKey, RegBinary, u"name", Bytes({1})));
    EXPECT_EQ(data, Bytes({4}));
    // Something that is not a file where the database belongs.
    std::filesystem::remove(HostRegistryFile());
    std::filesystem::create_directory(HostRegistryFile());
    EXPECT_EQ(ReadHostRegistryValue(RegistryRoot::CurrentUser, kSubKey, u"name", data), HostStoreStatus::Unavailable);
    // Differs from deleting in a store that does not exist yet, which succeeds: here it cannot be
    // known whether the value is there, so the call fails.
    EXPECT_FALSE(DeleteHostRegistryValue(RegistryRoot::CurrentUser, kSubKey, u"name"));
    // An empty database (made by someone else) holds no values yet.
    std::filesystem::remove(HostRegistryFile());
    // SQLite accepts a file of zero bytes as a database without tables, so the missing table has
    // to read as Absent, not as an error.
    home.Dir().WriteFile("Velmoor/registry.db", "");
    EXPECT_EQ(ReadHostRegistryValue(RegistryRoot::CurrentUser, kSubKey, u"name", data), HostStoreStatus::Absent);
}

TEST(HostConfigFolder, FollowsAnAbsoluteXDGConfigHomeOnly)
{
    ScopedConfigHome home;
    EXPECT_EQ(HostConfigFolder(), home.Dir().Path() / "Velmoor");
    // A relative path is ignored in favour of .config below the home folder. That result can only
    // be checked where HOME is set.
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    const char* userHome = std::getenv("HOME");
    if (userHome && *userHome) {
        EXPECT_EQ(HostConfigFolder(), std::filesystem::path(userHome) / ".config" / "Velmoor");
    }
}
