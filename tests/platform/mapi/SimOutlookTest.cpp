/*
 * Exercises a simulated Outlook from two sides at once: the tests change profiles, stores and
 * messages through its control calls and watch the effect through ordinary MAPI interfaces. The
 * fixture installs the provider, logs on to one profile and opens its store, and its teardown
 * fails a test that leaves an object, buffer or notification connection behind. Changes made from
 * outside reach an advise sink on a separate delivery thread, so tests call WaitIdle before they
 * read what the sink recorded. Failures are injected by naming an operation, an error and a number
 * of calls.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "platform/mapi/MAPILibrary.h"
#include "tests/mapisim/SimOutlook.h"
#include "tests/mapisim/SimOutlookJson.h"
#include "tests/mapisim/SimProvider.h"

namespace {

// Entry ids travel as upper-case hexadecimal text, two digits a byte.
std::vector<uint8_t> Unhex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    // Comparing k + 1 with the size leaves an empty text empty and ignores a trailing odd digit.
    // "01AF" gives the bytes 0x01 and 0xAF; a pair that does not start with a hex digit makes
    // std::stoul throw.
    for (size_t k = 0; k + 1 < hex.size(); k += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(k, 2), nullptr, 16)));
    return bytes;
}

// The inverse of Unhex. It must keep to upper case, because the tests compare its result as text
// with the ids that the fake returns.
std::string HexOf(const uint8_t* bytes, size_t size)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (size_t k = 0; k < size; ++k) {
        // The high half of the byte comes first, so 0xAF becomes "AF".
        hex.push_back(kDigits[bytes[k] >> 4]);
        hex.push_back(kDigits[bytes[k] & 0x0F]);
    }
    return hex;
}

// The fake Outlook reached as the program reaches MAPI: through the MAPI table.
class FakeOutlook : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the provider comes before the Outlook built on it, and the profile
        // and store must exist before the logon, which finds the profile by name.
        provider_ = std::make_unique<mapisim::Provider>();
        outlook_ = std::make_unique<mapisim::Outlook>();
        profile_ = outlook_->AddProfile("Outlook", true, "\x01");
        store_ = outlook_->AddStore(profile_, u"Mailbox");
        ASSERT_EQ(DVPlatform::Mapi().MAPILogonEx(0, u"Outlook", u"", MAPI_UNICODE | MAPI_EXPLICIT_PROFILE | MAPI_EXTENDED,
                                                 &session_),
                  S_OK);
        // The store is received through an IUnknown pointer, which works because the interface
        // derives from IUnknown by single inheritance. Failing here skips the test body, but
        // TearDown still runs.
        ASSERT_EQ(OpenEntry(outlook_->StoreEntryId(store_), reinterpret_cast<IUnknown**>(&store)), S_OK);
    }
    void TearDown() override
    {
        // Either pointer may still be null when SetUp stopped early. Both must be released before
        // the leak report, which would otherwise count them.
        if (store)
            store->Release();
        if (session_)
            session_->Release();
        // Read while the fake still exists. A test that advises a sink has to unadvise it, or it
        // fails here.
        EXPECT_EQ(outlook_->LiveConnections(), 0u);
        outlook_.reset();
        EXPECT_EQ(provider_->LeakReport(), "");
        provider_.reset();
    }

    // The object type that MAPI reports is dropped, so the caller must know what the id stands for
    // before casting the result. On success the caller owns the object.
    HRESULT OpenEntry(const std::string& hex, IUnknown** object)
    {
        const std::vector<uint8_t> bytes = Unhex(hex);
        ULONG type = 0;
        return session_->OpenEntry(static_cast<ULONG>(bytes.size()), reinterpret_cast<const ENTRYID*>(bytes.data()),
                                   nullptr, MAPI_BEST_ACCESS, &type, object);
    }
    // The cast is unchecked, so the id must be that of a folder. A failed open is recorded without
    // ending the test, which is why callers assert on the pointer.
    IMAPIFolder* OpenFolder(const std::string& hex)
    {
        IUnknown* object = nullptr;
        EXPECT_EQ(OpenEntry(hex, &object), S_OK);
        return static_cast<IMAPIFolder*>(object);
    }
    // Every row of a table, each as its cells, for `columns`.
    static std::vector<std::vector<SPropValue>> Rows(IMAPITable* table, std::vector<ULONG> columns,
                                                     std::vector<SRowSet*>& keep)
    {
        // A property tag array is a count followed by its tags, so a plain ULONG vector has the
        // same layout: two columns become {2, first, second}. The arrays in the tests below are
        // built the same way.
        std::vector<ULONG> array {static_cast<ULONG>(columns.size())};
        array.insert(array.end(), columns.begin(), columns.end());
        EXPECT_EQ(table->SetColumns(reinterpret_cast<const SPropTagArray*>(array.data()), 0), S_OK);
        std::vector<std::vector<SPropValue>> rows;
        for (;;) {
            // Rows are fetched singly until an empty set arrives. A null set also ends the loop,
            // so a failing table cannot make it run forever.
            SRowSet* set = nullptr;
            EXPECT_EQ(table->QueryRows(1, 0, &set), S_OK);
            if (!set)
                break;
            // Kept before the count is looked at, so that the final empty set is freed too.
            keep.push_back(set);
            if (set->cRows == 0)
                break;
            // The cells are copied shallowly: their strings and binaries still point into the row
            // set. They stay valid until Free is called on the same list, so read them before
            // that.
            rows.emplace_back(set->aRow[0].lpProps, set->aRow[0].lpProps + set->aRow[0].cValues);
        }
        return rows;
    }
    static void Free(std::vector<SRowSet*>& keep)
    {
        for (SRowSet* set : keep)
            DVPlatform::Mapi().FreeProws(set);
        keep.clear();
    }

    std::unique_ptr<mapisim::Provider> provider_;
    std::unique_ptr<mapisim::Outlook> outlook_;
    // This and the store pointer stay null until SetUp fills them, which TearDown relies on.
    IMAPISession* session_ = nullptr;
    IMsgStore* store = nullptr;
    // The values that AddProfile and AddStore returned, handed back to the fake to say which
    // profile or store is meant.
    size_t profile_ = 0;
    size_t store_ = 0;
};

}  // namespace

TEST_F(FakeOutlook, AMissingPropertyIsAnErrorValueInASuccessfulCall)
{
    const std::string plain = outlook_->AddFolder(store_, "", u"Plain");
    IMAPIFolder* folder = OpenFolder(plain);
    ASSERT_NE(folder, nullptr);
    const ULONG tags[] = {2, PR_DISPLAY_NAME_W, PR_CONTAINER_CLASS_W};
    ULONG count = 0;
    SPropValue* values = nullptr;
    const HRESULT result = folder->GetProps(reinterpret_cast<const SPropTagArray*>(tags), MAPI_UNICODE, &count, &values);
    // This is a warning with the success bit, so SUCCEEDED alone does not show that the values are
    // there. Callers have to look at the type of each value.
    EXPECT_EQ(result, MAPI_W_ERRORS_RETURNED);
    EXPECT_TRUE(SUCCEEDED(result));
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(std::u16string(values[0].Value.lpszW), u"Plain");
    // The failed slot keeps the property id and changes just the type, so 0x3613001F comes back as
    // 0x3613000A. Its position still matches the request.
    EXPECT_EQ(values[1].ulPropTag, PROP_TAG(PT_ERROR, PROP_ID(PR_CONTAINER_CLASS_W)));
    EXPECT_EQ(values[1].Value.err, MAPI_E_NOT_FOUND);
    // The strings belong to the same allocation as the array, so one call frees them together and
    // they must not be read afterwards.
    DVPlatform::Mapi().MAPIFreeBuffer(values);

    // With every property there, the same call is a plain S_OK.
    const ULONG one[] = {1, PR_DISPLAY_NAME_W};
    ASSERT_EQ(folder->GetProps(reinterpret_cast<const SPropTagArray*>(one), MAPI_UNICODE, &count, &values), S_OK);
    DVPlatform::Mapi().MAPIFreeBuffer(values);
    folder->Release();
}

TEST_F(FakeOutlook, TablesEndWithAnEmptyRowSetAndFailWhenTold)
{
    outlook_->AddFolder(store_, "", u"A");
    outlook_->AddFolder(store_, "", u"B");
    IMAPIFolder* top = OpenFolder(outlook_->TopEntryId(store_));
    ASSERT_NE(top, nullptr);
    IMAPITable* table = nullptr;
    ASSERT_EQ(top->GetHierarchyTable(0, &table), S_OK);
    SRowSet* rows = nullptr;
    ASSERT_EQ(table->QueryRows(10, 0, &rows), S_OK);
    EXPECT_EQ(rows->cRows, 3u);  // the Inbox and the two
    DVPlatform::Mapi().FreeProws(rows);
    // Reading past the end twice shows that the end is a lasting state and not an error. Even an
    // empty row set is an allocation to free.
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(table->QueryRows(1, 0, &rows), S_OK);
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(rows->cRows, 0u);
        DVPlatform::Mapi().FreeProws(rows);
    }
    // The count of 2 covers the next two calls of this operation, and the call after them works
    // again.
    outlook_->FailNext(mapisim::Op::QueryRows, MAPI_E_CALL_FAILED, 2);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(table->QueryRows(1, 0, &rows), MAPI_E_CALL_FAILED);
        // The pointer still held the set freed above, so a null here shows that a failing call
        // clears it and leaves nothing to free twice.
        EXPECT_EQ(rows, nullptr);
    }
    ASSERT_EQ(table->QueryRows(1, 0, &rows), S_OK);
    DVPlatform::Mapi().FreeProws(rows);
    table->Release();
    top->Release();
}

TEST_F(FakeOutlook, AMessageShowsInItsFolderOnlyOnceSaved)
{
    const std::string inboxId = outlook_->InboxEntryId(store_);
    IMAPIFolder* inbox = OpenFolder(inboxId);
    ASSERT_NE(inbox, nullptr);
    IMessage* unsaved = nullptr;
    ASSERT_EQ(inbox->CreateMessage(nullptr, 0, &unsaved), S_OK);
    SPropValue subject {};
    subject.ulPropTag = PR_SUBJECT_W;
    // The property structure has no const string pointer; the cast is needed to pass a literal for
    // a call that reads it.
    subject.Value.lpszW = const_cast<char16_t*>(u"kept");
    ASSERT_EQ(unsaved->SetProps(1, &subject, nullptr), S_OK);
    EXPECT_TRUE(outlook_->MessagesIn(store_, inboxId).empty());
    ASSERT_EQ(unsaved->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    EXPECT_EQ(outlook_->MessagesIn(store_, inboxId).size(), 1u);
    unsaved->Release();

    IMessage* dropped = nullptr;
    ASSERT_EQ(inbox->CreateMessage(nullptr, 0, &dropped), S_OK);
    // The message gets a subject as well, so the missing save is the one difference from the
    // message that was kept.
    dropped->SetProps(1, &subject, nullptr);
    dropped->Release();
    EXPECT_EQ(outlook_->MessagesIn(store_, inboxId).size(), 1u) << "released unsaved, yet kept";

    outlook_->FailNext(mapisim::Op::CreateMessage, MAPI_E_NO_ACCESS);
    EXPECT_EQ(inbox->CreateMessage(nullptr, 0, &dropped), MAPI_E_NO_ACCESS);

    // The table is read anew with each setting. Column 0x66700102 holds a binary id when long-term
    // ids are on and an error value when they are off, while the row itself and its subject stay
    // the same.
    for (bool longTerm : {true, false}) {
        outlook_->SetLongTermIdsInTables(longTerm);
        IMAPITable* contents = nullptr;
        ASSERT_EQ(inbox->GetContentsTable(0, &contents), S_OK);
        std::vector<SRowSet*> keep;
        const auto rows = Rows(contents, {PR_ENTRYID, 0x66700102, PR_SUBJECT_W}, keep);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(std::u16string(rows[0][2].Value.lpszW), u"kept");
        EXPECT_EQ(PROP_TYPE(rows[0][1].ulPropTag), longTerm ? PT_BINARY : PT_ERROR);
        Free(keep);
        contents->Release();
    }
    inbox->Release();
}

TEST_F(FakeOutlook, AVanishedItemIsNotFoundAndAMalformedIdIsInvalid)
{
    const std::string folder = outlook_->AddFolder(store_, "", u"Projects");
    const std::string message = outlook_->AddMessage(store_, folder, u"report");
    IUnknown* object = nullptr;
    ASSERT_EQ(OpenEntry(message, &object), S_OK);
    object->Release();
    // This failure is used up by one call and says nothing about the message, which still exists
    // until it vanishes below.
    outlook_->FailNext(mapisim::Op::OpenEntry, MAPI_E_NOT_FOUND);
    EXPECT_EQ(OpenEntry(message, &object), MAPI_E_NOT_FOUND);

    outlook_->Vanish(store_, message);
    EXPECT_EQ(OpenEntry(message, &object), MAPI_E_NOT_FOUND);
    // The variable still held the address of the object released earlier, so null shows that the
    // failed open overwrote it.
    EXPECT_EQ(object, nullptr);
    const std::string inside = outlook_->AddMessage(store_, folder, u"inside");
    // The message goes with the folder that holds it, although only the folder is named.
    outlook_->Vanish(store_, folder);
    EXPECT_EQ(OpenEntry(folder, &object), MAPI_E_NOT_FOUND);
    EXPECT_EQ(OpenEntry(inside, &object), MAPI_E_NOT_FOUND);
    // Ids that are not well formed get a different error from ids of things that are gone, so a
    // caller can tell a bad id from a deleted item.
    for (const char* junk : {"", "00", "FFFFFFFF53494D460100000001000000", "0000000053494D46"})
        EXPECT_EQ(OpenEntry(junk, &object), MAPI_E_INVALID_ENTRYID) << junk;
}

TEST_F(FakeOutlook, ObjectsLeftAliveAreReported)
{
    IMAPIFolder* forgotten = OpenFolder(outlook_->InboxEntryId(store_));
    ASSERT_NE(forgotten, nullptr);
    ULONG count = 0;
    SPropValue* values = nullptr;
    // A null tag list asks for every property. Some may come back as errors in a successful call,
    // so the test checks for success in general and not for S_OK.
    ASSERT_TRUE(SUCCEEDED(forgotten->GetProps(nullptr, MAPI_UNICODE, &count, &values)));
    // The store and session of the fixture, and the folder and its property array.
    EXPECT_EQ(provider_->LeakReport(), "3 live MAPI objects, 1 live MAPI buffers");
    EXPECT_EQ(outlook_->LiveObjectsByInterface(),
              (std::map<std::string, long> {{"IMAPIFolder", 1}, {"IMAPISession", 1}, {"IMsgStore", 1}}));
    DVPlatform::Mapi().MAPIFreeBuffer(values);
    forgotten->Release();
    // The buffer part vanishes from the text when its count is zero. The two objects that remain
    // are those TearDown releases.
    EXPECT_EQ(provider_->LeakReport(), "2 live MAPI objects");
    EXPECT_EQ(outlook_->LiveObjectsByInterface().count("IMAPIFolder"), 0u);
}

TEST_F(FakeOutlook, StoresAndLogonsFailAsOftenAsTold)
{
    IMsgStore* opened = nullptr;
    const std::vector<uint8_t> id = Unhex(outlook_->StoreEntryId(store_));
    outlook_->FailNext(mapisim::Op::OpenStore, MAPI_E_NO_ACCESS, 2);
    // The same call is made three times: two use up the injected failures and the third opens the
    // store, which must then be released.
    for (HRESULT expected : {MAPI_E_NO_ACCESS, MAPI_E_NO_ACCESS, S_OK}) {
        EXPECT_EQ(session_->OpenMsgStore(0, static_cast<ULONG>(id.size()), reinterpret_cast<const ENTRYID*>(id.data()),
                                         nullptr, MDB_NO_DIALOG | MDB_WRITE, &opened),
                  expected);
    }
    ASSERT_NE(opened, nullptr);
    opened->Release();
    IMAPISession* other = nullptr;
    outlook_->FailNext(mapisim::Op::Logon, MAPI_E_CALL_FAILED);
    EXPECT_EQ(DVPlatform::Mapi().MAPILogonEx(0, u"Outlook", u"", MAPI_UNICODE | MAPI_EXPLICIT_PROFILE, &other),
              MAPI_E_CALL_FAILED);
    // The injected failure was spent on the logon before, since FailNext without a count covers
    // one call. This one fails because no profile has that name.
    EXPECT_EQ(DVPlatform::Mapi().MAPILogonEx(0, u"Nobody", u"", MAPI_UNICODE | MAPI_EXPLICIT_PROFILE, &other),
              MAPI_E_NOT_FOUND);
    EXPECT_EQ(other, nullptr);
}

namespace {

// Records what reaches it, and on which thread.
class RecordingSink final : public IMAPIAdviseSink {
public:
    // Ids are copied out as text, because the notification's memory is not the sink's to keep
    // after OnNotify returns. The old id is filled for object events and stays empty for new mail.
    struct Seen {
        ULONG type;
        std::string id;
        std::string parent;
        std::string oldId;
        std::thread::id thread;
    };

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        *object = nullptr;
        if (!(iid == IID_IUnknown) && !(iid == IID_IMAPIAdviseSink))
            return E_NOINTERFACE;
        AddRef();
        *object = static_cast<IMAPIAdviseSink*>(this);
        return S_OK;
    }
    // The count starts at 1 for the test itself and reaching zero deletes nothing, so a sink can
    // live on the stack. A count back at 1 means that the other holders have let go.
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return --refs_; }
    ULONG OnNotify(ULONG count, NOTIFICATION* notifications) override
    {
        // Delivery runs on the fake's thread while the test reads from its own, so each access to
        // the list takes this lock.
        std::lock_guard<std::mutex> hold(lock_);
        for (ULONG k = 0; k < count; ++k) {
            const NOTIFICATION& n = notifications[k];
            Seen seen {n.ulEventType, {}, {}, {}, std::this_thread::get_id()};
            // The event data is a union and the type says which member is in use. Reading a
            // new-mail event through the object member would take its fields for something else.
            if (n.ulEventType == fnevNewMail) {
                seen.id = Hex(n.info.newmail.lpEntryID, n.info.newmail.cbEntryID);
                seen.parent = Hex(n.info.newmail.lpParentID, n.info.newmail.cbParentID);
            } else {
                seen.id = Hex(n.info.obj.lpEntryID, n.info.obj.cbEntryID);
                seen.parent = Hex(n.info.obj.lpParentID, n.info.obj.cbParentID);
                seen.oldId = Hex(n.info.obj.lpOldID, n.info.obj.cbOldID);
            }
            seen_.push_back(seen);
        }
        return 0;
    }

    // Returns a copy made under the lock, so the caller can go through it while more notifications
    // arrive.
    std::vector<Seen> Seen_() const
    {
        std::lock_guard<std::mutex> hold(lock_);
        return seen_;
    }
    std::vector<ULONG> Types() const
    {
        std::vector<ULONG> types;
        // Goes through the copying reader and takes no lock of its own; locking here as well would
        // deadlock, since std::mutex is not recursive.
        for (const Seen& seen : Seen_())
            types.push_back(seen.type);
        return types;
    }
    ULONG References() const { return refs_; }

private:
    static std::string Hex(const ENTRYID* id, ULONG size)
    {
        // Not every event carries each id, so a null pointer becomes an empty text.
        return id ? HexOf(reinterpret_cast<const uint8_t*>(id), size) : std::string();
    }

    mutable std::mutex lock_;
    std::vector<Seen> seen_;
    std::atomic<ULONG> refs_ {1};
};

// The bits for new mail, created, deleted, modified, moved and copied objects: 0x02 + 0x04 + 0x08
// + 0x10 + 0x20 + 0x40 = 0x7E.
constexpr ULONG kItemEvents = 0x7E;

}  // namespace

TEST_F(FakeOutlook, OutsideChangesAreNotifiedInOrderOnTheFakesOwnThread)
{
    RecordingSink sink;
    ULONG connection = 0;
    // An empty entry id subscribes to the whole store rather than to one folder or message.
    ASSERT_EQ(store->Advise(0, nullptr, kItemEvents, &sink, &connection), S_OK);
    EXPECT_EQ(outlook_->LiveConnections(), 1u);
    const std::string inbox = outlook_->InboxEntryId(store_);
    // Adding a folder this way is preparation and sends no notification, unlike
    // CreateFolderOutside below; the ten events expected start with the first message.
    const std::string other = outlook_->AddFolder(store_, "", u"Other");

    const std::string created = outlook_->CreateMessageOutside(store_, inbox, u"one");
    outlook_->ModifyMessage(store_, created, u"one, edited");
    // The last argument says whether the message keeps its id. The first move keeps it, the second
    // gives a new one, and the test needs both to check the old id in the event.
    const std::string kept = outlook_->MoveMessage(store_, created, other, true);
    const std::string renamed = outlook_->MoveMessage(store_, kept, inbox, false);
    const std::string copy = outlook_->CopyMessageTo(store_, renamed, other);
    const std::string mail = outlook_->NewMail(store_, inbox, u"new");
    outlook_->DeleteMessage(store_, copy);
    const std::string folder = outlook_->CreateFolderOutside(store_, "", u"Made");
    outlook_->RenameFolder(store_, folder, u"Renamed");
    outlook_->DeleteFolder(store_, folder);
    // Changes are queued and delivered later, so reading the sink before this returns could find
    // part of the list.
    ASSERT_TRUE(outlook_->WaitIdle());

    EXPECT_EQ(kept, created);
    EXPECT_NE(renamed, created);
    // Ten changes give ten events in the order of the calls. Renaming a folder counts as a
    // modification, and new mail arrives as one event with no separate creation.
    EXPECT_EQ(sink.Types(), (std::vector<ULONG> {fnevObjectCreated, fnevObjectModified, fnevObjectMoved, fnevObjectMoved,
                                                 fnevObjectCopied, fnevNewMail, fnevObjectDeleted, fnevObjectCreated,
                                                 fnevObjectModified, fnevObjectDeleted}));
    const auto seen = sink.Seen_();
    ASSERT_EQ(seen.size(), 10u);
    EXPECT_EQ(seen[0].id, created);
    EXPECT_EQ(seen[0].parent, inbox);
    EXPECT_EQ(seen[3].id, renamed);
    // The second move names the id it replaced, which is the created one because the first move
    // kept it. A listener needs this to connect the two ids.
    EXPECT_EQ(seen[3].oldId, created);
    EXPECT_EQ(seen[5].id, mail);
    for (const auto& one : seen) {
        EXPECT_EQ(one.thread, outlook_->DeliveryThread());
        EXPECT_NE(one.thread, std::this_thread::get_id());
    }
    // The moved-away id is gone; the copy's deletion took only the copy.
    IUnknown* object = nullptr;
    EXPECT_EQ(OpenEntry(created, &object), MAPI_E_NOT_FOUND);
    EXPECT_EQ(outlook_->MessagesIn(store_, inbox), (std::vector<std::string> {renamed, mail}));

    EXPECT_EQ(store->Unadvise(connection), S_OK);
    // A connection number is good for one Unadvise; the second finds nothing.
    EXPECT_EQ(store->Unadvise(connection), MAPI_E_NOT_FOUND);
    EXPECT_EQ(outlook_->LiveConnections(), 0u);
    EXPECT_EQ(sink.References(), 1u);
    // A change after the sink was removed must leave the count at ten. Waiting first gives a late
    // delivery the chance to show.
    outlook_->CreateMessageOutside(store_, inbox, u"unheard");
    ASSERT_TRUE(outlook_->WaitIdle());
    EXPECT_EQ(sink.Seen_().size(), 10u);
}

TEST_F(FakeOutlook, DeliveryIsHeldDroppedAndFilteredAsTold)
{
    const std::string inbox = outlook_->InboxEntryId(store_);
    const std::string other = outlook_->AddFolder(store_, "", u"Other");
    RecordingSink all;
    RecordingSink mailOnly;
    RecordingSink otherOnly;
    ULONG connections[3] = {};
    ASSERT_EQ(store->Advise(0, nullptr, kItemEvents, &all, &connections[0]), S_OK);
    ASSERT_EQ(store->Advise(0, nullptr, fnevNewMail, &mailOnly, &connections[1]), S_OK);
    const std::vector<uint8_t> otherId = Unhex(other);
    ASSERT_EQ(store->Advise(static_cast<ULONG>(otherId.size()), reinterpret_cast<const ENTRYID*>(otherId.data()),
                            kItemEvents, &otherOnly, &connections[2]),
              S_OK);

    // While paused, the events queue up: created in the Inbox, new mail, created in the other
    // folder. The drop has to be ordered before Resume so that it hits the first of them and not a
    // later one.
    outlook_->Pause();
    outlook_->CreateMessageOutside(store_, inbox, u"dropped");
    outlook_->NewMail(store_, inbox, u"mail");
    outlook_->CreateMessageOutside(store_, other, u"elsewhere");
    EXPECT_TRUE(all.Seen_().empty());
    outlook_->DropNext(1);
    outlook_->Resume();
    ASSERT_TRUE(outlook_->WaitIdle());
    EXPECT_EQ(all.Types(), (std::vector<ULONG> {fnevNewMail, fnevObjectCreated}));
    EXPECT_EQ(mailOnly.Types(), (std::vector<ULONG> {fnevNewMail}));
    // This sink named a folder when it subscribed, so it hears of the message created inside that
    // folder and not of those in the Inbox.
    EXPECT_EQ(otherOnly.Types(), (std::vector<ULONG> {fnevObjectCreated}));

    // Short-term parent ids: another form of the same folder, which opens as well.
    outlook_->SetShortTermParentIds(true);
    outlook_->CreateMessageOutside(store_, other, u"short");
    ASSERT_TRUE(outlook_->WaitIdle());
    const std::string parent = all.Seen_().back().parent;
    EXPECT_NE(parent, other);
    // The two forms differ in the first byte, which is two hex digits, and agree in the rest.
    // Comparing the whole texts would take one folder for two.
    EXPECT_EQ(parent.substr(2), other.substr(2));
    IUnknown* object = nullptr;
    ASSERT_EQ(OpenEntry(parent, &object), S_OK);
    object->Release();

    outlook_->FailNext(mapisim::Op::Advise, MAPI_E_NO_SUPPORT);
    ULONG refused = 0;
    EXPECT_EQ(store->Advise(0, nullptr, kItemEvents, &all, &refused), MAPI_E_NO_SUPPORT);
    // The refused subscription adds no connection, so its number must not be used and the earlier
    // three remain to be removed.
    EXPECT_EQ(outlook_->LiveConnections(), 3u);
    for (ULONG connection : connections)
        EXPECT_EQ(store->Unadvise(connection), S_OK);
}

TEST(FakeOutlookJson, LoadsWholeProfilesAndRefusesABadTextWithoutAChange)
{
    // Declared first so that it outlives each Outlook below, and its leak report can be read after
    // they are gone.
    mapisim::Provider provider;
    std::string rich;
    {
        std::ifstream in(std::string(VELMOOR_MAPI_FIXTURES) + "/rich-mail.json", std::ios::binary);
        rich.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_FALSE(rich.empty());
    {
        mapisim::Outlook outlook;
        // The message fixture is spliced in as it stands, once in the Inbox and twice in the
        // nested folder. A message in a profile therefore has the same JSON form as a message
        // file.
        const std::string json = R"({"install": "32-bit", "profiles": [{"name": "Loaded", "default": true,
            "searchKey": "0a1B", "stores": [{"name": "Mailbox", "folders": [
                {"name": "Inbox", "messages": [)" + rich + R"(]},
                {"name": "Projects", "class": "IPF.Note", "folders": [{"name": "Old", "messages": [)" + rich + "," + rich +
                                 R"(]}]}]}]}]})";
        std::string error;
        ASSERT_TRUE(mapisim::LoadProfiles(outlook, json, error)) << error;
        EXPECT_EQ(outlook.MessagesIn(0, outlook.InboxEntryId(0)).size(), 1u);
        const std::vector<std::string> projects = outlook.FoldersNamed(0, outlook.TopEntryId(0), u"Projects");
        ASSERT_EQ(projects.size(), 1u);
        // The folder is looked up under the id of its parent, which shows that the nesting was
        // kept and not flattened.
        const std::vector<std::string> old = outlook.FoldersNamed(0, projects[0], u"Old");
        ASSERT_EQ(old.size(), 1u);
        EXPECT_EQ(outlook.MessagesIn(0, old[0]).size(), 2u);
        IMAPISession* session = nullptr;
        ASSERT_EQ(DVPlatform::Mapi().MAPILogonEx(0, u"Loaded", u"", MAPI_UNICODE | MAPI_EXPLICIT_PROFILE, &session), S_OK);
        session->Release();
    }
    std::string deep = R"({"name": "x"})";
    // Each pass puts the folder so far inside a new one, giving a chain of 71 folders that is
    // refused for its depth alone.
    for (int k = 0; k < 70; ++k)
        deep = R"({"name": "x", "folders": [)" + deep + "]}";
    const std::string refused[] = {
        "not json",
        R"({"profiles": [{"name": "P", "searchKey": "01", "colour": "red"}]})",
        R"({"profiles": [{"name": "P", "searchKey": "0G"}]})",
        R"({"profiles": [{"name": "P"}]})",
        R"({"install": "16-bit"})",
        R"({"profiles": [{"name": "P", "searchKey": "01", "stores": [{"name": "S", "folders": [)" + deep + "]}]}]}",
        R"({"profiles": [{"name": "P", "searchKey": "01", "stores": [{"name": "S", "folders": [
            {"name": "Inbox", "messages": [{"properties": 5}]}]}]}]})",
    };
    for (const std::string& json : refused) {
        // A new Outlook for each text keeps a profile left by one case from being blamed on
        // another.
        mapisim::Outlook outlook;
        std::string error;
        EXPECT_FALSE(mapisim::LoadProfiles(outlook, json, error)) << json.substr(0, 80);
        EXPECT_FALSE(error.empty());
        IMAPISession* session = nullptr;
        // Where a refused text describes a profile, its name is P. In the last text the fault lies
        // deep in a message, after the profile, store and folder have been named, so a loader that
        // added them while reading would let this logon succeed.
        EXPECT_EQ(DVPlatform::Mapi().MAPILogonEx(0, u"P", u"", MAPI_UNICODE | MAPI_EXPLICIT_PROFILE, &session),
                  MAPI_E_NOT_FOUND)
            << "a refused text left a profile behind";
    }
    EXPECT_EQ(provider.LeakReport(), "");
}

TEST_F(FakeOutlook, CopyToCarriesPropertiesRecipientsAndAttachmentsUnlessExcluded)
{
    const std::string inboxId = outlook_->InboxEntryId(store_);
    const std::string otherId = outlook_->AddFolder(store_, "", u"Other");
    IMAPIFolder* inbox = OpenFolder(inboxId);
    IMAPIFolder* other = OpenFolder(otherId);
    ASSERT_TRUE(inbox && other);
    IMessage* source = nullptr;
    ASSERT_EQ(inbox->CreateMessage(nullptr, 0, &source), S_OK);
    SPropValue subject {};
    subject.ulPropTag = PR_SUBJECT_W;
    subject.Value.lpszW = const_cast<char16_t*>(u"copied");
    ASSERT_EQ(source->SetProps(1, &subject, nullptr), S_OK);
    SPropValue recipient[2] {};
    recipient[0].ulPropTag = PR_DISPLAY_NAME_W;
    recipient[0].Value.lpszW = const_cast<char16_t*>(u"Ann");
    recipient[1].ulPropTag = PR_RECIPIENT_TYPE;
    recipient[1].Value.l = MAPI_TO;
    // One entry with two properties, the display name and the recipient type. With flags of 0 the
    // list replaces the recipients that were there.
    ADRLIST list {1, {{0, 2, recipient}}};
    ASSERT_EQ(source->ModifyRecipients(0, &list), S_OK);
    IAttach* attachment = nullptr;
    ULONG number = 0;
    ASSERT_EQ(source->CreateAttach(nullptr, 0, &number, &attachment), S_OK);
    SPropValue data {};
    data.ulPropTag = PR_ATTACH_DATA_BIN;
    data.Value.bin = SBinary {3, reinterpret_cast<BYTE*>(const_cast<char*>("abc"))};
    ASSERT_EQ(attachment->SetProps(1, &data, nullptr), S_OK);
    // The attachment is saved before the message, and both before the copies are made, so that the
    // source is complete when CopyTo reads it.
    ASSERT_EQ(attachment->SaveChanges(0), S_OK);
    attachment->Release();
    ASSERT_EQ(source->SaveChanges(0), S_OK);

    // Releases the table it counts, so a table passed in must not be used again.
    auto countRows = [](IMAPITable* table) {
        ULONG count = 0;
        table->GetRowCount(0, &count);
        table->Release();
        return count;
    };
    // The leading number is the count, so this list excludes nothing, while the next names one
    // property, the attachments as a whole.
    const ULONG everything[] = {0};
    const ULONG noAttachments[] = {1, PROP_TAG(PT_OBJECT, 0x0E13)};
    for (const ULONG* exclude : {everything, noAttachments}) {
        IMessage* copy = nullptr;
        ASSERT_EQ(other->CreateMessage(nullptr, 0, &copy), S_OK);
        ASSERT_EQ(source->CopyTo(0, nullptr, reinterpret_cast<const SPropTagArray*>(exclude), 0, nullptr, &IID_IMessage,
                                 copy, 0, nullptr),
                  S_OK);
        // CopyTo fills the new message without storing it. Without this save neither copy would be
        // counted in the folder at the end.
        ASSERT_EQ(copy->SaveChanges(0), S_OK);
        const ULONG tags[] = {1, PR_SUBJECT_W};
        ULONG count = 0;
        SPropValue* values = nullptr;
        ASSERT_EQ(copy->GetProps(reinterpret_cast<const SPropTagArray*>(tags), MAPI_UNICODE, &count, &values), S_OK);
        EXPECT_EQ(std::u16string(values[0].Value.lpszW), u"copied");
        DVPlatform::Mapi().MAPIFreeBuffer(values);
        IMAPITable* table = nullptr;
        ASSERT_EQ(copy->GetRecipientTable(0, &table), S_OK);
        EXPECT_EQ(countRows(table), 1u);
        ASSERT_EQ(copy->GetAttachmentTable(0, &table), S_OK);
        // Comparing addresses tells which pass this is: the copy has one attachment when nothing
        // was excluded and none otherwise. The recipient count is 1 in both.
        EXPECT_EQ(countRows(table), exclude == everything ? 1u : 0u);
        copy->Release();
    }
    EXPECT_EQ(outlook_->MessagesIn(store_, otherId).size(), 2u);
    EXPECT_EQ(outlook_->MessagesIn(store_, inboxId).size(), 1u);
    source->Release();
    other->Release();
    inbox->Release();
}

TEST_F(FakeOutlook, AStoreWithoutLongTermIdsGivesShortTermOnesThatStillOpen)
{
    const std::string inboxId = outlook_->InboxEntryId(store_);
    const std::string message = outlook_->AddMessage(store_, inboxId, u"short");
    // Set after the message was added, so the id held here is the long-term one to compare with
    // what the store hands out from now on.
    outlook_->SetShortTermIdsOnly(store_, true);
    RecordingSink sink;
    ULONG connection = 0;
    ASSERT_EQ(store->Advise(0, nullptr, kItemEvents, &sink, &connection), S_OK);
    outlook_->ModifyMessage(store_, message, u"changed");
    ASSERT_TRUE(outlook_->WaitIdle());
    ASSERT_EQ(sink.Seen_().size(), 1u);
    const std::string notified = sink.Seen_()[0].id;
    EXPECT_NE(notified, message);

    IMAPIFolder* inbox = OpenFolder(inboxId);
    ASSERT_NE(inbox, nullptr);
    IMAPITable* contents = nullptr;
    ASSERT_EQ(inbox->GetContentsTable(0, &contents), S_OK);
    std::vector<SRowSet*> keep;
    const auto rows = Rows(contents, {PR_ENTRYID, 0x66700102}, keep);
    ASSERT_EQ(rows.size(), 1u);
    const std::string listed = HexOf(rows[0][0].Value.bin.lpb, rows[0][0].Value.bin.cb);
    // The table and the notification must give the same form of the id; otherwise a listener could
    // not find the row that an event is about.
    EXPECT_EQ(listed, notified);
    EXPECT_EQ(PROP_TYPE(rows[0][1].ulPropTag), PT_ERROR);
    Free(keep);
    contents->Release();

    // The short-term id opens the message, whose own entry id is the long-term one.
    IUnknown* object = nullptr;
    ASSERT_EQ(OpenEntry(listed, &object), S_OK);
    const ULONG tags[] = {1, PR_ENTRYID};
    ULONG count = 0;
    SPropValue* values = nullptr;
    ASSERT_EQ(static_cast<IMessage*>(object)->GetProps(reinterpret_cast<const SPropTagArray*>(tags), 0, &count, &values), S_OK);
    // Opening by the short id and asking the message itself is how a caller gets from one form to
    // the other.
    EXPECT_EQ(HexOf(values[0].Value.bin.lpb, values[0].Value.bin.cb), message);
    DVPlatform::Mapi().MAPIFreeBuffer(values);
    object->Release();
    inbox->Release();
    // The sink is a local variable, so the connection has to end before the test does.
    EXPECT_EQ(store->Unadvise(connection), S_OK);
}

TEST_F(FakeOutlook, AnOutsideModificationMovesTheMessagesTimeOnTheFakeClock)
{
    const std::string inboxId = outlook_->InboxEntryId(store_);
    const std::string message = outlook_->AddMessage(store_, inboxId, u"dated");
    IMAPIFolder* inbox = OpenFolder(inboxId);
    ASSERT_NE(inbox, nullptr);
    // Reads the time from a newly opened table on each call, so no earlier row set can supply an
    // old value. It expects the Inbox to hold exactly one message.
    auto modified = [&] {
        IMAPITable* contents = nullptr;
        EXPECT_EQ(inbox->GetContentsTable(0, &contents), S_OK);
        std::vector<SRowSet*> keep;
        const auto rows = Rows(contents, {0x30080040, PR_SUBJECT_W}, keep);
        EXPECT_EQ(rows.size(), 1u);
        // A FILETIME comes in two 32-bit halves. The high half is widened to 64 bits before the
        // shift, which would otherwise lose it; an empty table gives 0, and the comparison below
        // then fails.
        const uint64_t time = rows.empty() ? 0
                                           : (uint64_t(rows[0][0].Value.ft.dwHighDateTime) << 32 | rows[0][0].Value.ft.dwLowDateTime);
        Free(keep);
        contents->Release();
        return time;
    };
    const uint64_t before = modified();
    // 2024-01-01 or later, as a FILETIME.
    EXPECT_GE(before, 133485408000000000ull);
    outlook_->ModifyMessage(store_, message, u"redated");
    // Ten million ticks of 100 nanoseconds are one second. An exact comparison is possible because
    // the time comes from the fake's clock, which moves by one second for this change and not with
    // real time.
    EXPECT_EQ(modified(), before + 10000000ull);
    inbox->Release();
}
