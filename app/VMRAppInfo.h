// This edition's application information.
#pragma once

#include "core/appinfo/IAppInfo.h"

namespace VMRAppCommon {

class VMRAppInfo : public IAppInfo {
public:
    std::string GetProductName() const override;
    std::string GetWebAddress() const override;
    std::string GetDownloadURL() const override;
    std::string GetVersionString() const override;
    uint32_t GetBuildNumber() const override;
    // The local application-data folder, then "Orvane", then "Velmoor-AppData"; not created here.
    std::u16string GetAppDataFolder() const override;
    // The build day's start in the default time zone, from the text "MMM dd yyyy".
    time_t GetBuildDate() const override;
    std::string GetSupportEmail() const override;
};

}  // namespace VMRAppCommon
