/*
 * Checks how the folder tree of a MAPI store is read and written, against a simulated Outlook.
 * Each tree test fills the simulation through Outlook(), opens a store over it, and then compares
 * what the folder objects show with what was put in. The writing tests go the other way: they call
 * CreateAssetFolder or UpdateAsset and look up the result in the simulation by entry id. Order
 * matters, because a folder reads its children once: what is added behind an open store's back may
 * not be seen. ScriptedMail stands in for a source item, so that a conversion can succeed, fail,
 * ask to stop or throw on demand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/AssetBases.h"
#include "core/text/StringConversions.h"
#include "sources/mapi/MAPIAssetFolder.h"
#include "sources/mapi/MAPIAssets.h"
#include "tests/sources/mapi/OutlookStoreFixture.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;

namespace {

using MAPIFolders = VelmoorTest::OutlookStoreTest;

// An item whose conversion into a MAPI message writes a subject and then answers as told (or
// throws), counting its calls.
class ScriptedMail : public EmailAssetBase {
public:
    ScriptedMail(int answer, bool throws) : answer_(answer), throws_(throws) {}

    // The getters give fixed or empty values, since the tests below look at the status, the call
    // count and the saved messages, not at these.
    uint64_t GetSize() override { return 0; }
    std::vector<EmailAddressEntry> GetAddresses(const std::set<int>&) override { return {}; }
    std::u16string GetSubject() override { return u"Scripted"; }
    int64_t GetSentDate() override { return 0; }
    int64_t GetReceivedDate() override { return 0; }
    std::vector<std::u16string> GetAttachmentNames() override { return {}; }
    // The other conversions answer 2, the same value as the "failed" case below, so an UpdateAsset
    // that went through one of them could not pass as "converted".
    int ConvertToMBOX(std::ostream&, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToEML(std::shared_ptr<DVDataWritable>, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToPSTMessage(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToMAPIMessage(IMessage* target, IMAPISession*, CancelPtr, LoggerPtr) override
    {
        ++calls;
        // The subject is written before the answer is given, so a failing or throwing conversion
        // leaves a message that already has content. That is the half-built item which must not be
        // saved.
        SPropValue subject {};
        subject.ulPropTag = PR_SUBJECT_W;
        subject.Value.lpszW = const_cast<char16_t*>(u"half built");
        // Starts as null because SetProps fills it just when some property was not taken. The
        // array then belongs to the caller and has to be freed with MAPIFreeBuffer, also before
        // the throw below.
        SPropProblemArray* problems = nullptr;
        target->SetProps(1, &subject, &problems);
        DVPlatform::Mapi().MAPIFreeBuffer(problems);
        if (throws_)
            throw std::runtime_error("conversion threw");
        return answer_;
    }

    // Tells a conversion that was tried and failed from one that was never reached, which the
    // status alone cannot: both give 3.
    int calls = 0;

private:
    int answer_;
    bool throws_;
};

// Flattens a folder and its descendants into lines of full name, space and type number, such as
// "\Mailbox\Inbox 4".
std::vector<std::string> Tree(const std::shared_ptr<IAssetFolder>& folder)
{
    std::vector<std::string> lines {DraveneStringUtilities::WideToUTF8(folder->GetFullName()) + " " +
                                    std::to_string(folder->GetFolderType())};
    for (const auto& child : folder->GetSubFolders())
        for (auto& line : Tree(child))
            lines.push_back(std::move(line));
    // Sorted so that the comparison does not depend on the order in which Outlook lists the
    // children. The space before the number sorts ahead of a backslash, so a parent's line comes
    // before those of its children; an expected list has to be in this same byte order.
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace

// Having a kind and being listed are separate answers: journal, sticky note and task classes have
// a kind and still are not listed. The whole text must match, so "IPF.Note.Custom" is not taken
// for mail because of its beginning; it gets kind 0.
TEST(MAPIFolderClasses, KindAndListingByClassIgnoreCaseAndTakeTheWholeText)
{
    const struct {
        const char16_t* containerClass;
        int kind;
        bool listed;
    } cases[] = {
        {u"IPF.Appointment", FolderTypeCalendar, true}, {u"IPF.Contact", FolderTypeContacts, true},
        {u"IPF.Journal", FolderTypeJournal, false},     {u"IPF.Note", FolderTypeMail, true},
        {u"ipf.note", FolderTypeMail, true},            {u"IPF.Imap", FolderTypeMail, true},
        {u"IPF.StickyNote", FolderTypeNotes, false},    {u"IPF.Task", FolderTypeTasks, false},
        {u"IPF.Note.Custom", 0, false},                 {u"IPF.Note.OutlookHomepage", 0, false},
        {u"IPF.Notes", 0, false},                       {u"", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(DraveneStringUtilities::WideToUTF8(c.containerClass));
        EXPECT_EQ(MAPIFolderKindOfClass(c.containerClass), c.kind);
        EXPECT_EQ(MAPIFolderClassIsListed(true, c.containerClass), c.listed);
    }
    // The flag decides for an empty class: with true it is not listed (last row above), with false
    // it is. A folder without any class thus stays in the tree, as NoClass does in the next test.
    EXPECT_TRUE(MAPIFolderClassIsListed(false, u""));
}

// An unlisted folder stays in the tree when a listed one lies somewhere below it, and is left out
// otherwise.
TEST_F(MAPIFolders, TheTreeKeepsListedClassesAndTheMailBelowSkippedFolders)
{
    const size_t mailbox = Mailbox();
    Outlook().AddFolder(mailbox, "", u"Lower", u"ipf.note");
    Outlook().AddFolder(mailbox, "", u"Custom", u"IPF.Note.Custom");
    Outlook().AddFolder(mailbox, "", u"NoClass");
    // Has no name either, so the tree must show it under a substitute, "Unknown Name".
    Outlook().AddFolder(mailbox, "", u"", u"IPF.Contact");
    Outlook().AddFolder(mailbox, "", u"Calendar", u"IPF.Appointment");
    Outlook().AddFolder(mailbox, "", u"Journal", u"IPF.Journal");
    const std::string tasks = Outlook().AddFolder(mailbox, "", u"Tasks", u"IPF.Task");
    // Gives Tasks an item of its own, so that the empty item list expected below proves skipping
    // and not just an empty folder.
    Outlook().AddMessage(mailbox, tasks, u"A task", u"IPM.Task");
    const std::string kept = Outlook().AddFolder(mailbox, tasks, u"Kept Mail", u"IPF.Note");
    Outlook().AddMessage(mailbox, kept, u"Kept");
    // Two unlisted folders in a row: Custom Parent and Notes are both kept for the sake of Deep
    // Contacts, so the search for listed folders must go deeper than the direct children.
    const std::string custom = Outlook().AddFolder(mailbox, "", u"Custom Parent", u"IPF.Note.Custom");
    const std::string notes = Outlook().AddFolder(mailbox, custom, u"Notes", u"IPF.StickyNote");
    Outlook().AddFolder(mailbox, notes, u"Deep Contacts", u"IPF.Contact");

    auto store = OpenStore();
    auto root = store->GetRootFolder(0);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetName(), u"Root");
    EXPECT_EQ(root->GetFolderId(), "/");
    // Journal and Custom are missing, being unlisted with nothing below them. Custom Parent has
    // the same class as Custom but leads to a contacts folder. A class of kind 0 shows here as
    // type 7, as does a folder with no class.
    const std::vector<std::string> expected {
        "\\ 9",
        "\\Mailbox 7",
        "\\Mailbox\\Calendar 1",
        "\\Mailbox\\Custom Parent 7",
        "\\Mailbox\\Custom Parent\\Notes 5",
        "\\Mailbox\\Custom Parent\\Notes\\Deep Contacts 2",
        "\\Mailbox\\Inbox 4",
        "\\Mailbox\\Lower 4",
        "\\Mailbox\\NoClass 7",
        "\\Mailbox\\Tasks 6",
        "\\Mailbox\\Tasks\\Kept Mail 4",
        "\\Mailbox\\Unknown Name 2",
    };
    EXPECT_EQ(Tree(root), expected);
    auto taskFolder = FolderAt(store, {u"Mailbox", u"Tasks"});
    ASSERT_TRUE(taskFolder);
    EXPECT_EQ(taskFolder->GetFolderId(), tasks);
    // The folder is there as a path to Kept Mail; its own task must not be handed out.
    EXPECT_TRUE(taskFolder->SkipsItems());
    EXPECT_TRUE(Items(taskFolder).empty());
    const auto keptItems = Items(FolderAt(store, {u"Mailbox", u"Tasks", u"Kept Mail"}));
    ASSERT_EQ(keptItems.size(), 1u);
    auto keptMail = std::dynamic_pointer_cast<IEmailAsset>(keptItems[0]->GetAsset());
    ASSERT_TRUE(keptMail);
    EXPECT_EQ(keptMail->GetSubject(), u"Kept");
    EXPECT_EQ(FolderAt(store, {u"Mailbox", u"Tasks", u"Kept Mail"})->GetAssetCount(), 1u);
    EXPECT_EQ(root->GetAssetIterator(2, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(MAPIFolders, SubFoldersAreReadOnceAndAgainOnlyAfterAFailedRead)
{
    auto store = OpenStore();
    auto top = FolderAt(store, {u"Mailbox"});
    ASSERT_TRUE(top);
    std::shared_ptr<IAssetFolderMutable> made;
    ASSERT_EQ(top->CreateAssetFolder(u"Parent", FolderTypeMail, "", nullptr, nullptr, made), 0);
    auto parent = std::dynamic_pointer_cast<MAPIAssetFolder>(made);
    ASSERT_TRUE(parent);
    // Added straight to Outlook, so the folder object can learn of it only by reading the
    // hierarchy.
    Outlook().AddFolder(Mailbox(), parent->GetFolderId(), u"First");

    // Armed after the folder is made and filled, so that the load on the next line is what meets
    // the failure.
    Outlook().FailNext(mapisim::Op::QueryRows, MAPI_E_CALL_FAILED);
    EXPECT_EQ(parent->LoadSubFolders(), 2);
    // The count stays 0 after the failed read: asking for it does not try again, the second
    // LoadSubFolders does.
    EXPECT_EQ(parent->GetSubFolderCount(), 0u);
    EXPECT_EQ(parent->LoadSubFolders(), 0);
    EXPECT_EQ(parent->GetSubFolderCount(), 1u);
    // Loaded: a folder Outlook gains later is not read again.
    Outlook().AddFolder(Mailbox(), parent->GetFolderId(), u"Second");
    EXPECT_EQ(parent->LoadSubFolders(), 0);
    EXPECT_EQ(parent->GetSubFolderCount(), 1u);

    // A hierarchy that cannot be opened fails once and counts as read.
    ASSERT_EQ(top->CreateAssetFolder(u"Gone", FolderTypeMail, "", nullptr, nullptr, made), 0);
    auto gone = std::dynamic_pointer_cast<MAPIAssetFolder>(made);
    ASSERT_TRUE(gone);
    Outlook().Vanish(Mailbox(), gone->GetFolderId());
    // Unlike the failed QueryRows above, which left the folder open to another read, this failure
    // is final: the second call answers 0 without an error.
    EXPECT_EQ(gone->LoadSubFolders(), 2);
    EXPECT_EQ(gone->LoadSubFolders(), 0);
}

TEST_F(MAPIFolders, CreateAssetFolderWritesTheKindsClassAndFindsAnExistingChild)
{
    auto store = OpenStore();
    auto top = FolderAt(store, {u"Mailbox"});
    ASSERT_TRUE(top);
    const struct {
        int kind;
        const char16_t* name;
        const char16_t* expectedName;
        const char16_t* containerClass;
    } cases[] = {
        {FolderTypeCalendar, u"Cal", u"Cal", u"IPF.Appointment"},
        {FolderTypeContacts, u"People", u"People", u"IPF.Contact"},
        {FolderTypeJournal, u"Log", u"Log", u"IPF.Journal"},
        {FolderTypeMail, u"Mail", u"Mail", u"IPF.Note"},
        {FolderTypeNotes, u"Sticky", u"Sticky", u"IPF.StickyNote"},
        {FolderTypeTasks, u"Todo", u"Todo", u"IPF.Task"},
        {FolderTypeFolder, u"Plain", u"Plain", nullptr},
        {FolderTypeMail, u"", u"-- NO NAME --", u"IPF.Note"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(DraveneStringUtilities::WideToUTF8(c.expectedName));
        std::shared_ptr<IAssetFolderMutable> made;
        ASSERT_EQ(top->CreateAssetFolder(c.name, c.kind, "", nullptr, nullptr, made), 0);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->GetName(), c.expectedName);
        // Compares pointers: the parent must hold the very object it returned, not an equal one
        // built by another read.
        EXPECT_EQ(top->FindSubFolderMutableByName(c.expectedName), made);
        // Looks at the simulation itself, so a child that exists in the folder object alone does
        // not pass.
        const auto ids = Outlook().FoldersNamed(Mailbox(), Outlook().TopEntryId(Mailbox()), c.expectedName);
        ASSERT_EQ(ids.size(), 1u);
        EXPECT_EQ(made->GetFolderId(), ids[0]);
        const mapisim::Value* written = Outlook().FolderProp(Mailbox(), ids[0], PR_CONTAINER_CLASS_W);
        if (c.containerClass) {
            ASSERT_TRUE(written);
            EXPECT_EQ(written->text, c.containerClass);
        } else {
            // A plain folder gets no class property at all, which is not the same as an empty one.
            EXPECT_EQ(written, nullptr);
        }
        if (c.kind != FolderTypeFolder) {
            EXPECT_EQ(made->GetFolderType(), c.kind);
        }
        // Asked again: the same child, and no second MAPI folder.
        std::shared_ptr<IAssetFolderMutable> again;
        // Passes the original name, not the one shown. In the last row the empty name must become
        // "-- NO NAME --" before the lookup, or a second folder would be made.
        ASSERT_EQ(top->CreateAssetFolder(c.name, c.kind, "", nullptr, nullptr, again), 0);
        EXPECT_EQ(again, made);
        EXPECT_EQ(Outlook().FoldersNamed(Mailbox(), Outlook().TopEntryId(Mailbox()), c.expectedName).size(), 1u);
    }
}

TEST_F(MAPIFolders, UpdateAssetSavesOnlyWhatConvertedAndLeavesNoHalfBuiltItem)
{
    const std::string target = Outlook().AddFolder(Mailbox(), "", u"Restored", u"IPF.Note");
    auto store = OpenStore();
    auto folder = FolderAt(store, {u"Mailbox", u"Restored"});
    ASSERT_TRUE(folder);
    // The saved column is the running total in the target folder: the first case adds one message
    // and the other three must leave it at 1. A conversion's 2 or an exception becomes status 3,
    // and its 4 becomes 6.
    const struct {
        const char* what;
        int answer;
        bool throws;
        int status;
        size_t saved;
    } cases[] = {
        {"converted", 0, false, 0, 1},
        {"failed", 2, false, 3, 1},
        {"asks to stop", 4, false, 6, 1},
        {"threw", 0, true, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto item = std::make_shared<ScriptedMail>(c.answer, c.throws);
        EXPECT_EQ(folder->UpdateAsset(item, nullptr, nullptr, nullptr, "").status, c.status);
        EXPECT_EQ(item->calls, 1);
        EXPECT_EQ(Outlook().MessagesIn(Mailbox(), target).size(), c.saved);
        // Interfaces are counted by name, and no entry means that no message is still held,
        // whether it was saved or given up.
        EXPECT_EQ(Outlook().LiveObjectsByInterface().count("IMessage"), 0u);
    }

    // No message to convert into: the conversion is never called.
    auto unused = std::make_shared<ScriptedMail>(0, false);
    // The failure applies to the next call of that operation, so it has to be set again for each
    // step.
    Outlook().FailNext(mapisim::Op::CreateMessage, MAPI_E_NO_ACCESS);
    EXPECT_EQ(folder->UpdateAsset(unused, nullptr, nullptr, nullptr, "").status, 3);
    EXPECT_EQ(unused->calls, 0);
    // A converted item that cannot be saved is a failure too.
    Outlook().FailNext(mapisim::Op::SaveChanges, MAPI_E_NO_ACCESS);
    EXPECT_EQ(folder->UpdateAsset(unused, nullptr, nullptr, nullptr, "").status, 3);
    EXPECT_EQ(Outlook().MessagesIn(Mailbox(), target).size(), 1u);

    // An Outlook e-mail is not copied into Outlook again; an Outlook calendar item is.
    Outlook().AddMessage(Mailbox(), Outlook().InboxEntryId(Mailbox()), u"From Outlook");
    const std::string calendar = Outlook().AddFolder(Mailbox(), "", u"Calendar", u"IPF.Appointment");
    Outlook().AddMessage(Mailbox(), calendar, u"Meeting", u"IPM.Appointment");
    // A second store is opened because the mail and the calendar were added after the first one,
    // whose folders may already have been read.
    auto second = OpenStore();
    const auto mails = Items(FolderAt(second, {u"Mailbox", u"Inbox"}));
    const auto events = Items(FolderAt(second, {u"Mailbox", u"Calendar"}));
    ASSERT_EQ(mails.size(), 1u);
    ASSERT_EQ(events.size(), 1u);
    auto restored = FolderAt(second, {u"Mailbox", u"Restored"});
    // The refusal must also leave nothing behind, hence the unchanged count of 1; the meeting then
    // brings it to 2.
    EXPECT_EQ(restored->UpdateAsset(mails[0]->GetAsset(), nullptr, nullptr, nullptr, "").status, 3);
    EXPECT_EQ(Outlook().MessagesIn(Mailbox(), target).size(), 1u);
    EXPECT_EQ(restored->UpdateAsset(events[0]->GetAsset(), nullptr, nullptr, nullptr, "").status, 0);
    EXPECT_EQ(Outlook().MessagesIn(Mailbox(), target).size(), 2u);
}

// Builds a single chain of folders longer than the limit and walks down it to see where reading
// stopped.
TEST_F(MAPIFolders, FoldersBelowTheDepthLimitAreNotRead)
{
    std::string parent;
    // The empty parent puts L0 directly in the mailbox, and each new id becomes the next parent.
    // Level 1 is a task folder, kept for the mail below it, so the limit is tested through an
    // unlisted folder too. Names repeat every ten levels, which does no harm as each folder has
    // one child.
    for (int level = 0; level < kMaxMAPIFolderDepth + 6; ++level)
        parent = Outlook().AddFolder(Mailbox(), parent, u"L" + std::u16string(1, char16_t(u'0' + level % 10)),
                                     level == 1 ? u"IPF.Task" : u"IPF.Note");
    // Set up before the store is opened, so that messages from reading the tree are caught.
    VelmoorTest::LogCapture log(DraveneCommon::LogError);
    auto store = OpenStore();
    // "L0" is two levels below the root; the last folder read stands at the limit.
    int depth = 2;
    std::shared_ptr<IAssetFolder> folder = FolderAt(store, {u"Mailbox", u"L0"});
    // Ends at the first folder without a child. With a limit of 64, as in the log text, the 70
    // folders stand at depths 2 to 71, and the walk ends at level 62, named "L2".
    while (folder && folder->GetSubFolderCount() == 1) {
        folder = folder->GetSubFolders()[0];
        ++depth;
    }
    EXPECT_EQ(depth, kMaxMAPIFolderDepth);
    // One line for the whole cut-off branch, not one for each of the seven folders below the
    // limit.
    EXPECT_EQ(log.Count("folders deeper than 64 levels are not read"), 1u) << log.Text();
}
