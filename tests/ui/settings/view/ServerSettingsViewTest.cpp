// The mail-server and file-server forms offscreen, bound to their real models: the main button's
// checks in their order and texts, what reaches the handler, the masked password rows that never
// show a stored password, the rows each kind of account shows, and no QML warning on the way.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtQml>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/core/threads/ThreadTestSupport.h"
#include "ui/settings/FileServerSettingsViewModel.h"
#include "ui/settings/MailServerSettingsViewModel.h"

namespace {

void StartServerViewApplication()
{
    static int argc = 1;
    static char name[] = "velmoor_view_tests";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    if (QCoreApplication::instance() == nullptr)
        new QGuiApplication(argc, argv);
}

void SettleServerView()
{
    for (int i = 0; i < 25; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

QQuickItem* FindServerViewItem(QQuickItem* item, const QString& name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = FindServerViewItem(child, name))
            return found;
    return nullptr;
}

// The singletons' files live as long as the process: the engine reads them again for every view.
void RegisterServerViewSingletons()
{
    static QTemporaryDir* folderHolder = nullptr;
    if (folderHolder != nullptr)
        return;
    folderHolder = new QTemporaryDir();
    const QTemporaryDir& folder = *folderHolder;
    const QString defaults = folder.filePath(QStringLiteral("ServerDefaults.qml"));
    const QString theme = folder.filePath(QStringLiteral("ServerTheme.qml"));
    QFile out(defaults);
    out.open(QIODevice::WriteOnly);
    out.write("pragma Singleton\nimport QtQuick\nQtObject { property int subSectionFontSize: 16 }\n");
    out.close();
    QFile colors(theme);
    colors.open(QIODevice::WriteOnly);
    colors.write("pragma Singleton\nimport QtQuick\nQtObject { property string errorText: \"#d0312d\" }\n");
    colors.close();
    qmlRegisterSingletonType(QUrl::fromLocalFile(defaults), "VMRCommon", 1, 0, "VMRUIDefaults");
    qmlRegisterSingletonType(QUrl::fromLocalFile(theme), "VMRCommon", 1, 0, "VMRColorTheme");
}

std::vector<std::string>& ServerViewWarnings()
{
    static std::vector<std::string> warnings;
    return warnings;
}

void CollectServerViewWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // The forms' icons come from the program's resources, which this test does not load.
    if (type != QtDebugMsg && type != QtInfoMsg && !message.contains(QStringLiteral("qrc:/")))
        ServerViewWarnings().push_back(message.toStdString());
}

// One form shown in a view for the duration of a case.
class FormView {
public:
    FormView(QObject* model, const char* file)
    {
        view_.setInitialProperties({{"viewModel", QVariant::fromValue<QObject*>(model)}});
        view_.setResizeMode(QQuickView::SizeRootObjectToView);
        view_.setSource(QUrl::fromLocalFile(QStringLiteral(VELMOOR_QML_DIR "/") + QString::fromLatin1(file)));
        view_.resize(600, 420);
        view_.show();
        SettleServerView();
    }
    bool Ready() const { return view_.status() == QQuickView::Ready && view_.rootObject(); }
    std::string Errors() const { return view_.errors().value(0).toString().toStdString(); }
    QQuickItem* Item(const char* name) { return FindServerViewItem(view_.rootObject(), QString::fromLatin1(name)); }
    void Click(const char* name)
    {
        QMetaObject::invokeMethod(Item(name), "clicked");
        SettleServerView();
    }
    void Type(const char* name, const QString& text)
    {
        QQuickItem* field = Item(name);
        field->setProperty("text", text);
        QMetaObject::invokeMethod(field, "textEdited");
        SettleServerView();
    }

private:
    QQmlEngine engine_;
    QQuickView view_{&engine_, nullptr};
};

struct MailCase {
    const char* name;
    bool editExisting;
    int authType;  // form order
    QString address;
    QString password;
    bool manual;
    // Expected:
    std::string error;
    std::vector<bool> logins;
};

TEST(ServerSettingsView, MailFormChecksInOrder)
{
    StartServerViewApplication();
    VelmoorTest::QtThreads qt;
    RegisterServerViewSingletons();
    const MailCase cases[] = {
        {"both empty: the address first", false, 0, "", "", false, "Email address cannot be empty", {}},
        {"empty password", false, 0, "anna@example.org", "", false, "Password cannot be empty", {}},
        {"filled", false, 0, "anna@example.org", "pw", false, " ", {false}},
        {"filled after manual configuration", false, 0, "anna@example.org", "pw", true, " ", {true}},
        {"OAuth needs no password", false, 3, "anna@example.org", "", false, " ", {false}},
        {"editing keeps the stored password when the row stays empty", true, 0, "anna@example.org", "", false, " ",
         {false}},
    };
    for (const MailCase& c : cases) {
        SCOPED_TRACE(c.name);
        ServerViewWarnings().clear();
        QtMessageHandler previous = qInstallMessageHandler(&CollectServerViewWarnings);
        auto model = MakeViewModel<MailServerSettingsViewModel>(0, c.editExisting, false);
        model->setAuthType(c.authType);
        // A stored password handed to the form is never shown in it.
        model->SetPassword("stored secret");
        std::vector<bool> logins;
        model->SetCompletionHandler([&](bool advanced) { logins.push_back(advanced); });
        {
            FormView form(model.get(), "MailServerSettingsView.qml");
            ASSERT_TRUE(form.Ready()) << form.Errors();
            QQuickItem* password = form.Item("passwordField");
            ASSERT_TRUE(password);
            EXPECT_EQ(password->property("echoMode").toInt(), 2) << "the password is masked";
            EXPECT_TRUE(password->property("text").toString().isEmpty());
            EXPECT_EQ(password->isVisible(), c.authType != 3);
            EXPECT_EQ(form.Item("loginButton")->property("text").toString(), c.editExisting ? "Save" : "Login");
            EXPECT_EQ(form.Item("manualButton")->isVisible(), !c.editExisting);
            EXPECT_FALSE(form.Item("hostField")->isVisible());
            form.Type("emailField", c.address);
            model->setPassword("");
            if (!c.password.isEmpty())
                form.Type("passwordField", c.password);
            if (c.manual) {
                form.Click("manualButton");
                EXPECT_TRUE(form.Item("hostField")->isVisible());
                EXPECT_TRUE(form.Item("portField")->isVisible());
                EXPECT_EQ(form.Item("portField")->property("text").toString(), "993");
                EXPECT_FALSE(form.Item("manualButton")->isVisible());
            }
            form.Click("loginButton");
            EXPECT_EQ(model->GetErrorText().toStdString(), c.error);
            EXPECT_EQ(logins, c.logins);
            EXPECT_EQ(model->GetPassword(), c.password);
        }
        SettleServerView();
        qInstallMessageHandler(previous);
        EXPECT_TRUE(ServerViewWarnings().empty()) << ServerViewWarnings().front();
    }
}

TEST(ServerSettingsView, MailFormRowsFollowTheAccount)
{
    StartServerViewApplication();
    VelmoorTest::QtThreads qt;
    RegisterServerViewSingletons();
    ServerViewWarnings().clear();
    QtMessageHandler previous = qInstallMessageHandler(&CollectServerViewWarnings);
    {
        auto ews = MakeViewModel<MailServerSettingsViewModel>(1, false, false);
        ews->setShowAdvanced(true);
        FormView form(ews.get(), "MailServerSettingsView.qml");
        ASSERT_TRUE(form.Ready()) << form.Errors();
        EXPECT_TRUE(form.Item("ewsUrlField")->isVisible());
        EXPECT_FALSE(form.Item("hostField")->isVisible());
        EXPECT_FALSE(form.Item("timeoutField")->isVisible());
        // The owner's worker shows an error with the rows open; the busy bar follows loading.
        ews->SetLoading(true);
        ews->SetErrorText("Login Failed. Please check authentication details and retry.");
        SettleServerView();
        EXPECT_TRUE(form.Item("busyBar")->isVisible());
        EXPECT_FALSE(form.Item("loginButton")->isEnabled());
        EXPECT_EQ(form.Item("errorText")->property("text").toString(),
                  "Login Failed. Please check authentication details and retry.");
    }
    {
        auto imap = MakeViewModel<MailServerSettingsViewModel>(0, true, false);
        imap->SetDeleteOption(-1);
        FormView form(imap.get(), "MailServerSettingsView.qml");
        ASSERT_TRUE(form.Ready()) << form.Errors();
        EXPECT_TRUE(form.Item("timeoutField")->isVisible());
        EXPECT_TRUE(form.Item("cancelButton")->isVisible());
        EXPECT_FALSE(form.Item("oauthSwitch")->isVisible());
        EXPECT_FALSE(form.Item("deleteChoice")->isEnabled());
        EXPECT_EQ(form.Item("deleteChoice")->property("currentIndex").toInt(), 0);
        form.Type("timeoutField", "45");
        EXPECT_EQ(imap->GetTimeout(), 45);
    }
    SettleServerView();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(ServerViewWarnings().empty()) << ServerViewWarnings().front();
}

struct FileCase {
    const char* name;
    int protocol;
    int authType;
    QString user;
    QString password;
    // Expected:
    std::string error;
    int logins;
    std::string passwordLabel;
};

TEST(ServerSettingsView, FileFormChecksInOrder)
{
    StartServerViewApplication();
    VelmoorTest::QtThreads qt;
    RegisterServerViewSingletons();
    const FileCase cases[] = {
        {"empty user", 0, 0, "", "pw", "Email address cannot be empty", 0, "Password :"},
        {"empty password", 0, 1, "anna", "", "Password cannot be empty", 0, "Password :"},
        {"filled FTP", 0, 0, "anna", "pw", " ", 1, "Password :"},
        {"SFTP key file", 1, 1, "anna", "/home/anna/.ssh/id", " ", 1, "Key file :"},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        ServerViewWarnings().clear();
        QtMessageHandler previous = qInstallMessageHandler(&CollectServerViewWarnings);
        auto model = MakeViewModel<FileServerSettingsViewModel>();
        model->setProtocol(c.protocol);
        model->setAuthType(c.authType);
        model->setPassword("stored");
        int logins = 0;
        model->SetCompletionHandler([&] { ++logins; });
        {
            FormView form(model.get(), "FileServerSettingsView.qml");
            ASSERT_TRUE(form.Ready()) << form.Errors();
            EXPECT_EQ(form.Item("passwordField")->property("echoMode").toInt(), 2);
            EXPECT_TRUE(form.Item("passwordField")->property("text").toString().isEmpty());
            EXPECT_FALSE(form.Item("protocolChoice")->isEnabled());
            EXPECT_EQ(form.Item("passwordLabel")->property("text").toString().toStdString(), c.passwordLabel);
            EXPECT_EQ(form.Item("keyButton")->isVisible(), c.passwordLabel == "Key file :");
            model->setPassword("");
            form.Type("userField", c.user);
            if (!c.password.isEmpty())
                form.Type("passwordField", c.password);
            form.Click("loginButton");
            EXPECT_EQ(model->GetErrorText().toStdString(), c.error);
            EXPECT_EQ(logins, c.logins);
        }
        SettleServerView();
        qInstallMessageHandler(previous);
        EXPECT_TRUE(ServerViewWarnings().empty()) << ServerViewWarnings().front();
    }
}

}  // namespace
