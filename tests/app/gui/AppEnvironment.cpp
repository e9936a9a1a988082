// Creates the application once for every test of this program.
#include "app/VMRApp.h"
#include "core/sqlite/AppPreferences.h"
#include "platform/HostPath.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>

namespace {

class AppEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        home_ = std::filesystem::temp_directory_path() / ("velmoor-app-gui-" + std::to_string(getpid()));
        std::filesystem::create_directories(home_);
        setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
        setenv("VELMOOR_DARK_MODE", "0", 1);
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "test_app_gui";
        static char* argv[] = {name, nullptr};
        application_ = VMRAppCommon::CreateApplication(argc, argv, "Velmoor - Solo");
        ASSERT_TRUE(application_);
        DraveneCommon::GetAppPreferences()->OpenFile(DVPlatform::FromHostPath((home_ / "prefs.db").string()));
    }
    void TearDown() override
    {
        DraveneCommon::GetAppPreferences()->Close();
        delete VMRAppCommon::VMRApp::Instance();
        application_.reset();
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
    }

private:
    std::filesystem::path home_;
    std::shared_ptr<QApplication> application_;
};

const testing::Environment* const kAppEnvironment = testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace
