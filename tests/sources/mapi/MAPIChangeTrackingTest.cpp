// The per-message state table of the Outlook profile store, its advise sink and the incremental
// folder listing, driven by outside changes of the fake Outlook.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "assets/AssetStoreBase.h"
#include "assets/FailedItemIterator.h"
#include "assets/StoreNotifications.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/notify/DVNotificationHandler.h"
#include "core/text/HexAndUrl.h"
#include "core/threads/ICancelable.h"
#include "sources/mapi/MAPIAssetFolder.h"
#include "sources/mapi/MAPIStoreAdviseSinc.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/sources/mapi/OutlookStoreFixture.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// One line of a listing, reduced to what the tests compare. It orders by id and then by kind,
// which gives listings a fixed order whatever order the iterator produced.
struct Listed {
    std::string id;
    int kind;
    bool operator==(const Listed& other) const { return id == other.id && kind == other.kind; }
    bool operator<(const Listed& other) const { return id < other.id || (id == other.id && kind < other.kind); }
};

// GoogleTest finds this by argument lookup and uses it to show the id and kind in a failed
// comparison.
void PrintTo(const Listed& listed, std::ostream* out)
{
    *out << "{" << listed.id << ", " << listed.kind << "}";
}

constexpr int kListedNew = AssetQueryResultNew;
constexpr int kListedModified = AssetQueryResultModified;
constexpr int kListedDeleted = AssetQueryResultDeleted;

// Cancels at its n-th question.
class CancelAt : public DraveneCommon::ICancelable {
public:
    explicit CancelAt(int n) : left_(n) {}
    // The count drops before it is tested, so CancelAt(4) answers no three times and yes from the
    // fourth question on. It stays cancelled after that because the count only falls.
    bool IsCancelled() override { return --left_ <= 0; }
    void Cancel() override { left_ = 0; }

private:
    // Atomic, so a question and a Cancel may come from different threads.
    std::atomic<int> left_;
};

// A backup store whose every item names a source message by its second and third texts.
class HeldItems : public IAssetIterator {
public:
    explicit HeldItems(std::vector<AssetMetaInfo> items) : items_(std::move(items)) {}
    int Initialize() override { return 0; }
    bool IsEqual(const IAssetIterator& other) const override { return this == &other; }
    // Only the descriptive data of the items is available here; a caller that asks for the item
    // itself gets null.
    std::shared_ptr<IAssetQueryResult> Dereference() override { return nullptr; }
    void Increment() override { ++next_; }
    bool HasCurrent() override { return next_ < items_.size(); }
    // Counts what is left from the current position, so after one step through three items the
    // answer is 2.
    int GetTotalCount(uint64_t* count) override
    {
        *count = items_.size() - next_;
        return 0;
    }
    // Past the end this returns a default record instead of reading outside the list.
    AssetMetaInfo GetMetaInfo() override { return HasCurrent() ? items_[next_] : AssetMetaInfo {}; }

private:
    std::vector<AssetMetaInfo> items_;
    size_t next_ = 0;
};

// Stands in for a backup that has already been made. It always reports itself open, so it can be
// mapped without an open of its own.
class BackupStore : public AssetStoreBase {
public:
    BackupStore() : AssetStoreBase(u"backup", u"Backup", 0, u"") {}
    bool SupportsContentType(int) override { return true; }
    bool GetOpenState() override { return true; }
    // Each iterator gets its own copy of the list, so items added later do not disturb a walk
    // under way.
    std::shared_ptr<IAssetIterator> GetAllAssetIterator() override { return std::make_shared<HeldItems>(items); }
    std::vector<IAssetIterator::AssetMetaInfo> items;
};

class MAPIChangeTracking : public VelmoorTest::OutlookStoreTest {
protected:
    // One run over a folder of the mailbox: every item dereferenced and stepped past (the first
    // `limit` of them), the listing sorted.
    std::vector<Listed> Run(const std::shared_ptr<MAPIAssetStore>& store, const std::u16string& name, int mode,
                            int* result = nullptr, size_t limit = SIZE_MAX,
                            std::shared_ptr<DraveneCommon::ICancelable> cancel = nullptr)
    {
        std::vector<Listed> listed;
        auto folder = FolderAt(store, {u"Mailbox", name});
        // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // and the empty listing returned by hand.
        EXPECT_TRUE(folder);
        if (!folder)
            return listed;
        auto items = folder->GetAssetIterator(mode, nullptr, cancel, nullptr);
        const int initialized = items->Initialize();
        // A caller that passes `result` judges the answer itself, which the cancelled and failing
        // runs need. Without it, anything but 0 fails the test.
        if (result)
            *result = initialized;
        else
            EXPECT_EQ(initialized, 0);
        if (initialized != 0)
            return listed;
        // A limit of 0 still runs Initialize, and with it the scan, but steps past nothing. Tests
        // use this to separate what the scan writes from what backing up an item writes.
        for (size_t n = 0; items->IsValid() && n < limit; ++n) {
            auto item = items->Dereference();
            listed.push_back({item->GetAssetId(), item->GetResultKind()});
            // Stepping past an item is what records it as backed up; dereferencing it alone does
            // not.
            items->Increment();
        }
        std::sort(listed.begin(), listed.end());
        return listed;
    }

    static std::vector<Listed> Sorted(std::vector<Listed> listed)
    {
        std::sort(listed.begin(), listed.end());
        return listed;
    }

    // The message's row: its state (-1 without one), folder and time.
    struct Row {
        // The states seen in these tests are 0 for new, 1 for backed up, 2 for modified since the
        // backup and 3 for deleted since the backup.
        int state = -1;
        std::string folder;
        int64_t time = 0;
    };
    static Row RowOf(const std::shared_ptr<MAPIAssetStore>& store, const std::string& entryId)
    {
        Row row;
        sqlite3_stmt* statement = nullptr;
        // The table's name contains a dot. The backticks make SQLite read it as a single name and
        // not as a table inside another database.
        sqlite3_prepare_v2(store->GetDatabase(),
                           "SELECT `BACKEDUP`, `FOLDERUID`, `LASTMODIFICATIONTIME` FROM `MAPIAssetStore.MAPIAssets` "
                           "WHERE `ENTRYID`=?1",
                           -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, entryId.c_str(), -1, SQLITE_TRANSIENT);
        // Without a row the default state of -1 stays in place, which is how the tests recognise a
        // message that the store does not know.
        if (sqlite3_step(statement) == SQLITE_ROW) {
            row.state = sqlite3_column_int(statement, 0);
            row.folder = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
            row.time = sqlite3_column_int64(statement, 2);
        }
        sqlite3_finalize(statement);
        return row;
    }
    static int RowCount(const std::shared_ptr<MAPIAssetStore>& store)
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(store->GetDatabase(), "SELECT COUNT(*) FROM `MAPIAssetStore.MAPIAssets`", -1, &statement,
                           nullptr);
        // An empty table counts as 0, so -1 is left only when the query itself gave no row.
        int count = -1;
        if (sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
        return count;
    }

    std::string AddFolder(const std::u16string& name) { return Outlook().AddFolder(Mailbox(), "", name, u"IPF.Note"); }
    std::string Add(const std::string& folder, const std::u16string& subject = u"S")
    {
        return Outlook().AddMessage(Mailbox(), folder, subject);
    }
    // Notifications arrive on their own time, so the tests call this before they look at rows. The
    // ASSERT leaves only this helper; a test goes on after a failed wait.
    void Idle() { ASSERT_TRUE(Outlook().WaitIdle()); }
};

// Every transition that outside changes make, each in a store whose two folders were backed up
// once with notifications on (so both are tracked) beside a folder never scanned.
TEST_F(MAPIChangeTracking, OutsideChangesMoveRowsThroughTheirStates)
{
    struct Context {
        mapisim::Outlook& outlook;
        size_t mailbox;
        std::string work;
        std::string other;
        std::string plain;
        std::string kept;  // a backed-up message in "work"
    };
    // What one change must lead to: the rows once the notifications have settled, then what the
    // next update run lists in each folder.
    struct Expected {
        std::vector<std::pair<std::string, Row>> rows;  // entry id, state and folder (-1: no row)
        std::vector<Listed> work;
        std::vector<Listed> other;
        std::vector<Listed> plain;
    };
    struct Case {
        const char* name;
        std::function<Expected(Context&)> change;
    };
    // A deletion leaves state 3 only on a row that was in state 1; a row in state 0 or 2
    // disappears and nothing is listed. A move that keeps the entry id carries the row to the new
    // folder as state 0 and reports no deletion in the old one. A move that changes the id is a
    // deletion in one folder and a new message in the other.
    const std::vector<Case> cases = {
        {"new message",
         [](Context& c) {
             const std::string x = c.outlook.CreateMessageOutside(c.mailbox, c.work, u"x");
             return Expected {{{x, {0, c.work}}, {c.kept, {1, c.work}}}, {{x, kListedNew}}, {}, {}};
         }},
        {"modified after backup",
         [](Context& c) {
             c.outlook.ModifyMessage(c.mailbox, c.kept, u"changed");
             return Expected {{{c.kept, {2, c.work}}}, {{c.kept, kListedModified}}, {}, {}};
         }},
        {"deleted after backup",
         [](Context& c) {
             c.outlook.DeleteMessage(c.mailbox, c.kept);
             return Expected {{{c.kept, {3, c.work}}}, {{c.kept, kListedDeleted}}, {}, {}};
         }},
        {"deleted before backup",
         [](Context& c) {
             const std::string x = c.outlook.CreateMessageOutside(c.mailbox, c.work, u"x");
             EXPECT_TRUE(c.outlook.WaitIdle());
             c.outlook.DeleteMessage(c.mailbox, x);
             return Expected {{{x, {-1, ""}}}, {}, {}, {}};
         }},
        {"modified before backup, then deleted",
         [](Context& c) {
             c.outlook.ModifyMessage(c.mailbox, c.kept, u"changed");
             EXPECT_TRUE(c.outlook.WaitIdle());
             c.outlook.DeleteMessage(c.mailbox, c.kept);
             return Expected {{{c.kept, {-1, ""}}}, {}, {}, {}};
         }},
        {"moved keeping its entry id",
         [](Context& c) {
             c.outlook.MoveMessage(c.mailbox, c.kept, c.other, true);
             return Expected {{{c.kept, {0, c.other}}}, {}, {{c.kept, kListedNew}}, {}};
         }},
        {"moved with a new entry id",
         [](Context& c) {
             const std::string moved = c.outlook.MoveMessage(c.mailbox, c.kept, c.other, false);
             return Expected {
                 {{c.kept, {3, c.work}}, {moved, {0, c.other}}}, {{c.kept, kListedDeleted}}, {{moved, kListedNew}}, {}};
         }},
        {"copied",
         [](Context& c) {
             const std::string copy = c.outlook.CopyMessageTo(c.mailbox, c.kept, c.other);
             return Expected {{{c.kept, {1, c.work}}, {copy, {0, c.other}}}, {}, {{copy, kListedNew}}, {}};
         }},
        {"new mail",
         [](Context& c) {
             const std::string x = c.outlook.NewMail(c.mailbox, c.work, u"mail");
             return Expected {{{x, {0, c.work}}}, {{x, kListedNew}}, {}, {}};
         }},
        {"short-term parent ids",
         [](Context& c) {
             c.outlook.SetShortTermParentIds(true);
             const std::string x = c.outlook.CreateMessageOutside(c.mailbox, c.work, u"x");
             c.outlook.DeleteMessage(c.mailbox, c.kept);
             return Expected {{{x, {0, c.work}}, {c.kept, {3, c.work}}}, {{c.kept, kListedDeleted}, {x, kListedNew}}, {}, {}};
         }},
        {"a folder never scanned",
         [](Context& c) {
             const std::string x = c.outlook.CreateMessageOutside(c.mailbox, c.plain, u"x");
             // Its first run scans it and finds the message.
             return Expected {{{x, {-1, ""}}}, {}, {}, {{x, kListedNew}}};
         }},
    };

    int index = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // All cases share one mailbox, so each gets folders of its own, "Work-a", then "Work-b"
        // and so on, and leftovers of one case cannot turn up in the next.
        const std::u16string suffix = u"-" + std::u16string(1, char16_t(u'a' + index++));
        Context context {Outlook(), Mailbox(), AddFolder(u"Work" + suffix), AddFolder(u"Other" + suffix),
                         AddFolder(u"Plain" + suffix), {}};
        context.kept = Add(context.work, u"kept");
        Add(context.other, u"there");
        auto store = OpenStore();
        store->EnableAutoupdateNotifications();
        // This run lists the one message as new and steps past it, which puts `kept` in state 1,
        // the starting point for every change.
        EXPECT_EQ(Run(store, u"Work" + suffix, AssetUpdates).size(), 1u);
        EXPECT_EQ(Run(store, u"Other" + suffix, AssetUpdates).size(), 1u);
        Outlook().SetShortTermParentIds(false);

        const Expected expected = test.change(context);
        // The rows are written by notifications, so they can be checked only after the last one
        // has been handled.
        Idle();
        for (const auto& [entry, row] : expected.rows) {
            SCOPED_TRACE(entry);
            const Row actual = RowOf(store, entry);
            EXPECT_EQ(actual.state, row.state);
            if (row.state >= 0) {
                EXPECT_EQ(actual.folder, row.folder);
            }
        }
        // The rows had to be read before this, because a run rewrites or removes the rows of the
        // items it steps past.
        EXPECT_EQ(Run(store, u"Work" + suffix, AssetUpdates), Sorted(expected.work));
        EXPECT_EQ(Run(store, u"Other" + suffix, AssetUpdates), Sorted(expected.other));
        // Only the last case expects something here; in the others the folder stays unscanned.
        if (!expected.plain.empty()) {
            EXPECT_EQ(Run(store, u"Plain" + suffix, AssetUpdates), Sorted(expected.plain));
        }
        // Everything reported was recorded: the next runs list nothing.
        EXPECT_EQ(Run(store, u"Work" + suffix, AssetUpdates), std::vector<Listed> {});
        EXPECT_EQ(Run(store, u"Other" + suffix, AssetUpdates), std::vector<Listed> {});
        // One case turns this on in the simulated Outlook that all cases share.
        Outlook().SetShortTermParentIds(false);
        store->CloseStore(nullptr, nullptr);
    }
}

TEST_F(MAPIChangeTracking, FolderAssociatedMessagesGetNoRow)
{
    const std::string work = AddFolder(u"Work");
    std::string error;
    // The flag value 64 is MAPI's mark for a folder-associated message, one that Outlook keeps
    // hidden beside the ordinary ones.
    const std::string hidden = Outlook().LoadMessageInto(
        Mailbox(), work, R"({"properties": [{"tag": "0x0E070003", "value": 64}], "recipients": []})", error);
    ASSERT_FALSE(hidden.empty()) << error;
    auto store = OpenStore();
    store->EnableAutoupdateNotifications();
    EXPECT_EQ(Run(store, u"Work", AssetUpdates), std::vector<Listed> {});
    // The folder is tracked by now, so this change arrives as a notification, and the sink has to
    // drop it instead of adding a row.
    Outlook().ModifyMessage(Mailbox(), hidden, u"view");
    Idle();
    EXPECT_EQ(RowOf(store, hidden).state, -1);
    EXPECT_EQ(Run(store, u"Work", AssetUpdates), std::vector<Listed> {});
    // A listing of everything leaves the hidden message out too, not just the update listing.
    EXPECT_EQ(Run(store, u"Work", AllAssets), std::vector<Listed> {});
}

// Without notifications every run scans: new, unchanged, modified and vanished items.
TEST_F(MAPIChangeTracking, ScansDecideNewModifiedAndDeleted)
{
    const std::string work = AddFolder(u"Work");
    const std::string a = Add(work, u"a");
    const std::string b = Add(work, u"b");
    const std::string c = Add(work, u"c");
    auto store = OpenStore();

    EXPECT_EQ(Run(store, u"Work", AssetUpdates), Sorted({{a, kListedNew}, {b, kListedNew}, {c, kListedNew}}));
    for (const std::string& id : {a, b, c}) {
        EXPECT_EQ(RowOf(store, id).state, 1);
        // The run stores the message's modification time with the row. Later scans need it to tell
        // a changed message from an unchanged one.
        EXPECT_NE(RowOf(store, id).time, 0);
    }
    EXPECT_EQ(Run(store, u"Work", AssetUpdates), std::vector<Listed> {});

    Outlook().ModifyMessage(Mailbox(), a, u"a2");
    Outlook().Vanish(Mailbox(), b);
    EXPECT_EQ(Run(store, u"Work", AssetUpdates), Sorted({{a, kListedModified}, {b, kListedDeleted}}));
    // Once the deletion has been listed and stepped past, the row is gone, so the next run has
    // nothing more to say about it.
    EXPECT_EQ(RowOf(store, b).state, -1);
    EXPECT_EQ(Run(store, u"Work", AssetUpdates), std::vector<Listed> {});

    // Mode 0 scans too and lists what the folder holds, writing nothing of its own.
    Outlook().ModifyMessage(Mailbox(), c, u"c2");
    EXPECT_EQ(Run(store, u"Work", AllAssets), Sorted({{a, kListedNew}, {c, kListedNew}}));
    // The scan moved this row from 1 to 2, but the listing did not record a backup. A return to 1
    // here would hide the change from the update run below.
    EXPECT_EQ(RowOf(store, c).state, 2);
    EXPECT_EQ(Run(store, u"Work", AllAssets), Sorted({{a, kListedNew}, {c, kListedNew}}));
    EXPECT_EQ(Run(store, u"Work", AssetUpdates), Sorted({{c, kListedModified}}));
}

// A modified item that a run did not get to stays modified on later scans, and one listed as new
// but not stepped past is listed again.
TEST_F(MAPIChangeTracking, ItemsNotSteppedPastAreListedAgain)
{
    const std::string work = AddFolder(u"Work");
    const std::string a = Add(work, u"a");
    auto store = OpenStore();
    EXPECT_EQ(Run(store, u"Work", AssetUpdates, nullptr, 0), std::vector<Listed> {});
    // The scan alone adds the row, as state 0. It becomes 1 only when a run steps past the item.
    EXPECT_EQ(RowOf(store, a).state, 0);
    EXPECT_EQ(Run(store, u"Work", AssetUpdates), Sorted({{a, kListedNew}}));

    Outlook().ModifyMessage(Mailbox(), a, u"a2");
    EXPECT_EQ(Run(store, u"Work", AssetUpdates, nullptr, 0), std::vector<Listed> {});
    EXPECT_EQ(Run(store, u"Work", AssetUpdates, nullptr, 0), std::vector<Listed> {});
    // Two scans have met the changed message by now. A scan must leave a 2 as it is until some run
    // steps past the item, or the change would never be backed up.
    EXPECT_EQ(RowOf(store, a).state, 2);
    EXPECT_EQ(Run(store, u"Work", AssetUpdates), Sorted({{a, kListedModified}}));
    EXPECT_EQ(Run(store, u"Work", AssetUpdates), std::vector<Listed> {});
}

// An item whose copy the caller reports failed keeps its row as it was, new or modified, and is
// listed again by the next run; the items stepped past normally are recorded.
TEST_F(MAPIChangeTracking, ItemsWhoseCopyFailedAreListedAgain)
{
    const std::string work = AddFolder(u"Work");
    const std::string kept = Add(work, u"kept");
    const std::string changed = Add(work, u"changed");
    auto store = OpenStore();
    // Brings both messages to state 1, so that one of them can become modified while the later
    // ones are new.
    EXPECT_EQ(Run(store, u"Work", AssetUpdates), Sorted({{kept, kListedNew}, {changed, kListedNew}}));
    Outlook().ModifyMessage(Mailbox(), changed, u"changed again");
    const std::string added = Add(work, u"added");
    const std::string copied = Add(work, u"copied");
    Idle();

    auto items = FolderAt(store, {u"Mailbox", u"Work"})->GetAssetIterator(AssetUpdates, nullptr, nullptr, nullptr);
    ASSERT_EQ(items->Initialize(), 0);
    // The listing also offers this second interface, with IncrementAfterFailure to be called in
    // place of Increment when the caller could not store the item.
    auto failures = std::dynamic_pointer_cast<IFailedItemIterator>(items);
    ASSERT_TRUE(failures);
    std::vector<Listed> failed;
    while (items->IsValid()) {
        auto item = items->Dereference();
        // The item itself opened without trouble; the failure is one that only the caller knows
        // about, so the iterator has to be told.
        ASSERT_TRUE(item->GetAsset());
        if (item->GetAssetId() == copied) {
            items->Increment();
            continue;
        }
        failed.push_back({item->GetAssetId(), item->GetResultKind()});
        failures->IncrementAfterFailure();
    }
    items.reset();
    EXPECT_EQ(Sorted(failed), Sorted({{changed, kListedModified}, {added, kListedNew}}));
    EXPECT_EQ(RowOf(store, changed).state, 2);
    EXPECT_EQ(RowOf(store, added).state, 0);
    EXPECT_EQ(RowOf(store, copied).state, 1);

    // The next run repeats exactly the failed items, each with the same kind as before, and leaves
    // out the one that was copied.
    EXPECT_EQ(Run(store, u"Work", AssetUpdates), Sorted(failed));
    EXPECT_EQ(Run(store, u"Work", AssetUpdates), std::vector<Listed> {});
}

// An item that vanishes between the scan and its open is reported deleted and forgotten; any other
// failure to open it reports a failed item and leaves its row as it was.
TEST_F(MAPIChangeTracking, DereferenceOfAVanishedOrUnreadableItem)
{
    // `kind` and `status` are what the item reports, and `stateAfter` is its row once it has been
    // stepped past. No case yields an asset.
    struct Case {
        const char* name;
        HRESULT failure;  // 0: the item vanishes instead
        int kind;
        int status;
        int stateAfter;
    };
    // The two errors that mean the message no longer exists count as a deletion and drop the row.
    // Any other error says nothing about the message, so status 2 is reported and the row stays at
    // 0 for another try.
    const Case cases[] = {
        {"vanished (MAPI_E_NOT_FOUND)", 0, kListedDeleted, 0, -1},
        {"MAPI_E_INVALID_ENTRYID", MAPI_E_INVALID_ENTRYID, kListedDeleted, 0, -1},
        {"MAPI_E_NOT_FOUND", MAPI_E_NOT_FOUND, kListedDeleted, 0, -1},
        {"MAPI_E_CALL_FAILED", MAPI_E_CALL_FAILED, kListedNew, 2, 0},
    };
    int index = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::u16string name = u"F" + std::u16string(1, char16_t(u'a' + index++));
        const std::string folder = AddFolder(name);
        const std::string first = Add(folder, u"first");
        const std::string second = Add(folder, u"second");
        auto store = OpenStore();
        auto items = FolderAt(store, {u"Mailbox", name})->GetAssetIterator(AssetUpdates, nullptr, nullptr, nullptr);
        ASSERT_EQ(items->Initialize(), 0);
        ASSERT_TRUE(items->IsValid());
        // The first item is opened and recorded, so that a time is at hand to carry over.
        const std::string firstListed = items->Dereference()->GetAssetId();
        items->Increment();
        ASSERT_TRUE(items->IsValid());
        // The listing's order is not fixed, so the victim is whichever of the two did not come
        // first.
        const std::string victim = firstListed == first ? second : first;
        // This has to happen after Initialize, which has already listed the item, and directly
        // before the Dereference that is meant to hit it. An armed failure strikes the next open
        // of any entry.
        if (test.failure == 0)
            Outlook().Vanish(Mailbox(), victim);
        else
            Outlook().FailNext(mapisim::Op::OpenEntry, test.failure);
        auto result = items->Dereference();
        EXPECT_EQ(result->GetResultKind(), test.kind);
        EXPECT_EQ(result->GetStatusCode(), test.status);
        EXPECT_EQ(result->GetAsset(), nullptr);
        // After a failed item, the ordinary step must not record a backup: the row stays at 0
        // where a successful item would go to 1.
        items->Increment();
        EXPECT_FALSE(items->IsValid());
        EXPECT_EQ(RowOf(store, victim).state, test.stateAfter);
        EXPECT_EQ(RowOf(store, firstListed).state, 1);
        items.reset();
        store->CloseStore(nullptr, nullptr);
    }
}

// A modification time past the signed range is held at the largest one, never read as a marker:
// the item backed up keeps its row.
TEST_F(MAPIChangeTracking, AModificationTimeBeyondRangeIsRecordedAsBackedUp)
{
    const std::string work = AddFolder(u"Work");
    std::string error;
    // The time given is 2^64 - 1, while the largest signed 64-bit value is 9223372036854775807.
    // Reinterpreted as signed it would turn into -1.
    const std::string odd = Outlook().LoadMessageInto(
        Mailbox(), work, R"({"properties": [{"tag": "0x30080040", "value": "18446744073709551615"}], "recipients": []})",
        error);
    ASSERT_FALSE(odd.empty()) << error;
    auto store = OpenStore();
    EXPECT_EQ(Run(store, u"Work", AssetUpdates), Sorted({{odd, kListedNew}}));
    EXPECT_EQ(RowOf(store, odd).state, 1);
    EXPECT_EQ(RowOf(store, odd).time, INT64_MAX);
}

TEST_F(MAPIChangeTracking, AStoreWithShortTermIdsOnlyFailsEveryScan)
{
    VelmoorTest::LogCapture log(DraveneCommon::LogError);
    const std::string work = AddFolder(u"Work");
    Add(work, u"a");
    Outlook().SetShortTermIdsOnly(Mailbox(), true);
    auto store = OpenStore();
    store->EnableAutoupdateNotifications();
    // The same mode runs twice to show that a first failure does not let the second run through,
    // and the listing of everything must fail as well.
    for (int mode : {AssetUpdates, AssetUpdates, AllAssets}) {
        int result = 0;
        EXPECT_EQ(Run(store, u"Work", mode, &result), std::vector<Listed> {});
        EXPECT_EQ(result, 2);
    }
    // A failed scan leaves the folder untracked even with notifications on, and not one row was
    // kept from it.
    EXPECT_FALSE(store->IsFolderTracked(FolderAt(store, {u"Mailbox", u"Work"})->GetFolderId()));
    EXPECT_EQ(RowCount(store), 0);
    EXPECT_NE(log.Text().find("ERROR: Message entry ids are not long term. So this store can not be used for backup."),
              std::string::npos);
}

// Mapping a backup marks its messages as backed up once, and they are not reported again.
TEST_F(MAPIChangeTracking, MappedItemsAreNotReportedAgain)
{
    const std::string work = AddFolder(u"Work");
    const std::string a = Add(work, u"a");
    const std::string b = Add(work, u"b");
    const std::string c = Add(work, u"c");
    auto store = OpenStore();
    auto backup = std::make_shared<BackupStore>();
    // The second and third fields hold the source message's entry id and its folder, which is what
    // the mapping matches on. The first is the backup's own id and may be anything.
    for (const std::string& id : {a, b})
        backup->items.push_back({"item-" + id, id, work, AssetTypeEmail, -1});
    backup->items.push_back({"refused", c, work, AssetTypeEmail, -1});
    // Returning false keeps an item out of the mapping, so message c stays unknown although the
    // backup lists it.
    const MetaInfoFilter filter = [](IAssetIterator::AssetMetaInfo info) { return info.itemId != "refused"; };

    EXPECT_EQ(store->MapSourceStoreStatus(backup, filter), 0);
    EXPECT_EQ(RowOf(store, a).state, 1);
    // Mapping knows that the message was backed up but not which modification time it had. Time 0
    // says so, and the next run fills the time in without listing the message.
    EXPECT_EQ(RowOf(store, a).time, 0);
    EXPECT_EQ(RowOf(store, c).state, -1);
    EXPECT_EQ(RowCount(store), 2);
    // A second mapping adds nothing and keeps what the first wrote.
    EXPECT_EQ(store->MapSourceStoreStatus(backup, filter), 0);
    EXPECT_EQ(RowCount(store), 2);

    EXPECT_EQ(Run(store, u"Work", AssetUpdates), Sorted({{c, kListedNew}}));
    // The run did not list the message but did store its time. Without that, the change to b below
    // could not be noticed.
    EXPECT_NE(RowOf(store, a).time, 0);
    EXPECT_EQ(Run(store, u"Work", AssetUpdates), std::vector<Listed> {});
    // A mapped row that took the message's time still sees a later change.
    Outlook().ModifyMessage(Mailbox(), b, u"b2");
    EXPECT_EQ(Run(store, u"Work", AssetUpdates), Sorted({{b, kListedModified}}));
    // Mapping again keeps the rows the runs wrote.
    EXPECT_EQ(store->MapSourceStoreStatus(backup, filter), 0);
    EXPECT_EQ(Run(store, u"Work", AssetUpdates), std::vector<Listed> {});

    // A store that was never opened refuses the mapping with 2.
    auto closed = MakeStore();
    EXPECT_EQ(closed->MapSourceStoreStatus(backup, filter), 2);
}

TEST_F(MAPIChangeTracking, ClearAssetHistoryForgetsOneFolderOrAll)
{
    const std::string work = AddFolder(u"Work");
    const std::string other = AddFolder(u"Other");
    const std::string a = Add(work, u"a");
    const std::string b = Add(other, u"b");
    auto store = OpenStore();
    EXPECT_EQ(Run(store, u"Work", AssetUpdates).size(), 1u);
    EXPECT_EQ(Run(store, u"Other", AssetUpdates).size(), 1u);

    // Takes the folder's id, and rows of other folders are left alone.
    EXPECT_EQ(store->ClearAssetHistory(work), 0);
    EXPECT_EQ(RowOf(store, a).state, -1);
    EXPECT_EQ(RowOf(store, b).state, 1);
    // The message did not change, but without its history the run has no way to know that and
    // lists it as new.
    EXPECT_EQ(Run(store, u"Work", AssetUpdates), Sorted({{a, kListedNew}}));
    EXPECT_EQ(Run(store, u"Other", AssetUpdates), std::vector<Listed> {});

    EXPECT_EQ(store->ClearAssetHistory(""), 0);
    // Every folder's history is gone after this call, so b comes back as new as well.
    EXPECT_EQ(RowCount(store), 0);
    EXPECT_EQ(Run(store, u"Other", AssetUpdates), Sorted({{b, kListedNew}}));
}

// A message whose table row carries no modification time is backed up once.
TEST_F(MAPIChangeTracking, AMessageWithoutModificationTimeIsBackedUpOnce)
{
    const std::string work = AddFolder(u"Work");
    const std::string a = Add(work, u"a");
    // Only the tables that scans read lose the time; the messages themselves are untouched.
    Outlook().SetModificationTimesInTables(false);
    auto store = OpenStore();
    EXPECT_EQ(Run(store, u"Work", AssetUpdates), Sorted({{a, kListedNew}}));
    // A missing time must not look like a different time, or the message would be listed as
    // modified on every run.
    EXPECT_EQ(Run(store, u"Work", AssetUpdates), std::vector<Listed> {});
    EXPECT_EQ(Run(store, u"Work", AssetUpdates), std::vector<Listed> {});
    // Its time appearing counts as unchanged; a later change then shows.
    Outlook().SetModificationTimesInTables(true);
    // Besides listing nothing, this run has to store the time that has now appeared. The
    // modification below is found by comparing with it.
    EXPECT_EQ(Run(store, u"Work", AssetUpdates), std::vector<Listed> {});
    Outlook().ModifyMessage(Mailbox(), a, u"a2");
    EXPECT_EQ(Run(store, u"Work", AssetUpdates), Sorted({{a, kListedModified}}));
}

// A scan cancelled or failed leaves its folder untracked, so that the next run scans it.
TEST_F(MAPIChangeTracking, AnUnfinishedFirstScanIsDoneAgain)
{
    const std::string work = AddFolder(u"Work");
    std::vector<Listed> all;
    for (int i = 0; i < 5; ++i)
        all.push_back({Add(work, u"m"), kListedNew});
    auto store = OpenStore();
    store->EnableAutoupdateNotifications();
    const std::string folderId = FolderAt(store, {u"Mailbox", u"Work"})->GetFolderId();

    int result = 0;
    // The switch says yes at its fourth question, so the scan starts and is then broken off.
    EXPECT_EQ(Run(store, u"Work", AssetUpdates, &result, SIZE_MAX, std::make_shared<CancelAt>(4)),
              std::vector<Listed> {});
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(store->IsFolderTracked(folderId));
    // Nothing of the broken scan remains in the table, so the next one starts clean.
    EXPECT_EQ(RowCount(store), 0);

    Outlook().FailNext(mapisim::Op::QueryRows, MAPI_E_CALL_FAILED);
    EXPECT_EQ(Run(store, u"Work", AssetUpdates, &result), std::vector<Listed> {});
    // A failure answers 2 where the cancellation above answered 1.
    EXPECT_EQ(result, 2);
    EXPECT_FALSE(store->IsFolderTracked(folderId));

    EXPECT_EQ(Run(store, u"Work", AssetUpdates), Sorted(all));
    // Tracking begins only after a complete scan. From then on the store may rely on notifications
    // instead of scanning.
    EXPECT_TRUE(store->IsFolderTracked(folderId));
}

// Whatever happens while nothing records (notifications off, or the store closed) is found by a
// scan afterwards.
TEST_F(MAPIChangeTracking, ChangesWhileNotRecordingAreListed)
{
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed and reopened" : "disabled and enabled");
        const std::u16string name = close ? u"Closed" : u"Disabled";
        const std::string work = AddFolder(name);
        const std::string a = Add(work, u"a");
        auto store = OpenStore();
        store->EnableAutoupdateNotifications();
        EXPECT_EQ(Run(store, name, AssetUpdates).size(), 1u);
        const std::string folderId = FolderAt(store, {u"Mailbox", name})->GetFolderId();
        EXPECT_TRUE(store->IsFolderTracked(folderId));

        if (close) {
            // Closing has to end the advise connection and free the sink by itself, without a call
            // to disable notifications first.
            EXPECT_EQ(store->CloseStore(nullptr, nullptr), 0);
            EXPECT_EQ(Outlook().LiveConnections(), 0u);
            EXPECT_EQ(MAPIStoreAdviseSinc::LiveCount(), 0);
        } else {
            store->DisableAutoupdateNotifications();
            EXPECT_EQ(Outlook().LiveConnections(), 0u);
        }
        // Nothing is listening now, so these two changes leave no trace in the table and only a
        // scan can find them.
        Outlook().ModifyMessage(Mailbox(), a, u"a2");
        const std::string x = Outlook().CreateMessageOutside(Mailbox(), work, u"x");
        Idle();
        if (close) {
            // The same store object opens again with its earlier rows, which is why message a is
            // listed below as modified and not as new.
            EXPECT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
        }
        store->EnableAutoupdateNotifications();
        // Turning notifications back on must not restore the tracking from before. A folder still
        // counted as tracked would skip the scan and miss both changes.
        EXPECT_FALSE(store->IsFolderTracked(folderId));
        EXPECT_EQ(Run(store, name, AssetUpdates), Sorted({{a, kListedModified}, {x, kListedNew}}));
        EXPECT_EQ(store->CloseStore(nullptr, nullptr), 0);
        EXPECT_EQ(Outlook().LiveConnections(), 0u);
        EXPECT_EQ(MAPIStoreAdviseSinc::LiveCount(), 0);
    }
}

// A notification that could not be handled untracks its folder (every folder when the folder
// could not be named), so that the next run scans.
TEST_F(MAPIChangeTracking, ANotificationDroppedOnAFailureMeansARescan)
{
    struct Case {
        const char* name;
        bool shortTermParents;
    };
    const Case cases[] = {{"the message does not open", false}, {"the folder cannot be named", true}};
    int index = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::u16string name = u"F" + std::u16string(1, char16_t(u'a' + index++));
        const std::u16string otherName = name + u"-other";
        const std::string work = AddFolder(name);
        const std::string other = AddFolder(otherName);
        Add(work, u"a");
        Add(other, u"b");
        auto store = OpenStore();
        store->EnableAutoupdateNotifications();
        EXPECT_EQ(Run(store, name, AssetUpdates).size(), 1u);
        EXPECT_EQ(Run(store, otherName, AssetUpdates).size(), 1u);
        const std::string workId = FolderAt(store, {u"Mailbox", name})->GetFolderId();
        const std::string otherId = FolderAt(store, {u"Mailbox", otherName})->GetFolderId();

        Outlook().SetShortTermParentIds(test.shortTermParents);
        // Armed after the earlier runs and directly before the change, so that the handling of
        // this notification meets the failure.
        Outlook().FailNext(mapisim::Op::OpenEntry, MAPI_E_CALL_FAILED);
        const std::string x = Outlook().CreateMessageOutside(Mailbox(), work, u"x");
        Idle();
        Outlook().SetShortTermParentIds(false);
        EXPECT_EQ(RowOf(store, x).state, -1);
        EXPECT_FALSE(store->IsFolderTracked(workId));
        // When the folder is known, only that one loses its tracking. When it is not, the change
        // could have been in any folder, so the other one loses it too.
        EXPECT_EQ(store->IsFolderTracked(otherId), !test.shortTermParents);
        EXPECT_EQ(Run(store, name, AssetUpdates), Sorted({{x, kListedNew}}));
        // Whether this folder is scanned again or not, its one message is unchanged and must not
        // be listed.
        EXPECT_EQ(Run(store, otherName, AssetUpdates), std::vector<Listed> {});

        // A move whose message does not open still takes it out of its old folder.
        EXPECT_TRUE(store->IsFolderTracked(otherId));
        Outlook().SetShortTermParentIds(test.shortTermParents);
        Outlook().FailNext(mapisim::Op::OpenEntry, MAPI_E_CALL_FAILED, test.shortTermParents ? 0 : 1);
        // The moved message gets a new entry id, so the old id has to leave one folder and the new
        // id has to appear in the other.
        const std::string moved = Outlook().MoveMessage(Mailbox(), x, other, false);
        Idle();
        Outlook().SetShortTermParentIds(false);
        // The run above backed x up, so its departure is reported as a deletion, although the
        // message under its new id could not be opened.
        EXPECT_EQ(Run(store, name, AssetUpdates), Sorted({{x, kListedDeleted}}));
        EXPECT_EQ(Run(store, otherName, AssetUpdates), Sorted({{moved, kListedNew}}));
        store->CloseStore(nullptr, nullptr);
    }
}

TEST_F(MAPIChangeTracking, NotificationsAreIgnoredOnceTheStoreIsClosed)
{
    const std::string work = AddFolder(u"Work");
    Add(work, u"a");
    auto store = OpenStore();
    store->EnableAutoupdateNotifications();
    EXPECT_EQ(Run(store, u"Work", AssetUpdates).size(), 1u);
    EXPECT_EQ(MAPIStoreAdviseSinc::LiveCount(), 1);
    // Delivery held back past the close: nothing is written afterwards.
    Outlook().Pause();
    // With delivery paused, this notification waits in the simulation while the store closes.
    const std::string x = Outlook().CreateMessageOutside(Mailbox(), work, u"x");
    EXPECT_EQ(store->CloseStore(nullptr, nullptr), 0);
    // The waiting notification is let go only now, after the close, and must find a sink that
    // ignores it or none at all.
    Outlook().Resume();
    Idle();
    EXPECT_EQ(RowOf(store, x).state, -1);
    EXPECT_EQ(MAPIStoreAdviseSinc::LiveCount(), 0);
    EXPECT_EQ(Outlook().LiveConnections(), 0u);
}

// A change that arrives while its item is being backed up is listed by the next run.
TEST_F(MAPIChangeTracking, AChangeDuringTheBackupOfItsItemIsNotLost)
{
    const std::string work = AddFolder(u"Work");
    const std::string a = Add(work, u"a");
    const std::string b = Add(work, u"b");
    auto store = OpenStore();
    store->EnableAutoupdateNotifications();
    EXPECT_EQ(Run(store, u"Work", AssetUpdates).size(), 2u);
    Outlook().ModifyMessage(Mailbox(), a, u"a2");
    Outlook().ModifyMessage(Mailbox(), b, u"b2");
    // The notifications have put both rows at 2, so the run that follows lists both messages as
    // modified.
    Idle();

    auto items = FolderAt(store, {u"Mailbox", u"Work"})->GetAssetIterator(AssetUpdates, nullptr, nullptr, nullptr);
    ASSERT_EQ(items->Initialize(), 0);
    std::vector<Listed> listed;
    while (items->IsValid()) {
        auto item = items->Dereference();
        listed.push_back({item->GetAssetId(), item->GetResultKind()});
        // Changed again (or deleted) after it was read, before the run steps past it.
        if (item->GetAssetId() == a)
            Outlook().ModifyMessage(Mailbox(), a, u"a3");
        else
            Outlook().DeleteMessage(Mailbox(), b);
        // Waiting here makes sure that the row has already changed again before the step, the
        // order in which a change is easiest to lose.
        Idle();
        // The step has to notice that the row is no longer as it was when the item was read.
        // Simply writing state 1 would hide the second change to a and could bring back the row of
        // the deleted b.
        items->Increment();
    }
    items.reset();
    EXPECT_EQ(Sorted(listed), Sorted({{a, kListedModified}, {b, kListedModified}}));
    EXPECT_EQ(RowOf(store, a).state, 2);
    EXPECT_EQ(RowOf(store, b).state, -1);
    // Only a is left to report, since b was deleted while it counted as modified and its row went
    // with it.
    EXPECT_EQ(Run(store, u"Work", AssetUpdates), Sorted({{a, kListedModified}}));
    EXPECT_EQ(Run(store, u"Work", AssetUpdates), std::vector<Listed> {});
}

// Outside changes delivered while runs scan and back up: once the changes stop, one more run
// leaves every message of the folder recorded as backed up and nothing else.
TEST_F(MAPIChangeTracking, NotificationsDuringScansAndBackupsLoseNothing)
{
    const std::string work = AddFolder(u"Work");
    for (int i = 0; i < 20; ++i)
        Add(work, u"m");
    auto store = OpenStore();
    store->EnableAutoupdateNotifications();
    std::atomic<bool> stop {false};
    std::thread changes([&] {
        std::vector<std::string> made;
        for (int n = 0; n < 300 && !stop; ++n) {
            // Each three steps create a message, modify it and delete it again, so at most one is
            // outstanding: n = 0 creates, n = 1 changes entry 1 % 1 = 0, n = 2 deletes. A full
            // course of 300 steps leaves the 20 original messages; an early stop may leave one
            // more.
            if (n % 3 == 0 || made.empty()) {
                made.push_back(Outlook().CreateMessageOutside(Mailbox(), work, u"x"));
            } else if (n % 3 == 1) {
                Outlook().ModifyMessage(Mailbox(), made[n % made.size()], u"y");
            } else {
                Outlook().DeleteMessage(Mailbox(), made.back());
                made.pop_back();
            }
            std::this_thread::yield();
        }
    });
    for (int run = 0; run < 30; ++run) {
        // Happens in runs 5, 15 and 25. Each time the folder loses its tracking and has to be
        // scanned while the other thread keeps changing it.
        if (run % 10 == 5) {
            // Rescans while changes keep coming.
            store->DisableAutoupdateNotifications();
            store->EnableAutoupdateNotifications();
        }
        // Runs 3, 10, 17 and 24 list everything instead, so both modes meet the changes.
        Run(store, u"Work", run % 7 == 3 ? AllAssets : AssetUpdates);
    }
    stop = true;
    // The order matters: first no more changes are made, then the last notifications are handled,
    // and only then does the closing run catch up. Any other order could leave a change behind
    // that run.
    changes.join();
    Idle();
    Run(store, u"Work", AssetUpdates);
    EXPECT_EQ(Run(store, u"Work", AssetUpdates), std::vector<Listed> {});
    const std::vector<std::string> held = Outlook().MessagesIn(Mailbox(), work);
    // One row for each message still in the folder. A higher count would mean rows of deleted
    // messages, a lower one messages that were missed.
    EXPECT_EQ(RowCount(store), static_cast<int>(held.size()));
    for (const std::string& id : held)
        EXPECT_EQ(RowOf(store, id).state, 1) << id;
}

// The store announces a changed content once per batch of notifications that changed anything,
// whatever the batch's last notification did.
TEST_F(MAPIChangeTracking, ABatchThatChangedAnythingPostsOneUpdate)
{
    VelmoorTest::QtThreads threads;
    const std::string work = AddFolder(u"Work");
    Add(work, u"a");
    auto store = OpenStore();
    store->EnableAutoupdateNotifications();
    EXPECT_EQ(Run(store, u"Work", AssetUpdates).size(), 1u);
    const std::string x = Add(work, u"x");

    // The handler does not run on the test's thread, so both sides take this lock before touching
    // the list.
    std::mutex lock;
    std::vector<std::set<std::string>> posted;
    auto handler = std::make_shared<DVNotificationHandler>([&](std::shared_ptr<IDVNotification> notification) {
        auto update = std::dynamic_pointer_cast<AssetStoreUpdateContentNotification>(notification);
        std::lock_guard<std::mutex> hold(lock);
        // A notification of another type is noted as "?", which makes the comparison below fail
        // instead of passing unseen.
        posted.push_back(update ? update->folderIds : std::set<std::string> {"?"});
    });
    DVNotificationCenter::Instance()->AddHandler({AssetStoreUpdateContentNotification::TypeId()}, handler);

    // The store names entry ids by hex text, while a MAPI notification carries the raw bytes.
    auto bytes = [](const std::string& hex) {
        std::vector<uint8_t> out;
        DraveneStringUtilities::HexToBytes(hex, out);
        return out;
    };
    std::vector<uint8_t> created = bytes(x);
    std::vector<uint8_t> unknown = bytes("00000000DEADBEEF");
    std::vector<uint8_t> parent = bytes(work);
    NOTIFICATION batch[2] {};
    batch[0].ulEventType = fnevObjectCreated;
    // The notification only points at the id bytes, so the vectors above have to stay alive and
    // unchanged until OnNotify returns.
    batch[0].info.obj = {static_cast<ULONG>(created.size()), reinterpret_cast<ENTRYID*>(created.data()), MAPI_MESSAGE,
                         static_cast<ULONG>(parent.size()), reinterpret_cast<ENTRYID*>(parent.data()), 0, nullptr, 0,
                         nullptr, nullptr};
    // The deletion of a message without a row changes nothing.
    batch[1].ulEventType = fnevObjectDeleted;
    batch[1].info.obj = {static_cast<ULONG>(unknown.size()), reinterpret_cast<ENTRYID*>(unknown.data()), MAPI_MESSAGE,
                         static_cast<ULONG>(parent.size()), reinterpret_cast<ENTRYID*>(parent.data()), 0, nullptr, 0,
                         nullptr, nullptr};
    // A new sink starts with one reference, which belongs to the test and is given back by the
    // Release near the end.
    auto* sink = new MAPIStoreAdviseSinc(store);
    // Calling the sink directly fixes the batch's size and order, which delivery through the
    // simulation would not guarantee.
    EXPECT_EQ(sink->OnNotify(2, batch), 0u);
    // The post reaches the handler on the notification thread, so that thread has to finish before
    // the list is read.
    threads.DrainNotificationThread();
    EXPECT_EQ(RowOf(store, x).state, 0);
    {
        std::lock_guard<std::mutex> hold(lock);
        // Exactly one post, naming the folder of the created message, although the batch ended
        // with a notification that did nothing.
        EXPECT_EQ(posted, (std::vector<std::set<std::string>> {{work}}));
    }
    // The ineffective deletion on its own must not post anything, so the count stays at 1.
    EXPECT_EQ(sink->OnNotify(1, &batch[1]), 0u);
    threads.DrainNotificationThread();
    {
        std::lock_guard<std::mutex> hold(lock);
        EXPECT_EQ(posted.size(), 1u);
    }
    sink->Release();
    // The handler refers to locals of this test and has to be taken out before they go.
    DVNotificationCenter::Instance()->RemoveHandler(handler);
}

TEST_F(MAPIChangeTracking, EnablingTwiceMakesOneSinkAndDisablingLetsItGo)
{
    auto store = OpenStore();
    store->EnableAutoupdateNotifications();
    EXPECT_EQ(MAPIStoreAdviseSinc::LiveCount(), 1);
    EXPECT_EQ(Outlook().LiveConnections(), 1u);
    // A second enable must not add a connection, since each change would then be handled twice.
    store->EnableAutoupdateNotifications();
    EXPECT_EQ(Outlook().LiveConnections(), 1u);
    EXPECT_EQ(MAPIStoreAdviseSinc::LiveCount(), 1);
    store->DisableAutoupdateNotifications();
    // Disabling when already disabled is allowed and changes nothing.
    store->DisableAutoupdateNotifications();
    // A count of 0 means that both the store and the simulated Outlook have released their
    // references to the sink.
    EXPECT_EQ(MAPIStoreAdviseSinc::LiveCount(), 0);
    EXPECT_EQ(Outlook().LiveConnections(), 0u);
}

TEST_F(MAPIChangeTracking, TheSinkAnswersForItsInterfacesOnly)
{
    auto store = MakeStore();
    auto* sink = new MAPIStoreAdviseSinc(store);
    void* object = nullptr;
    // Each successful query adds a reference. After this one and the next, the sink holds three,
    // counting the one it began with.
    EXPECT_EQ(sink->QueryInterface(IID_IMAPIAdviseSink, &object), S_OK);
    EXPECT_EQ(object, static_cast<IMAPIAdviseSink*>(sink));
    EXPECT_EQ(sink->QueryInterface(IID_IUnknown, &object), S_OK);
    // Set to something other than null first, so that the null found afterwards shows that the
    // refused query cleared it and did not merely leave it alone.
    object = sink;
    EXPECT_EQ(sink->QueryInterface(IID_IMessage, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    // The two releases give back the references from the queries, three to two and two to one,
    // which also shows that the refused query added none.
    EXPECT_EQ(sink->Release(), 2u);
    EXPECT_EQ(sink->Release(), 1u);
    // A store that is not open records nothing.
    NOTIFICATION notification {};
    notification.ulEventType = fnevObjectCreated;
    // The zero-filled notification carries no entry id, so the sink has to answer without trying
    // to use one.
    EXPECT_EQ(sink->OnNotify(1, &notification), 0u);
    // The last reference goes here and the sink deletes itself, which the live count confirms.
    EXPECT_EQ(sink->Release(), 0u);
    EXPECT_EQ(MAPIStoreAdviseSinc::LiveCount(), 0);
}

}  // namespace
