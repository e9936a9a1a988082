// The start the render programs share: a private home for the application's data and preferences
// (removed again by the caller), the light theme, and the application made over them.
#pragma once

#include <unistd.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/VMRApp.h"
#include "core/sqlite/AppPreferences.h"
#include "platform/HostPath.h"

namespace VelmoorRenderTest {

struct RenderProgram {
    std::filesystem::path home;
    // Empty when the application could not be made.
    std::shared_ptr<QApplication> application;
};

inline RenderProgram StartRenderProgram(int& argc, char** argv, const std::string& name)
{
    RenderProgram program;
    program.home = std::filesystem::temp_directory_path() / ("velmoor-render-" + name + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(program.home);
    setenv("XDG_DATA_HOME", (program.home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (program.home / "config").c_str(), 1);
    setenv("VELMOOR_DARK_MODE", "0", 1);
    program.application = VMRAppCommon::CreateApplication(argc, argv, "Velmoor - Solo");
    if (program.application)
        DraveneCommon::GetAppPreferences()->OpenFile(DVPlatform::FromHostPath((program.home / "prefs.db").string()));
    return program;
}

}  // namespace VelmoorRenderTest
