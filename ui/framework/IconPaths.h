// The resource URLs of the icons shown for an agent's state, a status level, a storage provider
// and a source type, so that one kind of thing has one picture everywhere. Empty: no icon.
#pragma once

#include <functional>
#include <memory>
#include <string>

// States 0 to 6; for state 2 isOnline is asked (once), otherwise never.
std::string GetAgentStatusIconPath(int state, const std::function<bool()>& isOnline);
// Any agent type with GetState and IsOnline.
template <class Agent>
std::string GetAgentStatusIconPath(const std::shared_ptr<Agent>& agent)
{
    if (!agent)
        return {};
    return GetAgentStatusIconPath(static_cast<int>(agent->GetState()), [&agent] { return agent->IsOnline(); });
}
std::string GetStatusLevelIconPath(unsigned level);
std::string GetStorageProviderIconPath(unsigned provider);
std::string GetSourceTypeIconPath(int sourceType);
