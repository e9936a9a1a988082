// The sidebar, its entries and the bar chart offscreen with Qt Quick Test, under the program's own
// theme and font sizes, bound to stand-in models with the view models' names.
#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQuickTest>

#include <memory>

#include "app/VMRColorTheme.h"
#include "app/VMRUIDefaults.h"
#include "core/threads/ThreadTargets.h"
#include "tests/qml/dashboard/DashboardStandIns.h"
#include "ui/framework/AppInstance.h"
#include "ui/framework/DVUINotificationItem.h"

namespace {

class AppStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(bool dashEnabled MEMBER dashEnabled_ NOTIFY dashEnabledChanged)
public:
    QString title() const { return QStringLiteral("Velmoor"); }
    QString version() const { return QStringLiteral("2.0 (24295) 64-bit"); }
    Q_INVOKABLE QString getShortFormatDate(const QDateTime& date) const
    {
        // The C locale keeps the text the same on each machine: 1 January 2024 gives "Mon 1".
        return QLocale::c().toString(date.date(), QStringLiteral("ddd d"));
    }

Q_SIGNALS:
    void dashEnabledChanged();

private:
    bool dashEnabled_ = false;
};

// Makes models for the QML tests and keeps them alive until the factory itself is destroyed, so
// objects from earlier test functions stay valid.
class StandInFactory : public QObject {
    Q_OBJECT
public:
    // [{title, icon, subItems: [{title, icon}]}]
    Q_INVOKABLE QObject* sidebar(const QVariantList& entries)
    {
        std::vector<VelmoorViewTest::SidebarEntryText> texts;
        for (const QVariant& value : entries) {
            const QVariantMap entry = value.toMap();
            // A missing key yields an invalid QVariant, which reads as an empty string or an empty
            // list; a test may leave out icon or subItems.
            VelmoorViewTest::SidebarEntryText text {entry.value("title").toString(), entry.value("icon").toString(), {}};
            for (const QVariant& sub : entry.value("subItems").toList())
                text.subItems.emplace_back(sub.toMap().value("title").toString(), sub.toMap().value("icon").toString());
            texts.push_back(std::move(text));
        }
        // Made without a parent, because owned_ deletes it.
        return Owned(new VelmoorViewTest::SidebarStandIn(nullptr, texts));
    }
    Q_INVOKABLE QObject* dash() { return Owned(new VelmoorViewTest::DashStandIn(nullptr)); }
    Q_INVOKABLE QObject* object() { return Owned(new QObject()); }

private:
    QObject* Owned(QObject* object)
    {
        owned_.emplace_back(object);
        // Without this the QML engine could take over a parentless object returned from an
        // invokable and collect it, and owned_ would then delete it a second time.
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
        return object;
    }
    std::vector<std::unique_ptr<QObject>> owned_;
};

// Quick Test calls these slots by name: applicationAvailable once before any QML is loaded,
// qmlEngineAvailable for each test file's engine, and cleanupTestCase at the end.
class DashboardViewsSetup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void applicationAvailable()
    {
        // Made in this hook, on the thread that runs the tests, before its address is handed over
        // as the main thread's object.
        anchor_ = std::make_unique<QObject>();
        DraveneCommon::SetMainThreadObject(anchor_.get());
        VMRAppCommon::SetAppObject(&app_);
        qmlRegisterUncreatableType<DVUINotificationItem>("DVUINotificationItem", 1, 0, "NotificationType",
                                                         QStringLiteral("NotificationType cannot be created"));
        // The callback runs when an engine first needs the singleton, and that engine then owns
        // the returned object; hence a new one for each call.
        qmlRegisterSingletonType<VMRAppCommon::VMRColorTheme>(
            "VMRCommon", 1, 0, "VMRColorTheme",
            [](QQmlEngine*, QJSEngine*) -> QObject* { return new VMRAppCommon::VMRColorTheme(nullptr); });
        qmlRegisterSingletonType<VMRAppCommon::VMRUIDefaults>(
            "VMRCommon", 1, 0, "VMRUIDefaults",
            [](QQmlEngine*, QJSEngine*) -> QObject* { return VMRAppCommon::VMRUIDefaults::Create(); });
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        // The same factory and app object serve each engine, so a dashEnabled value set in one
        // test file is still there in the next.
        engine->rootContext()->setContextProperty(QStringLiteral("standIns"), &factory_);
        engine->rootContext()->setContextProperty(QStringLiteral("vmrApp"), &app_);
    }
    // Withdraws the pointer while app_ still exists, as app_ is a member and goes away with this
    // setup object.
    void cleanupTestCase() { VMRAppCommon::SetAppObject(nullptr); }

private:
    std::unique_ptr<QObject> anchor_;
    StandInFactory factory_;
    AppStandIn app_;
};

}  // namespace

// Supplies main(). The .moc include below is needed because the Q_OBJECT classes are declared in
// this source file.
QUICK_TEST_MAIN_WITH_SETUP(velmoor_dashboard_views, DashboardViewsSetup)

#include "DashboardViewsTestMain.moc"
