// Application information whose data folder is a test's own folder.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "core/appinfo/IAppInfo.h"
#include "platform/HostPath.h"

namespace VelmoorTest {

class FolderAppInfo : public VMRAppCommon::IAppInfo {
public:
    explicit FolderAppInfo(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::string GetProductName() const override { return "Velmoor"; }
    std::string GetWebAddress() const override { return "https://example.org"; }
    std::string GetVersionString() const override { return "0.1"; }
    uint32_t GetBuildNumber() const override { return 1; }
    std::u16string GetAppDataFolder() const override { return DVPlatform::FromHostPath(folder_.string()); }
    time_t GetBuildDate() const override { return 0; }
    std::string GetSupportEmail() const override { return "support@example.org"; }

private:
    std::filesystem::path folder_;
};

}  // namespace VelmoorTest
