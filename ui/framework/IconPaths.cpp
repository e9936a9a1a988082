#include "ui/framework/IconPaths.h"

#include <array>

namespace {

constexpr const char* kCommonIcons = "qrc:/Common/Resources/";
constexpr const char* kThirdPartyIcons = "qrc:/ThirdParty/Resources/";

std::string CommonIcon(const char* name)
{
    return std::string(kCommonIcons) + name;
}

std::string ThirdPartyIcon(const char* name)
{
    return std::string(kThirdPartyIcons) + name;
}

}  // namespace

std::string GetAgentStatusIconPath(int state, const std::function<bool()>& isOnline)
{
    switch (state) {
    case 0:
    case 1: return CommonIcon("clock_red_64.png");
    case 2: return CommonIcon(isOnline && isOnline() ? "success_64.png" : "online_error_64.png");
    case 3: return CommonIcon("stop_64.png");
    case 4: return CommonIcon("trash_green_64.png");
    case 5: return CommonIcon("trash_red_64.png");
    case 6: return CommonIcon("warning_64.png");
    default: return {};
    }
}

std::string GetStatusLevelIconPath(unsigned level)
{
    static constexpr std::array<const char*, 6> kLevels = {"success_64.png", "warning_64.png", "error_64.png",
                                                           "info_orange_64.png", "clock_orange_64.png",
                                                           "info_orange_64.png"};
    return level < kLevels.size() ? CommonIcon(kLevels[level]) : std::string();
}

std::string GetStorageProviderIconPath(unsigned provider)
{
    switch (provider) {
    case 0: return CommonIcon("hard_disk_64.png");
    case 1: return CommonIcon("ftp_64.png");
    case 2: return ThirdPartyIcon("google_drive.svg");
    case 3: return ThirdPartyIcon("dropbox_64.png");
    case 4: return ThirdPartyIcon("one_drive_64.png");
    case 5: return ThirdPartyIcon("pCloud_64.png");
    default: return {};
    }
}

std::string GetSourceTypeIconPath(int sourceType)
{
    switch (sourceType) {
    case 0:
    case 1:
    case 38:
    case 39: return ThirdPartyIcon("AppleMailLogo.png");
    case 2: return ThirdPartyIcon("MicrosoftEntourageLogo.png");
    case 3:
    case 13: return ThirdPartyIcon("ThunderbirdLogo.png");
    case 4:
    case 14: return ThirdPartyIcon("PostboxLogo.png");
    case 5:
    case 10:
    case 16:
    case 37:
    case 40:
    case 43: return ThirdPartyIcon("Outlook2015Logo.png");
    case 6: return CommonIcon("mbox_file_64.png");
    case 8:
    case 9: return ThirdPartyIcon("OutlookLogo.png");
    case 17:
    case 18:
    case 21: return CommonIcon("vlm_file_64.png");
    case 25: return ThirdPartyIcon("GmailLogo.svg");
    case 41: return ThirdPartyIcon("Office365Logo_64.png");
    case 42: return ThirdPartyIcon("exchange_logo_64.png");
    case 19:
    case 20:
    case 22:
    case 23:
    case 24:
    case 26:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 32:
    case 33:
    case 34:
    case 35:
    case 36:
    case 44: return CommonIcon("other_email_64.png");
    default: return CommonIcon("eml_file_64.png");
    }
}

