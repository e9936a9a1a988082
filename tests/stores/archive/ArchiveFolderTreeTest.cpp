// Opening of an archive store (new store, encryption info, store key, table rebuild, interrupted
// split), the folder tree replayed from folder records, item filing, folder sync between stores
// and the repair of legacy folder updates.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <zlib.h>

#include <fstream>

#include "core/text/Base64.h"
#include "stores/archive/ArchiveFolderAsset.h"
#include "stores/archive/ArchiveSourceRecord.h"
#include "stores/archive/ArchiveStoreIterator.h"
#include "streams/security/RSAEncryption.h"
#include "tests/stores/archive/ArchiveStoreTestSupport.h"
#include "tests/stores/archive/LegacyArchiveBuilder.h"
#include "tests/streams/fs/FakeDrives.h"

namespace ArchiveStoreTest {
namespace {

using FolderPtr = std::shared_ptr<ArchiveFolderAsset>;

// A second name gives a test an empty database over the same archives, which makes the store read
// the archives themselves.
std::string DatabaseOf(const StoreFolder& folder, const std::string& name = "store.db")
{
    return (folder.Path() / name).string();
}

// Builds the store without opening it. A small maxItems makes a few pushes fill several archives.
std::shared_ptr<ArchiveStore> MakeStore(const StoreFolder& folder, const std::string& database, int maxItems = 1000)
{
    return std::make_shared<ArchiveStore>(CollectionId(), MakeLocation(folder), ArchiveStore::kDefaultMaxArchiveSize,
                                          maxItems, DVPlatform::FromHostPath(database), 18);
}

// Hands back the status of OpenStore: 0 is success, and the encryption test expects 5 for a
// missing or wrong key.
int Open(const std::shared_ptr<ArchiveStore>& store, StoreKey key = nullptr, std::shared_ptr<RSAEncryption> rsa = nullptr)
{
    return store->OpenStore({}, nullptr, nullptr, nullptr, true, false, std::move(key), std::move(rsa));
}

// Returns the first column of the last row, since the callback overwrites the text for each row.
// NULL, no row and a failing statement all give an empty string. It uses a connection of its own,
// so it sees what the store has committed.
std::string Sql(const std::string& database, const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(database.c_str(), &db);
    std::string text;
    sqlite3_exec(
        db, sql.c_str(),
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) = values[0] ? values[0] : "";
            // A value other than 0 would make SQLite abort the query.
            return 0;
        },
        &text, nullptr);
    sqlite3_close(db);
    return text;
}

// A file that is missing reads as empty, so a comparison with known, non-empty bytes also shows
// that the file exists.
Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Creates the parent folders and replaces an existing file. The temporary stream is destroyed at
// the end of the statement, which flushes and closes it.
void WriteFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The raw memory of the address, the form in which these tests write it into PreviousRevision and
// into the parent of legacy records.
Bytes AddressValue(const ArchiveItemAddress& address)
{
    Bytes bytes(sizeof(address));
    std::memcpy(bytes.data(), &address, sizeof(address));
    return bytes;
}

// The content of a folder record, made from a folder that belongs to no store and has no parent.
Bytes FolderBlock(const std::u16string& name, const std::string& id)
{
    ArchiveFolderAsset folder(std::weak_ptr<ArchiveStore>(), nullptr, name, FolderTypeMail, id);
    return *folder.GetDataCopy();
}

// A folder record pushed as it lies in the store: a creation, or a revision of `original`.
ArchiveItemAddress PushFolder(ArchiveStore& store, const std::u16string& name, const std::string& id,
                              const ArchiveItemAddress& parent, const ArchiveItemAddress* original = nullptr,
                              bool deleted = false)
{
    // A revision does not change the earlier record. It is a further record that names its
    // original by address, so the order of the pushes is the history that a replay goes through.
    PropertyMap properties;
    if (original)
        properties[PreviousRevision] = std::make_shared<Bytes>(AddressValue(*original));
    // The value is a filler of eight bytes; the tests look at the deletion, not at its time.
    if (deleted)
        properties[DeletionTime] = std::make_shared<Bytes>(8, 1);
    ArchiveItemAddress out;
    return store.PushItem(out, std::make_shared<DVByteVectorData>(std::make_shared<Bytes>(FolderBlock(name, id))),
                          properties, FolderRecord, ContentItem, parent, 0);
}

// Records are numbered from 0, so the item count is the index of the next one. This holds as long
// as archive 0 takes all folder records, as it does with the default limit of 1000.
ArchiveItemAddress NextFolderAddress(ArchiveStore& store)
{
    auto archive = store.OpenArchive(FolderRecord, 0);
    return ArchiveItemAddress {FolderRecord, ContentItem, static_cast<uint32_t>(archive->GetItemCount()), 0};
}

// Narrows each UTF-16 unit to one char, which is right for the ASCII names used here and for
// nothing beyond them.
std::string Utf8(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// "name(child,child)" of the tree below a folder, children in name order.
std::string Shape(const std::shared_ptr<IAssetFolder>& folder)
{
    std::vector<std::string> children;
    for (auto& child : folder->GetSubFolders())
        children.push_back(Shape(child));
    // Sorts the finished texts of the subtrees, so the result does not depend on the order in
    // which the store lists subfolders: "B" and "A2(E)" under root give "root(A2(E),B)".
    std::sort(children.begin(), children.end());
    std::string text = Utf8(folder->GetName());
    if (!children.empty()) {
        text += "(";
        for (size_t i = 0; i < children.size(); ++i)
            text += (i ? "," : "") + children[i];
        text += ")";
    }
    return text;
}

// Null when the store has no folder archive to build a tree from, so Shape may be called only
// where a tree is expected.
std::shared_ptr<IAssetFolder> RootOf(ArchiveStore& store)
{
    return store.GetDefaultFolderLocked();
}

// ---- Opening --------------------------------------------------------------------------------

TEST(ArchiveStoreOpeningTest, NewStoreThenReopenReadsTheEncryptionInfoCopy)
{
    StoreFolder folder;
    const std::string database = DatabaseOf(folder);
    {
        auto store = MakeStore(folder, database);
        ASSERT_EQ(Open(store), 0);
        // As the tests here show, state 0 means the tree has to be replayed from its records, 1
        // that it is built, and 2 that the items are filed in it as well.
        EXPECT_EQ(store->GetFolderState(), 1);
        auto root = store->GetItem(kRootFolderAddress);
        ASSERT_TRUE(root);
        EXPECT_EQ(Sql(database, "select count(*) from sqlite_master where name LIKE 'VMRAssetStore.%'"), "2");
        // Creating the store does not leave the copy in the database yet; it is there after the
        // second opening.
        EXPECT_EQ(Sql(database, "SELECT `VALUE` from `DBSchemaInfo` WHERE `KEY`='ENCRYPTION_INFO'"), "");
        store->CloseStore(nullptr, nullptr);
    }
    auto reopened = MakeStore(folder, database);
    ASSERT_EQ(Open(reopened), 0);
    EXPECT_EQ(reopened->GetFolderState(), 0);
    const std::string info = Sql(database, "SELECT `VALUE` from `DBSchemaInfo` WHERE `KEY`='ENCRYPTION_INFO'");
    Bytes decoded;
    DraveneStringUtilities::Base64Decode(std::vector<char>(info.begin(), info.end()), decoded);
    // 56 bytes of header (14 words of 4) and 352 bytes of details (88 words) make 408.
    ASSERT_EQ(decoded.size(), 408u);
    // Checked by hand: header block type 1, 14 words, CRC over bytes 8..55; details type 7, 88
    // words, CRC over its bytes 8..351; the header equals the archive file's own.
    auto u16 = [&](size_t at) { return decoded[at] | (decoded[at + 1] << 8); };
    // Fields are put together byte by byte in little-endian order, so the check does not lean on
    // the structs that the store itself uses.
    auto u32 = [&](size_t at) { return uint32_t(u16(at)) | (uint32_t(u16(at + 2)) << 16); };
    EXPECT_EQ(u16(0), 1);
    EXPECT_EQ(u16(2), 14);
    // The first 8 bytes of a block hold type, length and the CRC itself, and are left out of the
    // sum: 56 - 8 = 48.
    EXPECT_EQ(u32(4), crc32(0, decoded.data() + 8, 48));
    EXPECT_EQ(u16(56), 7);
    EXPECT_EQ(u16(58), 88);
    // The details start at 56, so their summed part starts at 64 and is 352 - 8 = 344 bytes long.
    EXPECT_EQ(u32(60), crc32(0, decoded.data() + 64, 344));
    const Bytes file = ReadFile(folder.Data() / "Folders" / "00.orv");
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.begin() + 56, file.begin()));
    reopened->CloseStore(nullptr, nullptr);
    reopened.reset();

    // With the copy present and the folder archives gone, nothing is read or written there.
    std::filesystem::rename(folder.Data() / "Folders", folder.Path() / "aside");
    auto third = MakeStore(folder, database);
    ASSERT_EQ(Open(third), 0);
    EXPECT_FALSE(std::filesystem::exists(folder.Data() / "Folders" / "00.orv"));
    // The opening succeeds on the database copy alone, but there are no records left to build a
    // root from.
    EXPECT_EQ(RootOf(*third), nullptr);
    EXPECT_EQ(third->GetFolderState(), 0);
}

TEST(ArchiveStoreOpeningTest, EncryptedStoreNeedsItsKeyAndTheKeyCanBeRecovered)
{
    std::string publicPEM, privatePEM;
    ASSERT_TRUE(RSAEncryption::GenerateRSAKeyPair(publicPEM, privatePEM));
    auto holder = std::make_shared<RSAEncryption>(RSAEncryption::ReadPEMPrivateKey(privatePEM));
    // The bytes run 1, 8, 15 up to 218, all different, so a shifted or shortened key would not
    // compare equal.
    auto key = std::make_shared<Bytes>(32);
    for (int i = 0; i < 32; ++i)
        (*key)[i] = static_cast<uint8_t>(i * 7 + 1);
    auto wrong = std::make_shared<Bytes>(32, 0x55);

    StoreFolder folder;
    const std::string database = DatabaseOf(folder);
    {
        auto store = MakeStore(folder, database);
        ASSERT_EQ(Open(store, key, holder), 0);
        ASSERT_FALSE(Push(*store, "secret").IsNull());
        store->CloseStore(nullptr, nullptr);
    }
    // Each opening once with the stored copy and once reading the archive (a fresh database).
    for (const std::string& db : {database, DatabaseOf(folder, "fresh.db")}) {
        SCOPED_TRACE(db);
        auto withoutKey = MakeStore(folder, db);
        // Both refusals must leave the store closed and must not spoil the later opening with the
        // right key, which runs on the same database.
        EXPECT_EQ(Open(withoutKey), 5);
        EXPECT_FALSE(withoutKey->GetOpenState());
        auto withWrongKey = MakeStore(folder, db);
        EXPECT_EQ(Open(withWrongKey, wrong, holder), 5);
        EXPECT_FALSE(withWrongKey->GetOpenState());
        auto right = MakeStore(folder, db);
        ASSERT_EQ(Open(right, key, holder), 0);
        EXPECT_TRUE(right->GetOpenState());
        // The private key alone brings the store key back, because the archive carries the store
        // key wrapped for its holder.
        auto recovered = right->RecoverStoreKey(holder);
        ASSERT_TRUE(recovered);
        EXPECT_EQ(*recovered, *key);
        right->CloseStore(nullptr, nullptr);
    }
    StoreFolder plainFolder;
    auto plain = MakeStore(plainFolder, DatabaseOf(plainFolder));
    ASSERT_EQ(Open(plain), 0);
    // A store without encryption has no key to recover, and the answer is null rather than an
    // empty key.
    EXPECT_EQ(plain->RecoverStoreKey(holder), nullptr);
}

// The wrapped store key of the root folder archive replaced by the holder's wrapping of a plaintext
// of each length: only a full key comes back, a shorter one is refused instead of over-read.
TEST(ArchiveStoreOpeningTest, RecoveredStoreKeyNeedsAFullLengthPlaintext)
{
    std::string publicPEM, privatePEM;
    ASSERT_TRUE(RSAEncryption::GenerateRSAKeyPair(publicPEM, privatePEM));
    auto holder = std::make_shared<RSAEncryption>(RSAEncryption::ReadPEMPrivateKey(privatePEM));
    const DVRSAKey publicKey = RSAEncryption::ReadPEMPublicKey(publicPEM);
    auto key = std::make_shared<Bytes>(32, 0x3C);

    StoreFolder folder;
    {
        auto store = MakeStore(folder, DatabaseOf(folder));
        ASSERT_EQ(Open(store, key, holder), 0);
        store->CloseStore(nullptr, nullptr);
    }
    // A new store has a single folder archive, so the loop finds one file whatever its name.
    std::filesystem::path rootArchive;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Data() / "Folders"))
        if (entry.is_regular_file())
            rootArchive = entry.path();
    ASSERT_FALSE(rootArchive.empty());

    struct Case {
        size_t plainLength;
        bool recovered;
    };
    // 31 and 32 lie on either side of the key length. 48 shows that a longer plaintext is accepted
    // and cut to its first 32 bytes.
    for (const Case& c : {Case {0, false}, Case {16, false}, Case {31, false}, Case {32, true}, Case {48, true}}) {
        SCOPED_TRACE(c.plainLength);
        Bytes plain(c.plainLength);
        for (size_t i = 0; i < plain.size(); ++i)
            plain[i] = static_cast<uint8_t>(0xA0 + i);
        RSAEncryption::KeyBlock block;
        ASSERT_TRUE(RSAEncryption::EncryptPacket(publicKey, plain, block));
        {
            std::fstream file(rootArchive, std::ios::in | std::ios::out | std::ios::binary);
            BlockPrefix headerPrefix;
            ASSERT_TRUE(file.read(reinterpret_cast<char*>(&headerPrefix), sizeof(headerPrefix)));
            // The prefix gives the header's length in words of 4 bytes, so 14 words put the
            // details block at offset 56.
            const std::streamoff at = std::streamoff(headerPrefix.LengthWords) * 4;
            EncryptionDetails details;
            file.seekg(at);
            ASSERT_TRUE(file.read(reinterpret_cast<char*>(&details), sizeof(details)));
            ASSERT_EQ(details.Prefix.Type, EncryptionDetailsBlock);
            std::copy(block.begin(), block.end(), details.WrappedStoreKey);
            // The changed bytes lie under the block's checksum. Without sealing the block again, a
            // refusal could come from the checksum instead of from the length under test.
            SealBlock(&details, EncryptionDetailsBlock, sizeof(details));
            // Goes back to the start of the block; a file stream also needs a reposition between
            // reading and writing.
            file.seekp(at);
            ASSERT_TRUE(file.write(reinterpret_cast<const char*>(&details), sizeof(details)));
        }
        // Recovery works without an opening. The store was created with another database, so the
        // wrapped key has to come from the archive just changed; the block above has closed the
        // file, and its bytes are on disk.
        auto store = MakeStore(folder, DatabaseOf(folder, "fresh.db"));
        auto recovered = store->RecoverStoreKey(holder);
        if (!c.recovered) {
            EXPECT_EQ(recovered, nullptr);
            continue;
        }
        ASSERT_TRUE(recovered);
        EXPECT_EQ(*recovered, Bytes(plain.begin(), plain.begin() + 32));
    }
}

// A retrieved asset answers with its collection address, the item's parent and a copy of the
// item's properties; items that make no asset tell unknown from unreachable.
// A drive that counts the clearings of its path cache.
class PathCacheRecordingDrive : public VelmoorTest::FakeCloudDrive {
public:
    // Counts the call and does not pass it on to the fake drive.
    void ClearPathCache() override { ++pathCacheClears; }
    int pathCacheClears = 0;
};

// The side-table rebuild lists the location afresh: a cloud drive forgets the paths it had resolved
// first, so archives written elsewhere meanwhile are found.
TEST(ArchiveStoreOpeningTest, SideTableRebuildClearsTheCloudDrivesPathCache)
{
    auto drive = std::make_shared<PathCacheRecordingDrive>();
    drive->AddFolder(u"/Velmoor");
    auto location = std::make_shared<StorageLocation>(
        DVPath(std::make_shared<DVFileSystem::DVPathTraitsCloud>(drive), u"/Velmoor"), 0, 0, 2, kLocationId, 0);
    // Holds the database only; the archives' location is the fake cloud drive.
    StoreFolder folder;
    auto store = std::make_shared<ArchiveStore>(CollectionId(), location, ArchiveStore::kDefaultMaxArchiveSize, 1000,
                                                DVPlatform::FromHostPath(DatabaseOf(folder)), 18);
    store->ResetDatabase();
    EXPECT_EQ(drive->pathCacheClears, 1);
    // A second reset has to clear the cache again, as archives may have been added since the
    // first.
    store->ResetDatabase();
    EXPECT_EQ(drive->pathCacheClears, 2);
}

TEST(ArchiveStoreRetrievalTest, RetrievedAssetCarriesCollectionAddressParentAndProperties)
{
    StoreFolder folder;
    auto store = MakeStore(folder, DatabaseOf(folder));
    ASSERT_EQ(Open(store), 0);
    ArchiveFolderAsset block(std::weak_ptr<ArchiveStore>(), nullptr, u"Inbox", FolderTypeMail, "inbox");
    ArchiveItemAddress inbox;
    store->PushItem(inbox, block.GetDataStream(), {}, FolderRecord, ContentItem, kRootFolderAddress, 0);
    ASSERT_FALSE(inbox.IsNull());
    PropertyMap properties;
    // A source record that is no XML would fail the item.
    properties[SourceInfo] = MakeSourceRecord("src", 1700000000);
    properties[AssetFlags] = std::make_shared<Bytes>(Bytes {1, 0});
    ArchiveItemAddress mail;
    store->PushItem(mail, Stream("Subject: hello\r\n\r\nbody\r\n"), properties, Email, ContentItem, inbox, 4242);
    ASSERT_FALSE(mail.IsNull());
    ArchiveItemAddress note;
    store->PushItem(note, Stream("a note"), {}, Note, ContentItem, inbox, 7);
    ASSERT_FALSE(note.IsNull());

    std::shared_ptr<IAsset> asset;
    ASSERT_EQ(store->RetrieveAsset(mail, asset), 0);
    auto held = std::dynamic_pointer_cast<ArchiveSerializeableItem>(asset);
    ASSERT_TRUE(held);
    // The asset does not repeat the store address of the mail: its content type is 0, and the last
    // field carries the 4242 given to PushItem.
    EXPECT_EQ(held->address, (ArchiveItemAddress {Email, 0, 0, 4242}));
    ArchiveItemAddress parent;
    // The item's UUID field starts with the raw bytes of the parent's address.
    std::memcpy(&parent, held->itemUUID.data(), sizeof(parent));
    EXPECT_EQ(parent, inbox);
    // The equal size rules out additional properties. The loop then compares the bytes behind the
    // pointers, not the pointers.
    ASSERT_EQ(held->properties.size(), properties.size());
    for (const auto& [tag, value] : properties) {
        ASSERT_TRUE(held->properties.count(tag));
        EXPECT_EQ(*held->properties.at(tag), *value) << tag;
    }

    // A stored note that makes no asset and an index that does not exist both answer 2, and both
    // clear the asset left over from the mail.
    EXPECT_EQ(store->RetrieveAsset(note, asset), 2);
    EXPECT_FALSE(asset);
    EXPECT_EQ(store->RetrieveAsset(ArchiveItemAddress {Email, ContentItem, 999, 0}, asset), 2);
    EXPECT_FALSE(asset);
}

TEST(ArchiveStoreOpeningTest, SideTablesAreRebuiltFromTheArchiveTrees)
{
    // The statement in damage runs while the store is closed, and expectedOut is the archive the
    // next mail should go to after the rebuild.
    struct Case {
        const char* name;
        int pushes;
        const char* damage;
        uint64_t expectedOut;
    };
    // With two mails to an archive, 12 mails fill 00 to 05 and the next one belongs in 06. With
    // 11, archive 05 holds one mail and stays the output.
    const Case cases[] = {
        {"one table missing, archive 05 full", 12, "DROP TABLE `VMRAssetStore.HierarchyLevels`", 6},
        {"4 rows, archive 05 full", 12, "DELETE FROM `VMRAssetStore.OutArchiveIDs` WHERE ItemType=104", 6},
        {"4 rows, archive 05 not full", 11, "DELETE FROM `VMRAssetStore.HierarchyLevels` WHERE ItemType=51", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFolder folder;
        const std::string database = DatabaseOf(folder);
        {
            auto store = MakeStore(folder, database, 2);
            ASSERT_EQ(Open(store), 0);
            for (int i = 0; i < c.pushes; ++i)
                ASSERT_FALSE(Push(*store, "mail " + std::to_string(i)).IsNull());
            store->CloseStore(nullptr, nullptr);
        }
        // The rebuild reads the disk, not these wrong values.
        Sql(database, "UPDATE `VMRAssetStore.OutArchiveIDs` SET ArchiveID=1 WHERE ItemType=101");
        // In each case one of the two tables is damaged, yet both must be whole afterwards: the
        // mail row set to 1 above has to be corrected even where only the hierarchy levels have
        // lost a row.
        Sql(database, c.damage);
        auto store = MakeStore(folder, database, 2);
        ASSERT_EQ(Open(store), 0);
        EXPECT_EQ(store->GetOutArchiveID(Email), c.expectedOut);
        // The number in the database must agree with the one the open store answers with.
        EXPECT_EQ(Sql(database, "SELECT ArchiveID FROM `VMRAssetStore.OutArchiveIDs` WHERE ItemType=101"),
                  std::to_string(c.expectedOut));
        // A complete table has five rows, one for each category, so neither a missing nor a
        // doubled row passes.
        EXPECT_EQ(Sql(database, "SELECT COUNT(*) FROM `VMRAssetStore.OutArchiveIDs`"), "5");
        EXPECT_EQ(Sql(database, "SELECT COUNT(*) FROM `VMRAssetStore.HierarchyLevels`"), "5");
    }
}

TEST(ArchiveStoreOpeningTest, InterruptedSplitOfMailsIsCompletedOrSetAside)
{
    StoreFolder folder;
    const std::string database = DatabaseOf(folder);
    ArchiveItemAddress mail;
    {
        auto store = MakeStore(folder, database);
        ASSERT_EQ(Open(store), 0);
        mail = Push(*store, "split me");
        store->CloseStore(nullptr, nullptr);
    }
    // The split's first rename happened, its second did not.
    std::filesystem::rename(folder.Data() / "Mails", folder.Data() / "_00_");
    {
        auto store = MakeStore(folder, database);
        ASSERT_EQ(Open(store), 0);
        // A split moves the category folder aside and then back in as its own subfolder "00". The
        // opening carries out that second move, which takes the category to hierarchy level 1.
        EXPECT_TRUE(std::filesystem::exists(folder.Data() / "Mails" / "00" / "00.orv"));
        EXPECT_FALSE(std::filesystem::exists(folder.Data() / "_00_"));
        EXPECT_EQ(store->GetHierarchyLevel(Email), 1);
        // Addresses do not depend on the hierarchy level, so the one handed out before the split
        // still finds the mail.
        EXPECT_EQ(Content(store->GetItem(mail)), "split me");
        store->CloseStore(nullptr, nullptr);
    }
    // Unresolvable: the category holds its archive already, and "_00_1" is taken.
    std::filesystem::create_directories(folder.Data() / "_00_" / "00");
    std::filesystem::copy_file(folder.Data() / "Mails" / "00" / "00.orv", folder.Data() / "_00_" / "00.orv");
    std::filesystem::create_directories(folder.Data() / "_00_1");
    std::filesystem::remove_all(folder.Data() / "_00_" / "00");
    std::filesystem::create_directories(folder.Data() / "Mails" / "00.orv.d");
    std::filesystem::copy_file(folder.Data() / "Mails" / "00" / "00.orv", folder.Data() / "Mails" / "00.orv");
    auto store = MakeStore(folder, database);
    ASSERT_EQ(Open(store), 0);
    EXPECT_FALSE(std::filesystem::exists(folder.Data() / "_00_"));
    // The leftover is kept, not deleted, under the first free number: "_00_1" exists, so it
    // becomes "_00_2".
    EXPECT_TRUE(std::filesystem::exists(folder.Data() / "_00_2" / "00.orv"));
}

// ---- Folder tree ----------------------------------------------------------------------------

struct Event {
    // Held as an int so that it compares directly with the expected tuples.
    int action;
    std::string folder;
    // The folder as the record makes it. For a rename, folder still has the old name and other the
    // new one; for the other actions in the replay test both names are the same.
    std::string other;
};

std::vector<Event> Replay(ArchiveStore& store)
{
    std::vector<Event> events;
    // State 0 forces a replay of all records. Without it, a tree that is already built would give
    // no events.
    store.SetFolderState(0);
    store.PrepareFolders([&](FolderUpdateAction::FolderAction action, FolderPtr folder, FolderPtr other) {
        // The names are copied during the callback, because the folder objects go on changing as
        // later records are replayed.
        events.push_back({action, Utf8(folder->GetFolderName()), Utf8(other->GetFolderName())});
    });
    return events;
}

TEST(ArchiveFolderTreeTest, ReplayBuildsTheTreeInStoreOrder)
{
    StoreFolder folder;
    auto store = MakeStore(folder, DatabaseOf(folder));
    ASSERT_EQ(Open(store), 0);
    const auto a = PushFolder(*store, u"A", "idA", kRootFolderAddress);
    const auto b = PushFolder(*store, u"B", "idB", a);
    PushFolder(*store, u"B", "idB", kRootFolderAddress, &b);  // move
    PushFolder(*store, u"A2", "idA", kRootFolderAddress, &a);  // rename
    PushFolder(*store, u"A2", "idA", kRootFolderAddress, &a);  // changes nothing
    // A parent that comes later, and a move of A under its own descendant.
    const auto laterParent = [&] {
        // Six records exist at this point, the root and the five pushed above, so the next index
        // is 6. C takes it, and the folder after C gets 7, which is the parent C names.
        auto next = NextFolderAddress(*store);
        ++next.ItemID;
        return next;
    }();
    PushFolder(*store, u"C", "idC", laterParent);
    const auto d = PushFolder(*store, u"D", "idD", kRootFolderAddress);
    // Guards the arithmetic above: if D landed elsewhere, C would name a parent that never comes
    // and the test would check something else.
    ASSERT_EQ(d, laterParent);
    const auto e = PushFolder(*store, u"E", "idE", a);
    PushFolder(*store, u"A2", "idA", e, &a);  // into a descendant: skipped

    const auto events = Replay(*store);
    EXPECT_EQ(store->GetFolderState(), 1);
    // Ten records give seven events. The root record, the rename that changes nothing and the move
    // of A below its own descendant E report none.
    const std::vector<std::tuple<int, std::string, std::string>> expected = {
        {FolderUpdateAction::FolderCreated, "A", "A"}, {FolderUpdateAction::FolderCreated, "B", "B"},
        {FolderUpdateAction::FolderMoved, "B", "B"},   {FolderUpdateAction::FolderRenamed, "A", "A2"},
        {FolderUpdateAction::FolderCreated, "C", "C"}, {FolderUpdateAction::FolderCreated, "D", "D"},
        {FolderUpdateAction::FolderCreated, "E", "E"},
    };
    ASSERT_EQ(events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(events[i].action, std::get<0>(expected[i])) << i;
        EXPECT_EQ(events[i].folder, std::get<1>(expected[i])) << i;
        EXPECT_EQ(events[i].other, std::get<2>(expected[i])) << i;
    }
    // C stays under the root although D arrives later, as its parent was unknown when its record
    // was replayed. A2 stays under the root because the move into E was skipped.
    EXPECT_EQ(Shape(RootOf(*store)), "root(A2(E),B,C,D)");
}

TEST(ArchiveFolderTreeTest, DeletionRevisionGivesTheFolderItsRecordId)
{
    StoreFolder folder;
    auto store = MakeStore(folder, DatabaseOf(folder));
    ASSERT_EQ(Open(store), 0);
    const auto a = PushFolder(*store, u"A", "idA", kRootFolderAddress);
    const auto b = PushFolder(*store, u"B", "idB", kRootFolderAddress);
    // The two deletions differ in the id they carry, and that decides the id the deleted folder
    // ends up with.
    PushFolder(*store, u"A", "idA", kRootFolderAddress, &a, true);           // keeps the id
    PushFolder(*store, u"B", "gone-B", kRootFolderAddress, &b, true);        // brings its own
    std::vector<std::pair<std::string, std::string>> deleted;
    store->SetFolderState(0);
    store->PrepareFolders([&](FolderUpdateAction::FolderAction action, FolderPtr folder, FolderPtr other) {
        if (action == FolderUpdateAction::FolderDeleted)
            deleted.emplace_back(folder->GetFolderId(), other->GetFolderId());
    });
    ASSERT_EQ(deleted.size(), 2u);
    // A deletion that repeats the folder's id would leave it unchanged, so the text of the
    // original record's address takes its place. An id that differs, like "gone-B", is taken over
    // as it is.
    EXPECT_EQ(deleted[0], std::make_pair(std::string("idA"), AddressText(a)));
    EXPECT_EQ(deleted[1], std::make_pair(std::string("idB"), std::string("gone-B")));
    // The folder is still found by the address of its first record, not by that of the deletion.
    EXPECT_EQ(store->GetFolderAsset(a)->GetFolderId(), AddressText(a));
    EXPECT_EQ(store->GetFolderAsset(b)->GetFolderId(), "gone-B");
}

TEST(ArchiveFolderTreeTest, ItemsAreFiledOnceAndHiddenItemsNowhere)
{
    StoreFolder folder;
    auto store = MakeStore(folder, DatabaseOf(folder));
    ASSERT_EQ(Open(store), 0);
    const auto a = PushFolder(*store, u"A", "idA", kRootFolderAddress);
    ArchiveItemAddress out;
    for (int i = 0; i < 2; ++i)
        store->PushItem(out, Stream("in A"), {}, Email, ContentItem, a, 0);
    // No folder has index 999, so this mail is filed under the root, where it is the one item
    // counted below.
    store->PushItem(out, Stream("lost"), {}, Email, ContentItem, ArchiveItemAddress {FolderRecord, 1, 999, 0}, 0);
    // If the hidden item were filed like the lost one, the root would count two.
    store->PushHiddenItem(out, Stream("hidden"), Email);
    store->AssignItemsToFolders();
    EXPECT_EQ(store->GetFolderState(), 2);
    EXPECT_EQ(store->GetFolderAsset(a)->GetItemAddresses().size(), 2u);
    EXPECT_EQ(store->GetFolderAsset(kRootFolderAddress)->GetItemAddresses().size(), 1u);
    // A later push keeps the tree (state 1): filing again must not count anything twice.
    store->PushItem(out, Stream("third"), {}, Email, ContentItem, a, 0);
    // The push takes the state back from 2 to 1: the tree stays, but the items have to be filed
    // again.
    EXPECT_EQ(store->GetFolderState(), 1);
    store->AssignItemsToFolders();
    // Two earlier mails and the new one. Filing on top of the old lists would give five.
    EXPECT_EQ(store->GetFolderAsset(a)->GetItemAddresses().size(), 3u);
    EXPECT_EQ(store->GetFolderAsset(kRootFolderAddress)->GetItemAddresses().size(), 1u);
}

// ---- Folder sync ----------------------------------------------------------------------------

std::vector<ArchiveItemAddress> FolderAddresses(const std::shared_ptr<ArchiveStore>& store)
{
    // Includes the root record and keeps store order, so equal results mean that both stores hold
    // the same records at the same places.
    std::vector<ArchiveItemAddress> addresses;
    for (ArchiveStoreIterator at(store, FolderRecord, 0); at.Current().item; at.MoveNext())
        addresses.push_back(at.Current().item->GetEntry().Address);
    return addresses;
}

TEST(ArchiveFolderSyncTest, TargetCatchesUpFromWhereItStands)
{
    StoreFolder sourceFolder, targetFolder;
    auto source = MakeStore(sourceFolder, DatabaseOf(sourceFolder));
    const std::string targetDb = DatabaseOf(targetFolder);
    auto target = MakeStore(targetFolder, targetDb);
    ASSERT_EQ(Open(source), 0);
    ASSERT_EQ(Open(target), 0);
    const auto a = PushFolder(*source, u"A", "idA", kRootFolderAddress);
    PushFolder(*source, u"B", "idB", a);
    ASSERT_TRUE(source->SyncFolders(target));
    // The root, A and B.
    EXPECT_EQ(FolderAddresses(target).size(), 3u);
    // Records 4 and 5 of 5 are copied, and the target's status names record 5.
    PushFolder(*source, u"C", "idC", a);
    const auto fifth = PushFolder(*source, u"D", "idD", kRootFolderAddress);
    ASSERT_TRUE(source->SyncFolders(target));
    EXPECT_EQ(FolderAddresses(target), FolderAddresses(source));
    // The status is the address of the last source record copied, written as text. The next sync
    // compares it with the source to see whether anything is new.
    EXPECT_EQ(Sql(targetDb, "SELECT `VALUE` from `DBSchemaInfo` WHERE `KEY`='FOLDERSYNC_STATUS'"), AddressText(fifth));
    // Copied records make the target's tree out of date, so it goes back to state 0 and the shape
    // below comes from a fresh replay.
    EXPECT_EQ(target->GetFolderState(), 0);
    EXPECT_EQ(Shape(RootOf(*target)), "root(A(B,C),D)");
    // Equal status: nothing to do.
    target->SetFolderState(1);
    // State 1, set by hand, serves as a marker: a sync that copied anything would have put it back
    // to 0.
    ASSERT_TRUE(source->SyncFolders(target));
    EXPECT_EQ(target->GetFolderState(), 1);
}

TEST(ArchiveFolderSyncTest, LockedTargetArchiveIsRewrittenAndEmptyOutputSteppedOver)
{
    StoreFolder sourceFolder, targetFolder;
    auto source = MakeStore(sourceFolder, DatabaseOf(sourceFolder));
    const std::string targetDb = DatabaseOf(targetFolder);
    ASSERT_EQ(Open(source), 0);
    {
        auto target = MakeStore(targetFolder, targetDb);
        ASSERT_EQ(Open(target), 0);
        PushFolder(*source, u"A", "idA", kRootFolderAddress);
        ASSERT_TRUE(source->SyncFolders(target));
        target->CloseStore(nullptr, nullptr);
    }
    // The trailer is cut off, as by a crash: the archive is read by a recovery scan and locked.
    const auto archivePath = targetFolder.Data() / "Folders" / "00.orv";
    std::filesystem::resize_file(archivePath, std::filesystem::file_size(archivePath) - 10);
    // And an output archive that holds nothing.
    Sql(targetDb, "UPDATE `VMRAssetStore.OutArchiveIDs` SET ArchiveID=1 WHERE ItemType=51");
    WriteFile(targetFolder.Data() / "Folders" / "01.orv", {});
    auto target = MakeStore(targetFolder, targetDb);
    ASSERT_EQ(Open(target), 0);
    // Gives the source a record that the target lacks, so the sync has to write and cannot stop at
    // an equal status.
    PushFolder(*source, u"B", "idB", kRootFolderAddress);
    ASSERT_TRUE(source->SyncFolders(target));
    // The output has moved back from the empty archive 1 to archive 0, so the new record follows
    // the old ones and keeps the source's address.
    EXPECT_EQ(target->GetOutArchiveID(FolderRecord), 0u);
    EXPECT_EQ(FolderAddresses(target), FolderAddresses(source));
    auto rewritten = target->OpenArchive(FolderRecord, 0);
    ASSERT_TRUE(rewritten);
    // A locked archive takes no further records. Being unlocked and of the current version shows
    // that it was written anew rather than appended to.
    EXPECT_FALSE(rewritten->IsLocked());
    EXPECT_EQ(rewritten->GetHeader().Version, kCurrentArchiveVersion);
    EXPECT_FALSE(std::filesystem::exists(targetFolder.Data() / "Folders" / "00.orv.tmp"));
}

TEST(ArchiveFolderSyncTest, LeftoverRewriteCopyIsDroppedOrPutInPlaceAtOpening)
{
    StoreFolder folder;
    const std::string database = DatabaseOf(folder);
    {
        auto store = MakeStore(folder, database);
        ASSERT_EQ(Open(store), 0);
        PushFolder(*store, u"A", "idA", kRootFolderAddress);
        // The bytes compared below are thus those of an archive that a rewrite has produced.
        ASSERT_TRUE(store->RewriteArchive(FolderRecord, 0));
        store->CloseStore(nullptr, nullptr);
    }
    const auto archive = folder.Data() / "Folders" / "00.orv";
    const Bytes original = ReadFile(archive);
    // A copy left beside the archive goes; a copy without its archive takes its place.
    WriteFile(folder.Data() / "Folders" / "00.orv.tmp", {1, 2, 3});
    {
        auto store = MakeStore(folder, database);
        ASSERT_EQ(Open(store), 0);
        store->CloseStore(nullptr, nullptr);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.Data() / "Folders" / "00.orv.tmp"));
    // The three bytes of the leftover are no archive, so they must be dropped without touching the
    // real one.
    EXPECT_EQ(ReadFile(archive), original);
    // The state after a kill between removing the original and renaming the copy.
    std::filesystem::rename(archive, folder.Data() / "Folders" / "00.orv.tmp");
    auto store = MakeStore(folder, database);
    ASSERT_EQ(Open(store), 0);
    EXPECT_EQ(ReadFile(archive), original);
    EXPECT_EQ(Shape(RootOf(*store)), "root(A)");
}

// ---- Legacy repair --------------------------------------------------------------------------

// Version-2 folder archive: root, A, and a rename revision of A that a v2 mail was filed under.
void WriteLegacyStore(const StoreFolder& folder)
{
    using ArchiveTest::LegacyArchiveBuilder;
    using ArchiveTest::LegacyItem;
    // These addresses follow from the order of the Add calls below: the root is record 0, A is 1
    // and the revision is 2. Changing that order breaks the references between the records.
    const ArchiveItemAddress a {FolderRecord, ContentItem, 1, 0};
    const ArchiveItemAddress revision {FolderRecord, ContentItem, 2, 0};
    // Legacy items carry both the plain content and its Zstandard frame, and name their parent by
    // the raw bytes of its address.
    auto record = [](const std::u16string& name, const std::string& id, const ArchiveItemAddress& parent) {
        LegacyItem item;
        item.content = FolderBlock(name, id);
        item.stored = LegacyArchiveBuilder::ZstdFrame(item.content);
        item.parent = AddressValue(parent);
        return item;
    };
    LegacyArchiveBuilder folders(2, 0, FolderRecord);
    folders.Add(record(u"root", "", kRootFolderAddress));
    folders.Add(record(u"A", "idA", kRootFolderAddress));
    LegacyItem renamed = record(u"A renamed", "idA", kRootFolderAddress);
    renamed.properties.push_back({PreviousRevision, AddressValue(a)});
    folders.Add(renamed);
    WriteFile(folder.Data() / "Folders" / "00.orv", folders.Finish());
    LegacyArchiveBuilder mails(2, 0, Email);
    LegacyItem mail;
    mail.content = Bytes {'m', 'a', 'i', 'l'};
    mail.stored = LegacyArchiveBuilder::ZstdFrame(mail.content);
    // The mail points at the revision and not at A. This is the situation the repair has to
    // resolve, since a revision is not a folder of its own.
    mail.parent = AddressValue(revision);
    mails.Add(mail);
    WriteFile(folder.Data() / "Mails" / "00.orv", mails.Finish());
}

TEST(ArchiveLegacyRepairTest, RevisionHoldingItemsBecomesAFolderOfItsOwn)
{
    StoreFolder folder;
    WriteLegacyStore(folder);
    const Bytes legacy = ReadFile(folder.Data() / "Folders" / "00.orv");
    auto store = MakeStore(folder, DatabaseOf(folder));
    ASSERT_EQ(Open(store), 0);
    EXPECT_EQ(store->RepairFolderContainer(nullptr, nullptr, nullptr), 0);
    // The old folder is kept byte for byte as a backup.
    EXPECT_EQ(ReadFile(folder.Data() / "Folders.bak" / "00.orv"), legacy);
    // The working folder of the repair must not outlive it, because an opening takes a leftover
    // one for a half-done swap.
    EXPECT_FALSE(std::filesystem::exists(folder.Data() / "TempFolders"));
    EXPECT_EQ(store->GetFolderState(), 0);
    store->AssignItemsToFolders();
    const ArchiveItemAddress revision {FolderRecord, ContentItem, 2, 0};
    auto holder = store->GetFolderAsset(revision);
    ASSERT_TRUE(holder);
    // The revision keeps its address, so the mail's parent stays valid, and it takes over the id
    // "idA". The original therefore needs another id, or two folders would share one.
    EXPECT_EQ(holder->GetFolderId(), "idA");
    EXPECT_EQ(Utf8(holder->GetFolderName()), "A renamed");
    EXPECT_EQ(holder->GetItemAddresses().size(), 1u);
    auto original = store->GetFolderAsset(ArchiveItemAddress {FolderRecord, ContentItem, 1, 0});
    ASSERT_TRUE(original);
    EXPECT_NE(original->GetFolderId(), "idA");
    // Three legacy records have become four.
    EXPECT_EQ(FolderAddresses(store).size(), 4u);
    // The rewritten archive is of the current version: a second repair finds nothing to do.
    EXPECT_EQ(store->RepairFolderContainer(nullptr, nullptr, nullptr), 0);
    EXPECT_FALSE(std::filesystem::exists(folder.Data() / "Folders.bak1"));
}

TEST(ArchiveLegacyRepairTest, FailedPushLeavesFoldersAndSecondRepairKeepsBackups)
{
    StoreFolder folder;
    WriteLegacyStore(folder);
    const Bytes legacy = ReadFile(folder.Data() / "Folders" / "00.orv");
    auto store = MakeStore(folder, DatabaseOf(folder));
    ASSERT_EQ(Open(store), 0);
    {
        auto steps = std::make_shared<FailingSteps>();
        // The repair writes its new archive through these steps, so refused writes make its pushes
        // fail.
        steps->refuseWrites = true;
        ScopedSteps inForce(steps);
        // The status is 0 in this case too. That nothing was repaired shows in the files, which is
        // why they are checked next.
        EXPECT_EQ(store->RepairFolderContainer(nullptr, nullptr, nullptr), 0);
    }
    // The live folders are exchanged only after the new ones are complete, so a failed push leaves
    // neither a change nor a backup behind.
    EXPECT_EQ(ReadFile(folder.Data() / "Folders" / "00.orv"), legacy);
    EXPECT_FALSE(std::filesystem::exists(folder.Data() / "Folders.bak"));
    EXPECT_FALSE(std::filesystem::exists(folder.Data() / "TempFolders"));
    // A backup from an earlier repair stays; the live folders are kept under a new name.
    WriteFile(folder.Data() / "Folders.bak" / "00.orv", {9, 9});
    EXPECT_EQ(store->RepairFolderContainer(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(ReadFile(folder.Data() / "Folders.bak" / "00.orv"), (Bytes {9, 9}));
    // "Folders.bak" is taken, so the live folders move to the next free name.
    EXPECT_EQ(ReadFile(folder.Data() / "Folders.bak1" / "00.orv"), legacy);
    EXPECT_TRUE(std::filesystem::exists(folder.Data() / "Folders" / "00.orv"));
}

TEST(ArchiveLegacyRepairTest, HalfDoneSwapIsFinishedAtOpening)
{
    StoreFolder folder;
    WriteLegacyStore(folder);
    const std::string database = DatabaseOf(folder);
    // Builds the state between the two renames of the swap: the new folders are ready in
    // TempFolders, the old ones have already become the backup, and no live folder exists.
    std::filesystem::create_directories(folder.Data() / "TempFolders");
    std::filesystem::copy_file(folder.Data() / "Folders" / "00.orv", folder.Data() / "TempFolders" / "00.orv");
    std::filesystem::rename(folder.Data() / "Folders", folder.Data() / "Folders.bak");
    auto store = MakeStore(folder, database);
    ASSERT_EQ(Open(store), 0);
    // The opening finishes the swap by moving TempFolders into place, not by bringing the backup
    // back.
    EXPECT_TRUE(std::filesystem::exists(folder.Data() / "Folders" / "00.orv"));
    EXPECT_FALSE(std::filesystem::exists(folder.Data() / "TempFolders"));
}

// The profile's re-index on a store with legacy folder revisions: repair, cache cleared, folders
// reset and prepared again. The item filed under a revision gets its folder; a second re-index and
// a fresh opening show the same tree and counts.
TEST(ArchiveReindexTest, RepairResetAndPrepareKeepTheTreeAndItsCounts)
{
    StoreFolder folder;
    WriteLegacyStore(folder);
    auto store = MakeStore(folder, DatabaseOf(folder));
    ASSERT_EQ(Open(store), 0);
    auto shapeWithCounts = [](const std::shared_ptr<ArchiveStore>& of) {
        // Files the items first; the counts are empty until that is done.
        of->AssignItemsToFolders();
        std::string text = Shape(RootOf(*of));
        size_t filed = 0;
        // Sums over all folders, so an item filed twice or lost changes the number even when the
        // shape stays the same. Folders of another class are passed over.
        for (const auto& folderAsset : of->GetAllFolders())
            if (auto archiveFolder = std::dynamic_pointer_cast<ArchiveFolderAsset>(folderAsset))
                filed += archiveFolder->GetItemAddresses().size();
        return text + " items " + std::to_string(filed);
    };
    auto reindex = [&]() {
        EXPECT_EQ(store->RepairFolderContainer(nullptr, nullptr, nullptr), 0);
        // The repair has replaced the folder archives on disk, so cached ones are let go before
        // the folders are reset and read again.
        store->ClearArchiveCache();
        store->ResetFolders();
        EXPECT_EQ(store->GetFolderState(), 0);
        // Replays the records into a new tree, which needs state 0 from the reset; items are filed
        // afterwards in shapeWithCounts.
        EXPECT_EQ(store->PrepareFolders({}, nullptr, nullptr, nullptr), 0);
        return shapeWithCounts(store);
    };
    const std::string first = reindex();
    // Both A and its former revision appear as folders, and the one mail is filed once.
    EXPECT_EQ(first, "root(A,A renamed) items 1");
    // The archive is of the current version by now, so this run repairs nothing and only rebuilds
    // the tree.
    EXPECT_EQ(reindex(), first);
    store->CloseStore(nullptr, nullptr);
    auto reopened = MakeStore(folder, DatabaseOf(folder));
    ASSERT_EQ(Open(reopened), 0);
    // A new store object has none of the earlier one's memory, so the same text shows that the
    // result lies on disk.
    EXPECT_EQ(shapeWithCounts(reopened), first);
}

}  // namespace
}  // namespace ArchiveStoreTest
