#include "streams/security/AuthenticationUIProvider.h"

#include <vector>

namespace DraveneMIMEEngineCommon {

namespace {

// Derived only so the static object can be destroyed at exit; nobody deletes the provider.
class ProcessProvider final : public AuthenticationUIProvider {
public:
    ~ProcessProvider() = default;
};

ProcessProvider g_provider;

}  // namespace

AuthenticationUIProvider& AuthenticationUIProvider::Instance()
{
    return g_provider;
}

int AuthenticationUIProvider::RegisterPresenter(const std::string& serviceId,
                                                std::shared_ptr<IAuthenticationUIPresenter> presenter)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return presenters_.emplace(serviceId, std::move(presenter)).second ? Registered : AlreadyRegistered;
}

void AuthenticationUIProvider::SetDefaultPresenter(std::shared_ptr<IAuthenticationUIPresenter> presenter)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    defaultPresenter_ = std::move(presenter);
}

std::shared_ptr<IAuthenticationUIPresenter> AuthenticationUIProvider::GetPresenter(const std::string& serviceId)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto found = presenters_.find(serviceId);
    if (found != presenters_.end() && found->second)
        return found->second;
    return defaultPresenter_;
}

void AuthenticationUIProvider::NotifyShutdown()
{
    // The presenters are called on a copy taken under the lock, so a late registration on another
    // thread cannot change the map under the walk, and a presenter may use the provider.
    std::vector<std::shared_ptr<IAuthenticationUIPresenter>> presenters;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        for (const auto& [id, presenter] : presenters_)
            if (presenter)
                presenters.push_back(presenter);
    }
    for (const auto& presenter : presenters)
        presenter->OnShutdown();
}

}  // namespace DraveneMIMEEngineCommon
