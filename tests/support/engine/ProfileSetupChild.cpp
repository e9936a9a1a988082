// The first process of the tests that span two processes: starts the engine in a data folder as
// the program does, sets up an MBOX backup profile of a mail folder and ends, printing
// "SETUP <result>"; asked to, it also backs the profile up first ("BACKUP <result>"). The parent
// then starts the engine again over the same folder, as the next day's program would.
//
// Arguments: data folder, mail folder, stores folder, "space" (locations in the local-disk space)
// or "outside" (locations that name no space), and optionally "backup". A mail folder of the form
// "imap:PORT:USER:PASSWORD:CA-FILE" sets up an IMAP profile of that account on the loopback
// server instead, its password kept in the engine's key chain.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include "core/threads/ThreadTargets.h"
#include "profiles/engine/IVMRProfile.h"
#include "streams/MimeLibrary.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "tests/support/engine/IMAPAccountProfile.h"

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: %s DATA MAIL STORES space|outside [backup]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    QObject mainObject;
    QThread notificationThread;
    notificationThread.start();
    notificationThread.moveToThread(&notificationThread);
    DraveneCommon::SetMainThreadObject(&mainObject);
    DraveneCommon::SetNotificationThreadObject(&notificationThread);
    DraveneMIMEEngineCommon::InitMimeLibrary();

    int result = -1;
    {
        VelmoorTest::EngineStart engine{std::filesystem::path(argv[1])};
        result = engine.Start();
        if (result == 0) {
            VelmoorTest::MBOXProfileOptions options;
            options.outsideSpaces = std::strcmp(argv[4], "outside") == 0;
            std::shared_ptr<VMRAppCommon::VMRProfileSetupInfo> setup;
            if (std::strncmp(argv[2], "imap:", 5) == 0) {
                setup = VelmoorTest::IMAPAccountProfileSetup(*engine.Keychain(), argv[2] + 5, argv[3], options);
            } else {
                setup = VelmoorTest::MBOXProfileSetup(argv[2], argv[3], options);
            }
            VMRAppCommon::ProfilePtr profile;
            result = setup ? engine.ProfileManager()->SetupProfile(setup, nullptr, nullptr, nullptr, true, profile) : 2;
            if (result == 0 && argc == 6 && std::strcmp(argv[5], "backup") == 0) {
                const int backedUp = profile->SyncWithSource(true);
                std::printf("BACKUP %d\n", backedUp);
                if (backedUp != 0)
                    result = backedUp;
            }
        }
    }
    std::printf("SETUP %d\n", result);
    std::fflush(stdout);
    DraveneCommon::SetMainThreadObject(nullptr);
    DraveneCommon::SetNotificationThreadObject(nullptr);
    notificationThread.quit();
    notificationThread.wait();
    return result == 0 ? 0 : 1;
}
