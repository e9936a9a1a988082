// The real program with one addition for the desktop test: once start-up has ended the splash,
// one activity item is shown on the dashboard list and as a desktop message.
#include "app/ProgramEntry.h"
#include "app/VMRApp.h"
#include "ui/framework/DVUINotificationItem.h"

#include <QApplication>

int main(int argc, char** argv)
{
    std::shared_ptr<QApplication> application = VMRAppCommon::PrepareProgram(argc, argv);
    if (!application)
        return -1;
    VMRAppCommon::VMRApp* app = VMRAppCommon::VMRApp::Instance();
    QObject::connect(app, &VMRAppCommon::VMRApp::endSplash, app, [app] {
        auto item = MakeViewModel<DVUINotificationItem>("com.orvane.desktoptest", DVUINotificationItem::INFO_NOTIFICATION, 1,
                                                        "qrc:/Common/Resources/error_64.png", "Backup failed", false);
        item->SetDesc("Desktop test message");
        app->ShowDesktopNotification(item, true);
    });
    return VMRAppCommon::RunProgram(application, argc, argv);
}
