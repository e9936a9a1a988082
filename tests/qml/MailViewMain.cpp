// The mail preview offscreen, loaded through the program's own engine (types, theme, web engine
// and "cid" scheme): a body above the 2 MB a page handed over as text may have still loads;
// remote content reaches a loopback server only after "enable", or at once when the preference
// to load it is set; a clicked link leaves the view only for web and mail addresses.
#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <chrono>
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
#include "ui/finder/MailPreviewAsset.h"
#include "ui/finder/PreviewAsset.h"
#include "ui/finder/PreviewHelper.h"

namespace {

bool Until(const std::function<bool()>& condition, int seconds = 20)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void Settle(int milliseconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

QQuickItem* Find(QQuickItem* item, const QString& name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = Find(child, name))
            return found;
    }
    return nullptr;
}

// Answers every request with an empty picture and counts the requests.
class CountingServer : public QTcpServer {
public:
    CountingServer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    ++requests;
                    socket->write("HTTP/1.0 200 OK\r\nContent-Type: image/png\r\nContent-Length: 0\r\n\r\n");
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    int requests = 0;
};

class LinkRecorder : public QObject {
    Q_OBJECT
public:
    QStringList seen;
public Q_SLOTS:
    void open(const QUrl& url) { seen << url.toString(); }
};

class MailView : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (auto* item = qobject_cast<QQuickItem*>(view_.get()))
            item->setParentItem(nullptr);
        view_.reset();
        owner_.reset();
        Settle(100);
        DraveneCommon::GetAppPreferences()->Remove("com.orvane.viewer.autoLoadRemoteContent");
    }

    // The view of a mail whose HTML body is given, through a finder's own profile and handler.
    QQuickItem* Show(const std::string& html)
    {
        const std::string text = "From: Anna <anna@example.org>\r\nTo: bob@example.org\r\nSubject: Body\r\n"
                                 "MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" +
                                 html + "\r\n";
        DraveneMIMEEngineCommon::EMLEmailAsset parsed(std::make_shared<std::vector<uint8_t>>(text.begin(), text.end()), 0);
        owner_ = std::make_unique<QObject>();
        helper_ = VMRAppCommon::MakePreviewHelper(owner_.get());
        auto row = std::make_shared<DraveneMIMEEngineCommon::EmailInfo>();
        row->subject = "Body";
        preview_ = new PreviewAsset(owner_.get(), helper_, row, nullptr, QString(), QStringLiteral("Work mail"),
                                    QStringLiteral("Inbox"));
        preview_->setAssetData(new MailPreviewAsset(preview_, parsed.GetMessage(), home_ / "cache"));
        preview_->activate();
        component_ = std::make_unique<QQmlComponent>(&VMRAppCommon::VMRApp::Instance()->GetEngine(),
                                                     QUrl(QStringLiteral("qrc:/MailAssetView.qml")));
        view_.reset(component_->createWithInitialProperties(
            {{"viewModel", QVariant::fromValue(static_cast<QObject*>(preview_))}}));
        auto* item = qobject_cast<QQuickItem*>(view_.get());
        EXPECT_NE(item, nullptr) << component_->errorString().toStdString();
        if (!item)
            return nullptr;
        window_.resize(800, 600);
        item->setParentItem(window_.contentItem());
        item->setSize(QSizeF(800, 600));
        window_.show();
        return item;
    }
    QString Title(QQuickItem* view) { return Find(view, QStringLiteral("mailBody"))->property("title").toString(); }

    std::filesystem::path home_ = std::filesystem::temp_directory_path() / ("velmoor-mail-view-" + std::to_string(getpid()));
    std::unique_ptr<QObject> owner_;
    std::shared_ptr<VMRAppCommon::PreviewHelper> helper_;
    PreviewAsset* preview_ = nullptr;
    std::unique_ptr<QQmlComponent> component_;
    std::unique_ptr<QObject> view_;
    QQuickWindow window_;
};

}  // namespace

TEST_F(MailView, ABodyAboveTwoMegabytesLoads)
{
    std::string html = "<html><head><title>big body</title></head><body><p>";
    while (html.size() < 2500 * 1024)
        html += "All work and no play makes Jack a dull boy. ";
    html += "</p></body></html>";
    QQuickItem* view = Show(html);
    ASSERT_TRUE(view);
    EXPECT_TRUE(Until([&] { return Title(view) == QStringLiteral("big body"); }, 60)) << Title(view).toStdString();
    EXPECT_TRUE(Find(view, QStringLiteral("mailBody"))->property("url").toString().startsWith(QStringLiteral("cid:htmlsource")));
}

TEST_F(MailView, RemoteContentWaitsForEnable)
{
    CountingServer server;
    const std::string html = "<html><head><title>remote</title></head><body><img src=\"http://127.0.0.1:" +
                             std::to_string(server.serverPort()) + "/x.png\"><img src=\"cid:nothing\"></body></html>";
    QQuickItem* view = Show(html);
    ASSERT_TRUE(view);
    ASSERT_TRUE(Until([&] { return Title(view) == QStringLiteral("remote"); }));
    EXPECT_TRUE(Until([&] { return preview_->GetAllowRemoteMedia() == 1; }));
    Settle(500);
    EXPECT_EQ(server.requests, 0);
    QQuickItem* bar = Find(view, QStringLiteral("remoteBar"));
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisible());
    QMetaObject::invokeMethod(Find(view, QStringLiteral("enableRemoteButton")), "clicked");
    EXPECT_TRUE(Until([&] { return server.requests >= 1; }));
    EXPECT_EQ(preview_->GetAllowRemoteMedia(), 2);
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(MailView, WithTheAutoLoadPreferenceNothingIsBlocked)
{
    ASSERT_EQ(DraveneCommon::GetAppPreferences()->SetString("com.orvane.viewer.autoLoadRemoteContent", "1"), 0);
    CountingServer server;
    const std::string html = "<html><head><title>remote</title></head><body><img src=\"http://127.0.0.1:" +
                             std::to_string(server.serverPort()) + "/x.png\"></body></html>";
    QQuickItem* view = Show(html);
    ASSERT_TRUE(view);
    EXPECT_TRUE(Until([&] { return server.requests >= 1; }));
    EXPECT_EQ(preview_->GetAllowRemoteMedia(), 0);
}

TEST_F(MailView, AClickedLinkLeavesOnlyForWebAndMail)
{
    LinkRecorder recorder;
    const char* schemes[] = {"http", "https", "mailto", "file", "smb", "ms-settings"};
    for (const char* scheme : schemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
    struct Case {
        const char* href;
        bool opened;
    };
    const Case cases[] = {{"file:///etc/passwd", false}, {"smb://server/share", false}, {"ms-settings:privacy", false},
                          {"https://example.org/page", true}, {"mailto:bob@example.org", true}};
    for (const Case& test : cases) {
        recorder.seen.clear();
        const std::string html = std::string("<html><head><title>link</title></head><body style=\"margin:0\">") +
                                 "<a href=\"" + test.href +
                                 "\" style=\"display:block;position:absolute;left:0;top:0;width:100%;height:100%\">"
                                 "link</a></body></html>";
        QQuickItem* view = Show(html);
        ASSERT_TRUE(view);
        ASSERT_TRUE(Until([&] { return Title(view) == QStringLiteral("link"); }));
        Settle(300);
        QQuickItem* body = Find(view, QStringLiteral("mailBody"));
        const QPointF centre = body->mapToScene(QPointF(body->width() / 2, body->height() / 2));
        QTest::mouseClick(&window_, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        Settle(1500);
        EXPECT_EQ(recorder.seen.size(), test.opened ? 1 : 0) << test.href;
        // The view itself stays on the mail.
        EXPECT_EQ(Title(view), QStringLiteral("link")) << test.href;
        view_.reset();
        owner_.reset();
    }
    for (const char* scheme : schemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("velmoor-mail-view-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("VELMOOR_DARK_MODE", "0", 1);
    ::testing::InitGoogleTest(&argc, argv);
    auto application = VMRAppCommon::CreateApplication(argc, argv, "Velmoor - Solo");
    if (!application)
        return 1;
    DraveneMIMEEngineCommon::InitMimeLibrary();
    DraveneCommon::GetAppPreferences()->OpenFile(DVPlatform::FromHostPath((home / "prefs.db").string()));
    const int result = RUN_ALL_TESTS();
    DraveneCommon::GetAppPreferences()->Close();
    delete VMRAppCommon::VMRApp::Instance();
    application.reset();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return result;
}

#include "MailViewMain.moc"
