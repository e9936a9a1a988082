// A sign-in presenter: asks the user for the credentials of one secure-storage service (a
// password prompt or an OAuth sign-in). Its calls block the calling worker thread until the user
// has answered.
#pragma once

#include <string>

namespace DraveneMIMEEngineCommon {

class IAuthenticationUIPresenter {
public:
    virtual ~IAuthenticationUIPresenter() = default;
    virtual void BeginAuthenticationUI() = 0;
    // True when the user supplied credentials; the account can be changed only when editable.
    virtual bool GetAuthenticationDetails(std::string& account, std::string& secret, bool accountEditable) = 0;
    virtual void EndAuthenticationUI() = 0;
    // Shows "Invalid credentials. Please try again.".
    virtual void ShowAuthenticationError() = 0;
    // The application is quitting.
    virtual void OnShutdown() {}
};

}  // namespace DraveneMIMEEngineCommon
