/*
 * Checks how AssetFolderBase keeps a folder tree consistent while folders are linked, moved,
 * renamed and deleted, using the test store and test folders of the fixtures. Most tests build a
 * Tree, act on it, then look from both sides: what the parent lists, and what the child reports as
 * its name, id and parent. Changes are also followed through the notifications a recorder collects
 * and the lines that are logged. In these operations 0 means done and 2 means refused, and a
 * refusal must leave the tree as it was. The last test uses folders that probe locks from a second
 * thread while ids are re-derived.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "assets/AssetFolderBase.h"
#include "core/log/Logger.h"
#include "tests/assets/FolderFixtures.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;
using namespace VelmoorAssetsTest;
using VelmoorTest::LogCapture;

namespace {

// A folder tree \, \Inbox, \Inbox\Sent Items, \Archive.
struct Tree {
    // The tree holds the store because a folder does not keep it alive; an orphaned folder in a
    // later test sends with a null sender for that reason.
    std::shared_ptr<TestStore> store;
    std::shared_ptr<TestFolder> root, inbox, sent, archive;

    // The flag chooses whether the store matches folders by id or, by default, by name.
    explicit Tree(bool matchesById = false) : store(std::make_shared<TestStore>(matchesById))
    {
        root = TestFolder::Root(store);
        inbox = TestFolder::Under(root, u"Inbox");
        sent = TestFolder::Under(inbox, u"Sent Items");
        archive = TestFolder::Under(root, u"Archive");
    }
};

// The expected lists follow the byte order of the ids, not the order of linking: Archive comes
// before Inbox although it was linked later, and "Loose" before "inbox" because capitals sort
// first.
std::vector<std::string> ChildIds(AssetFolderBase& folder)
{
    std::vector<std::string> ids;
    for (const auto& child : folder.GetSubFolders())
        ids.push_back(child->GetFolderId());
    return ids;
}

// A folder that, whenever its ids are re-derived, asks another thread whether a watched folder's
// lock is free. Re-deriving locks the folder and its descendants, each of which takes its own lock
// before its parent's: a caller that still holds an ancestor's lock there inverts that order.
class ProbeFolder : public TestFolder {
public:
    using TestFolder::TestFolder;
    std::shared_ptr<ProbeFolder> watched;
    // heldProbes only means something next to probes: zero held locks prove nothing unless a probe
    // really took place.
    int probes = 0, heldProbes = 0;

    void RefreshFolderId() override
    {
        if (watched) {
            ++probes;
            bool free = false;
            // The try has to come from another thread: a recursive lock would let its own holder
            // in again, and a plain mutex must not be tried by the thread that holds it. The
            // thread that took the lock also gives it back.
            std::thread other([&] {
                free = watched->lock.try_lock();
                if (free)
                    watched->lock.unlock();
            });
            // Joining first makes the result ready to read and ensures that the probe has released
            // the lock before the real re-derivation starts.
            other.join();
            heldProbes += free ? 0 : 1;
        }
        TestFolder::RefreshFolderId();
    }
};

}  // namespace

TEST(AssetFolderBaseTest, NamesFullNamesAndDerivedIds)
{
    Tree tree;
    struct Case {
        std::shared_ptr<TestFolder> folder;
        const char16_t* fullName;
        const char* id;
        int type;
    };
    // A derived id is the full name percent-encoded: each backslash becomes %5C and the space in
    // "Sent Items" becomes %20. The root has a type of its own, 9 against 7.
    const Case cases[] = {
        {tree.root, u"\\", "%5C", 9},
        {tree.inbox, u"\\Inbox", "%5CInbox", 7},
        {tree.sent, u"\\Inbox\\Sent Items", "%5CInbox%5CSent%20Items", 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.folder->GetFullName(), c.fullName);
        EXPECT_EQ(c.folder->GetFolderId(), c.id);
        EXPECT_EQ(c.folder->GetFolderType(), c.type);
    }
    // Non-ASCII names are percent-encoded byte by byte from UTF-8.
    EXPECT_EQ(TestFolder::Under(tree.root, u"Entwürfe")->GetFolderId(), "%5CEntw%C3%BCrfe");
    // An empty name comes from the path's last component.
    auto fromPath = std::make_shared<TestFolder>(u"", u"C:\\Mail\\Archive", tree.store, tree.root);
    EXPECT_EQ(fromPath->GetName(), u"Archive");

    // fromPath is not listed: it names the root as its parent, but was never linked with
    // AddSubFolder.
    EXPECT_EQ(ChildIds(*tree.root), (std::vector<std::string> {"%5CArchive", "%5CEntw%C3%BCrfe", "%5CInbox"}));
    // Names are looked up ignoring case, unlike ids.
    EXPECT_EQ(tree.root->GetSubFolderByName(u"INBOX"), tree.inbox);
    EXPECT_EQ(tree.root->GetSubFolderById("%5Cinbox"), nullptr);  // ids compare exactly
    EXPECT_EQ(tree.inbox->GetParentFolder(), tree.root);
    EXPECT_EQ(tree.inbox->GetStore(), tree.store);
}

TEST(AssetFolderBaseTest, MoveRederivesDescendantIdsButKeepsIdsThatWereSet)
{
    Tree tree;
    NotificationRecorder recorder;
    // Two levels below the folder that moves, so the re-derivation has to go through Sent Items to
    // reach it.
    auto fixed = TestFolder::Under(tree.sent, u"Fixed");
    ASSERT_TRUE(fixed->SetFolderId("store-own-id"));

    ASSERT_EQ(tree.inbox->MoveAssetFolder(tree.archive, nullptr, nullptr), 0);
    EXPECT_EQ(tree.inbox->GetFolderId(), "%5CArchive%5CInbox");
    EXPECT_EQ(tree.sent->GetFullName(), u"\\Archive\\Inbox\\Sent Items");
    EXPECT_EQ(tree.sent->GetFolderId(), "%5CArchive%5CInbox%5CSent%20Items");
    // The full name follows the move even though the id was set by hand and stays.
    EXPECT_EQ(fixed->GetFullName(), u"\\Archive\\Inbox\\Sent Items\\Fixed");
    EXPECT_EQ(fixed->GetFolderId(), "store-own-id");
    // Looking up by the new id shows that the parents' listings were brought up to date, not just
    // the folders' own fields.
    EXPECT_EQ(tree.archive->GetSubFolderById("%5CArchive%5CInbox"), tree.inbox);
    EXPECT_EQ(tree.inbox->GetSubFolderById("%5CArchive%5CInbox%5CSent%20Items"), tree.sent);
    EXPECT_EQ(tree.root->GetSubFolderCount(), 1u);

    auto received = recorder.Take();
    // One notification for the folder that moved: its descendants' new ids are not announced, and
    // neither linking "Fixed" nor setting its id posted anything.
    ASSERT_EQ(received.size(), 1u);
    auto move = std::dynamic_pointer_cast<AssetFolderMoveNotification>(received[0]);
    ASSERT_TRUE(move);
    EXPECT_EQ(move->GetSender(), tree.store);
    EXPECT_EQ(move->GetStore().lock(), tree.store);
    EXPECT_EQ(move->GetFolder().lock(), tree.inbox);

    // Moving to the parent it already has does nothing and reports success.
    EXPECT_EQ(tree.inbox->MoveAssetFolder(tree.archive, nullptr, nullptr), 0);
    EXPECT_TRUE(recorder.Take().empty());
}

TEST(AssetFolderBaseTest, ClashesReturn2AndLeaveTheTreeIntact)
{
    for (bool matchesById : {false, true}) {
        SCOPED_TRACE(matchesById ? "store matches folders by id" : "store matches folders by name");
        // A new tree for each way of matching, because the setup below moves a folder.
        Tree tree(matchesById);
        NotificationRecorder recorder;
        LogCapture log;
        auto otherInbox = TestFolder::Under(tree.archive, u"inbox");  // same name in another case
        // A bystander: it must still be listed in Archive after the refusals.
        auto loose = TestFolder::Under(tree.archive, u"Loose");
        auto setId = TestFolder::Under(tree.archive, u"Odd");
        // Gives the folder the id that a "Sent Items" directly below the root would derive, while
        // its name stays "Odd". A clash with it can thus come from the id alone.
        ASSERT_TRUE(setId->SetFolderId("%5CSent%20Items"));

        struct Attempt {
            const char* what;
            // Held back as a function so that the attempts run after the set-up move below. They
            // share one tree, so each relies on the one before having changed nothing.
            std::function<int()> run;
        };
        const Attempt attempts[] = {
            {"rename onto a sibling's name", [&] { return tree.archive->RenameAssetFolder(u"INBOX", nullptr, nullptr); }},
            {"rename to a free name whose id a sibling has",
             [&] { return tree.archive->RenameAssetFolder(u"Sent Items", nullptr, nullptr); }},
            {"move next to a folder of the same name",
             [&] { return otherInbox->MoveAssetFolder(tree.root, nullptr, nullptr); }},
            {"move onto a sibling's id", [&] { return tree.sent->MoveAssetFolder(tree.root, nullptr, nullptr); }},
            {"move under itself", [&] { return tree.inbox->MoveAssetFolder(tree.inbox, nullptr, nullptr); }},
            {"move under its own descendant", [&] { return tree.inbox->MoveAssetFolder(tree.sent, nullptr, nullptr); }},
        };
        // The sibling with the set id: moving Sent Items under the root would derive %5CSent%20Items.
        ASSERT_TRUE(setId->MoveAssetFolder(tree.root, nullptr, nullptr) == 0);
        // Throws away the notification of the successful set-up move, so that the empty list
        // checked later speaks for the refused attempts alone.
        recorder.Take();
        for (const Attempt& attempt : attempts) {
            SCOPED_TRACE(attempt.what);
            EXPECT_EQ(attempt.run(), 2);
        }
        // Everything is where it was, listed under its own id and name.
        EXPECT_EQ(ChildIds(*tree.root), (std::vector<std::string> {"%5CArchive", "%5CInbox", "%5CSent%20Items"}));
        EXPECT_EQ(ChildIds(*tree.archive), (std::vector<std::string> {"%5CArchive%5CLoose", "%5CArchive%5Cinbox"}));
        EXPECT_EQ(tree.archive->GetName(), u"Archive");
        EXPECT_EQ(tree.inbox->GetName(), u"Inbox");
        EXPECT_EQ(tree.inbox->GetSubFolderById("%5CInbox%5CSent%20Items"), tree.sent);
        EXPECT_EQ(tree.sent->GetParentFolder(), tree.inbox);
        EXPECT_EQ(tree.root->GetSubFolderByName(u"archive"), tree.archive);
        EXPECT_TRUE(recorder.Take().empty());
        // Four of the six attempts are moves; the two refused renames do not write this line.
        EXPECT_EQ(log.Count("ERROR: Couldn't move folder "), 4u);

        // Direct id and name changes onto a sibling's are refused the same way.
        EXPECT_FALSE(tree.archive->SetFolderId("%5CInbox"));
        EXPECT_EQ(tree.archive->GetFolderId(), "%5CArchive");
        // The refusal is read from the name, which must be the old one afterwards.
        tree.archive->SetName(u"inbox");
        EXPECT_EQ(tree.archive->GetName(), u"Archive");
        // Inbox, Archive and the folder "Odd" that the setup moved here.
        EXPECT_EQ(tree.root->GetSubFolderCount(), 3u);
        (void)loose;
    }
}

TEST(AssetFolderBaseTest, RenameRederivesIdsAndPostsTheNewId)
{
    Tree tree;
    NotificationRecorder recorder;
    // Renaming to exactly the same name succeeds without posting anything.
    EXPECT_EQ(tree.inbox->RenameAssetFolder(u"Inbox", nullptr, nullptr), 0);
    EXPECT_TRUE(recorder.Take().empty());

    // Another case is a new name.
    ASSERT_EQ(tree.inbox->RenameAssetFolder(u"INBOX", nullptr, nullptr), 0);
    EXPECT_EQ(tree.inbox->GetFolderId(), "%5CINBOX");
    // A change of case alone is enough to re-derive the ids below, since ids compare exactly.
    EXPECT_EQ(tree.sent->GetFolderId(), "%5CINBOX%5CSent%20Items");
    EXPECT_EQ(tree.root->GetSubFolderById("%5CINBOX"), tree.inbox);

    ASSERT_EQ(tree.inbox->RenameAssetFolder(u"Mail", nullptr, nullptr), 0);
    EXPECT_EQ(tree.root->GetSubFolderByName(u"mail"), tree.inbox);
    // The old name must be gone from the parent's listing, or a new "Inbox" could not be created
    // there.
    EXPECT_EQ(tree.root->GetSubFolderByName(u"inbox"), nullptr);

    auto received = recorder.Take();
    // One for "INBOX" and one for "Mail"; the rename to the same name added none, so index 1 is
    // the last rename.
    ASSERT_EQ(received.size(), 2u);
    auto update = std::dynamic_pointer_cast<AssetFolderAttributeUpdateNotification>(received[1]);
    ASSERT_TRUE(update);
    // The notification carries the id after the rename, not the one the folder had before.
    EXPECT_EQ(update->GetFolderId(), "%5CMail");
    EXPECT_EQ(update->GetSender(), tree.store);
    EXPECT_EQ(update->GetFolder().lock(), tree.inbox);

    // A root has no parent to rename under.
    EXPECT_EQ(tree.root->RenameAssetFolder(u"Top", nullptr, nullptr), 2);
}

TEST(AssetFolderBaseTest, ChildrenAddedTwiceByNameOrIdAreNotListedTwice)
{
    Tree tree;
    auto sameNameOtherCase = std::make_shared<TestFolder>(u"ARCHIVE", u"", tree.store, tree.root);
    // A double is no error: the call returns true, but the count stays at 2 and the name still
    // leads to the folder linked first.
    EXPECT_TRUE(tree.root->AddSubFolder(sameNameOtherCase));
    EXPECT_EQ(tree.root->GetSubFolderCount(), 2u);
    EXPECT_EQ(tree.root->GetSubFolderByName(u"archive"), tree.archive);

    auto foreignStore = std::make_shared<TestStore>();
    auto foreign = std::make_shared<TestFolder>(u"Foreign", u"", foreignStore, std::weak_ptr<AssetFolderBase>());
    // A folder of another store is refused outright, with false instead of the silent true for a
    // double.
    EXPECT_FALSE(tree.root->AddSubFolder(foreign));
    EXPECT_EQ(tree.inbox->MoveAssetFolder(TestFolder::Root(foreignStore), nullptr, nullptr), 2);
    EXPECT_EQ(tree.inbox->GetParentFolder(), tree.root);

    // The folder itself or an ancestor linked below would make a cycle that id re-derivation
    // walks round for ever.
    EXPECT_FALSE(tree.sent->AddSubFolder(tree.root));
    EXPECT_FALSE(tree.sent->AddSubFolder(tree.inbox));
    EXPECT_FALSE(tree.sent->AddSubFolder(tree.sent));
    EXPECT_EQ(tree.inbox->GetParentFolder(), tree.root);
    // Looks at both ends: the ancestors kept their parents, and nothing was left linked below Sent
    // Items by the refused calls.
    EXPECT_EQ(tree.sent->GetSubFolderCount(), 0u);
    EXPECT_EQ(tree.sent->GetFullName(), u"\\Inbox\\Sent Items");
}

TEST(AssetFolderBaseTest, AChildListedUnderAnotherParentIsRefused)
{
    // A folder has one place: linking it under a second parent while the first still lists it is
    // refused and changes nothing; moving it is MoveAssetFolder's work.
    struct Case {
        const char* what;
        // Pointers to members, because the table is built before the trees: each case picks its
        // folders out of a fresh Tree.
        std::shared_ptr<TestFolder> Tree::*parent;
        std::shared_ptr<TestFolder> Tree::*child;
    };
    const Case cases[] = {
        {"a grandchild under the root", &Tree::root, &Tree::sent},
        {"a child under its sibling", &Tree::archive, &Tree::inbox},
        {"a grandchild under its uncle", &Tree::archive, &Tree::sent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree tree;
        const auto& parent = tree.*c.parent;
        const auto& child = tree.*c.child;
        // The state is copied before the attempt, so that the checks compare with values the call
        // cannot have touched.
        const auto oldParent = std::dynamic_pointer_cast<AssetFolderBase>(child->GetParentFolder());
        const std::u16string fullName = child->GetFullName();
        const std::string id = child->GetFolderId();
        const size_t count = parent->GetSubFolderCount();

        EXPECT_FALSE(parent->AddSubFolder(child));
        EXPECT_EQ(parent->GetSubFolderCount(), count);
        EXPECT_FALSE(parent->GetSubFolderById(id));
        EXPECT_EQ(child->GetParentFolder(), oldParent);
        // The first parent must still list the child; a refusal that had already unlinked it would
        // lose the folder.
        EXPECT_EQ(oldParent->GetSubFolderById(id), child);
        EXPECT_EQ(child->GetFullName(), fullName);
        EXPECT_EQ(child->GetFolderId(), id);

        // Once the first parent lets it go, it links under the new one.
        ASSERT_TRUE(oldParent->RemoveSubFolderById(id));
        EXPECT_TRUE(parent->AddSubFolder(child));
        EXPECT_EQ(child->GetParentFolder(), parent);
        // Looked up by name, since linking derives a new id: Sent Items put below the root goes
        // from %5CInbox%5CSent%20Items to %5CSent%20Items.
        EXPECT_EQ(parent->GetSubFolderByName(child->GetName()), child);
    }

    // Linking a child again under the parent that lists it changes nothing and is no refusal.
    Tree tree;
    EXPECT_TRUE(tree.root->AddSubFolder(tree.inbox));
    EXPECT_EQ(tree.root->GetSubFolderCount(), 2u);
    EXPECT_EQ(tree.inbox->GetFullName(), u"\\Inbox");
}

TEST(AssetFolderBaseTest, UniqueNamesCountUpIgnoringCase)
{
    Tree tree;
    // A free name comes back unchanged. Only the folder's own children count: that its parent is
    // called Inbox does not matter.
    EXPECT_EQ(tree.sent->MakeUniqueSubFolderName(u"INBOX", nullptr, nullptr), u"INBOX");
    TestFolder::Under(tree.sent, u"Inbox");
    TestFolder::Under(tree.sent, u"inbox (1)");
    // "Inbox" and "inbox (1)" are both taken when case is ignored, so the count goes on to 2. The
    // result keeps the capitals that were asked for.
    EXPECT_EQ(tree.sent->MakeUniqueSubFolderName(u"INBOX", nullptr, nullptr), u"INBOX (2)");
}

// The lines a folder operation writes.
class Lines : public DraveneCommon::ILogger {
public:
    // Keeps the bare texts in the order they were written and ignores both flags; the other
    // overrides return empty values.
    void Log(const std::u16string& message, bool, bool) override { lines.push_back(message); }
    std::shared_ptr<DVDataReadWrite> GetDataStream() override { return {}; }
    std::u16string GetLogPath() override { return {}; }
    std::u16string ReadTail(uint64_t) override { return {}; }
    std::vector<std::u16string> lines;
};

TEST(AssetFolderBaseTest, SiblingsWhoseNamesDifferOnlyInCaseAreAllListed)
{
    Tree tree;
    auto lines = std::make_shared<Lines>();
    std::vector<std::shared_ptr<TestFolder>> found;
    for (const char16_t* name : {u"Work", u"work", u"WORK"}) {
        auto child = std::make_shared<TestFolder>(name, name, tree.store, tree.inbox);
        // Added before the child itself is linked, so that linking under a changed name has to
        // carry a level below along.
        TestFolder::Under(child, u"Sub");
        EXPECT_TRUE(tree.inbox->AddUniqueSubFolder(child, lines));
        found.push_back(child);
    }
    // Listed as found, each under a name and an id of its own; the path (the source's name) and
    // the ids below follow.
    const char16_t* listedAs[] = {u"Work", u"work (1)", u"WORK (2)"};
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i]->GetName(), listedAs[i]);
        EXPECT_EQ(tree.inbox->GetSubFolderByName(listedAs[i]), found[i]);
        EXPECT_EQ(tree.inbox->GetSubFolderById(found[i]->GetFolderId()), found[i]);
        EXPECT_EQ(found[i]->GetSubFolderByName(u"Sub")->GetFullName(), u"\\Inbox\\" + std::u16string(listedAs[i]) +
                                                                            u"\\Sub");
    }
    // Only the listed name gets the number; the path still says what the source calls the folder.
    EXPECT_EQ(found[1]->GetPath(), u"work");
    // The three new folders and the Sent Items that was there from the start.
    EXPECT_EQ(tree.inbox->GetSubFolderCount(), 4u);
    // Two lines for three folders: the first was listed under its own name and needs no warning.
    EXPECT_EQ(lines->lines,
              (std::vector<std::u16string> {
                  u"[Warning] A second folder named \"work\" below \"\\Inbox\" is listed as \"work (1)\".",
                  u"[Warning] A second folder named \"WORK\" below \"\\Inbox\" is listed as \"WORK (2)\"."}));

    // A folder that cannot be linked (an ancestor) is not listed, and the log says so.
    EXPECT_FALSE(tree.sent->AddUniqueSubFolder(tree.root, lines));
    ASSERT_EQ(lines->lines.size(), 3u);
    // rfind with position 0 tests the start of the line, leaving the rest of the message open.
    EXPECT_EQ(lines->lines.back().rfind(u"[Error] The folder ", 0), 0u);
}

TEST(AssetFolderBaseTest, CreateDeleteAttributesAndContentNotifyWithTheStoreAsSender)
{
    Tree tree;
    NotificationRecorder recorder;

    // The base only confirms what a subclass created and linked.
    std::shared_ptr<IAssetFolderMutable> created = TestFolder::Under(tree.inbox, u"New");
    EXPECT_EQ(tree.inbox->CreateAssetFolder(u"New", 7, "", nullptr, nullptr, created), 0);
    std::shared_ptr<IAssetFolderMutable> unlinked =
        std::make_shared<TestFolder>(u"Elsewhere", u"", tree.store, std::weak_ptr<AssetFolderBase>());
    // It was never linked below Inbox, so there is nothing to confirm: the call returns 2 and
    // posts no notification.
    EXPECT_EQ(tree.inbox->CreateAssetFolder(u"Elsewhere", 7, "", nullptr, nullptr, unlinked), 2);

    tree.archive->SetAttributes(FolderAttributeDeleted, nullptr, nullptr);
    // Setting the attribute removes nothing: Archive is still there to be deleted two calls later.
    EXPECT_EQ(tree.archive->GetAttributes(), 0x2000);
    tree.sent->NotifyContentUpdated(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(tree.archive->DeleteAssetFolder("", nullptr, nullptr), 0);
    EXPECT_EQ(tree.root->GetSubFolderByName(u"Archive"), nullptr);
    // A root cannot be deleted, just as it cannot be renamed.
    EXPECT_EQ(tree.root->DeleteAssetFolder("", nullptr, nullptr), 2);

    auto received = recorder.Take();
    // Creation, attributes, content and deletion, in the order of the calls; the two refused calls
    // posted nothing.
    ASSERT_EQ(received.size(), 4u);
    for (const auto& n : received) {
        EXPECT_EQ(n->GetSender(), tree.store);
        EXPECT_EQ(std::dynamic_pointer_cast<DVStoreNotificationBase>(n)->GetStore().lock(), tree.store);
    }
    auto create = std::dynamic_pointer_cast<AssetFolderCreateNotification>(received[0]);
    ASSERT_TRUE(create);
    EXPECT_EQ(create->GetFolder().lock(), created);
    auto attributes = std::dynamic_pointer_cast<AssetFolderAttributeUpdateNotification>(received[1]);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->GetFolderId(), "%5CArchive");
    auto content = std::dynamic_pointer_cast<AssetStoreUpdateContentNotification>(received[2]);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->folderIds, (std::set<std::string> {"%5CInbox%5CSent%20Items"}));
    auto removed = std::dynamic_pointer_cast<AssetFolderDeleteNotification>(received[3]);
    ASSERT_TRUE(removed);
    // The id is copied into the notification, so a receiver can tell which folder went after it
    // has left the tree.
    EXPECT_EQ(removed->folderId, "%5CArchive");

    // With the store gone the notification still goes out, with an empty sender.
    auto orphan = TestFolder::Root(std::make_shared<TestStore>());
    orphan->SetAttributes(1, nullptr, nullptr);
    received = recorder.Take();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]->GetSender(), nullptr);
}

TEST(AssetFolderBaseTest, MoveWithoutANewParentLogsNotFound)
{
    Tree tree;
    LogCapture log;
    EXPECT_EQ(tree.inbox->MoveAssetFolder(nullptr, nullptr, nullptr), 2);
    // The line names the folder as name[id]; the missing parent is written as [Not Found].
    EXPECT_NE(log.Text().find("ERROR: Couldn't move folder Inbox[%5CInbox] under [Not Found]\n"), std::string::npos);
    EXPECT_EQ(tree.inbox->GetParentFolder(), tree.root);
}

TEST(AssetFolderBaseTest, OperationsLeftToSubclassesThrowTheirTexts)
{
    Tree tree;
    auto textOf = [](const std::function<void()>& action) -> std::string {
        try {
            action();
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        // Reached when nothing was thrown; "" then fails the comparison with the expected text. An
        // exception of another kind is not caught here.
        return "";
    };
    EXPECT_EQ(textOf([&] { tree.inbox->GetAssetIterator(0, nullptr, nullptr, nullptr); }),
              "Failed to get GetAssetIterator for base-class. This method should be implemented in derived class.");
    EXPECT_EQ(textOf([&] { tree.inbox->RetrieveAsset("x", nullptr, nullptr, nullptr, nullptr); }),
              "Failed to RetrieveAsset for base-class. This method should be implemented in derived class.");
    EXPECT_EQ(textOf([&] { tree.inbox->UpdateNewAssetStatus("x", nullptr, nullptr, 0); }),
              "Failed to UpdateNewAssetStatus for base-class. This method should be implemented in derived class.");
    EXPECT_EQ(textOf([&] { tree.inbox->DeleteAsset("x", nullptr, nullptr, nullptr); }),
              "Failed to DeleteAsset for base-class. This method should be implemented in derived class.");
    // Not every operation throws in the base class: these answer with a fixed result, status 3,
    // true or an empty list.
    EXPECT_EQ(tree.inbox->UpdateAsset(nullptr, nullptr, nullptr, nullptr, "x").status, 3);
    EXPECT_TRUE(tree.inbox->AddAsset(nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(tree.inbox->GetAssetIdList(nullptr, nullptr).empty());
    EXPECT_EQ(tree.inbox->GetStoreMutable(), tree.store);
    EXPECT_NE(tree.inbox->GetSenderType(), 0);
}

TEST(AssetFolderBaseTest, NoAncestorLockIsHeldWhileIdsAreRederived)
{
    auto store = std::make_shared<TestStore>();
    auto root = std::make_shared<ProbeFolder>(u"", u"", store, std::weak_ptr<AssetFolderBase>());
    auto archive = std::make_shared<ProbeFolder>(u"Archive", u"", store, root);
    // Nothing is watched yet, so building this part of the tree adds no probes.
    root->AddSubFolder(archive);

    // Linking a new child re-derives its ids while the parent must stay unlocked.
    auto inbox = std::make_shared<ProbeFolder>(u"Inbox", u"", store, root);
    // Has to be set before the link below, because linking is what triggers the probe.
    inbox->watched = root;
    ASSERT_TRUE(root->AddSubFolder(inbox));
    // Exactly one probe shows that the ids were re-derived once; without it the next check would
    // pass even if nothing had run.
    EXPECT_EQ(inbox->probes, 1);
    EXPECT_EQ(inbox->heldProbes, 0);

    // Moving a folder re-derives its descendants' ids: neither the moved folder nor its new
    // parent may be locked meanwhile.
    auto sent = std::make_shared<ProbeFolder>(u"Sent Items", u"", store, inbox);
    ASSERT_TRUE(inbox->AddSubFolder(sent));
    // Sent Items watches the folder being moved and Inbox watches the new parent, so one move
    // tests both locks.
    sent->watched = inbox;
    inbox->watched = archive;
    // Clears the probe counted when Inbox was linked, so that the numbers below belong to the move
    // alone.
    sent->probes = inbox->probes = 0;
    ASSERT_EQ(inbox->MoveAssetFolder(archive, nullptr, nullptr), 0);
    EXPECT_EQ(inbox->GetFullName(), u"\\Archive\\Inbox");
    EXPECT_EQ(sent->GetFullName(), u"\\Archive\\Inbox\\Sent Items");
    EXPECT_EQ(inbox->probes, 1);
    EXPECT_EQ(sent->probes, 1);
    EXPECT_EQ(inbox->heldProbes, 0);
    EXPECT_EQ(sent->heldProbes, 0);
    inbox->watched = sent->watched = nullptr;  // they own their parents' parents otherwise
}
