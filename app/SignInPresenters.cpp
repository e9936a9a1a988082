#include "app/SignInPresenters.h"

#include "core/log/GlobalLog.h"
#include "streams/security/AuthenticationUIProvider.h"
#include "streams/security/SecureStorageKeys.h"

#include <memory>
#include <string>

namespace VMRAppCommon {

namespace {

using DraveneMIMEEngineCommon::AuthenticationUIProvider;
using DraveneMIMEEngineCommon::IAuthenticationUIPresenter;

class CancellingSignInPresenter : public IAuthenticationUIPresenter {
public:
    CancellingSignInPresenter(std::string serviceId, const char* kind) : serviceId_(std::move(serviceId)), kind_(kind) {}

    void BeginAuthenticationUI() override {}
    bool GetAuthenticationDetails(std::string&, std::string&, bool) override
    {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: %s sign-in for %s is not available; answered as cancelled\n", kind_,
               serviceId_.c_str());
        return false;
    }
    void EndAuthenticationUI() override {}
    void ShowAuthenticationError() override {}

private:
    std::string serviceId_;
    const char* kind_;
};

}  // namespace

void RegisterSignInPresenters()
{
    namespace Services = DraveneMIMEEngineCommon::SecureStorageServices;
    struct Entry {
        const char* serviceId;
        const char* kind;
    };
    // The fourth service's id in the original table is garbled; the id the EWS OAuth credentials
    // are stored under is used instead.
    const Entry entries[] = {
        {Services::kGmailAuth, "OAuth"},     {Services::kIMAPLogin, "Password"},
        {Services::kFTPLogin, "Password"},   {Services::kEWSOAuth, "OAuth"},
        {Services::kIMAP365OAuth, "OAuth"},  {Services::kEWSLogin, "Password"},
    };
    for (const Entry& entry : entries) {
        AuthenticationUIProvider::Instance().RegisterPresenter(
            entry.serviceId, std::make_shared<CancellingSignInPresenter>(entry.serviceId, entry.kind));
    }
}

void ShutdownSignInPresenters()
{
    AuthenticationUIProvider::Instance().NotifyShutdown();
}

}  // namespace VMRAppCommon
