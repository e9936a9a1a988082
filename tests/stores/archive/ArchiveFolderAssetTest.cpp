// Archive folders: what a folder record's tags give, the appended records of create, rename, move
// and delete, item marks, the type a folder takes from its items, and the folder's iterator.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "stores/archive/ArchiveFolderAsset.h"
#include "assets/mime/EMLEmailAsset.h"
#include "stores/archive/ArchiveFolderIterator.h"
#include "tests/stores/archive/ArchiveStoreTestSupport.h"
#include "tests/support/LogCapture.h"

using namespace ArchiveStoreTest;
using VelmoorTest::LogCapture;

namespace {

// A folder record of hand-made tags, pushed under the root and read back through the store.
ArchiveItemAddress PushRecord(ArchiveStore& store, const std::function<void(DVPropertyData&)>& fill)
{
    // The tags go straight into an empty property block, past ArchiveFolderAsset, so the test
    // alone decides which tags exist and how wide their values are.
    DVPropertyData block;
    fill(block);
    ArchiveItemAddress out;
    return store.PushItem(out, std::make_shared<DVByteVectorData>(block.Data()), {}, FolderRecord, ContentItem,
                          kRootFolderAddress, 0);
}

// Gives the concrete type, because the tests read fields such as `address` and `content` that they
// reach through ArchiveFolderAsset. Null when the cast does not fit.
std::shared_ptr<ArchiveFolderAsset> Root(ArchiveStore& store)
{
    return std::dynamic_pointer_cast<ArchiveFolderAsset>(store.GetRootFolderMutable());
}

// Counts appended records, superseded ones included, so a step that writes can be told from one
// that does not. Item ids start at 0, so the count is also the id the next record gets and count -
// 1 is the id of the latest one. An archive that cannot be opened counts as 0.
uint64_t FolderRecords(ArchiveStore& store)
{
    auto archive = store.OpenArchive(FolderRecord, 0);
    return archive ? archive->GetItemCount() : 0;
}

// Creates a folder, or finds the existing one with that id. Null means that it was refused;
// `result`, when given, takes the status: 0 for success, 2 for a refusal or a failed push.
std::shared_ptr<ArchiveFolderAsset> Create(ArchiveFolderAsset& parent, const std::u16string& name, int type,
                                           const std::string& id, int* result = nullptr)
{
    std::shared_ptr<IAssetFolderMutable> created;
    const int status = parent.CreateAssetFolder(name, type, id, nullptr, nullptr, created);
    if (result)
        *result = status;
    return std::dynamic_pointer_cast<ArchiveFolderAsset>(created);
}

}  // namespace

// Loads hand-made records through the store and checks what each tag gives, and which default
// stands in when a tag is left out. The end of the test covers a record loaded without a store and
// one that names itself as its parent.
TEST(ArchiveFolderAssetTest, RecordTagsGiveNameTypeIdAndCreationTime)
{
    StoreFolder folder;
    auto store = OpenStore(MakeLocation(folder));
    ASSERT_TRUE(store);
    struct Case {
        const char* name;
        std::function<void(DVPropertyData&)> fill;
        std::u16string folderName;
        int type;  // with the root as parent
        std::string id;
    };
    // Stores the first `width` bytes of an int64_t, which on a little-endian machine are its low
    // bytes: 2 with width 2 becomes 02 00. The value is captured by copy because the returned
    // function runs after typeOf has returned.
    auto typeOf = [](int64_t value, int width) {
        return [value, width](DVPropertyData& block) { block.SetPropertyBytes(FolderTypeTag, &value, width); };
    };
    const Case cases[] = {
        {"no tags", [](DVPropertyData&) {}, u"", FolderTypeFolder, ""},
        {"name and id",
         [](DVPropertyData& b) {
             // The emoji lies outside the 16-bit range, so the name also shows that a surrogate
             // pair survives storing and loading.
             b.SetProperty(FolderNameTag, FolderNameBytes(u"Inbox \U0001F600"));
             // 8 is the length of "inbox-id" without a terminating zero; the id must come back
             // without one as well.
             b.SetPropertyBytes(FolderIdTag, "inbox-id", 8);
         },
         u"Inbox \U0001F600", FolderTypeFolder, "inbox-id"},
        {"type in 1 byte", typeOf(4, 1), u"", 4, ""},
        {"type in 2 bytes", typeOf(2, 2), u"", 2, ""},
        {"type in 4 bytes", typeOf(1, 4), u"", 1, ""},
        {"type in 8 bytes", typeOf(6, 8), u"", 6, ""},
        {"type 0 keeps the default", typeOf(0, 8), u"", FolderTypeFolder, ""},
    };
    for (const Case& c : cases) {
        const ArchiveItemAddress address = PushRecord(*store, c.fill);
        auto loaded = store->GetFolderAsset(address);
        ASSERT_TRUE(loaded) << c.name;
        EXPECT_EQ(loaded->GetName(), c.folderName) << c.name;
        EXPECT_EQ(loaded->GetFolderName(), c.folderName) << c.name;
        EXPECT_EQ(loaded->GetFolderType(), c.type) << c.name;
        // Cases without an id tag make no claim about GetFolderId, so they are skipped here.
        if (!c.id.empty())
            EXPECT_EQ(loaded->GetFolderId(), c.id) << c.name;
        EXPECT_EQ(loaded->GetParentFolder(), store->GetRootFolderMutable()) << c.name;
        // Without tag 4 the creation time is the push time.
        EXPECT_EQ(loaded->GetCreationTime(), int64_t(loaded->pushTime) * 60 - 11644473600) << c.name;
    }
    // Without a store the default type is that of a root.
    const ArchiveItemAddress plain = PushRecord(*store, typeOf(0, 8));
    // Built from the item alone, so there is no store to look a parent up in. The same type 0 that
    // gave FolderTypeFolder under the root gives FolderTypeRoot here, and the parent is null.
    ArchiveFolderAsset alone(store->GetItem(plain));
    EXPECT_EQ(alone.GetFolderType(), FolderTypeRoot);
    EXPECT_EQ(alone.GetParentFolder(), nullptr);
    // Eight little-endian bytes, 0x10 first, give 16. The value comes back as stored; the
    // conversion from minutes used above applies to the push time, not to this tag.
    const ArchiveItemAddress dated =
        PushRecord(*store, [](DVPropertyData& b) { b.SetProperty(FolderCreationTimeTag, {0x10, 0, 0, 0, 0, 0, 0, 0}); });
    EXPECT_EQ(store->GetFolderAsset(dated)->GetCreationTime(), 16);

    // A record that names itself as parent is placed under the root.
    DVPropertyData block;
    // The address has to be known before the push so that the record can name it as its own
    // parent. The record count gives the id, and the check that `out` equals `next` confirms the
    // forecast.
    ArchiveItemAddress next {FolderRecord, ContentItem, static_cast<uint32_t>(FolderRecords(*store)), 0};
    ArchiveItemAddress self = next;
    // With a different kind, a plain comparison of the two addresses would miss the match; the
    // check for a self-parented record has to leave the kind out.
    self.Kind = AliasItem;  // compared without the kind
    // Begins after the records above, so the message looked for below comes from this push or the
    // loading of its folder.
    LogCapture log;
    ArchiveItemAddress out;
    store->PushItem(out, std::make_shared<DVByteVectorData>(block.Data()), {}, FolderRecord, ContentItem, self, 0);
    ASSERT_EQ(out, next);
    auto selfParented = store->GetFolderAsset(out);
    ASSERT_TRUE(selfParented);
    EXPECT_NE(log.Text().find("ArchiveFolderAsset - Invalid folder entry {" + AddressText(out) + "}"), std::string::npos);
    // The bad address is replaced in memory and not just logged. A folder that stayed its own
    // parent would make a walk up the parents endless.
    EXPECT_EQ(selfParented->parentAddress, kRootFolderAddress);
}

// One folder is created, renamed, moved and deleted, while the record count shows which steps
// append. The steps build on each other: `records` is carried from one to the next, and the
// deletes expect the folder to be under `mixed` already.
TEST(ArchiveFolderAssetTest, CreateRenameMoveAndDeleteAppendRecords)
{
    StoreFolder folder;
    auto store = OpenStore(MakeLocation(folder));
    ASSERT_TRUE(store);
    auto root = Root(*store);
    ASSERT_TRUE(root);
    // -1 is neither of the statuses expected below, so a status that was not written would show.
    int result = -1;
    auto mail = Create(*root, u"Mail", FolderTypeMail, "mail", &result);
    ASSERT_TRUE(mail);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(mail->GetParentFolder(), root);
    EXPECT_EQ(mail->parentAddress, kRootFolderAddress);
    EXPECT_EQ(root->FindSubFolderMutableById("mail"), mail);

    // An existing id: returned when the types agree or either side is "any", refused otherwise.
    const struct {
        int requested;
        bool same;
    } again[] = {{FolderTypeMail, true}, {8, true}, {FolderTypeFolder, true}, {FolderTypeContacts, false}};
    for (const auto& c : again) {
        // The name differs on purpose: an existing folder is found by its id, so "Other" must not
        // lead to a second folder.
        auto found = Create(*root, u"Other", c.requested, "mail", &result);
        EXPECT_EQ(result, c.same ? 0 : 2) << c.requested;
        EXPECT_EQ(found, c.same ? mail : nullptr) << c.requested;
    }
    auto mixed = Create(*root, u"Mixed", FolderTypeFolder, "mixed");
    // Here the existing folder is the side of type "any", where the table above had it on the
    // requested side.
    EXPECT_EQ(Create(*root, u"Mixed", FolderTypeCalendar, "mixed", &result), mixed);

    // Renaming to the same name appends a record and changes nothing; a new name is applied.
    uint64_t records = FolderRecords(*store);
    EXPECT_EQ(mail->RenameAssetFolder(u"Mail", nullptr, nullptr), 0);
    // Raising `records` inside the expectation keeps it in step with the appends, so a missing or
    // an extra record is noticed at the step that caused it.
    EXPECT_EQ(FolderRecords(*store), ++records);
    EXPECT_EQ(mail->RenameAssetFolder(u"Post", nullptr, nullptr), 0);
    EXPECT_EQ(FolderRecords(*store), ++records);
    EXPECT_EQ(mail->GetName(), u"Post");
    EXPECT_EQ(mail->GetFolderName(), u"Post");
    auto renamed = store->GetItem({FolderRecord, ContentItem, static_cast<uint32_t>(records - 1), 0});
    ASSERT_TRUE(renamed);
    // The record just appended names mail->address as its previous revision, so that address has
    // not moved on to the new record. It has to stay put, because items and subfolders refer to
    // their folder by it. The comparison takes the raw 16 bytes of the address.
    EXPECT_EQ(CopyPropertyValue16(renamed->GetProperties()[PreviousRevision]),
              CopyPropertyValue16(std::make_shared<Bytes>(reinterpret_cast<uint8_t*>(&mail->address),
                                                          reinterpret_cast<uint8_t*>(&mail->address) + 16)));

    // Moving to the current parent writes nothing; a real move records the new parent.
    EXPECT_EQ(mail->MoveAssetFolder(root, nullptr, nullptr), 0);
    EXPECT_EQ(FolderRecords(*store), records);
    EXPECT_EQ(mail->MoveAssetFolder(mixed, nullptr, nullptr), 0);
    EXPECT_EQ(FolderRecords(*store), ++records);
    // The parent is kept as an address and also resolved to a folder object; a move has to bring
    // both up to date.
    EXPECT_EQ(mail->parentAddress, mixed->address);
    EXPECT_EQ(mail->GetParentFolder(), mixed);

    // Deleting twice keeps the first deletion time and the first record as previous revision.
    EXPECT_EQ(mail->DeleteAssetFolder("mail-deleted-1", nullptr, nullptr), 0);
    // A copy of the map taken before the second delete, to compare with what that delete leaves
    // behind.
    const PropertyMap first = mail->properties;
    ASSERT_TRUE(first.count(DeletionTime));
    EXPECT_EQ(mail->GetFolderId(), "mail-deleted-1");
    // The id is held by the folder and by tag 3 of its block, and deleting has to change both.
    // Giving the deleted folder another id frees "mail" for a new folder.
    EXPECT_EQ(mail->GetStringProperty(FolderIdTag), "mail-deleted-1");
    EXPECT_EQ(mail->DeleteAssetFolder("mail-deleted-2", nullptr, nullptr), 0);
    // Compared by value, because the second delete may hold equal bytes in another buffer.
    EXPECT_EQ(*mail->properties.at(DeletionTime), *first.at(DeletionTime));
    EXPECT_EQ(*mail->properties.at(PreviousRevision), *first.at(PreviousRevision));
    // A deleted folder of that id gives way to a new one.
    EXPECT_EQ(mixed->FindSubFolderMutableById("mail-deleted-2"), mail);
    // The id and type match an existing folder, which in the `again` cases above returned that
    // folder. The deletion mark is what makes this call create a new one.
    auto fresh = Create(*mixed, u"Mail", FolderTypeMail, "mail-deleted-2", &result);
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, mail);

    // An empty id removes tag 3.
    fresh->SetFolderId("");
    // A null pointer means that the tag is absent, which GetFolderId cannot tell from an empty
    // value: it gives "" for both.
    EXPECT_EQ(fresh->GetRawProperty(FolderIdTag).first, nullptr);
    EXPECT_EQ(fresh->GetFolderId(), "");
    // A new folder with an empty name stores no tag 1.
    auto unnamed = std::make_shared<ArchiveFolderAsset>(store, root, u"", FolderTypeMail, "x");
    // Looks at the raw tag, since a record without a name tag and one with an empty name would
    // both read as an empty name.
    EXPECT_EQ(unnamed->GetRawProperty(FolderNameTag).first, nullptr);
}

// Changes must reach the folder object only after their record is stored. With writes refused,
// rename, delete and create each report 2, and name, block, id, deletion mark and lookup stay as
// they were.
TEST(ArchiveFolderAssetTest, AFailedPushLeavesTheFolderAsItWas)
{
    StoreFolder folder;
    auto store = OpenStore(MakeLocation(folder));
    ASSERT_TRUE(store);
    auto root = Root(*store);
    auto mail = Create(*root, u"Mail", FolderTypeMail, "mail");
    ASSERT_TRUE(mail);
    // Copies the bytes and not the pointer; otherwise the later comparisons would hold the block
    // against itself.
    const Bytes block = *mail->content;
    // Done before the failing steps are put in place, so that the pushes below do not go through
    // an archive cached while writes still worked.
    store->ClearArchiveCache();
    auto steps = std::make_shared<FailingSteps>();
    steps->refuseWrites = true;
    ScopedSteps scoped(steps);
    EXPECT_EQ(mail->RenameAssetFolder(u"Post", nullptr, nullptr), 2);
    EXPECT_EQ(mail->GetName(), u"Mail");
    EXPECT_EQ(*mail->content, block);
    EXPECT_EQ(mail->DeleteAssetFolder("gone", nullptr, nullptr), 2);
    EXPECT_EQ(mail->GetFolderId(), "mail");
    EXPECT_EQ(*mail->content, block);
    EXPECT_FALSE(mail->IsDeleted());
    // The parent still finds the folder under its old id, so the failed delete did not file it
    // under "gone" either.
    EXPECT_EQ(root->FindSubFolderMutableById("mail"), mail);
    int result = -1;
    EXPECT_FALSE(Create(*root, u"New", FolderTypeMail, "new", &result));
    EXPECT_EQ(result, 2);
}

// DeleteAsset works through a list of id texts and reports 0 as soon as one of them was marked, 2
// when none was. The second half adds item ids to folders and watches the folder type follow them.
TEST(ArchiveFolderAssetTest, ItemMarksAndTheTypeTakenFromItems)
{
    StoreFolder folder;
    auto store = OpenStore(MakeLocation(folder));
    ASSERT_TRUE(store);
    auto root = Root(*store);
    const ArchiveItemAddress item = Push(*store, "message");
    EXPECT_EQ(root->DeleteAsset(std::list<std::string> {}), 2);
    LogCapture log;
    // The second text looks like an address, but its last group has 11 digits instead of 12. Two
    // log entries are expected, so a bad id is logged and skipped without ending the loop.
    EXPECT_EQ(root->DeleteAsset(std::list<std::string> {"not an id", "33000100-0000-0000-0000-00000000000"}), 2);
    EXPECT_EQ(log.Count("BadCast: Exception raised on assetid"), 2u);
    // A well-formed address of an item that does not exist: one item was pushed, and this asks for
    // id 9.
    EXPECT_EQ(root->DeleteAsset(std::list<std::string> {AddressText({Email, ContentItem, 9, 0})}), 2);
    // The bad id comes first, so the good one is reached only if the loop goes on; one item marked
    // is enough for 0.
    EXPECT_EQ(root->DeleteAsset(std::list<std::string> {"bad", AddressText(item)}), 0);
    auto marked = store->GetItem(item)->GetProperties();
    ASSERT_TRUE(marked.count(DeletionTime));
    EXPECT_EQ(marked.at(DeletionTime)->size(), 4u);

    // Items of one type give the folder the matching type, even over another initial type, as
    // CalendarEvent does over FolderTypeMail. A second, different type, 77 included, gives
    // FolderTypeFolder. Without items the initial type stays.
    const struct {
        std::vector<uint16_t> types;
        int initial;
        int expected;
    } cases[] = {
        {{Email, Email}, FolderTypeFolder, FolderTypeMail},
        {{Email, Contact}, FolderTypeFolder, FolderTypeFolder},
        {{CalendarEvent}, FolderTypeMail, FolderTypeCalendar},
        {{Note, Note}, FolderTypeFolder, FolderTypeNotes},
        {{Contact, 77}, FolderTypeFolder, FolderTypeFolder},
        {{}, FolderTypeContacts, FolderTypeContacts},
    };
    for (const auto& c : cases) {
        auto sub = std::make_shared<ArchiveFolderAsset>(store, root, u"T", c.initial, "t");
        uint64_t count = 0;
        // AddItemId returns the position the item takes, 0 for the first. {Email, Email} adds the
        // same address twice and is still counted as 2, so repeats are not dropped.
        for (uint16_t type : c.types)
            EXPECT_EQ(sub->AddItemId({type, ContentItem, 0, 0}), count++);
        EXPECT_EQ(sub->GetFolderType(), c.expected);
        EXPECT_EQ(sub->GetAssetCount(), c.types.size());
        // The type is not written into the block.
        EXPECT_EQ(sub->GetIntegerProperty(FolderTypeTag, 0), c.initial);
    }
}

// Follows the folder's item list: an empty walk, a copy, an alias, a walk that is not disturbed by
// a later copy, and a refresh that rebuilds the list from the store. The counts near the end
// depend on this order.
TEST(ArchiveFolderAssetTest, TheIteratorWalksTheItemsCopiedIn)
{
    StoreFolder folder;
    auto store = OpenStore(MakeLocation(folder));
    ASSERT_TRUE(store);
    auto root = Root(*store);
    auto mail = Create(*root, u"Mail", FolderTypeMail, "mail");
    ASSERT_TRUE(mail);

    auto empty = mail->GetAssetIterator(AllAssets, nullptr, nullptr, nullptr);
    EXPECT_EQ(empty->Initialize(), 0);
    EXPECT_FALSE(empty->IsValid());
    // Starts at 9 so that the 0 below must have been written by the call.
    uint64_t count = 9;
    EXPECT_EQ(empty->GetTotalCount(&count), 0);
    EXPECT_EQ(count, 0u);
    // Past the end the iterator gives null and an entry with index -1 and does not throw, so a
    // caller may ask without checking IsValid first.
    EXPECT_FALSE(empty->Dereference());
    const auto none = empty->GetMetaInfo();
    EXPECT_EQ(none.itemId, "");
    EXPECT_EQ(none.assetType, 0);
    EXPECT_EQ(none.index, -1);
    for (int kind : {1, 2, 3, 4})
        EXPECT_THROW(mail->GetAssetIterator(kind, nullptr, nullptr, nullptr), std::runtime_error) << kind;

    const std::string eml = "From: a@example.com\r\nSubject: one\r\n\r\nbody\r\n";
    auto asset = std::make_shared<EMLEmailAsset>(std::make_shared<Bytes>(eml.begin(), eml.end()), 0);
    AssetCopyResult result;
    // "not a uuid" does not make the copy fail; it is left out, which is why the stored item has
    // no PreviousRevision below.
    EXPECT_EQ(mail->CopySingleAssetStream(result, Stream(eml), nullptr, asset, "not a uuid", nullptr, nullptr, nullptr),
              0);
    ArchiveItemAddress copied;
    ASSERT_TRUE(ParseAddressText(result.newAssetId, copied));
    EXPECT_EQ(copied.ItemType, Email);
    auto stored = store->GetItem(copied);
    // The item's ItemUUID field holds the address of its folder. This is the link by which a
    // refresh can file stored items under their folder again.
    EXPECT_EQ(std::memcmp(stored->GetEntry().ItemUUID, &mail->address, 16), 0);
    EXPECT_FALSE(stored->GetProperties().count(PreviousRevision));
    EXPECT_FALSE(stored->GetProperties().count(AssetFlags));

    AssetCopyResult alias;
    EXPECT_EQ(mail->MakeAliasAsset(alias, result.newAssetId, result.newAssetId, 5, nullptr), 0);
    ArchiveItemAddress aliasAddress;
    ASSERT_TRUE(ParseAddressText(alias.newAssetId, aliasAddress));
    EXPECT_EQ(aliasAddress.Kind, AliasItem);
    // The flags are stored as two bytes, low byte first: 5 becomes 05 00. The plain copy above was
    // given no flags and has no such property.
    EXPECT_EQ(*store->GetItem(aliasAddress)->GetProperties().at(AssetFlags), (Bytes {5, 0}));
    AssetCopyResult refused;
    // An id text that cannot be parsed gives 3 here, where RetrieveAsset and DeleteAsset give 2.
    EXPECT_EQ(mail->MakeAliasAsset(refused, "nope", "", 0, nullptr), 3);

    auto walk = mail->GetAssetIterator(AllAssets, nullptr, nullptr, nullptr);
    // Copies made later do not disturb a walk in progress.
    AssetCopyResult later;
    mail->CopySingleAssetStream(later, Stream(eml), nullptr, asset, "", nullptr, nullptr, nullptr);
    ASSERT_TRUE(walk->IsValid());
    EXPECT_EQ(walk->GetTotalCount(&count), 0);
    // 1, although the store holds three items by now: making the alias did not add it to this
    // folder's list, and the second copy came after the walk was created.
    EXPECT_EQ(count, 1u);
    const auto meta = walk->GetMetaInfo();
    EXPECT_EQ(meta.itemId, result.newAssetId);
    // The iterator's type number and the asset's own are two different numberings: the same email
    // is 1 here and 2 from GetAssetType below.
    EXPECT_EQ(meta.assetType, 1);
    auto found = walk->Dereference();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetStatusCode(), 0);
    EXPECT_EQ(found->GetAssetId(), result.newAssetId);
    ASSERT_TRUE(found->GetAsset());
    EXPECT_EQ(found->GetAsset()->GetAssetType(), 2);
    walk->Increment();
    EXPECT_FALSE(walk->IsValid());

    std::shared_ptr<IAsset> retrieved;
    // The second copy is missing from the walk but can be fetched by its id at once, before a
    // refresh.
    EXPECT_EQ(mail->RetrieveAsset(later.newAssetId, nullptr, nullptr, nullptr, &retrieved), 0);
    EXPECT_TRUE(retrieved);
    EXPECT_EQ(mail->RetrieveAsset("junk", nullptr, nullptr, nullptr, &retrieved), 2);
    EXPECT_EQ(mail->RefreshProperties(), 0);
    // Refreshing files every item of the store under its folder: both copies and the alias.
    EXPECT_EQ(mail->GetAssetCount(), 3u);
}

// The date an item had arrived at its source travels in its source record and comes back with
// the archived item; an item backed up without one (an older backup) has none.
TEST(ArchiveFolderAssetTest, AnItemKeepsTheDateItArrivedAtItsSource)
{
    StoreFolder folder;
    auto store = OpenStore(MakeLocation(folder));
    ASSERT_TRUE(store);
    auto mail = Create(*Root(*store), u"Mail", FolderTypeMail, "mail");
    ASSERT_TRUE(mail);
    const std::string eml = "From: a@example.com\r\nSubject: undated\r\n\r\nbody\r\n";
    auto arrived = std::make_shared<EMLEmailAsset>(std::make_shared<Bytes>(eml.begin(), eml.end()), 0);
    arrived->SetArrivalDate(1614949323);
    // UpdateAsset builds the source record itself from the asset and the given source id, so the
    // arrival date gets in without the test writing a record.
    const AssetCopyResult withDate = mail->UpdateAsset(arrived, nullptr, nullptr, nullptr, "src-1");
    ASSERT_EQ(withDate.status, 0);
    AssetCopyResult older;
    // The same dated asset is copied, but with a record that has no arrival time. The expected 0
    // shows that the date comes back from the record and not from the asset handed in.
    ASSERT_EQ(mail->CopySingleAssetStream(older, Stream(eml), MakeSourceRecord("src-2", 1700000000), arrived, "",
                                          nullptr, nullptr, nullptr),
              0);
    const struct {
        std::string id;
        int64_t arrival;
    } rows[] = {{withDate.newAssetId, 1614949323}, {older.newAssetId, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        std::shared_ptr<IAsset> retrieved;
        ASSERT_EQ(mail->RetrieveAsset(row.id, nullptr, nullptr, nullptr, &retrieved), 0);
        EXPECT_EQ(ArrivalDateOf(retrieved), row.arrival);
    }
}

// MakeSourceRecord writes the arrival time only when it is given one, and SourceRecordArrivalTime
// answers 0 whenever it cannot read one.
TEST(ArchiveFolderAssetTest, SourceRecordsWithAndWithoutAnArrivalTime)
{
    const auto text = [](const std::string& xml) { return std::vector<uint8_t>(xml.begin(), xml.end()); };
    const auto made = MakeSourceRecord("id", 1700000000);
    // The whole text is compared, so a changed tag name or order fails here.
    EXPECT_EQ(std::string(made->begin(), made->end()),
              "<Source><AssetTrackID>id</AssetTrackID><CreationTime>1700000000</CreationTime></Source>");
    // The number is signed, so -5 is kept. Trailing characters, a value beyond the 64-bit range,
    // cut-off XML and an empty record give 0, the same answer as a record without the element.
    // This reader is lenient; retrieving an item whose record is no XML fails instead, as the
    // damage test shows.
    const struct {
        std::vector<uint8_t> record;
        int64_t arrival;
    } rows[] = {
        {*MakeSourceRecord("id", 1700000000, 1614949323), 1614949323},
        {*MakeSourceRecord("id", 1700000000, -5), -5},
        {*made, 0},
        {text("<Source><ArrivalTime>12x</ArrivalTime></Source>"), 0},
        {text("<Source><ArrivalTime>99999999999999999999999</ArrivalTime></Source>"), 0},
        {text("<Source><ArrivalTime>"), 0},
        {{}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.record.begin(), row.record.end()));
        EXPECT_EQ(SourceRecordArrivalTime(row.record), row.arrival);
    }
}

namespace {

// The bytes of the one archive file under `root` that holds `marker`, and its path.
std::filesystem::path FileHolding(const std::filesystem::path& root, const std::string& marker, Bytes& bytes)
{
    // Searches the raw file bytes, so the marker is found only where it is stored as plain text.
    // The search stops at the first match, with `bytes` holding that whole file.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".orv")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end()) != bytes.end())
            return entry.path();
    }
    // Without this the caller would be left with the bytes of the last file read, although it did
    // not match.
    bytes.clear();
    return {};
}

}  // namespace

// Every stored part of an item is checked when it is read: 16 bytes changed in its source record
// (where its arrival date is) fail the item as the same change in its message data does, and so
// does a record whose bytes are intact but no XML. An item without a record reads as ever.
TEST(ArchiveFolderAssetTest, DamageInAnyStoredPartOfAnItemFailsTheItem)
{
    LogCapture quiet(700);
    const std::string eml = "From: a@example.com\r\nSubject: checked\r\n\r\nbody\r\n";
    const std::string arrival = "<ArrivalTime>1614949323";
    const struct {
        const char* name;
        std::shared_ptr<Bytes> record;      // null: the record the copy makes, with the arrival time
        std::function<void(Bytes&)> damage;  // of the email archive's bytes; null leaves them
        int result;
        int64_t arrival;
    } rows[] = {
        {"intact", nullptr, nullptr, 0, 1614949323},
        {"16 bytes of the source record", nullptr,
         [&arrival](Bytes& file) {
             // "<ArrivalTime>" has 13 characters, so `at` is the first digit of the date.
             auto at = std::search(file.begin(), file.end(), arrival.begin(), arrival.end()) + 13;
             // Ten digits and "</Arri" make 16 bytes, laid over "1614949323</Arri". The result is
             // still well-formed XML with a plausible date, so parsing would accept it; only a
             // check of the stored bytes can refuse it.
             const std::string changed = "2000000000</Arri";
             std::copy(changed.begin(), changed.end(), at);
         },
         2, 0},
        {"16 bytes of the message data", nullptr,
         [](Bytes& file) {
             // The first item's stored bytes follow its 64-byte header at the end of the 56-byte
             // archive header.
             ASSERT_EQ(file[56], 3);
             // 56 + 64 = 120 is where the stored bytes begin, so this changes file bytes 128 to
             // 143. XOR with a non-zero value is sure to change each of them.
             for (size_t at = 120 + 8; at < 120 + 24; ++at)
                 file[at] ^= 0x5A;
         },
         2, 0},
        {"a record that is no XML", std::make_shared<Bytes>(arrival.begin(), arrival.end()), nullptr, 2, 0},
        {"no record (an older backup)", std::make_shared<Bytes>(), nullptr, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        StoreFolder folder;
        std::string id;
        {
            // This store lives in a scope of its own and is closed at its end, so the file is
            // complete before it is edited and the second store has to read it from disk.
            auto store = OpenStore(MakeLocation(folder));
            ASSERT_TRUE(store);
            auto mail = Create(*Root(*store), u"Mail", FolderTypeMail, "mail");
            ASSERT_TRUE(mail);
            auto asset = std::make_shared<EMLEmailAsset>(std::make_shared<Bytes>(eml.begin(), eml.end()), 0);
            asset->SetArrivalDate(1614949323);
            if (!row.record) {
                const AssetCopyResult copied = mail->UpdateAsset(asset, nullptr, nullptr, nullptr, "src-1");
                ASSERT_EQ(copied.status, 0);
                id = copied.newAssetId;
            } else {
                AssetCopyResult copied;
                // An empty record in the table stands for none and is passed on as null. The asset
                // still has its arrival date, yet that row expects 0.
                ASSERT_EQ(mail->CopySingleAssetStream(copied, Stream(eml), row.record->empty() ? nullptr : row.record,
                                                      asset, "", nullptr, nullptr, nullptr),
                          0);
                id = copied.newAssetId;
            }
            store->CloseStore(nullptr, nullptr);
        }
        if (row.damage) {
            Bytes file;
            const auto path = FileHolding(folder.Data(), arrival, file);
            // The damage functions write at fixed offsets or at the marker's place, so they must
            // not run on an empty buffer.
            ASSERT_FALSE(path.empty());
            row.damage(file);
            // The stream is a temporary that ends with this statement, which flushes and closes
            // the file before the next store opens it.
            std::ofstream(path, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        }
        auto store = OpenStore(MakeLocation(folder));
        ASSERT_TRUE(store);
        ArchiveItemAddress address;
        ASSERT_TRUE(ParseAddressText(id, address));
        std::shared_ptr<IAsset> retrieved;
        EXPECT_EQ(store->RetrieveAsset(address, retrieved), row.result);
        if (row.result == 0) {
            EXPECT_EQ(ArrivalDateOf(retrieved), row.arrival);
        } else {
            // A failed retrieval must not hand out the intact part either: damage in the record
            // withholds the message, and damage in the message withholds the date.
            EXPECT_FALSE(retrieved);
        }
        store->CloseStore(nullptr, nullptr);
    }
}
