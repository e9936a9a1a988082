/*
 * Drives a source selection workflow through the models behind its pages: rows are chosen and
 * files accepted by calling the models' handlers, and the outcome is read from the top of the page
 * stack. The fixture makes an engine and a workflow for each test, and two callbacks record the
 * end status and the store handed over. Stores load away from the GUI thread, so tests poll with
 * Until before they judge a page that depends on loading. ProtectedSource builds the key prompt of
 * a locked collection on the same fixture, while the plain TEST checks two path rules without a
 * workflow.
 */
#include "ui/workflows/SourceSelectionWorkflow.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "assets/AssetStore.h"
#include "core/text/Base64.h"
#include "pst/store/PSTStoreRegistration.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/support/SettledModel.h"
#include "tests/support/TempDir.h"
#include "tests/ui/dashboard/OpenArchiveFixture.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/finder/StoreContentViewModel.h"
#include "ui/finder/StoreFolderInfo.h"
#include "ui/finder/StoreInfo.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/SelectionViewModel.h"
#include "ui/framework/WrapperModels.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ProgressViewModel.h"

namespace {

using namespace VMRAppCommon;
namespace fs = std::filesystem;
using Status = DVWorkflowViewModel::WorkflowResultStatus;
using VelmoorUiTest::UiTest;

// The page the user sees: the top of the stack, inside nested workflows.
ViewStackEntry Top(const std::shared_ptr<DVWorkflowViewModel>& workflow)
{
    auto stack = workflow->GetStack();
    // The default entry has no model, so MessageText gives an empty string for it and Press gives
    // false; callers need no check of their own.
    if (stack.empty())
        return {};
    ViewStackEntry top = stack.back();
    // Goes down one level only. A nested workflow without pages yields its own entry.
    if (auto* nested = qobject_cast<DVWorkflowViewModel*>(top.model.get())) {
        auto inner = nested->GetStack();
        if (!inner.empty())
            return inner.back();
    }
    return top;
}

// A page that is not a message gives an empty string, just as a message without text does. Tests
// rely on this to wait for a message by polling until the result is no longer empty.
std::string MessageText(const ViewStackEntry& entry)
{
    auto* message = qobject_cast<SingleMessageViewModel*>(entry.model.get());
    return message ? message->property("desc").toString().toStdString() : std::string();
}

// Presses a message page's button once the page has it: pages made on a worker get their actions
// through the GUI thread.
bool Press(const ViewStackEntry& entry, bool aux = false)
{
    auto* message = qobject_cast<SingleMessageViewModel*>(entry.model.get());
    if (!message)
        return false;
    const char* title = aux ? "auxButtonTitle" : "actionTitle";
    // The title stands for the attached action. Waiting has to process GUI events, because the
    // action arrives through this thread's own queue and a plain sleep would keep it out.
    if (!VelmoorTest::QtThreads::ProcessGuiEventsUntil([&] { return !message->property(title).toString().isEmpty(); }))
        return false;
    if (aux)
        message->handleAuxClicked();
    else
        message->handleActionClicked();
    return true;
}

std::vector<std::string> RowIds(SelectionViewModel* page)
{
    std::vector<std::string> ids;
    // A null page ends the loop at once and gives an empty list, so a failed cast shows up as a
    // mismatch in the caller's comparison instead of a crash.
    for (qint64 i = 0; page && i < page->GetItems()->GetCount(); ++i)
        ids.push_back(qobject_cast<SelectionViewItem*>(page->GetItems()->getObjectAtIndex(i))->GetUniqueId().toStdString());
    return ids;
}

class SourceSelection : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The engine starts before the workflow is made and stops after it is gone, so no page
        // exists without a running engine.
        ASSERT_EQ(engine_.Start(), 0);
        workflow_ = SourceSelectionWorkflow::Make();
        workflow_->GetWorkflowViewModel()->OnWorkflowEnded([this](Status status) { ended_ = int(status); });
        workflow_->completionHandler = [this](const SourceSelectionWorkflow::StorePtr& store) { handed_ = store; };
    }
    void TearDown() override
    {
        // As a member, this reference would otherwise live until the fixture is destroyed, which
        // is after the engine has stopped.
        handed_.reset();
        // Workers may hold the workflow a moment longer; its pages must go before the engine does.
        std::weak_ptr<DVWorkflowViewModel> pages = workflow_->workflowViewModel;
        // The workflow and its page model are separate shared objects, and either may outlive the
        // other, so both are watched through weak pointers that do not keep them alive.
        std::weak_ptr<SourceSelectionWorkflow> workflow = workflow_;
        workflow_.reset();
        // An EXPECT and not an ASSERT: after a timeout the engine must still be stopped and the
        // base class torn down.
        EXPECT_TRUE(Until([&] { return workflow.expired() && pages.expired(); }));
        Drain();
        engine_.Stop();
        UiTest::TearDown();
    }
    // The source list sits inside the file dialog model, which is why the top view is the dialog
    // wrapper while the list is showing.
    SelectionViewModel* SourcePage() const
    {
        return qobject_cast<SelectionViewModel*>(workflow_->fileDialogModel->GetBaseViewModel());
    }
    void Accept(const fs::path& path)
    {
        workflow_->fileDialogModel->handleAccepted(QUrl::fromLocalFile(QString::fromStdString(path.string())));
    }
    bool UntilTop(const std::string& view)
    {
        // A timeout gives false instead of failing here, so the caller's ASSERT can print the view
        // that was really on top.
        if (!Until([&] { return Top(workflow_->workflowViewModel).view == view; }))
            return false;
        VelmoorTest::Settled(Top(workflow_->workflowViewModel).model.get());
        return true;
    }
    // Copies names and ticks into plain values in the order the folders are visited, so the result
    // no longer depends on the page's objects.
    std::vector<std::pair<std::string, bool>> Ticks()
    {
        std::vector<std::pair<std::string, bool>> ticks;
        workflow_->ForEachSourceFolder(
            [&](StoreFolderInfo* entry) { ticks.emplace_back(entry->GetName().toStdString(), entry->IsSelected()); });
        return ticks;
    }
    fs::path Write(const std::string& name, const std::string& bytes)
    {
        const fs::path path = temp_.Path() / name;
        // Binary mode keeps the line ends of key files and pages as given on every platform. The
        // temporary stream closes at the end of this statement, so the file is complete before its
        // path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // The order of these members matters: engine_ is built from temp_, and destruction runs
    // backwards, so the engine object goes before the folder it works in, and the config home goes
    // last.
    VelmoorTest::ScopedConfigHome home_;
    VelmoorTest::TempDir temp_;
    VelmoorTest::EngineStart engine_ {temp_ / "engine"};
    std::shared_ptr<SourceSelectionWorkflow> workflow_;
    // -1 means the workflow has not ended; any status reported replaces it. It is atomic so that
    // it can be polled whichever thread reports the end.
    std::atomic<int> ended_ {-1};
    SourceSelectionWorkflow::StorePtr handed_;
};

TEST_F(SourceSelection, AnMboxFolderOpensWithItsFoldersTickedAndContinueHandsTheStoreOver)
{
    // The comparison covers order as well as content, so adding, dropping or moving a source row
    // needs a change here.
    EXPECT_EQ(RowIds(SourcePage()),
              (std::vector<std::string> {"apple.mail", "microsoft.outlook", "thunderbird.profile", "postbox.profile",
                                         "microsoft.entourage.file", "mbox.file", "eml.file", "orvane.vlm.file"}));
    EXPECT_EQ(Top(workflow_->workflowViewModel).view, "qrc:/DVFileDialogWrapper.qml");

    fs::create_directories(temp_ / "mail");
    OpenArchiveTest::WriteMbox(temp_ / "mail" / "Inbox.mbox", 3);
    OpenArchiveTest::WriteMbox(temp_ / "mail" / "Sent.mbox", 2);
    // Choosing a row prepares the shared file dialog model before any path is accepted. For mbox
    // the dialog picks a folder, although its filter names a file pattern.
    SourcePage()->handleItemSelection(QStringLiteral("mbox.file"));
    EXPECT_EQ(workflow_->fileDialogModel->property("title").toString(), QStringLiteral("Open MBox file"));
    EXPECT_EQ(workflow_->fileDialogModel->property("filter").toString(), QStringLiteral("MBox File (*.mbox)"));
    EXPECT_TRUE(workflow_->fileDialogModel->property("selectFolder").toBool());
    Accept(temp_ / "mail");
    ASSERT_TRUE(UntilTop("qrc:/StoreContentView.qml")) << Top(workflow_->workflowViewModel).view;
    const auto ticks = Ticks();
    // With no entries the loop below would pass without checking anything.
    ASSERT_FALSE(ticks.empty());
    for (const auto& [name, ticked] : ticks)
        EXPECT_TRUE(ticked) << name;
    EXPECT_TRUE(workflow_->GetDateFilter().empty());
    // The page names the folder as the user chose it, not in the system's backslash form.
    auto* stores = qobject_cast<ItemObjectList*>(workflow_->storeContentModel->GetStoreList());
    ASSERT_TRUE(stores && stores->GetCount() == 1);
    EXPECT_EQ(qobject_cast<::StoreInfo*>(stores->getObjectAtIndex(0))->GetTitle(), (temp_ / "mail").string());

    // The button is pressed only once it reads "Continue", because its title may still change
    // after the page has come up.
    ASSERT_TRUE(Until([&] { return workflow_->storeContentModel->GetActionTitle() == QStringLiteral("Continue"); }));
    workflow_->storeContentModel->handleActionClicked();
    // The store is looked at only after the end has been reported, so completionHandler must have
    // run by then for the next checks to hold.
    ASSERT_TRUE(Until([&] { return ended_.load() >= 0; }));
    EXPECT_EQ(ended_.load(), int(Status::Completed));
    ASSERT_TRUE(handed_);
    // The receiver gets a store that is already open and does not have to open it again.
    EXPECT_TRUE(handed_->GetOpenState());
    EXPECT_EQ(handed_->GetStoreType(), 6);
    // An unprotected source leaves no key behind; compare the protected tests, where storeKey
    // holds the collection's key.
    EXPECT_TRUE(workflow_->storeKey.empty());
}

// The GUI thread is held, without running its queue as a busy one does, from the moment the
// folders are loaded until the page is on the stack or a second has gone: a page put there in that
// moment already carries its ticks, so a Continue at once hands every ticked folder over.
TEST_F(SourceSelection, TheFolderPageIsTickedFromTheMomentItIsShown)
{
    fs::create_directories(temp_ / "mail");
    OpenArchiveTest::WriteMbox(temp_ / "mail" / "Inbox.mbox", 3);
    OpenArchiveTest::WriteMbox(temp_ / "mail" / "Sent.mbox", 2);
    SourcePage()->handleItemSelection(QStringLiteral("mbox.file"));
    Accept(temp_ / "mail");
    const auto shown = [&] { return Top(workflow_->workflowViewModel).view == "qrc:/StoreContentView.qml"; };
    // Either state ends the wait. The page may already be up when the poll first looks, and then
    // the loading message would not be seen again.
    ASSERT_TRUE(Until([&] {
        auto* progress = qobject_cast<ProgressViewModel*>(Top(workflow_->workflowViewModel).model.get());
        return shown() || (progress && progress->GetMessage() == QStringLiteral("Loading folder states, please wait ..."));
    }));
    // 100 turns of 10 ms give the one second. Sleeping, unlike Until, processes no GUI events, so
    // ticks that depended on a queued call would still be missing when the page appears.
    for (int i = 0; i < 100 && !shown(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::pair<std::string, bool>> ticks;
    // The ticks are read in the same check that first sees the page. Reading them after Until had
    // returned would leave room for a late tick to slip in unnoticed.
    ASSERT_TRUE(Until([&] {
        if (!shown())
            return false;
        ticks = Ticks();
        return true;
    }));
    // Two mbox files give three entries. The exact count also keeps the loop below from passing on
    // an empty list.
    ASSERT_EQ(ticks.size(), 3u);
    for (const auto& [name, ticked] : ticks)
        EXPECT_TRUE(ticked) << name;
}

TEST_F(SourceSelection, ASecondChoiceClosesTheFirstStore)
{
    fs::create_directories(temp_ / "mail");
    OpenArchiveTest::WriteMbox(temp_ / "mail" / "Inbox.mbox", 1);
    SourcePage()->handleItemSelection(QStringLiteral("mbox.file"));
    Accept(temp_ / "mail");
    ASSERT_TRUE(UntilTop("qrc:/StoreContentView.qml"));
    SourceSelectionWorkflow::StorePtr opened;
    // The test keeps its own reference, so it can still ask the store for its state after the
    // workflow has dropped the page.
    workflow_->storeContentModel->ForEachStore([&](::StoreInfo* store) { opened = store->GetStore(); });
    ASSERT_TRUE(opened && opened->GetOpenState());
    workflow_->workflowViewModel->handleBackClicked();
    // The new choice has to discard the earlier page and its store. The page model must be gone
    // once the queue is drained, while the closing is polled because it may finish later.
    SourcePage()->handleItemSelection(QStringLiteral("eml.file"));
    Drain();
    EXPECT_FALSE(workflow_->storeContentModel);
    EXPECT_TRUE(Until([&] { return !opened->GetOpenState(); }));
}

TEST_F(SourceSelection, UnknownChoicesAndUnreadableSourcesSayWhy)
{
    // The message for an unknown row is there as soon as the handler returns, so nothing is
    // awaited.
    SourcePage()->handleItemSelection(QStringLiteral("something.else"));
    EXPECT_EQ(MessageText(Top(workflow_->workflowViewModel)), "Unknown error occurred.");
    workflow_->workflowViewModel->handleBackClicked();
    EXPECT_EQ(Top(workflow_->workflowViewModel).view, "qrc:/DVFileDialogWrapper.qml");

    // An Outlook file whose name says neither PST nor OLM makes no store.
    SourcePage()->handleItemSelection(QStringLiteral("microsoft.outlook"));
    // The Outlook row leads to a second list on the stack, not straight to the file dialog, so the
    // browse row must be chosen there before a file is accepted.
    auto* list = qobject_cast<SelectionViewModel*>(Top(workflow_->workflowViewModel).model.get());
    ASSERT_TRUE(list);
    EXPECT_EQ(RowIds(list), (std::vector<std::string> {"microsoft.outlook.browse", "microsoft.outlook.browse.file"}));
    list->handleItemSelection(QStringLiteral("microsoft.outlook.browse.file"));
    EXPECT_EQ(workflow_->fileDialogModel->property("filter").toString(),
              QStringLiteral("Outlook File (*.ost *.pst *.olm)"));
    // The name alone decides this refusal, so the message is checked without waiting. The table in
    // SourceSelectionRules shows the rule: a .txt name gives 255.
    Accept(Write("notes.txt", "text"));
    EXPECT_EQ(MessageText(Top(workflow_->workflowViewModel)), "Unknown error occurred.");
    workflow_->workflowViewModel->handleBackClicked();

    // A web page saved under a .pst name: the failure names the file and why it was refused.
    DraveneMIMEEngineCommon::RegisterPSTStoreCreators();
    Accept(Write("page.pst", "<!DOCTYPE html>\n<html><body>Not found</body></html>\n"));
    // The .pst name passes the name check, so this failure comes from opening the file and has to
    // be awaited.
    ASSERT_TRUE(Until([&] { return !MessageText(Top(workflow_->workflowViewModel)).empty(); }));
    const std::string refused = MessageText(Top(workflow_->workflowViewModel));
    // rfind with position 0 tries only the start of the text, which makes this a prefix check: 0
    // when the general sentence comes first, npos otherwise.
    EXPECT_EQ(refused.rfind("Failed to load content from source. Please retry or choose a different backup source.\n", 0),
              0u)
        << refused;
    EXPECT_NE(refused.find("page.pst could not be opened: it is not a PST or OST file."), std::string::npos) << refused;
    // The button leads back to the page the file was chosen from: the Outlook list here, but the
    // source page for the archive at the end of this test.
    ASSERT_TRUE(Press(Top(workflow_->workflowViewModel)));

    EXPECT_EQ(Top(workflow_->workflowViewModel).view, "qrc:/ListSelectionView.qml");
    workflow_->workflowViewModel->handleBackClicked();

    // A profile folder without a profile makes no store.
    fs::create_directories(temp_ / "empty-profile");
    SourcePage()->handleItemSelection(QStringLiteral("thunderbird.profile"));
    auto* profiles = qobject_cast<SelectionViewModel*>(Top(workflow_->workflowViewModel).model.get());
    ASSERT_TRUE(profiles);
    // Only the last row is compared, so the test holds whatever rows come before it.
    EXPECT_EQ(RowIds(profiles).back(), "thunderbird.profile.browse");
    profiles->handleItemSelection(QStringLiteral("thunderbird.profile.browse"));
    EXPECT_EQ(workflow_->fileDialogModel->property("title").toString(), QStringLiteral("Open Thunderbird profile"));
    Accept(temp_ / "empty-profile");
    EXPECT_EQ(MessageText(Top(workflow_->workflowViewModel)), "Unknown error occurred.");
    workflow_->workflowViewModel->handleBackClicked();
    EXPECT_EQ(Top(workflow_->workflowViewModel).view, "qrc:/ListSelectionView.qml");
    workflow_->workflowViewModel->handleBackClicked();

    // Archives cut short open into the failure message; "Ok" goes back to the source page.
    SourcePage()->handleItemSelection(QStringLiteral("orvane.vlm.file"));
    Accept(OpenArchiveTest::MadeArchives().cutOnly);
    ASSERT_TRUE(Until([&] { return !MessageText(Top(workflow_->workflowViewModel)).empty(); }));
    // The store's own lines say why.
    EXPECT_EQ(MessageText(Top(workflow_->workflowViewModel)),
              "Failed to load content from source. Please retry or choose a different backup source.\n"
              "Failed to read Root archive.\nUnable to open backup-store - failed to open all locations.");
    ASSERT_TRUE(Press(Top(workflow_->workflowViewModel)));
    EXPECT_EQ(Top(workflow_->workflowViewModel).view, "qrc:/DVFileDialogWrapper.qml");
}

TEST(SourceSelectionRules, OutlookFilesByExtensionAndArchiveFoldersByTheirUUIDName)
{
    // The last extension decides, whatever its case: .pst and .ost give 10, .olm gives 8. "/m/pst"
    // has no extension and "/m/a.pst.bak" ends in .bak, so both give 255, the answer for a name
    // that fits no store.
    const std::pair<const char*, int> files[] = {
        {"/m/a.pst", 10}, {"/m/a.PST", 10}, {"/m/a.Ost", 10}, {"/m/a.olm", 8},
        {"/m/a.OLM", 8},  {"/m/a.txt", 255}, {"/m/pst", 255}, {"/m/a.pst.bak", 255},
    };
    // The u16string is made by widening each char by itself, which is right only while the paths
    // in the table stay plain ASCII.
    for (const auto& [path, type] : files)
        EXPECT_EQ(OutlookFileStoreType(std::u16string(path, path + std::char_traits<char>::length(path))), type)
            << path;

    VelmoorTest::TempDir folder;
    EXPECT_EQ(ArchiveCollectionLocationId(folder.Path().u16string()), "");
    // None of the next four entries may count: an ordinary name, the all-zero UUID, a name of 36
    // characters that only matches a UUID in length, and a well-formed UUID that names a file
    // instead of a folder.
    fs::create_directories(folder / "Velmoor-Archives");
    fs::create_directories(folder / "00000000-0000-0000-0000-000000000000");
    fs::create_directories(folder / "not a uuid but thirty-six chars long");
    std::ofstream(folder / "20000000-0000-4000-8000-000000000002") << "a file named like one";
    EXPECT_EQ(ArchiveCollectionLocationId(folder.Path().u16string()), "");
    // The four decoys stay in place, so the one valid folder has to be picked out from among them.
    fs::create_directories(folder / "10000000-0000-4000-8000-000000000001");
    EXPECT_EQ(ArchiveCollectionLocationId(folder.Path().u16string()), "10000000-0000-4000-8000-000000000001");
}

// OpenLockedCollection has to run first: it sets archives_, which the tests take their keys from,
// and leaves the prompt on top whose buttons Try presses.
class ProtectedSource : public SourceSelection {
protected:
    void OpenLockedCollection()
    {
        archives_ = &OpenArchiveTest::MadeArchives();
        SourcePage()->handleItemSelection(QStringLiteral("orvane.vlm.file"));
        EXPECT_EQ(workflow_->fileDialogModel->property("title").toString(), QStringLiteral("Open VLM file"));
        Accept(archives_->lockedOnly);
        // ASSERT_TRUE leaves with a bare return, so this helper has to be void.
        ASSERT_TRUE(Until([&] {
            return MessageText(Top(workflow_->workflowViewModel)) ==
                   "Please provide the profile key to unlock the profile.";
        }));
    }
    // Chooses the file through the prompt's button and waits for the attempt's outcome.
    bool Try(const fs::path& file, bool recovery)
    {
        // The recovery flag picks the prompt's second button; both buttons lead to accepting a
        // file.
        if (!Press(Top(workflow_->workflowViewModel), recovery))
            return false;
        Accept(file);
        // Both outcomes end the wait, so true means only that the attempt is over, not that the
        // key was taken. The caller has to look at the page to tell which it was.
        return Until([&] {
            const auto top = Top(workflow_->workflowViewModel);
            return top.view == "qrc:/StoreContentView.qml" ||
                   MessageText(top) == "Unable to unlock profile with the provided key.";
        });
    }
    // The PEM text is encoded as a whole, so its own line breaks do not add lines: the raw key is
    // the first line and the public key the second.
    std::string TwoLine(const std::vector<uint8_t>& key, const std::string& pem)
    {
        return DraveneStringUtilities::Base64Encode(reinterpret_cast<const char*>(key.data()), key.size()) + "\n" +
               DraveneStringUtilities::Base64Encode(pem.data(), pem.size()) + "\n";
    }

    // Lists the whole stack from the bottom up, with the pages of nested workflows, where Top
    // shows a single page. It serves as failure text when the prompt does not come back.
    std::string Dump()
    {
        std::string text;
        for (auto& e : workflow_->workflowViewModel->GetStack()) {
            text += e.view + " [" + MessageText(e) + "]";
            if (auto* nested = qobject_cast<DVWorkflowViewModel*>(e.model.get()))
                for (auto& n : nested->GetStack())
                    text += " / " + n.view + " [" + MessageText(n) + "]";
            text += "; ";
        }
        return text;
    }

    // Null until OpenLockedCollection sets it; it points to archives the fixture does not own.
    OpenArchiveTest::Archives* archives_ = nullptr;
};

TEST_F(ProtectedSource, WrongKeysAreRefusedUntilTheRightOneOpensTheCollection)
{
    OpenLockedCollection();
    std::string otherPublic, otherPrivate;
    // A well-formed key pair that does not belong to this collection, so the refusal cannot come
    // from the file's format.
    ASSERT_TRUE(DraveneMIMEEngineCommon::RSAEncryption::GenerateRSAKeyPair(otherPublic, otherPrivate));
    // Keys of 31, 32 and 33 bytes all become 44 Base64 characters, so the length of the line
    // cannot tell them apart; the decoded length has to.
    std::vector<uint8_t> shortKey(archives_->lockedKey.begin(), archives_->lockedKey.end() - 1);
    std::vector<uint8_t> longKey = archives_->lockedKey;
    longKey.push_back(1);
    std::vector<uint8_t> wrongKey(32, 0x42);
    std::string trailingBlank = archives_->lockedPrivatePem;
    // Puts the blank before the first line break, at the end of the PEM begin line, and leaves the
    // rest of the valid key untouched.
    trailingBlank.insert(trailingBlank.find('\n'), " ");
    // Each entry spoils one thing. The one-line file has the right key but no public key line, and
    // the 70 KiB file is the valid private key followed by 71680 line breaks, so it differs from
    // the accepted file below only in its padding.
    const struct {
        const char* what;
        std::string bytes;
    } refused[] = {
        {"another profile's private key", otherPrivate},
        {"a 31-byte key", TwoLine(shortKey, archives_->lockedPublicPem)},
        {"a 33-byte key", TwoLine(longKey, archives_->lockedPublicPem)},
        {"a wrong 32-byte key", TwoLine(wrongKey, archives_->lockedPublicPem)},
        {"one line", DraveneStringUtilities::Base64Encode(
                         reinterpret_cast<const char*>(archives_->lockedKey.data()), 32) + "\n"},
        {"a PEM begin line with a trailing blank", trailingBlank},
        {"70 KiB", archives_->lockedPrivatePem + std::string(70 * 1024, '\n')},
    };
    int index = 0;
    for (const auto& one : refused) {
        // The number gives each file its own name and alternates the buttons: entries 0, 2, 4 and
        // 6 use the recovery button, 1, 3 and 5 the other, so both meet refusals.
        const int at = index++;
        ASSERT_TRUE(Try(Write("refused-" + std::to_string(at) + ".key", one.bytes), at % 2 == 0)) << one.what;
        EXPECT_EQ(MessageText(Top(workflow_->workflowViewModel)), "Unable to unlock profile with the provided key.")
            << one.what;
        // Leaving the refusal brings the prompt back, which the next round needs, since Try
        // presses a button on it.
        ASSERT_TRUE(Press(Top(workflow_->workflowViewModel)));
        ASSERT_TRUE(Until([&] {
            return MessageText(Top(workflow_->workflowViewModel)) ==
                   "Please provide the profile key to unlock the profile.";
        })) << one.what << " " << Dump();
        // A refused key must not stay in storeKey, where it could be taken for the collection's
        // key.
        EXPECT_TRUE(workflow_->storeKey.empty()) << one.what;
    }

    // The profile's private key, chosen with the recovery button: the content decides.
    ASSERT_TRUE(Try(Write("profile.key", archives_->lockedPrivatePem), true));
    EXPECT_EQ(Top(workflow_->workflowViewModel).view, "qrc:/StoreContentView.qml");
    // The chosen file held only the private key, yet storeKey equals the collection's own key, so
    // it was recovered by means of that private key.
    EXPECT_EQ(workflow_->storeKey, archives_->lockedKey);
    EXPECT_FALSE(workflow_->storePublicKeyPem.empty());
    EXPECT_FALSE(Ticks().empty());
}

TEST_F(ProtectedSource, TheTwoLineFileOpensTheCollectionAndLeavingThePromptGoesBack)
{
    OpenLockedCollection();
    // Back on the prompt's first page: the opening ends as cancelled, without a message.
    workflow_->workflowViewModel->handleBackClicked();
    ASSERT_TRUE(UntilTop("qrc:/DVFileDialogWrapper.qml")) << Top(workflow_->workflowViewModel).view;
    // Leaving the prompt cancels only this opening. The workflow itself goes on, and the same
    // collection can be opened again from the source page.
    EXPECT_EQ(ended_.load(), -1);

    OpenLockedCollection();
    ASSERT_TRUE(Try(Write("recovery.key", TwoLine(archives_->lockedKey, archives_->lockedPublicPem)), false));
    EXPECT_EQ(Top(workflow_->workflowViewModel).view, "qrc:/StoreContentView.qml");
    EXPECT_EQ(workflow_->storeKey, archives_->lockedKey);
    // The public key comes from the file's second line and must match the PEM text exactly, line
    // breaks included.
    EXPECT_EQ(workflow_->storePublicKeyPem, archives_->lockedPublicPem);
}

}  // namespace
