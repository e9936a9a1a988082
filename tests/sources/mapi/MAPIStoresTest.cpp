#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/threads/WorkerQueue.h"
#include "platform/mapi/MAPILibrary.h"
#include "sources/mapi/MAPIProfiles.h"
#include "sources/mapi/MAPIStores.h"
#include "tests/sources/mapi/FakeOutlook.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;

namespace {

class Stores : public VelmoorTest::FakeOutlookTest {
protected:
    void SetUp() override
    {
        FakeOutlookTest::SetUp();
        profile_ = Outlook().AddProfile("Outlook", true, "\x42");
    }

    size_t AddStore(const std::u16string& name) { return Outlook().AddStore(profile_, name); }

    // Logs on and opens every store; the test's own references go back on the MAPI queue.
    std::vector<MAPIMessageStoreInfo> OpenStores(std::vector<std::u16string>* skipped = nullptr, int* result = nullptr)
    {
        MAPIObjectPtr<IMAPISession> session(LogonToProfileById("42"));
        EXPECT_TRUE(session);
        std::vector<MAPIMessageStoreInfo> stores;
        const int answer = EnumerateMessageStores(session.get(), stores, skipped);
        if (result)
            *result = answer;
        return stores;
    }

    static void Release(std::vector<MAPIMessageStoreInfo>& stores)
    {
        for (MAPIMessageStoreInfo& info : stores)
            ReleaseOnMAPIQueue(info.store);
        stores.clear();
    }

private:
    size_t profile_ = 0;
};

std::vector<std::string> Names(const std::vector<MAPIMessageStoreInfo>& stores)
{
    std::vector<std::string> names;
    for (const MAPIMessageStoreInfo& info : stores)
        names.emplace_back(info.displayName.begin(), info.displayName.end());
    return names;
}

}  // namespace

TEST_F(Stores, OpenInTheTablesOrderAndOneThatWillNotOpenIsSkippedAndNamed)
{
    AddStore(u"Mailbox");
    const size_t archive = AddStore(u"Archive");
    AddStore(u"Shared");
    int result = -1;
    std::vector<MAPIMessageStoreInfo> stores = OpenStores(nullptr, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Names(stores), (std::vector<std::string> {"Mailbox", "Archive", "Shared"}));
    Release(stores);

    Outlook().FailStoreOpen(archive, MAPI_E_NO_ACCESS);
    VelmoorTest::LogCapture log(DraveneCommon::LogError);
    std::vector<std::u16string> skipped;
    stores = OpenStores(&skipped, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Names(stores), (std::vector<std::string> {"Mailbox", "Shared"}));
    EXPECT_EQ(skipped, (std::vector<std::u16string> {u"Archive"}));
    EXPECT_EQ(log.Count("[Error]"), 1u) << log.Text();
    EXPECT_EQ(log.Count("[Error] The message store \"Archive\" could not be opened [0x80070005]; it is skipped."), 1u)
        << log.Text();
    Release(stores);
}

TEST_F(Stores, ATableThatCannotBeReadFailsAndANullSessionToo)
{
    AddStore(u"Mailbox");
    MAPIObjectPtr<IMAPISession> session(LogonToProfileById("42"));
    ASSERT_TRUE(session);
    Outlook().FailNext(mapisim::Op::QueryRows, MAPI_E_CALL_FAILED);
    std::vector<MAPIMessageStoreInfo> stores;
    EXPECT_EQ(EnumerateMessageStores(session.get(), stores), 2);
    EXPECT_TRUE(stores.empty());
    EXPECT_EQ(EnumerateMessageStores(nullptr, stores), 2);
}

TEST_F(Stores, TheSubtreeOpensAtTheTopOfTheInformationStore)
{
    const size_t store = AddStore(u"Mailbox");
    std::vector<MAPIMessageStoreInfo> stores = OpenStores();
    ASSERT_EQ(stores.size(), 1u);
    MAPIObjectPtr<IMAPIFolder> top;
    ASSERT_EQ(OpenIPMSubtree(stores[0].store, MAPI_BEST_ACCESS, top.Receive()), 0);
    EXPECT_EQ(GetEntryIdHex(top.get()), Outlook().TopEntryId(store));
    EXPECT_EQ(GetEntryIdHex(stores[0].store), Outlook().StoreEntryId(store));
    top.reset();

    Outlook().FailNext(mapisim::Op::OpenEntry, MAPI_E_NOT_FOUND);
    EXPECT_EQ(OpenIPMSubtree(stores[0].store, MAPI_BEST_ACCESS, top.Receive()), 2);
    EXPECT_FALSE(top);
    Outlook().FailNext(mapisim::Op::GetProps, MAPI_E_CALL_FAILED);
    EXPECT_EQ(OpenIPMSubtree(stores[0].store, MAPI_BEST_ACCESS, top.Receive()), 2);
    EXPECT_EQ(GetEntryIdHex(nullptr), "");
    Release(stores);
}

TEST_F(Stores, DefaultFoldersAreFoundMadeWhenAskedAndRecordedOnTheInbox)
{
    const size_t store = AddStore(u"Mailbox");
    std::vector<MAPIMessageStoreInfo> stores = OpenStores();
    ASSERT_EQ(stores.size(), 1u);
    IMsgStore* msgStore = stores[0].store;
    const std::string top = Outlook().TopEntryId(store);
    const std::string inbox = Outlook().InboxEntryId(store);
    struct Case {
        int kind;
        ULONG tag;
        const char16_t* name;
        const char16_t* containerClass;
    };
    const Case cases[] = {
        {3, PR_IPM_CONTACT_ENTRYID, u"Contacts", u"IPF.Contact"},
        {4, PR_IPM_APPOINTMENT_ENTRYID, u"Calendar", u"IPF.Appointment"},
        {5, PR_IPM_TASK_ENTRYID, u"Tasks", u"IPF.Task"},
        {6, PR_IPM_NOTE_ENTRYID, u"Notes", u"IPF.StickyNote"},
        {7, PR_IPM_JOURNAL_ENTRYID, u"Journal", u"IPF.Journal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Missing, not to be made: found nothing, made nothing.
        MAPIObjectPtr<IMAPIFolder> folder;
        EXPECT_EQ(OpenDefaultFolder(msgStore, c.kind, false, folder.Receive()), 0);
        EXPECT_FALSE(folder);
        EXPECT_TRUE(Outlook().FoldersNamed(store, top, c.name).empty());

        // Made under the top, with its class, and recorded on the Inbox.
        ASSERT_EQ(OpenDefaultFolder(msgStore, c.kind, true, folder.Receive()), 0);
        ASSERT_TRUE(folder);
        const std::vector<std::string> made = Outlook().FoldersNamed(store, top, c.name);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(GetEntryIdHex(folder.get()), made[0]);
        const mapisim::Value* containerClass = Outlook().FolderProp(store, made[0], PR_CONTAINER_CLASS_W);
        ASSERT_NE(containerClass, nullptr);
        EXPECT_EQ(containerClass->text, c.containerClass);
        const mapisim::Value* link = Outlook().FolderProp(store, inbox, c.tag);
        ASSERT_NE(link, nullptr);
        folder.reset();

        // Found again through the Inbox, with or without create, and never made twice.
        for (bool create : {false, true}) {
            ASSERT_EQ(OpenDefaultFolder(msgStore, c.kind, create, folder.Receive()), 0);
            ASSERT_TRUE(folder);
            EXPECT_EQ(GetEntryIdHex(folder.get()), made[0]);
            folder.reset();
        }
        EXPECT_EQ(Outlook().FoldersNamed(store, top, c.name).size(), 1u);
    }

    // The e-mail kind is the Inbox itself and is never made.
    for (bool create : {false, true}) {
        MAPIObjectPtr<IMAPIFolder> folder;
        ASSERT_EQ(OpenDefaultFolder(msgStore, 2, create, folder.Receive()), 0);
        ASSERT_TRUE(folder);
        EXPECT_EQ(GetEntryIdHex(folder.get()), inbox);
    }
    // A kind without a default folder finds none and makes none.
    for (int kind : {0, 1, 8, 99}) {
        MAPIObjectPtr<IMAPIFolder> folder;
        EXPECT_EQ(OpenDefaultFolder(msgStore, kind, true, folder.Receive()), 0);
        EXPECT_FALSE(folder);
    }
    EXPECT_TRUE(Outlook().FoldersNamed(store, top, u"-- NO NAME --").empty());
    Release(stores);
}

TEST_F(Stores, ADefaultFolderThatCannotBeOpenedOrReadFails)
{
    const size_t store = AddStore(u"Mailbox");
    std::vector<MAPIMessageStoreInfo> stores = OpenStores();
    ASSERT_EQ(stores.size(), 1u);
    // A recorded default folder that has vanished.
    Outlook().SetFolderBinary(store, Outlook().InboxEntryId(store), PR_IPM_TASK_ENTRYID,
                              "00000000" "53494D46" "01000000" "63000000");
    MAPIObjectPtr<IMAPIFolder> folder;
    EXPECT_EQ(OpenDefaultFolder(stores[0].store, 5, true, folder.Receive()), 2);
    EXPECT_FALSE(folder);
    for (mapisim::Op op : {mapisim::Op::OpenEntry, mapisim::Op::GetProps}) {
        Outlook().FailNext(op, MAPI_E_CALL_FAILED);
        EXPECT_EQ(OpenDefaultFolder(stores[0].store, 3, true, folder.Receive()), 2);
        EXPECT_FALSE(folder);
    }
    EXPECT_TRUE(Outlook().FoldersNamed(store, Outlook().TopEntryId(store), u"Contacts").empty());
    EXPECT_EQ(OpenDefaultFolder(nullptr, 3, true, folder.Receive()), 2);
    Release(stores);
}

TEST_F(Stores, CreatedFoldersGetOutlooksNamesAndClassesAndOpenWhenTheyExist)
{
    const size_t store = AddStore(u"Mailbox");
    std::vector<MAPIMessageStoreInfo> stores = OpenStores();
    ASSERT_EQ(stores.size(), 1u);
    MAPIObjectPtr<IMAPIFolder> top;
    ASSERT_EQ(OpenIPMSubtree(stores[0].store, MAPI_BEST_ACCESS, top.Receive()), 0);
    const std::string topId = Outlook().TopEntryId(store);
    struct Case {
        const char16_t* name;
        int classKind;
        const char16_t* folderName;
        const char16_t* containerClass;  // null: none
    };
    const Case cases[] = {
        {u"", 4, u"-- NO NAME --", u"IPF.Note"},
        {u"Plain", 0, u"Plain", nullptr},
        {u"Other", 7, u"Other", nullptr},
        {u"Memos", 5, u"Memos", u"IPF.StickyNote"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folderName, c.folderName + std::char_traits<char16_t>::length(c.folderName)));
        std::string first;
        for (int round = 0; round < 2; ++round) {
            MAPIObjectPtr<IMAPIFolder> folder;
            ASSERT_EQ(CreateFolderWithClass(top.get(), c.name, c.classKind, folder.Receive()), 0);
            const std::string id = GetEntryIdHex(folder.get());
            if (round == 0)
                first = id;
            EXPECT_EQ(id, first) << "made again instead of opened";
        }
        ASSERT_EQ(Outlook().FoldersNamed(store, topId, c.folderName), std::vector<std::string> {first});
        const mapisim::Value* containerClass = Outlook().FolderProp(store, first, PR_CONTAINER_CLASS_W);
        if (c.containerClass) {
            ASSERT_NE(containerClass, nullptr);
            EXPECT_EQ(containerClass->text, c.containerClass);
        } else {
            EXPECT_EQ(containerClass, nullptr);
        }
    }
    MAPIObjectPtr<IMAPIFolder> none;
    EXPECT_EQ(CreateFolderWithClass(nullptr, u"x", 1, none.Receive()), 2);
    top.reset();
    Release(stores);
}

TEST_F(Stores, StrictThreadsRecordOpensAndReleasesMadeOffTheMAPIQueue)
{
    AddStore(u"Mailbox");
    std::vector<MAPIMessageStoreInfo> stores = OpenStores();
    ASSERT_EQ(stores.size(), 1u);
    EXPECT_TRUE(Outlook().OffQueueCalls().empty());
    // The same open and release made directly on the test's thread.
    MAPIObjectPtr<IMAPIFolder> top;
    ASSERT_EQ(OpenIPMSubtree(stores[0].store, MAPI_BEST_ACCESS, top.Receive()), 0);
    IMAPIFolder* raw = top.release();
    raw->Release();
    stores[0].store->Release();
    stores.clear();
    EXPECT_EQ(Outlook().OffQueueCalls(), (std::vector<std::string> {"release folder", "release store"}));
    Outlook().SetStrictThreads(true);
}
