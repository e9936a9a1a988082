// The windows a mail preview opens, with the web engine as the program starts it: "Show Original"
// (the MIME source, read back by Python's email parser into the stored message's headers and
// body) and an attached message in a preview window of its own, released once the window hides.
#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <QPointer>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/ui/finder/MailFixtures.h"
#include "tests/ui/finder/print/PrintTestSupport.h"
#include "ui/finder/CidUrlSchemeHandler.h"
#include "ui/finder/DocumentViewModel.h"
#include "ui/finder/MailAttachment.h"
#include "ui/finder/MailPreviewAsset.h"
#include "ui/finder/PreviewAsset.h"
#include "ui/finder/PreviewHelper.h"
#include "ui/finder/RemoteMediaInterceptor.h"
#include "ui/framework/DVBaseWindowModel.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/workflows/ActivityShell.h"

namespace {

// Records the windows the previews ask the application to load.
class WindowShell : public VMRAppCommon::IActivityShell {
public:
    void ShowDesktopNotification(std::shared_ptr<DVUINotificationItem>, bool) override {}
    void RemoveDashNotification(std::shared_ptr<DVUINotificationItem>) override {}
    void SetDashboardOpener(std::function<void()>) override {}
    void ActivateMainWindow() override {}
    bool IsMainWindowVisible() override { return false; }
    std::shared_ptr<DVWorkflowViewModel> GetWorkflowViewModel() override { return {}; }
    // Loads nothing: it notes the window model and answers with "accept". A refused window is
    // noted too, which lets a test follow its release. A view model of another type would be
    // stored as null, so the tests check the pointer before using it.
    bool LoadQml(const std::string& url, const std::string& contextName, QObject* viewModel) override
    {
        if (url == "qrc:/DVBaseWindow.qml" && contextName == "windowModel")
            windows.push_back(qobject_cast<DVBaseWindowModel*>(viewModel));
        return accept;
    }
    void OnAppTerminating(std::function<void()>) override {}

    // These pointers do not own the models; they turn null when a model is deleted, so the shell
    // never keeps a window alive.
    std::vector<QPointer<DVBaseWindowModel>> windows;
    // False: the application cannot load windows.
    bool accept = true;
};

class PreviewWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object must exist before any window model or web profile is made.
        VelmoorPrintTest::WebEngineApplication();
        VMRAppCommon::SetActivityShell(shell_);
    }
    void TearDown() override
    {
        // The shell is taken out before the leftover events run, so nothing they trigger can open
        // a window in it.
        VMRAppCommon::SetActivityShell(nullptr);
        // No event loop runs in these tests, so deferred deletes have to be sent by naming their
        // type. Several rounds are made because deleting one object can post events for others.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // A new shell for each test, so the list starts empty and "accept" starts true.
    std::shared_ptr<WindowShell> shell_ = std::make_shared<WindowShell>();
    VelmoorTest::TempDir temp_;
};

std::string RunPython(const std::string& script, const std::string& file)
{
    // The script stands between single quotes in the shell command, so it must not contain a
    // single quote itself; double quotes and line breaks pass through unchanged. The same holds
    // for the file's path.
    const std::string command = "python3 -c '" + script + "' '" + file + "'";
    std::string output;
    // If the pipe cannot be opened the result is empty, and a script that fails before printing
    // gives the same, so callers must check for empty output.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t count = 0;
        // Reads until nothing is left, so output longer than the 4096-byte buffer is put together
        // from several pieces.
        while ((count = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            output.append(buffer, count);
        pclose(pipe);
    }
    return output;
}

}  // namespace

TEST_F(PreviewWindows, ShowOriginalGivesTheMimeSourceThatParsesBackIntoTheMessage)
{
    // The message mixes an encoded subject, raw UTF-8 bytes in the body and an attachment, so a
    // loss in any of them shows up in the comparison below.
    const std::string text = VelmoorFinderTest::WithParts(
        "<p>Body \xC3\xA9</p>", {"Content-Type: text/plain; name=\"a.txt\"\nContent-Disposition: attachment; "
                                 "filename=\"a.txt\"\n\nattached text\n"},
        "Subject: =?utf-8?q?Caf=C3=A9?=\nMessage-ID: <orig@example.org>\n");
    auto parsed = VelmoorFinderTest::PartsOf(text);
    MailPreviewAsset mail(nullptr, parsed.mail->GetMessage(), temp_.Path() / "cache");
    ASSERT_TRUE(mail.IsLoaded());
    mail.showOriginal();
    // Checked without processing events first: the window has to be requested before showOriginal
    // returns.
    ASSERT_EQ(shell_->windows.size(), 1u);
    DVBaseWindowModel* window = shell_->windows[0];
    ASSERT_TRUE(window);
    EXPECT_EQ(window->GetActiveView(), QStringLiteral("qrc:/DocumentView.qml"));
    // The title carries the decoded subject: the encoded word with the bytes C3 A9 becomes the
    // single letter é.
    EXPECT_EQ(window->GetTitle(), QStringLiteral("MIME Source - Caf\u00e9"));
    auto* document = qobject_cast<DocumentViewModel*>(window->GetActiveViewModel());
    ASSERT_TRUE(document);
    EXPECT_FALSE(document->IsRich());
    const QString source = document->GetLinesText(0, document->GetLineCount());
    const auto shown = temp_.WriteFile("shown.eml", source.toStdString());
    // The other side of the comparison is the test's own text, not something the preview produced,
    // so an error made while parsing the mail cannot hide in both files.
    const auto stored = temp_.WriteFile("stored.eml", VelmoorFinderTest::Crlf(text));
    // Headers in order and every part's decoded payload, as Python's email package reads them.
    const std::string script =
        "import email,sys\n"
        "from email import policy\n"
        "m=email.message_from_binary_file(open(sys.argv[1],\"rb\"),policy=policy.default)\n"
        "print([(k,str(v)) for k,v in m.items()])\n"
        "print([(p.get_content_type(),p.get_payload(decode=True)) for p in m.walk() if not p.is_multipart()])\n";
    const std::string fromShown = RunPython(script, shown.string());
    // Without this check, two failed Python runs would both give an empty string and count as
    // equal.
    EXPECT_FALSE(fromShown.empty());
    EXPECT_EQ(fromShown, RunPython(script, stored.string()));
    // The window lives until it hides.
    QPointer<DVBaseWindowModel> guard(window);
    // No real window exists here, so the signal is emitted by hand to play the part of the window
    // being hidden.
    Q_EMIT window->visibilityChanged(false);
    // Release may take more than one round of events, so up to ten are made, ending early once the
    // model is gone.
    for (int i = 0; i < 10 && guard; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(guard.isNull());
}

TEST_F(PreviewWindows, AnAttachedMessageOpensInAPreviewWindowOfItsOwn)
{
    // The attached message is a multipart mail with a boundary of its own and an attachment of its
    // own. It has neither a Date nor a Subject, and the attachment part gives no file name, so the
    // fallbacks for these come into play.
    const std::string text = VelmoorFinderTest::WithParts(
        "<p>Outer</p>", {"Content-Type: message/rfc822\nContent-Disposition: attachment\n\n"
                         "From: Inner <inner@example.org>\nTo: b@example.com\nMIME-Version: 1.0\n"
                         "Content-Type: multipart/mixed; boundary=\"IN\"\n\n--IN\nContent-Type: text/plain\n\n"
                         "Inner body.\n--IN\nContent-Type: text/plain; name=\"inner.txt\"\n"
                         "Content-Disposition: attachment; filename=\"inner.txt\"\n\ninner file\n--IN--\n"});
    auto parsed = VelmoorFinderTest::PartsOf(text);
    // Parent of the outer preview, so it must stay alive until the last check that uses that
    // preview.
    auto owner = std::make_unique<QObject>();
    auto helper = VMRAppCommon::MakePreviewHelper(owner.get());
    auto row = std::make_shared<DraveneMIMEEngineCommon::EmailInfo>();
    row->subject = "Parts";
    row->date = 1767603600;
    auto* outer = new PreviewAsset(owner.get(), helper, row, nullptr, QStringLiteral("icon.png"),
                                   QStringLiteral("Work mail"), QStringLiteral("Inbox"));
    auto* data = new MailPreviewAsset(outer, parsed.mail->GetMessage(), temp_.Path() / "cache");
    outer->setAssetData(data);
    // Makes the outer preview the current one in the helper's interceptor, which the checks at the
    // end rely on.
    outer->activate();
    // One and not two: the file inside the attached message belongs to that message and is not
    // listed at this level.
    ASSERT_EQ(data->GetAttachments()->GetCount(), 1);
    auto* attached = qobject_cast<MailAttachment*>(data->GetAttachments()->getObjectAtIndex(0));
    ASSERT_TRUE(attached);
    // The part names no file, so both names fall back to a fixed one.
    EXPECT_EQ(attached->GetName(), QStringLiteral("Attached Message.eml"));
    EXPECT_EQ(attached->GetFileName(), QStringLiteral("Attached Message.eml"));

    // The outer preview is passed along because the new window takes its source, folder and date
    // from there.
    attached->openAttachment(outer);
    ASSERT_EQ(shell_->windows.size(), 1u);
    DVBaseWindowModel* window = shell_->windows[0];
    ASSERT_TRUE(window);
    EXPECT_EQ(window->GetActiveView(), QStringLiteral("qrc:/MailAssetView.qml"));
    auto* preview = qobject_cast<PreviewAsset*>(window->GetActiveViewModel());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->GetSourceDesc(), QStringLiteral("Work mail"));
    EXPECT_EQ(preview->GetFolderPath(), QStringLiteral("Inbox"));
    // The title is the attached message's own sender, not the subject "Parts" of the outer row.
    EXPECT_EQ(preview->GetTitle(), QStringLiteral("Inner <inner@example.org>"));
    // No Date header: the outer row's date.
    EXPECT_EQ(preview->GetDate().toSecsSinceEpoch(), 1767603600);
    auto* inner = qobject_cast<MailPreviewAsset*>(preview->GetAssetData());
    ASSERT_TRUE(inner && inner->IsLoaded());
    // Both previews work in the same cache folder.
    EXPECT_EQ(inner->GetCacheFolder(), temp_.Path() / "cache");
    ASSERT_EQ(inner->GetAttachments()->GetCount(), 1);
    EXPECT_EQ(qobject_cast<MailAttachment*>(inner->GetAttachments()->getObjectAtIndex(0))->GetName(),
              QStringLiteral("inner.txt"));
    // The window has its own profile, handler and interceptor, the new preview current there;
    // the finder's interceptor still follows the outer preview.
    ASSERT_TRUE(preview->GetPreviewHelper() && preview->GetPreviewHelper() != helper);
    EXPECT_NE(preview->GetWebEngineProfile(), nullptr);
    EXPECT_EQ(preview->GetPreviewHelper()->interceptor->GetCurrentPreview(), preview);
    EXPECT_EQ(helper->interceptor->GetCurrentPreview(), outer);
    // The attached message has only a plain text body, yet its parts must still answer the address
    // of the HTML source.
    EXPECT_TRUE(VMRAppCommon::AnswerCidUrl(inner->GetParts(), QStringLiteral("cid:htmlsource")).found);

    // Hidden: the window model goes, and with it the preview and its data.
    QPointer<PreviewAsset> previewGuard(preview);
    // The guard is on the preview, not on the window, so this shows that the release reaches down
    // to the view model.
    Q_EMIT window->visibilityChanged(false);
    for (int i = 0; i < 10 && previewGuard; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(previewGuard.isNull());
}

TEST_F(PreviewWindows, AWindowThatCannotBeShownIsReleased)
{
    // Must be set before showOriginal, which asks the shell at once.
    shell_->accept = false;
    auto parsed = VelmoorFinderTest::PartsOf(VelmoorFinderTest::SinglePart("text/plain", "Body.\n"));
    MailPreviewAsset mail(nullptr, parsed.mail->GetMessage(), temp_.Path() / "cache");
    mail.showOriginal();
    // The shell notes the window before it refuses, so there is one entry to follow.
    ASSERT_EQ(shell_->windows.size(), 1u);
    QPointer<DVBaseWindowModel> window = shell_->windows[0];
    // The visibility signal is not emitted here: a window that never showed cannot hide, so the
    // refusal itself has to lead to its release.
    for (int i = 0; i < 10 && window; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(window.isNull());
}
