// Renders the finder's preview views offscreen through the program's own engine (theme, artwork,
// web engine and "cid" scheme): a mail with its remote-content bar and attachments (collapsed and
// expanded), a long header row opened with "more", the find bar, a contact, an event, and the
// generic view loading and failed. Writes the PNGs into the folder given on the command line
// (render-compare.sh compares them with the reviewed pictures in references/).
#include <gmime/gmime.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "app/VMRApp.h"
#include "assets/mime/EMLEmailAsset.h"
#include "core/sqlite/AppPreferences.h"
#include "platform/HostPath.h"
#include "streams/MimeLibrary.h"
#include "ui/finder/CardPreviewAssets.h"
#include "ui/finder/MailPreviewAsset.h"
#include "ui/finder/PreviewAsset.h"
#include "ui/finder/PreviewHelper.h"
#include "tests/qml/RenderProgramStart.h"

namespace {

// Fixed mail, vCard and calendar texts are wrapped in PreviewAsset objects, and RenderOne shows
// each of these as the viewModel of a view and saves the window as a picture. Two optional hooks
// steer a picture: `ready` is polled until the content has arrived, then `prepare` acts on the
// page, such as by pressing a button. The assets hang on one owner object, which is deleted while
// the QML engine and the application still exist. Failed pictures are counted and turn the exit
// code to 1.
const char kMail[] =
    "From: Anna Berg <anna@example.org>\r\n"
    "To: Bob <bob@example.org>, Carl Dahl <carl@example.org>, Dana Eriksson <dana@example.org>, "
    "Erin Fors <erin@example.org>, Fred Gran <fred@example.org>, Gun Holm <gun@example.org>, "
    "Hans Ivarsson <hans@example.org>\r\n"
    "Cc: team@example.org\r\n"
    "Subject: Quarterly figures\r\n"
    "Date: Mon, 05 Jan 2026 09:00:00 +0000\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"mix\"\r\n"
    "\r\n"
    "--mix\r\n"
    "Content-Type: text/html; charset=utf-8\r\n"
    "\r\n"
    "<html><body><p>Hello Bob,</p><p>the figures are attached.</p>"
    "<img src=\"http://127.0.0.1:9/remote.png\"></body></html>\r\n"
    "--mix\r\n"
    "Content-Type: text/plain; name=\"figures.csv\"\r\n"
    "Content-Disposition: attachment; filename=\"figures.csv\"\r\n"
    "\r\n"
    "a,b\r\n"
    "--mix\r\n"
    "Content-Type: application/pdf; name=\"report.pdf\"\r\n"
    "Content-Disposition: attachment; filename=\"report.pdf\"\r\n"
    "\r\n"
    "%PDF-1.4\r\n"
    "--mix--\r\n";

// A round takes up to about 10 ms of events and then 5 ms of sleep, so the default lasts at least
// 200 ms, Settle(5) at least 25 ms and Settle(100) at least 500 ms.
void Settle(int rounds = 40)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The visible item of that name (delegates repeat names).
QQuickItem* FindItem(QQuickItem* root, const char* name)
{
    // isVisible() is also false when a parent is hidden, so a button in a collapsed part of the
    // page is passed over. The search goes depth first through the visual children and returns the
    // first match, or null.
    if (root->objectName() == QLatin1String(name) && root->isVisible())
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = FindItem(child, name))
            return found;
    }
    return nullptr;
}

// Shows one view and saves it, in a fixed order: create, show, wait for `ready`, settle, run
// `prepare`, settle again, grab. Either hook may be left empty. Returns false when the view cannot
// be loaded or the picture cannot be written; a `ready` that stays false does not count as a
// failure.
bool RenderOne(const char* url, QObject* viewModel, const QVariantMap& extra, const QString& output,
               const std::function<void(QQuickItem*)>& prepare = {}, const std::function<bool()>& ready = {})
{
    QQmlComponent component(&VMRAppCommon::VMRApp::Instance()->GetEngine(), QUrl(QString::fromLatin1(url)));
    // Works on a copy, and a "viewModel" entry in `extra` would be replaced by the argument.
    QVariantMap properties = extra;
    properties.insert(QStringLiteral("viewModel"), QVariant::fromValue(viewModel));
    std::unique_ptr<QObject> object(component.createWithInitialProperties(properties));
    auto* item = qobject_cast<QQuickItem*>(object.get());
    if (!item) {
        std::fprintf(stderr, "cannot load %s: %s\n", url, qPrintable(component.errorString()));
        return false;
    }
    QQuickWindow window;
    window.resize(800, 600);
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(800, 600));
    window.show();
    Settle();
    // A mail's body has loaded once the remote image in it was blocked.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The first test skips the wait when no hook was given, since calling an empty std::function
    // throws. The deadline runs on the steady clock, so a change of the system time cannot stretch
    // or cut it.
    while (ready && !ready() && std::chrono::steady_clock::now() < until)
        Settle(5);
    // The web engine renders in a process of its own, so content that has arrived may not be on
    // the screen yet; this leaves at least half a second for it.
    Settle(100);
    // Runs after the wait, so that the items it looks for have been created and laid out.
    if (prepare) {
        prepare(item);
        Settle(100);
    }
    const QImage picture = window.grabWindow();
    // The page is detached and deleted before `window`, which is destroyed on return. The view
    // model belongs to the caller and may serve the next picture.
    item->setParentItem(nullptr);
    object.reset();
    Settle();
    if (picture.isNull() || !picture.save(output)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return false;
    }
    return true;
}

// Makes a new row on each call, so assets do not share one. The date is in Unix seconds:
// 1767603600 is 5 January 2026, 09:00 UTC, the same moment as the Date header in kMail, and the
// sender and subject match that mail too.
std::shared_ptr<DraveneMIMEEngineCommon::EmailInfo> MailRow()
{
    auto row = std::make_shared<DraveneMIMEEngineCommon::EmailInfo>();
    row->name = "Anna Berg <anna@example.org>";
    row->subject = "Quarterly figures";
    row->date = 1767603600;
    row->flags = 1;
    row->size = 2048;
    row->rowId = 7;
    return row;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: render_preview_views OUTPUT_FOLDER\n");
        return 2;
    }
    qputenv("QT_QUICK_BACKEND", "software");
    // Chromium's sandbox cannot start in some surroundings, for example as root in a container.
    // This and the flag below, which turns the GPU off, are read when the web engine starts and so
    // must be set before it.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    VelmoorRenderTest::RenderProgram program = VelmoorRenderTest::StartRenderProgram(argc, argv, "preview");
    // A reference into `program`, still valid after program.application is reset below.
    const std::filesystem::path& home = program.home;
    if (!program.application)
        return 1;

    // The MIME library has to be initialised before the mail is parsed below.
    DraveneMIMEEngineCommon::InitMimeLibrary();
    int failed = 0;
    {
        // Parent of the preview assets made with plain `new` below; deleting it deletes them.
        auto owner = std::make_unique<QObject>();
        auto helper = VMRAppCommon::MakePreviewHelper(owner.get());
        // The mail has an HTML body with one remote image, for the remote-content bar, and two
        // attachments, for the list that is expanded. Its seven To addresses make the header row
        // long enough for the "more" button.
        const std::string text = kMail;
        // `parsed` lives to the end of the block, so it outlasts the assets, which go with
        // owner.reset().
        DraveneMIMEEngineCommon::EMLEmailAsset parsed(std::make_shared<std::vector<uint8_t>>(text.begin(), text.end()), 0);
        auto* mail = new PreviewAsset(owner.get(), helper, MailRow(), nullptr, QString(),
                                      QStringLiteral("Work mail"), QStringLiteral("Inbox/Reports"));
        mail->setAssetData(new MailPreviewAsset(mail, parsed.GetMessage(), home / "cache"));
        mail->activate();
        // Builds a `prepare` hook that emits the named button's clicked signal directly, with no
        // mouse event or position involved. A missing button is reported on stderr while the
        // picture is still saved, so the page then appears unpressed. The captured pointer must
        // stay valid, which string literals do.
        auto click = [](const char* name) {
            return [name](QQuickItem* root) {
                if (QQuickItem* button = FindItem(root, name))
                    QMetaObject::invokeMethod(button, "clicked");
                else
                    std::fprintf(stderr, "no %s\n", name);
            };
        };
        // The four mail pictures share one asset. If the value is still 1 from an earlier picture,
        // the wait ends at once and the fixed Settle rounds alone give the new page its time.
        auto blocked = [mail] { return mail->GetAllowRemoteMedia() == 1; };
        if (!RenderOne("qrc:/MailAssetView.qml", mail, {}, folder + QStringLiteral("/mail-remote-bar.png"), {}, blocked))
            ++failed;
        if (!RenderOne("qrc:/MailAssetView.qml", mail, {}, folder + QStringLiteral("/mail-attachments-expanded.png"),
                       click("expandAttachments"), blocked))
            ++failed;
        if (!RenderOne("qrc:/MailAssetView.qml", mail, {}, folder + QStringLiteral("/mail-recipients-more.png"),
                       click("moreButton"), blocked))
            ++failed;
        // The find bar is opened through a function of the page's root item, so no search for a
        // button is needed.
        if (!RenderOne("qrc:/MailAssetView.qml", mail, {}, folder + QStringLiteral("/mail-find-bar.png"),
                       [](QQuickItem* root) { QMetaObject::invokeMethod(root, "openFindBar"); }, blocked))
            ++failed;

        auto contactRow = std::make_shared<DraveneMIMEEngineCommon::ContactInfo>();
        contactRow->name = u"Anna Berg";
        auto* contact = new PreviewAsset(owner.get(), helper, contactRow, nullptr, QString(),
                                         QStringLiteral("Contacts"), QStringLiteral("Address Book"));
        // The row holds just the name; the other details come from this card. It has one phone
        // number without a type and one marked WORK, so both forms are in the picture.
        contact->setAssetData(new ContactPreviewAsset(
            contact, std::string("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna Berg\r\nTITLE:Engineer\r\nORG:Acme\r\n"
                                 "TEL:+1 555 0100\r\nTEL;TYPE=WORK:+1 555 0101\r\nEMAIL;TYPE=WORK:anna@acme.example\r\n"
                                 "ADR;TYPE=HOME:;;Main Street 1;Springfield;;12345;USA\r\nNOTE:Met at the fair.\r\n"
                                 "END:VCARD\r\n")));
        if (!RenderOne("qrc:/ContactAssetView.qml", contact, {}, folder + QStringLiteral("/contact.png")))
            ++failed;

        auto eventRow = std::make_shared<DraveneMIMEEngineCommon::CalendarEventInfo>();
        eventRow->subject = u"Planning";
        auto* event = new PreviewAsset(owner.get(), helper, eventRow, nullptr, QString(), QStringLiteral("Calendar"),
                                       QStringLiteral("Work"));
        // One attendee has a CN name and the other just an address, so the picture covers both
        // forms.
        event->setAssetData(new CalendarPreviewAsset(
            event, std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:e1\r\nDTSTART:20260105T090000Z\r\n"
                               "DTEND:20260105T100000Z\r\nSUMMARY:Planning\r\nLOCATION:Room 4\r\n"
                               "ORGANIZER;CN=Carol:mailto:carol@example.org\r\n"
                               "ATTENDEE;CN=Dana:mailto:dana@example.org\r\nATTENDEE:mailto:erin@example.org\r\n"
                               "DESCRIPTION:Bring the figures.\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")));
        if (!RenderOne("qrc:/CalendarAssetView.qml", event, {}, folder + QStringLiteral("/calendar.png")))
            ++failed;

        // This asset is given no data, and the view's own `loading` property puts it into the
        // waiting state.
        auto* waiting = new PreviewAsset(owner.get(), helper, MailRow(), nullptr, QString(), QStringLiteral("Work mail"),
                                         QStringLiteral("Inbox"));
        if (!RenderOne("qrc:/GenericAssetView.qml", waiting, {{QStringLiteral("loading"), true}},
                       folder + QStringLiteral("/generic-loading.png")))
            ++failed;
        auto* broken = new PreviewAsset(owner.get(), helper, MailRow(), nullptr, QString(), QStringLiteral("Work mail"),
                                        QStringLiteral("Inbox"));
        // The data object is made from an empty pointer, so there is no mail behind it; this gives
        // the failed state.
        broken->setAssetData(new MailPreviewAsset(broken, DraveneMIMEEngineCommon::DataFinderAssetInfoPtr()));
        if (!RenderOne("qrc:/GenericAssetView.qml", broken, {}, folder + QStringLiteral("/generic-failed.png")))
            ++failed;
        // Deletes the assets while the QML engine still exists, then handles the events this
        // leaves behind.
        owner.reset();
        Settle();
    }
    DraveneCommon::GetAppPreferences()->Close();
    // Comes after the pages and assets are gone and before the QApplication is released.
    delete VMRAppCommon::VMRApp::Instance();
    program.application.reset();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return failed == 0 ? 0 : 1;
}
