#include "app/SignInPresenters.h"

#include "streams/security/AuthenticationUIProvider.h"
#include "streams/security/SecureStorageKeys.h"
#include "ui/settings/DefaultAuthUIPresenter.h"
#include "ui/settings/DefaultOAuthUIPresenter.h"

#include <memory>

namespace VMRAppCommon {

void RegisterSignInPresenters()
{
    namespace Services = DraveneMIMEEngineCommon::SecureStorageServices;
    using DraveneMIMEEngineCommon::AuthenticationUIProvider;
    struct Entry {
        const char* serviceId;
        bool oauth;
    };
    // The fourth service's id in the original table is garbled; the id the EWS OAuth credentials
    // are stored under is used instead.
    const Entry entries[] = {
        {Services::kGmailAuth, true},   {Services::kIMAPLogin, false},   {Services::kFTPLogin, false},
        {Services::kEWSOAuth, true},    {Services::kIMAP365OAuth, true}, {Services::kEWSLogin, false},
    };
    for (const Entry& entry : entries) {
        std::shared_ptr<DraveneMIMEEngineCommon::IAuthenticationUIPresenter> presenter;
        if (entry.oauth)
            presenter = std::make_shared<DefaultOAuthUIPresenter>(entry.serviceId);
        else
            presenter = std::make_shared<DefaultAuthUIPresenter>(entry.serviceId);
        AuthenticationUIProvider::Instance().RegisterPresenter(entry.serviceId, presenter);
    }
}

void ShutdownSignInPresenters()
{
    DraveneMIMEEngineCommon::AuthenticationUIProvider::Instance().NotifyShutdown();
}

}  // namespace VMRAppCommon
