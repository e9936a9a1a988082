// The password sign-in page offscreen, bound to its real model: the Continue check (empty user
// name when editable, empty password, a read-only account not refused), what reaches the model's
// handler, the text when nobody waits, and no QML warning on the way.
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
#include "ui/settings/GenericAuthViewModel.h"

namespace {

QGuiApplication& AuthViewApplication()
{
    static int argc = 1;
    static char name[] = "velmoor_view_tests";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return *app;
}

void SettleAuthView()
{
    for (int i = 0; i < 25; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

QQuickItem* FindAuthItem(QQuickItem* item, const QString& name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = FindAuthItem(child, name))
            return found;
    return nullptr;
}

// The program's two style singletons, as far as the page reads them.
void RegisterStyleSingletons(const QTemporaryDir& folder)
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    const QString defaults = folder.filePath(QStringLiteral("Defaults.qml"));
    const QString theme = folder.filePath(QStringLiteral("Theme.qml"));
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

std::vector<std::string>& Warnings()
{
    static std::vector<std::string> warnings;
    return warnings;
}

void CollectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        Warnings().push_back(message.toStdString());
}

struct ContinueCase {
    const char* name;
    bool allowUserEdit;
    QString user;
    QString password;
    bool handled;  // a continue handler is set
    // Expected:
    std::string error;
    std::vector<std::string> calls;
};

TEST(GenericAuthView, ContinueChecksTheFields)
{
    AuthViewApplication();
    VelmoorTest::QtThreads qt;
    QTemporaryDir folder;
    RegisterStyleSingletons(folder);
    const ContinueCase cases[] = {
        {"both filled", true, "anna", "pass word", true, " ", {"anna|pass word"}},
        {"empty user name", true, "", "pass word", true, "Username cannot be empty", {}},
        {"empty password", true, "anna", "", true, "Password cannot be empty", {}},
        {"empty read-only user is not refused", false, "", "pass word", true, " ", {"|pass word"}},
        {"nobody waits", true, "anna", "pass word", false, "Incorrect password, please retry.", {}},
    };
    for (const ContinueCase& c : cases) {
        SCOPED_TRACE(c.name);
        Warnings().clear();
        QtMessageHandler previous = qInstallMessageHandler(&CollectWarnings);
        auto model = MakeViewModel<GenericAuthViewModel>();
        model->SetAllowUserEdit(c.allowUserEdit);
        model->SetUser(Utf8Text(c.user));
        std::vector<std::string> calls;
        if (c.handled)
            model->SetContinueHandler([&](const std::string& user, const std::string& password) {
                calls.push_back(user + "|" + password);
            });
        {
            QQmlEngine engine;
            QQuickView view(&engine, nullptr);
            view.setInitialProperties({{"viewModel", QVariant::fromValue<QObject*>(model.get())}});
            view.setResizeMode(QQuickView::SizeRootObjectToView);
            view.setSource(QUrl::fromLocalFile(QStringLiteral(VELMOOR_QML_DIR "/GenericAuthView.qml")));
            ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
            view.resize(600, 320);
            view.show();
            SettleAuthView();
            QQuickItem* root = view.rootObject();
            QQuickItem* userField = FindAuthItem(root, QStringLiteral("userField"));
            QQuickItem* passwordField = FindAuthItem(root, QStringLiteral("passwordField"));
            ASSERT_TRUE(userField && passwordField);
            EXPECT_EQ(userField->property("readOnly").toBool(), !c.allowUserEdit);
            EXPECT_EQ(passwordField->property("echoMode").toInt(), 2) << "the password is masked";
            EXPECT_TRUE(passwordField->property("text").toString().isEmpty()) << "the password row starts empty";
            EXPECT_FALSE(FindAuthItem(root, QStringLiteral("errorText"))->isVisible());
            userField->setProperty("text", c.user);
            passwordField->setProperty("text", c.password);
            QMetaObject::invokeMethod(FindAuthItem(root, QStringLiteral("continueButton")), "clicked");
            SettleAuthView();
            EXPECT_EQ(model->GetError().toStdString(), c.error);
            EXPECT_EQ(FindAuthItem(root, QStringLiteral("errorText"))->property("text").toString().toStdString(), c.error);
            EXPECT_EQ(calls, c.calls);
        }
        SettleAuthView();
        qInstallMessageHandler(previous);
        EXPECT_TRUE(Warnings().empty()) << Warnings().front();
    }
}

}  // namespace
