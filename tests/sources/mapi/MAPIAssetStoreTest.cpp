/*
 * Drives the Outlook profile store through opening, preparing its folder tree and closing, against
 * the simulated Outlook that the fixture supplies. Failures are brought about by changing the
 * install state, by naming an unknown profile or by arming the next MAPI call of one kind to fail.
 * Each test then looks at the answer, the open state and the root folder or session, and several
 * also count the interface objects still alive in the simulation, so that a leaked message store
 * or folder shows up as a number. An open answers 0 when it succeeds, 1 when cancelled and, for a
 * logon that fails, 2.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/factories/StoreCreatorRegistry.h"
#include "core/types/StoreType.h"
#include "sources/mapi/MAPIStoreRegistration.h"
#include "tests/sources/mapi/OutlookStoreFixture.h"
#include "tests/support/CredentialDoubles.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;

namespace {

using MAPIStore = VelmoorTest::OutlookStoreTest;

// An interface that has no entry in the map counts as 0, so a test can compare with 0 without
// knowing whether the simulation ever saw one.
long Live(mapisim::Outlook& outlook, const char* iface)
{
    const auto live = outlook.LiveObjectsByInterface();
    const auto found = live.find(iface);
    return found == live.end() ? 0 : found->second;
}

}  // namespace

TEST(MAPIStorePaths, TheProfileIdIsTheLastPieceTrimmed)
{
    // The id is whatever follows the last '|' or ':', with blanks trimmed after the cut. So
    // "x|||::42" gives "42" and "a|b:c" gives "c", while "x|42|" does not fall back to the 42
    // before its final separator.
    const struct {
        const char16_t* path;
        const char* id;
    } cases[] = {
        {u"x|PROFILEID", "PROFILEID"},
        {u"Outlook:42", "42"},
        {u"a|b:c", "c"},
        {u"x|||::42", "42"},
        {u"x|42  \t", "42"},
        {u"x|  42", "42"},
        {u"42", "42"},
        {u"x|", ""},
        {u"x|42|", ""},
        {u"x|   ", ""},
        {u"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(DraveneStringUtilities::WideToUTF8(c.path));
        EXPECT_EQ(MAPIProfileIdOfStorePath(c.path), c.id);
    }
}

TEST_F(MAPIStore, IsNamedTypedAndRegisteredForItsSourceType)
{
    // A store made without a name takes the default one, and a given name is kept. There is no
    // session until the store is opened.
    auto unnamed = MakeStore(u"x|42", u"");
    EXPECT_EQ(unnamed->GetStoreName(), u"Outlook PST");
    EXPECT_EQ(unnamed->GetStoreType(), StoreTypeOutlookMAPI);
    EXPECT_EQ(MakeStore(u"x|42", u"Work")->GetStoreName(), u"Work");
    EXPECT_EQ(unnamed->GetMAPISession(), nullptr);

    // Starting from an empty registry proves that the creator found below was put there by
    // RegisterMAPIStoreCreator. The registry is cleared again after use so that later tests do not
    // inherit the entry.
    ClearStoreCreatorRegistrations();
    RegisterMAPIStoreCreator();
    const auto create = FindSourceStoreCreator(StoreTypeOutlookMAPI);
    ASSERT_TRUE(create);
    SourceStoreArguments arguments;
    arguments.sourceType = StoreTypeOutlookMAPI;
    arguments.firstLocationPath = u"x|42";
    auto made = create(arguments);
    ClearStoreCreatorRegistrations();
    ASSERT_TRUE(std::dynamic_pointer_cast<MAPIAssetStore>(made));
    EXPECT_EQ(made->GetStoreName(), u"Outlook PST");
    // The arguments carried only a type and a path, so this open succeeds only if the creator
    // handed "x|42" on to the store.
    ASSERT_EQ(made->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
    EXPECT_TRUE(made->GetOpenState());
    made->CloseStore(nullptr, nullptr);
}

TEST_F(MAPIStore, OpensFailedWithTheReasonAndLeavesTheStoreClosed)
{
    // The last case fails in the same way as an unknown profile, because a path that ends in a
    // separator yields no usable profile id.
    const struct {
        const char* what;
        const char16_t* path;
        mapisim::Install install;
        const char* line;
    } cases[] = {
        {"no Outlook", u"x|42", mapisim::Install::None, "It seems that Outlook is not installed on your system."},
        {"an unknown profile", u"x|43", mapisim::Install::SixtyFourBit,
         "[Error] The program could not log on to the Outlook profile."},
        {"a path ending in a separator", u"x|42|", mapisim::Install::SixtyFourBit,
         "[Error] The program could not log on to the Outlook profile."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outlook().SetInstall(c.install);
        auto logger = std::make_shared<VelmoorTest::LineLogger>();
        // No open answers -1 here, so a result that was never written cannot pass for the expected
        // 2.
        int result = -1;
        auto store = OpenStore(&result, logger, c.path);
        EXPECT_EQ(result, 2);
        EXPECT_TRUE(logger->Has(c.line)) << logger->All();
        EXPECT_FALSE(store->GetOpenState());
        EXPECT_EQ(store->GetRootFolder(0), nullptr);
        EXPECT_EQ(store->GetMAPISession(), nullptr);
    }
    // The logon itself refused.
    Outlook().SetInstall(mapisim::Install::SixtyFourBit);
    // The failure is used up by one logon, which is why the second OpenStore further down succeeds
    // without anything being reset.
    Outlook().FailNext(mapisim::Op::Logon, MAPI_E_NO_ACCESS);
    int result = -1;
    auto refused = OpenStore(&result);
    EXPECT_EQ(result, 2);
    EXPECT_FALSE(refused->GetOpenState());
    // Once Outlook answers, the same store opens.
    EXPECT_EQ(refused->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
    EXPECT_TRUE(refused->GetOpenState());
}

TEST_F(MAPIStore, EveryMessageStoreHasItsTopFolderAndTheFirstHoldsTheDefaultFolders)
{
    // The profile already holds a message store called Mailbox, so the second one added here
    // forces a name clash.
    Outlook().AddStore(Profile(), u"Archive");
    Outlook().AddStore(Profile(), u"Mailbox");
    auto store = OpenStore();
    auto root = store->GetRootFolder(0);
    ASSERT_TRUE(root);
    std::vector<std::u16string> tops;
    for (const auto& child : root->GetSubFolders())
        tops.push_back(child->GetName());
    // Sorting keeps the check independent of the order in which the message stores are listed.
    std::sort(tops.begin(), tops.end());
    EXPECT_EQ(tops, (std::vector<std::u16string> {u"Archive", u"Mailbox", u"Mailbox (1)"}));
    // Of the two stores with the same name, the fixture's own mailbox must keep the plain name;
    // the entry id tells them apart.
    EXPECT_EQ(FolderAt(store, {u"Mailbox"})->GetFolderId(), Outlook().TopEntryId(Mailbox()));
    EXPECT_NE(store->GetMAPISession(), nullptr);

    std::shared_ptr<IAssetFolderMutable> inbox;
    ASSERT_EQ(store->GetDefaultFolderMutable(AssetTypeEmail, false, nullptr, nullptr, inbox), 0);
    // This compares pointers: the default folder has to be the very object in the tree, not a
    // second wrapper around the same Outlook folder.
    EXPECT_EQ(inbox, std::dynamic_pointer_cast<IAssetFolderMutable>(FolderAt(store, {u"Mailbox", u"Inbox"})));

    // Missing and not to be made: nothing is created.
    std::shared_ptr<IAssetFolderMutable> journal;
    EXPECT_EQ(store->GetDefaultFolderMutable(AssetTypeJournal, false, nullptr, nullptr, journal), 2);
    EXPECT_EQ(journal, nullptr);
    EXPECT_TRUE(Outlook().FoldersNamed(Mailbox(), Outlook().TopEntryId(Mailbox()), u"Journal").empty());

    // Made once, then found again in the tree.
    std::shared_ptr<IAssetFolderMutable> contacts;
    ASSERT_EQ(store->GetDefaultFolderMutable(AssetTypeContact, true, nullptr, nullptr, contacts), 0);
    ASSERT_TRUE(contacts);
    EXPECT_EQ(contacts->GetFolderType(), FolderTypeContacts);
    std::shared_ptr<IAssetFolderMutable> again;
    ASSERT_EQ(store->GetDefaultFolderMutable(AssetTypeContact, true, nullptr, nullptr, again), 0);
    EXPECT_EQ(again, contacts);
    EXPECT_EQ(Outlook().FoldersNamed(Mailbox(), Outlook().TopEntryId(Mailbox()), u"Contacts").size(), 1u);
    EXPECT_EQ(FolderAt(store, {u"Mailbox", u"Contacts"}), std::dynamic_pointer_cast<MAPIAssetFolder>(contacts));
}

TEST_F(MAPIStore, ASecondPrepareReplacesTheTreeAndReleasesEveryObjectOfTheFirst)
{
    Outlook().AddStore(Profile(), u"Archive");
    Outlook().AddFolder(Mailbox(), "", u"Projects", u"IPF.Note");
    auto store = OpenStore();
    // Held weakly, so that the test itself does not keep the first tree alive and the expiry check
    // below means something.
    std::weak_ptr<IAssetFolder> firstRoot = store->GetRootFolder(0);
    const long stores = Live(Outlook(), "IMsgStore");
    const long folders = Live(Outlook(), "IMAPIFolder");
    EXPECT_EQ(stores, 2);
    Outlook().AddFolder(Mailbox(), "", u"Later", u"IPF.Note");
    ASSERT_EQ(store->PrepareFolders({}, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(firstRoot.expired());
    EXPECT_TRUE(FolderAt(store, {u"Mailbox", u"Later"}));
    EXPECT_EQ(Live(Outlook(), "IMsgStore"), stores);
    // Exactly one more than before, for the folder Later. A folder object left over from the first
    // tree would push the count higher.
    EXPECT_EQ(Live(Outlook(), "IMAPIFolder"), folders + 1);
}

TEST_F(MAPIStore, APrepareThatFailsPartWayKeepsTheOldTreeAndReleasesWhatItOpened)
{
    Outlook().AddStore(Profile(), u"Archive");
    // The first top folder will not open, with both message stores opened already.
    int result = -1;
    Outlook().FailNext(mapisim::Op::OpenEntry, MAPI_E_NO_ACCESS, 1);
    auto failed = OpenStore(&result);
    EXPECT_EQ(result, 2);
    EXPECT_FALSE(failed->GetOpenState());
    EXPECT_EQ(Live(Outlook(), "IMsgStore"), 0);
    EXPECT_EQ(Live(Outlook(), "IMAPIFolder"), 0);

    auto store = OpenStore();
    // Holding the old root keeps its address from being reused, so the pointer comparison after
    // the failed prepare really shows that the tree was kept.
    const auto root = store->GetRootFolder(0);
    const long folders = Live(Outlook(), "IMAPIFolder");
    Outlook().FailNext(mapisim::Op::OpenEntry, MAPI_E_NO_ACCESS, 1);
    EXPECT_EQ(store->PrepareFolders({}, nullptr, nullptr, nullptr), 2);
    EXPECT_EQ(store->GetRootFolder(0), root);
    EXPECT_EQ(Live(Outlook(), "IMsgStore"), 2);
    EXPECT_EQ(Live(Outlook(), "IMAPIFolder"), folders);
}

TEST_F(MAPIStore, AProfileWithoutMessageStoresOpensEmptyAndHasNoDefaultFolder)
{
    // The profile's single id byte is 0x43, and the path names it by its hex digits, as in "x|43".
    Outlook().AddProfile("Empty", false, "\x43");
    auto store = OpenStore(nullptr, nullptr, u"x|43");
    auto root = store->GetRootFolder(0);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetSubFolderCount(), 0u);
    // Asking for the folder to be made does not help: without a message store there is nowhere to
    // make it.
    for (int kind : {AssetTypeEmail, AssetTypeContact, AssetTypeCalendarEvent}) {
        std::shared_ptr<IAssetFolderMutable> folder;
        EXPECT_EQ(store->GetDefaultFolderMutable(kind, true, nullptr, nullptr, folder), 2);
        EXPECT_EQ(folder, nullptr);
    }
}

TEST_F(MAPIStore, ACancelledOpenAnswersOneAndLeavesNothingOpen)
{
    Outlook().AddFolder(Mailbox(), "", u"Projects", u"IPF.Note");
    auto cancel = std::make_shared<VelmoorTest::CancelSwitch>();
    // Cancelled before the open begins, so the outcome does not depend on how far the open would
    // have got.
    cancel->Cancel();
    auto store = MakeStore();
    EXPECT_EQ(store->OpenStore({}, nullptr, cancel, nullptr, false, false, nullptr, nullptr), 1);
    EXPECT_FALSE(store->GetOpenState());
    EXPECT_EQ(store->GetRootFolder(0), nullptr);
    EXPECT_EQ(store->GetMAPISession(), nullptr);
    EXPECT_EQ(Live(Outlook(), "IMsgStore"), 0);
    EXPECT_EQ(Live(Outlook(), "IMAPIFolder"), 0);
}

TEST_F(MAPIStore, AFailedBaseOpenLeavesTheStoreClosedAndLoggedOff)
{
    // A side database that cannot be made: the base part of the open fails before the logon.
    auto store = std::make_shared<MAPIAssetStore>(u"x|42", u"", u"/proc/velmoor-none/outlook.db");
    const int opened = store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr);
    EXPECT_NE(opened, 0);
    EXPECT_FALSE(store->GetOpenState());
    EXPECT_EQ(store->GetMAPISession(), nullptr);
    // No logon was attempted, so there is no session for the failed open to undo.
    EXPECT_EQ(Outlook().LogonCount(), 0u);
}
