#include "ui/workflows/ConvertDataWorkflow.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QUrl>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "assets/AssetFolder.h"
#include "assets/AssetStore.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/notify/DVNotificationHandler.h"
#include "core/text/StringConversions.h"
#include "sources/olm/OLMStoreRegistration.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/support/ShellCommand.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineStart.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/finder/StoreFolderInfo.h"
#include "ui/framework/AppInstance.h"
#include "ui/framework/SelectionViewModel.h"
#include "ui/framework/WrapperModels.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ExportNotifications.h"
#include "ui/workflows/SourceSelectionWorkflow.h"

namespace ConvertDataTest {

using namespace VMRAppCommon;
namespace fs = std::filesystem;
using Status = DVWorkflowViewModel::WorkflowResultStatus;
using VelmoorUiTest::UiTest;

// Messages one a month from January 2026 on.
void WriteMonthlyMbox(const fs::path& file, const std::string& tag, int count)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun"};
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (int n = 0; n < count; ++n)
        out << "From ann@example.org Mon Jan  5 09:00:00 2026\nFrom: ann@example.org\nTo: bob@example.org\n"
            << "Subject: " << tag << " " << n << "\nMessage-ID: <" << tag << n << "@example.org>\n"
            << "Date: Mon, 5 " << months[n % 6] << " 2026 09:00:00 +0000\n\nBody " << n << ".\n\n";
}

// The top page, through every nested plain workflow.
ViewStackEntry Innermost(const std::shared_ptr<DVWorkflowViewModel>& workflow)
{
    ViewStackEntry top;
    auto stack = workflow->GetStack();
    while (!stack.empty()) {
        top = stack.back();
        auto* nested = top.view == DVWorkflowViewModel::kWorkflowView ? qobject_cast<DVWorkflowViewModel*>(top.model.get())
                                                                         : nullptr;
        if (!nested)
            break;
        stack = nested->GetStack();
    }
    return top;
}

// The Message-IDs of the files the export wrote.
std::set<std::string> ExportedMessageIds(const fs::path& folder)
{
    std::set<std::string> ids;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".eml")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("Message-ID: ", 0) == 0 || line.rfind("Message-Id: ", 0) == 0)
                ids.insert(line.substr(12, line.find_last_not_of("\r") - 11));
    }
    return ids;
}

class ConvertData : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_EQ(engine_.Start(), 0);
        fs::create_directories(temp_ / "mail");
        WriteMonthlyMbox(temp_ / "mail" / "Inbox.mbox", "in", 4);
        WriteMonthlyMbox(temp_ / "mail" / "Sent.mbox", "out", 2);
        fs::create_directories(temp_ / "target");
        workflow_ = ConvertDataWorkflow::Make();
        workflow_->GetWorkflowViewModel()->OnWorkflowEnded([this](Status status) { ended_ = int(status); });
    }
    void TearDown() override
    {
        std::weak_ptr<DVWorkflowViewModel> pages = workflow_->workflowViewModel;
        std::weak_ptr<ConvertDataWorkflow> workflow = workflow_;
        // The export's worker lets go of its flow on the GUI thread once it has ended: a release
        // still posted when the test's objects go would free the flow's pages in the next test.
        std::weak_ptr<RetrieveWorkflow> exportFlow = workflow_->GetExportFlow();
        workflow_.reset();
        EXPECT_TRUE(Until([&] { return workflow.expired() && pages.expired() && exportFlow.expired(); }));
        Drain();
        engine_.Stop();
        UiTest::TearDown();
    }
    ViewStackEntry Shown() const { return Innermost(workflow_->workflowViewModel); }
    // The folder page of the MBOX folder, with a date filter when the mode is not -2.
    QObject* OpenMailFolder(int dateMode = -2, QDate first = {}, const fs::path& folder = {})
    {
        auto& source = *workflow_->sourceSelection;
        auto* kinds = qobject_cast<SelectionViewModel*>(source.fileDialogModel->GetBaseViewModel());
        if (!kinds)
            return nullptr;
        kinds->handleItemSelection(QStringLiteral("mbox.file"));
        const fs::path chosen = folder.empty() ? temp_ / "mail" : folder;
        source.fileDialogModel->handleAccepted(QUrl::fromLocalFile(QString::fromStdString(chosen.string())));
        if (!Until([&] { return Shown().view == "qrc:/StoreContentView.qml"; }))
            return nullptr;
        QObject* page = Shown().model.get();
        if (!Until([&] { return page->property("actionTitle").toString() == QStringLiteral("Continue"); }))
            return nullptr;
        if (dateMode != -2) {
            page->setProperty("dateFilterValueFirst", first);
            page->setProperty("dateFilterMode", dateMode);
        }
        return page;
    }
    // The export flow's EML target into the test's folder, to the end of the run.
    void ExportAsEml()
    {
        auto flow = workflow_->GetExportFlow();
        ASSERT_TRUE(flow);
        // The format list, inside the export flow's dialog wrapper.
        ASSERT_EQ(Shown().view, "qrc:/DVFileDialogWrapper.qml");
        flow->GetTargetList()->handleItemSelection("export.generic.eml.file");
        flow->GetDialogWrapper()->handleAccepted(QUrl::fromLocalFile(QString::fromStdString((temp_ / "target").string())));
        // A message page shown instead says why.
        ASSERT_TRUE(Until([&] { return Shown().view == "qrc:/LogView.qml"; }))
            << Shown().view << ": " << (Shown().model ? Shown().model->property("desc").toString().toStdString() : "");
        EXPECT_FALSE(workflow_->workflowViewModel->GetShowRibbon());
        QMetaObject::invokeMethod(Shown().model.get(), "handleActionClicked");
        ASSERT_TRUE(Until([&] { return ended_.load() >= 0; }));
    }

    VelmoorTest::ScopedConfigHome home_;
    VelmoorTest::TempDir temp_;
    VelmoorTest::EngineStart engine_ {temp_ / "engine"};
    std::shared_ptr<ConvertDataWorkflow> workflow_;
    std::atomic<int> ended_ {-1};
};

TEST_F(ConvertData, OneEntryOfTheTickedFoldersInWalkOrderAndBackingOutBuildsItAgain)
{
    QObject* page = OpenMailFolder();
    ASSERT_TRUE(page);
    auto& source = *workflow_->sourceSelection;
    std::vector<StoreFolderInfo*> rows;
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore> store;
    source.ForEachSourceFolder([&](StoreFolderInfo* row) {
        if (auto folder = row->GetFolder()) {
            store = folder->GetStore();
            rows.push_back(row);
        }
    });
    // The store's root and its two mailboxes; the last one walked stays out.
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_TRUE(store);
    rows.back()->SetSelected(false);
    std::vector<std::string> ticked;
    source.ForEachSourceFolder([&](StoreFolderInfo* row) {
        if (row->GetFolder() && row->IsSelected())
            ticked.push_back(row->GetFolder()->GetFolderId());
    });
    ASSERT_EQ(ticked.size(), 2u);
    auto selection = ConvertedDataSelection(source, store);
    ASSERT_EQ(selection.size(), 1u);
    EXPECT_EQ(selection.begin()->first, "Converted Data");
    EXPECT_EQ(selection.begin()->second.store, store);
    std::vector<std::string> handed;
    for (const auto& folder : selection.begin()->second.folders)
        handed.push_back(folder->GetFolderId());
    EXPECT_EQ(handed, ticked);

    // Nothing ticked: no entry.
    source.ForEachSourceFolder([&](StoreFolderInfo* row) { row->SetSelected(false); });
    EXPECT_TRUE(ConvertedDataSelection(source, store).empty());

    source.ForEachSourceFolder([&](StoreFolderInfo* row) { row->SetSelected(true); });
    QMetaObject::invokeMethod(page, "handleActionClicked");
    ASSERT_TRUE(Until([&] { return workflow_->GetExportFlow() != nullptr; }));
    std::weak_ptr<RetrieveWorkflow> first = workflow_->GetExportFlow();
    EXPECT_EQ(Shown().view, "qrc:/DVFileDialogWrapper.qml");
    // Back on the format list: the source's folder page again, and the workflow goes on.
    workflow_->workflowViewModel->handleBackClicked();
    ASSERT_TRUE(Until([&] { return Shown().view == "qrc:/StoreContentView.qml"; })) << Shown().view;
    EXPECT_EQ(ended_.load(), -1);
    EXPECT_TRUE(Until([&] { return first.expired(); }));
    QMetaObject::invokeMethod(Shown().model.get(), "handleActionClicked");
    ASSERT_TRUE(Until([&] { return workflow_->GetExportFlow() != nullptr; }));
    ExportAsEml();
    EXPECT_EQ(ended_.load(), int(Status::Completed));
    EXPECT_EQ(ExportedMessageIds(temp_ / "target"),
              (std::set<std::string> {"<in0@example.org>", "<in1@example.org>", "<in2@example.org>",
                                       "<in3@example.org>", "<out0@example.org>", "<out1@example.org>"}));
}

// Apple Mail with every row ticked, as the page offers it: the store's root and "Mailboxes" hold
// only mailboxes, and the run passes them by and converts every message of the mailboxes.
TEST_F(ConvertData, AppleMailWithEveryRowTickedConvertsEveryMessage)
{
    const fs::path mailboxes = temp_ / "apple" / "Mailboxes";
    std::set<std::string> expected;
    for (const auto& [box, count] : std::vector<std::pair<std::string, int>> {{"Inbox", 3}, {"Work.mbox/Sub", 2}}) {
        const fs::path messages = mailboxes / (box + ".mbox") / "Messages";
        fs::create_directories(messages);
        for (int n = 0; n < count; ++n) {
            const std::string id = "<" + fs::path(box).filename().string() + std::to_string(n) + "@example.org>";
            const std::string message = "From: ann@example.org\nTo: bob@example.org\nSubject: " + box + "\nMessage-ID: " +
                                        id + "\nDate: Mon, 5 Jan 2026 09:00:00 +0000\n\nBody.\n";
            std::ofstream(messages / (std::to_string(n + 1) + ".emlx"), std::ios::binary)
                << message.size() << "\n" << message << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>\n";
            expected.insert(id);
        }
    }
    auto& source = *workflow_->sourceSelection;
    auto* kinds = qobject_cast<SelectionViewModel*>(source.fileDialogModel->GetBaseViewModel());
    ASSERT_TRUE(kinds);
    kinds->handleItemSelection(QStringLiteral("apple.mail"));
    ASSERT_TRUE(Until([&] { return qobject_cast<SelectionViewModel*>(Shown().model.get()) != nullptr &&
                                   Shown().model.get() != kinds; }));
    qobject_cast<SelectionViewModel*>(Shown().model.get())->handleItemSelection(QStringLiteral("apple.mail.folder"));
    source.fileDialogModel->handleAccepted(QUrl::fromLocalFile(QString::fromStdString((temp_ / "apple").string())));
    ASSERT_TRUE(Until([&] { return Shown().view == "qrc:/StoreContentView.qml"; })) << Shown().view;
    QObject* page = Shown().model.get();
    ASSERT_TRUE(Until([&] { return page->property("actionTitle").toString() == QStringLiteral("Continue"); }));
    size_t rows = 0;
    source.ForEachSourceFolder([&](StoreFolderInfo* row) {
        if (row->GetFolder()) {
            ++rows;
            EXPECT_TRUE(row->IsSelected());
        }
    });
    // The root, "Mailboxes", "Inbox", "Work" and "Sub".
    EXPECT_EQ(rows, 5u);
    QMetaObject::invokeMethod(page, "handleActionClicked");
    ASSERT_TRUE(Until([&] { return workflow_->GetExportFlow() != nullptr; }));
    ExportAsEml();
    EXPECT_EQ(ended_.load(), int(Status::Completed));
    EXPECT_EQ(ExportedMessageIds(temp_ / "target"), expected);
}

TEST_F(ConvertData, TheDateFilterKeepsTheMessagesAfterTheDay)
{
    QObject* page = OpenMailFolder(1, QDate(2026, 2, 20));
    ASSERT_TRUE(page);
    QMetaObject::invokeMethod(page, "handleActionClicked");
    ASSERT_TRUE(Until([&] { return workflow_->GetExportFlow() != nullptr; }));
    ExportAsEml();
    EXPECT_EQ(ended_.load(), int(Status::Completed));
    EXPECT_EQ(ExportedMessageIds(temp_ / "target"), (std::set<std::string> {"<in2@example.org>", "<in3@example.org>"}));
}

// The benchmarks' corpus (attachments, nested parts, duplicates) converted to EML files: Python's
// own parsers read every file, and each message's Message-ID and the bytes of each of its parts
// equal the source's.
TEST_F(ConvertData, ConvertedEmlFilesCarryTheSourcesMessageIdsAndBodyBytes)
{
    const std::string corpus = std::string(VELMOOR_TEST_SUPPORT_DIR) + "/../../bench/corpus/make_corpus.py";
    ASSERT_EQ(VelmoorTest::RunShell("python3 " + VelmoorTest::ShellQuoted(corpus) + " --out " +
                                    VelmoorTest::ShellQuoted((temp_ / "corpus").string()) +
                                    " --messages 80 --folders 2 --attachments 0.4 --forms mbox")
                  .first,
              0);
    QObject* page = OpenMailFolder(-2, {}, temp_ / "corpus" / "mbox");
    ASSERT_TRUE(page);
    QMetaObject::invokeMethod(page, "handleActionClicked");
    ASSERT_TRUE(Until([&] { return workflow_->GetExportFlow() != nullptr; }));
    ExportAsEml();
    EXPECT_EQ(ended_.load(), int(Status::Completed));
    const auto compared = VelmoorTest::RunShell("python3 -c " + VelmoorTest::ShellQuoted(R"PY(
import email, email.policy, mailbox, os, sys
def parts(message):
    return [(part.get_payload(decode=True) or b"").replace(b"\r\n", b"\n").rstrip(b"\n")
            for part in message.walk() if not part.is_multipart()]
source = {}
for name in os.listdir(sys.argv[1]):
    if name.endswith(".mbox"):
        for message in mailbox.mbox(os.path.join(sys.argv[1], name)):
            source[message["Message-ID"].strip()] = parts(message)
converted, unparsed = {}, 0
for top, _, files in os.walk(sys.argv[2]):
    for name in files:
        if name.endswith(".eml"):
            with open(os.path.join(top, name), "rb") as f:
                message = email.message_from_binary_file(f, policy=email.policy.compat32)
            if message.defects or not message["Message-ID"]:
                unparsed += 1
            else:
                converted[message["Message-ID"].strip()] = parts(message)
changed = sorted(k for k in source if k in converted and source[k] != converted[k])
if source and set(source) == set(converted) and not unparsed and not changed:
    print("same")
else:
    print("source %d converted %d unparsed %d missing %s changed %s" % (
        len(source), len(converted), unparsed, sorted(set(source) - set(converted))[:3], changed[:3]))
)PY") + " " + VelmoorTest::ShellQuoted((temp_ / "corpus" / "mbox").string()) + " " +
                                                VelmoorTest::ShellQuoted((temp_ / "target").string()));
    ASSERT_EQ(compared.first, 0) << compared.second;
    EXPECT_EQ(compared.second, "same\n");
}

// The application's size text, as the tree asks for it.
class SizesApp : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE QString getSizeString(qint64 bytes) const { return QString::number(bytes) + " BYTES"; }
};

// An Entourage archive's folder page: its mailbox counts its file's bytes, its vCard and iCalendar
// folders count their files.
TEST_F(ConvertData, AnEntourageArchivesCardFoldersCountTheirFiles)
{
    SizesApp app;
    VMRAppCommon::SetAppObject(&app);
    struct Unset {
        ~Unset() { VMRAppCommon::SetAppObject(nullptr); }
    } unset;
    DraveneMIMEEngineCommon::RegisterOLMStoreCreators();
    const fs::path bundle = temp_ / "Archive.rge";
    fs::create_directories(bundle / "Mail" / "Inbox");
    WriteMonthlyMbox(bundle / "Mail" / "Inbox" / "Inbox.mbox", "rge", 2);
    fs::create_directories(bundle / "Contacts");
    for (int n = 0; n < 3; ++n)
        std::ofstream(bundle / "Contacts" / ("card" + std::to_string(n) + ".vcf"), std::ios::binary)
            << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person " << n << "\r\nN:" << n << ";Person;;;\r\nEND:VCARD\r\n";
    fs::create_directories(bundle / "Calendar");
    for (int n = 0; n < 2; ++n)
        std::ofstream(bundle / "Calendar" / ("event" + std::to_string(n) + ".ics"), std::ios::binary)
            << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:e" << n
            << "@example.org\r\nDTSTAMP:20260105T090000Z\r\nDTSTART:20260105T090000Z\r\nSUMMARY:Event " << n
            << "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

    auto& source = *workflow_->sourceSelection;
    auto* kinds = qobject_cast<SelectionViewModel*>(source.fileDialogModel->GetBaseViewModel());
    ASSERT_TRUE(kinds);
    kinds->handleItemSelection(QStringLiteral("microsoft.entourage.file"));
    source.fileDialogModel->handleAccepted(QUrl::fromLocalFile(QString::fromStdString(bundle.string())));
    ASSERT_TRUE(Until([&] { return Shown().view == "qrc:/StoreContentView.qml"; })) << Shown().view;
    std::map<std::string, std::string> shown;
    source.ForEachSourceFolder([&](StoreFolderInfo* row) {
        shown[row->GetName().toStdString()] = row->GetAssetCountText().toStdString();
    });
    EXPECT_EQ(shown["Contacts"], "3") << shown.size();
    EXPECT_EQ(shown["Calendar"], "2");
    const std::string mailbox = shown["Inbox"];
    EXPECT_EQ(mailbox, std::to_string(fs::file_size(bundle / "Mail" / "Inbox" / "Inbox.mbox")) + " BYTES");
}

// A conversion's notifications name the source and the format, not the selection's key; the
// output folder keeps the key's name.
TEST_F(ConvertData, TheRunIsTitledByItsSourceAndFormat)
{
    std::mutex lock;
    std::vector<std::u16string> titles;
    auto started = std::make_shared<DraveneMIMEEngineCommon::DVNotificationHandler>(
        [&](std::shared_ptr<DraveneMIMEEngineCommon::IDVNotification> notification) {
            if (auto start = std::dynamic_pointer_cast<ExportStartedNotification>(notification)) {
                std::lock_guard<std::mutex> hold(lock);
                titles.push_back(start->GetTitle());
            }
        });
    auto* center = DraveneMIMEEngineCommon::DVNotificationCenter::Instance();
    center->AddHandler({ExportStartedNotification::TypeId()}, started);
    struct Remove {
        DraveneMIMEEngineCommon::DVNotificationCenter* center;
        std::shared_ptr<DraveneMIMEEngineCommon::DVNotificationHandler> handler;
        ~Remove() { center->RemoveHandler(handler); }
    } remove {center, started};

    QObject* page = OpenMailFolder();
    ASSERT_TRUE(page);
    QMetaObject::invokeMethod(page, "handleActionClicked");
    ASSERT_TRUE(Until([&] { return workflow_->GetExportFlow() != nullptr; }));
    ExportAsEml();
    EXPECT_EQ(ended_.load(), int(Status::Completed));
    {
        std::lock_guard<std::mutex> hold(lock);
        ASSERT_EQ(titles.size(), 1u);
        EXPECT_EQ(DraveneStringUtilities::UTF16ToUTF8(titles[0]), "Converting mail to EML files");
    }
    bool keyFolder = false;
    for (const auto& entry : fs::recursive_directory_iterator(temp_ / "target"))
        keyFolder = keyFolder || (entry.is_directory() && entry.path().filename() == "Converted Data");
    EXPECT_TRUE(keyFolder);

    // A source without a path of its own is named by the key.
    EXPECT_EQ(DraveneStringUtilities::UTF16ToUTF8(ConvertedDataRunTitle(nullptr, u"PST files")),
              "Converting Converted Data to PST files");
}

TEST_F(ConvertData, BackingOutOfTheSourcePageEndsWithOne)
{
    workflow_->workflowViewModel->handleBackClicked();
    ASSERT_TRUE(Until([&] { return ended_.load() >= 0; }));
    EXPECT_EQ(ended_.load(), int(Status::Cancelled));
}

}  // namespace ConvertDataTest

#include "ConvertDataWorkflowTest.moc"
