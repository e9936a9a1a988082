#include "sources/mapi/MAPIInit.h"

#include <exception>
#include <vector>

#include "core/appinfo/IAppInfo.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "platform/ExecutableType.h"
#include "platform/LocalMachineRegistry.h"
#include "platform/mapi/MAPILibrary.h"

namespace DraveneMIMEEngineCommon {

namespace {

// The registry read fills a buffer of this size: a longer path is cut there, as the system's
// read into that buffer would fail.
constexpr size_t kAppPathBufferBytes = 2048;

// The default value of Outlook's App Paths key as text, up to its first terminator; empty when
// there is none.
std::u16string OutlookProgramPath()
{
    std::vector<uint8_t> data;
    if (DVPlatform::ReadLocalMachineValue(kOutlookAppPathsKey, u"", data) != DVPlatform::HostStoreStatus::Found)
        return {};
    if (data.size() > kAppPathBufferBytes)
        return {};
    std::u16string path;
    for (size_t k = 0; k + 1 < data.size(); k += 2) {
        const char16_t unit = static_cast<char16_t>(data[k] | data[k + 1] << 8);
        if (unit == 0)
            break;
        path.push_back(unit);
    }
    return path;
}

std::u16string ThirtyTwoBitMessage()
{
    std::string product;
    std::string web;
    if (const auto info = VMRAppCommon::GetAppInfo()) {
        product = info->GetProductName();
        web = info->GetWebAddress();
    }
    return u"You are running 64 bit version of " + DraveneStringUtilities::UTF8ToWide(product) +
           u" whereas we have detected that you are using 32 bit version of Outlook. So please download 32 bit (x86) "
           u"version of " +
           DraveneStringUtilities::UTF8ToWide(product) + u" from our website " +
           DraveneStringUtilities::UTF8ToWide(web) + u" and install it in order to use with 32 bit version of Outlook.";
}

bool OutlookInstalled()
{
    std::u16string message;
    return CheckOutlookInstalled(message) == 0;
}

}  // namespace

int CheckOutlookInstalled(std::u16string& message)
{
    const std::u16string path = OutlookProgramPath();
    if (path.empty()) {
        message = u"It seems that Outlook is not installed on your system.";
        return 1;
    }
    uint32_t type = 0;
    if (DVPlatform::GetExecutableBinaryType(path, type) && type == DVPlatform::SCS_64BIT_BINARY) {
        message.clear();
        return 0;
    }
    message = ThirtyTwoBitMessage();
    return 2;
}

bool MAPISilentAutoInit()
{
    try {
        DV_LOG(DraveneCommon::LogDiagnostic, "%s MAPISilentAutoInit - attempting to initialize MAPI\n");
        std::u16string message;
        if (CheckOutlookInstalled(message) != 0)
            return false;
        MAPIINIT_0 init {MAPI_INIT_VERSION, 0};
        const HRESULT result = DVPlatform::Mapi().MAPIInitialize(&init);
        DV_LOG(DraveneCommon::LogDiagnostic, "%s MAPISilentAutoInit - finished MAPI init [%ld]\n", long(result));
        return result == S_OK;
    } catch (...) {
        return false;
    }
}

void MAPIUninitializeIfOutlookInstalled()
{
    if (OutlookInstalled())
        DVPlatform::Mapi().MAPIUninitialize();
}

MAPIInitGuard::MAPIInitGuard(bool initialize)
{
    if (!initialize)
        return;
    initialized_ = MAPISilentAutoInit();
    if (initialized_)
        return;
    // Without a usable Outlook the start's one "[Info] Outlook:" line has said why; only a failing
    // initialisation of an Outlook that is there is an error.
    std::u16string message;
    if (CheckOutlookInstalled(message) == 0)
        DV_LOG(DraveneCommon::LogError, "%s ERROR: MAPIInitialize failed.\n");
}

MAPIInitGuard::~MAPIInitGuard()
{
    if (initialized_ && OutlookInstalled())
        DVPlatform::Mapi().MAPIUninitialize();
}

}  // namespace DraveneMIMEEngineCommon
