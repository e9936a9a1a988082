// The product's identity: name, addresses, version, data folder, build date and support address.
// The application installs its implementation at start-up; every reader asks through GetAppInfo
// and never spells these values itself.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

namespace VMRAppCommon {

class IAppInfo {
public:
    virtual ~IAppInfo() = default;
    virtual std::string GetProductName() const = 0;
    virtual std::string GetWebAddress() const = 0;
    virtual std::string GetDownloadURL() const { return GetWebAddress(); }
    virtual std::string GetVersionString() const = 0;
    virtual uint32_t GetBuildNumber() const = 0;
    // In the system's own path form (backslash separators), as every path API of the program takes.
    virtual std::u16string GetAppDataFolder() const = 0;
    virtual time_t GetBuildDate() const = 0;
    virtual std::string GetSupportEmail() const = 0;
};

// The process-wide instance; empty until start-up sets it. A setter replaces the previous one.
std::shared_ptr<IAppInfo> GetAppInfo();
void SetAppInfo(std::shared_ptr<IAppInfo> info);

}  // namespace VMRAppCommon
