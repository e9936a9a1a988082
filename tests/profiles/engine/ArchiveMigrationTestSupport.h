// A real archive collection whose member and cache locations hold version-1 archives made by the
// test-only legacy writer, with rows for some of their items, and the checks that what the
// archive rewrite must keep and give is there.
#pragma once

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "assets/PropertyData.h"
#include "profiles/engine/ArchiveCollectionMigration.h"
#include "stores/archive/ArchiveFolderAsset.h"
#include "stores/archive/StoreHelper.h"
#include "tests/stores/archive/ArchiveCollectionTestSupport.h"
#include "tests/stores/archive/ArchiveTestSupport.h"
#include "tests/stores/archive/LegacyArchiveBuilder.h"

namespace ArchiveMigrationTest {

namespace fs = std::filesystem;
using ArchiveCollectionTest::CollectionFolder;
using ArchiveCollectionTest::kMemberA;
using ArchiveTest::LegacyArchiveBuilder;
using ArchiveTest::LegacyItem;
using ArchivedStorage::ArchiveItemAddress;
using Bytes = std::vector<uint8_t>;
using VMRAppCommon::CollectionMigrationHooks;
using VMRAppCommon::MigrateCollectionArchives;

// Lower-case hex text of the SHA-256. Comparing these instead of the contents keeps a failed check
// to 64 characters a side, even for the 300 kB item.
inline std::string MigrationSha256(const Bytes& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High half of the byte first: 0xAF gives index 10 and then 15, so "af".
        text.push_back(kHex[digest[i] >> 4]);
        text.push_back(kHex[digest[i] & 15]);
    }
    return text;
}

inline Bytes TextBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Copies the address as it lies in memory, so the bytes follow the struct's layout and the
// machine's byte order. Legacy folder records name their parent in this form.
inline Bytes AddressBytes(const ArchiveItemAddress& address)
{
    const auto* at = reinterpret_cast<const uint8_t*>(&address);
    return Bytes(at, at + sizeof(address));
}

inline Bytes FolderBlock(const std::u16string& name, int64_t type, const std::string& id)
{
    auto buffer = std::make_shared<Bytes>();
    // The block writes into the shared buffer, so the three properties set below are in *buffer
    // when it is returned.
    DVPropertyData block(buffer);
    block.SetProperty(DraveneMIMEEngineCommon::FolderNameTag, DraveneMIMEEngineCommon::FolderNameBytes(name));
    Bytes typeBytes(8);
    // The type goes in as eight raw bytes in the machine's byte order, while the id is stored by
    // its length without a closing zero.
    std::memcpy(typeBytes.data(), &type, 8);
    block.SetProperty(DraveneMIMEEngineCommon::FolderTypeTag, typeBytes);
    block.SetPropertyBytes(DraveneMIMEEngineCommon::FolderIdTag, id.data(), id.size());
    return *buffer;
}

// One legacy archive the set wrote, and what its items must still hold.
struct WrittenArchive {
    fs::path file;
    uint16_t itemType;
    std::string location;
    // Runs parallel to addresses: position n in both is the n-th item added to the archive, and
    // the checks read item n on that footing.
    std::vector<Bytes> contents;
    std::vector<ArchiveItemAddress> addresses;
};

// A collection over one member, with version-1 archives in the member and the cache location:
// mails 0 and 1 and a folder archive 1 in the member, contacts 0 in the cache.
class MigrationSet {
public:
    // Opens the collection first, as the rows need its database, then writes the archives and
    // gives four of the five mails a row. The row ids go into the ids map, from which
    // ExpectMigrated() takes the collection id each item must carry.
    MigrationSet()
    {
        store = folder.Make({folder.Member(kMemberA)});
        EXPECT_EQ(ArchiveCollectionTest::Open(*store), 0);
        const fs::path member = folder.MemberData(kMemberA);
        Write(member, kMemberA, ArchivedStorage::Email, 0, 3);
        Write(member, kMemberA, ArchivedStorage::Email, 1, 2);
        Write(folder.Cache(), DraveneMIMEEngineCommon::kCacheLocationID, ArchivedStorage::Contact, 0, 2);
        WriteFolders(member);
        // Rows for every mail of the member but the last; the contacts are unknown to the table.
        for (const WrittenArchive& archive : archives) {
            if (archive.itemType != ArchivedStorage::Email)
                continue;
            for (size_t n = 0; n < archive.addresses.size(); ++n) {
                // Leaves out the second mail of archive 1, whose collection id must then come out
                // as 0. The file name is enough to identify it, since the folder archive with the
                // same number was skipped by its type.
                if (archive.file.filename() == "01.orv" && n + 1 == archive.addresses.size())
                    continue;
                sqlite3_stmt* insert = nullptr;
                sqlite3_prepare_v2(store->GetDatabase(),
                                   "INSERT INTO `ArchiveCollectionStore.ItemRecords` (`ItemType`, `ItemHash`, "
                                   "`LocationID`, `ItemUUID`) VALUES (101, 0, ?, ?);",
                                   -1, &insert, nullptr);
                const std::string text = ArchivedStorage::AddressText(archive.addresses[n]);
                // SQLITE_TRANSIENT makes SQLite take its own copy, so the bound text need not
                // outlive the call.
                sqlite3_bind_text(insert, 1, kMemberA, -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 2, text.c_str(), -1, SQLITE_TRANSIENT);
                EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
                sqlite3_finalize(insert);
                // Has to be read before the next insert on this connection, which would replace
                // the value.
                ids[text] = static_cast<uint64_t>(sqlite3_last_insert_rowid(store->GetDatabase()));
            }
        }
    }
    ~MigrationSet()
    {
        if (store)
            store->CloseStore(nullptr, nullptr);
    }

    // Runs the migration with hooks that play a view cache knowing two folders. These hooks answer
    // whatever viewCacheKnown says; that flag only changes what ExpectMigrated() looks for.
    VMRAppCommon::CollectionMigrationOutcome Migrate()
    {
        CollectionMigrationHooks hooks;
        hooks.findFolder = [](const std::list<std::u16string>& path, int& type, std::string& id) {
            std::string joined;
            // Each part gets a slash in front, so the parts Inbox and Sub become "/Inbox/Sub" and
            // the id "vc/Inbox/Sub". Narrowing each character is enough for the plain ASCII names
            // used here.
            for (const auto& part : path)
                joined += "/" + std::string(part.begin(), part.end());
            if (joined != "/Inbox" && joined != "/Inbox/Sub")
                return false;
            type = 7;
            id = "vc" + joined;
            return true;
        };
        hooks.sourceTrackId = [](const std::string& uuid, int kind) {
            // The angle brackets and ampersand are there to be escaped in the source record. The
            // text from position 24 of the uuid makes the track id differ between items, so a
            // mix-up shows; a uuid shorter than that would throw.
            return kind == 2 ? "src<" + uuid.substr(24) + ">&" : std::string();
        };
        hooks.addProgress = [this](uint64_t items) { progress += items; };
        // Cleared before the run as well as after it, since a MigrationCrash that leaves this
        // function skips the second call. The next attempt then still starts with a cleared cache.
        store->ClearArchiveCache();
        auto outcome = MigrateCollectionArchives(*store, hooks);
        store->ClearArchiveCache();
        return outcome;
    }

    // Every item of every archive is still there with its content, whatever version holds it.
    void ExpectNothingLost() const
    {
        // Holds before, during and after a migration, because it does not look at the version. A
        // failed ASSERT ends the whole check, so archives later in the list go unexamined.
        for (const WrittenArchive& archive : archives) {
            SCOPED_TRACE(archive.file.string());
            ASSERT_TRUE(fs::exists(archive.file));
            auto opened = ArchiveTest::OpenArchive(archive.file, nullptr, true);
            ASSERT_EQ(opened->GetItemCount(), archive.contents.size());
            for (uint32_t n = 0; n < archive.contents.size(); ++n) {
                const Bytes content = ArchiveTest::ReadItem(*opened, n);
                if (archive.itemType != ArchivedStorage::FolderRecord) {
                    // Mails and contacts must match in full, unlike folder records, whose block
                    // the migration may rewrite.
                    EXPECT_EQ(MigrationSha256(content), MigrationSha256(archive.contents[n]));
                    continue;
                }
                // A folder record keeps its name; its type and id may come from the view cache.
                DVPropertyData now(std::make_shared<Bytes>(content));
                DVPropertyData then(std::make_shared<Bytes>(archive.contents[n]));
                EXPECT_EQ(*now.GetDataProperty(DraveneMIMEEngineCommon::FolderNameTag),
                          *then.GetDataProperty(DraveneMIMEEngineCommon::FolderNameTag));
            }
        }
    }

    // Every archive rewritten as the migration must leave it, and no copy left beside it.
    void ExpectMigrated() const
    {
        // Asks more than ExpectNothingLost(): current version, unchanged addresses, folded
        // properties, and the ids and source records that the hooks and rows call for. It can run
        // once the archives in the list have been rewritten, even if others in the collection were
        // refused.
        for (const WrittenArchive& archive : archives) {
            SCOPED_TRACE(archive.file.string());
            auto opened = ArchiveTest::OpenArchive(archive.file, nullptr, true);
            EXPECT_EQ(opened->GetHeader().Version, ArchivedStorage::kCurrentArchiveVersion);
            ASSERT_EQ(opened->GetItemCount(), archive.contents.size());
            for (uint32_t n = 0; n < archive.contents.size(); ++n) {
                SCOPED_TRACE(n);
                const auto entry = opened->GetEntry(n);
                // Items keep their order and address, so entry n of the new archive is still item
                // n of the old one.
                EXPECT_EQ(entry.Address, archive.addresses[n]);
                const auto properties = opened->GetItem(n)->GetProperties();
                EXPECT_EQ(properties.count(-1), 0u);
                ASSERT_EQ(properties.count(-2), 1u);
                // The 16-byte values of -2 and then -1, as the version-1 writer stored them.
                Bytes folded(16, 'b');
                folded.resize(32, 'a');
                EXPECT_EQ(*properties.at(-2), folded);
                EXPECT_EQ(*properties.at(5), Bytes(16, 'k'));
                const Bytes content = ArchiveTest::ReadItem(*opened, n);
                if (archive.itemType == ArchivedStorage::FolderRecord) {
                    DVPropertyData block(std::make_shared<Bytes>(content));
                    // Records 0 and 1 are Inbox and Sub, which findFolder knows, so they take type
                    // 7 and an id starting with "vc". Record 2 has no known path and keeps type 4
                    // and "old-2", as all three do without a view cache.
                    const bool found = viewCacheKnown && n < 2;
                    const std::string expected = !found ? "old-" + std::to_string(n) : n == 0 ? "vc/Inbox" : "vc/Inbox/Sub";
                    EXPECT_EQ(block.GetStringProperty(DraveneMIMEEngineCommon::FolderIdTag), expected);
                    EXPECT_EQ(block.GetIntegerProperty(DraveneMIMEEngineCommon::FolderTypeTag, 0), found ? 7 : 4);
                    // Folder records get no source record, whereas each mail and contact must have
                    // one under property 1.
                    EXPECT_EQ(properties.count(1), 0u);
                    continue;
                }
                EXPECT_EQ(MigrationSha256(content), MigrationSha256(archive.contents[n]));
                const std::string uuid = ArchivedStorage::AddressText(archive.addresses[n]);
                const auto id = ids.find(uuid);
                // An item without a row at its own location carries 0. That covers the contacts,
                // the last mail of archive 1 and the items whose only row lies at the cache
                // location.
                EXPECT_EQ(entry.CollectionID, id == ids.end() ? 0 : id->second);
                // The id from sourceTrackId in its escaped form: "src<x>&" must appear as
                // "src&lt;x&gt;&amp;". Contacts are expected to have the record with an empty id.
                const std::string track = viewCacheKnown && archive.itemType == ArchivedStorage::Email ? "src&lt;" + uuid.substr(24) + "&gt;&amp;" : "";
                ASSERT_EQ(properties.count(1), 1u);
                EXPECT_EQ(std::string(properties.at(1)->begin(), properties.at(1)->end()),
                          "<Source><AssetTrackID>" + track + "</AssetTrackID></Source>");
            }
        }
        for (const fs::path& data : {folder.MemberData(kMemberA), folder.Cache()})
            for (const char* name : {".migrate.orv", ".migrate.old"})
                EXPECT_FALSE(fs::exists(data / name)) << data / name;
    }

    // Mail archive `number` in the member with `count` items, every 97th of them 70 kB and item 200
    // 300 kB of bytes that do not compress, the rest short. Items `hasRow` names get a row at the
    // member; the others a row for the same address at the cache location, which is not theirs.
    void WriteManyMails(uint64_t number, int count, const std::function<bool(int)>& hasRow)
    {
        LegacyArchiveBuilder builder(1, number, ArchivedStorage::Email);
        WrittenArchive written {Place(folder.MemberData(kMemberA), ArchivedStorage::Email, number),
                                ArchivedStorage::Email, kMemberA, {}, {}};
        // Seeded with the archive number, so each run gets the same bytes and a failure can be
        // repeated.
        std::mt19937 random(static_cast<uint32_t>(number));
        for (int n = 0; n < count; ++n) {
            Bytes content = TextBytes("Subject: many " + std::to_string(n) + "\r\n\r\n");
            // Remainder 5 picks items 5, 102, 199, 296, 393, 490 and 587. Item 200 leaves
            // remainder 6 and is named on its own, which puts the largest item directly after a 70
            // kB one.
            const size_t noise = n == 200 ? 300000 : n % 97 == 5 ? 70000 : 0;
            for (size_t i = 0; i < noise; ++i)
                content.push_back(static_cast<uint8_t>(random()));
            builder.Add(Item(content));
            written.contents.push_back(content);
            const ArchiveItemAddress address {ArchivedStorage::Email, ArchivedStorage::ContentItem,
                                              static_cast<uint32_t>(n), number};
            written.addresses.push_back(address);
            const std::string text = ArchivedStorage::AddressText(address);
            // Each item gets a row, but only those at the member enter ids. Taking a cache row by
            // its uuid alone would give a non-zero id where ExpectMigrated() wants 0. hasRow is
            // asked twice and must answer the same both times.
            const uint64_t id = InsertRow(hasRow(n) ? kMemberA : DraveneMIMEEngineCommon::kCacheLocationID, text);
            if (hasRow(n))
                ids[text] = id;
        }
        ArchiveTest::WriteBytes(written.file, builder.Finish());
        archives.push_back(written);
    }

    // Declared before the store, so it is destroyed after it; the destructor's CloseStore call
    // comes before both.
    CollectionFolder folder;
    std::shared_ptr<DraveneMIMEEngineCommon::ArchiveCollectionStore> store;
    std::vector<WrittenArchive> archives;
    std::map<std::string, uint64_t> ids;
    uint64_t progress = 0;
    // The hooks of Migrate() answer; a profile without a view cache finds nothing.
    bool viewCacheKnown = true;

private:
    // Returns the id of the new row and leaves ids alone, so the caller decides whether the row is
    // one the migration should find.
    uint64_t InsertRow(const std::string& location, const std::string& text)
    {
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(store->GetDatabase(),
                           "INSERT INTO `ArchiveCollectionStore.ItemRecords` (`ItemType`, `ItemHash`, "
                           "`LocationID`, `ItemUUID`) VALUES (101, 0, ?, ?);",
                           -1, &insert, nullptr);
        sqlite3_bind_text(insert, 1, location.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, text.c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_finalize(insert);
        return static_cast<uint64_t>(sqlite3_last_insert_rowid(store->GetDatabase()));
    }

    static LegacyItem Item(const Bytes& content, const Bytes& parent = {})
    {
        LegacyItem item;
        item.content = content;
        item.stored = LegacyArchiveBuilder::ZstdFrame(content);
        item.parent = parent;
        // The value of -1 stands last, behind an unrelated property, so the fold has to go by tag
        // and not by neighbouring position. The letters b, a and k let ExpectMigrated() see which
        // value went where.
        item.properties = {{-2, Bytes(16, 'b')}, {5, Bytes(16, 'k')}, {-1, Bytes(16, 'a')}};
        return item;
    }

    // Creates the directories above the archive but not the file, so the path returned can be
    // written to at once.
    fs::path Place(const fs::path& data, uint16_t type, uint64_t number)
    {
        const fs::path file = data / ArchivedStorage::StoreHelper::MakeArchivePath(type, 0, number);
        fs::create_directories(file.parent_path());
        return file;
    }

    void Write(const fs::path& data, const std::string& location, uint16_t type, uint64_t number, int count)
    {
        LegacyArchiveBuilder builder(1, number, type);
        WrittenArchive written {Place(data, type, number), type, location, {}, {}};
        for (int n = 0; n < count; ++n) {
            // Length and letter change with n: item 0 ends in 300 times "a", item 1 in 397 times
            // "b", item 2 in 494 times "c". Swapped or cut items therefore do not pass as each
            // other.
            const Bytes content = TextBytes("Subject: item " + std::to_string(number) + "/" + std::to_string(n) +
                                            "\r\n\r\n" + std::string(300 + 97 * n, static_cast<char>('a' + n)));
            builder.Add(Item(content));
            written.contents.push_back(content);
            written.addresses.push_back({type, ArchivedStorage::ContentItem, static_cast<uint32_t>(n), number});
        }
        ArchiveTest::WriteBytes(written.file, builder.Finish());
        archives.push_back(written);
    }

    // Folder archive 1: "Inbox" under the root, "Sub" under it, and a folder whose parent is
    // unknown and whose path the view cache does not have.
    void WriteFolders(const fs::path& data)
    {
        LegacyArchiveBuilder builder(1, 1, ArchivedStorage::FolderRecord);
        WrittenArchive written {Place(data, ArchivedStorage::FolderRecord, 1), ArchivedStorage::FolderRecord, kMemberA, {}, {}};
        const ArchiveItemAddress inbox {ArchivedStorage::FolderRecord, ArchivedStorage::ContentItem, 0, 1};
        // No archive 9 is written to the set, so this parent cannot be found and the path of
        // "Elsewhere" stays unknown.
        const ArchiveItemAddress stray {ArchivedStorage::FolderRecord, ArchivedStorage::ContentItem, 9, 9};
        // The order matters: Inbox must be record 0, as the inbox address used for Sub's parent
        // points there, and ExpectMigrated() takes the first two records as the known folders.
        const std::vector<std::pair<Bytes, Bytes>> records = {
            {FolderBlock(u"Inbox", 4, "old-0"), AddressBytes(ArchivedStorage::kRootFolderAddress)},
            {FolderBlock(u"Sub", 4, "old-1"), AddressBytes(inbox)},
            {FolderBlock(u"Elsewhere", 4, "old-2"), AddressBytes(stray)},
        };
        for (uint32_t n = 0; n < records.size(); ++n) {
            builder.Add(Item(records[n].first, records[n].second));
            written.contents.push_back(records[n].first);
            written.addresses.push_back({ArchivedStorage::FolderRecord, ArchivedStorage::ContentItem, n, 1});
        }
        ArchiveTest::WriteBytes(written.file, builder.Finish());
        archives.push_back(written);
    }
};

}  // namespace ArchiveMigrationTest
