// The process-wide registry of sign-in presenters, keyed by secure-storage service name. Start-up
// fills it once; credential resolution asks it for the presenter of a service. It shows nothing.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "streams/security/IAuthenticationUIPresenter.h"

namespace DraveneMIMEEngineCommon {

class AuthenticationUIProvider {
public:
    enum RegisterResult : int {
        AlreadyRegistered = 2,
        Registered = 3,
    };

    // The one instance, made before main and kept until the process exits.
    static AuthenticationUIProvider& Instance();

    AuthenticationUIProvider() = default;
    AuthenticationUIProvider(const AuthenticationUIProvider&) = delete;
    AuthenticationUIProvider& operator=(const AuthenticationUIProvider&) = delete;

    // The first registration of an id wins; entries are never removed.
    virtual int RegisterPresenter(const std::string& serviceId, std::shared_ptr<IAuthenticationUIPresenter> presenter);
    virtual void SetDefaultPresenter(std::shared_ptr<IAuthenticationUIPresenter> presenter);
    // The presenter of the id (compared byte for byte), else the default one, which may be empty.
    virtual std::shared_ptr<IAuthenticationUIPresenter> GetPresenter(const std::string& serviceId);
    // Tells every registered presenter, in the order of their ids, that the application quits.
    virtual void NotifyShutdown();

protected:
    ~AuthenticationUIProvider() = default;

private:
    std::recursive_mutex mutex_;
    std::map<std::string, std::shared_ptr<IAuthenticationUIPresenter>> presenters_;
    std::shared_ptr<IAuthenticationUIPresenter> defaultPresenter_;
};

}  // namespace DraveneMIMEEngineCommon
