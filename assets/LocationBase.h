// What storage locations and server configurations share: a self reference, so a location can
// hand itself out, and the owner that wants to hear of changes.
#pragma once

#include <memory>
#include <string>

namespace DraveneMIMEEngineCommon {

class StorageLocation;

class ILocationUpdateNotifiable {
public:
    virtual ~ILocationUpdateNotifiable() = default;
    virtual void OnLocationUpdated(std::shared_ptr<StorageLocation> location) = 0;
};

class ILocationBase : public std::enable_shared_from_this<ILocationBase> {
public:
    virtual ~ILocationBase() = default;
    virtual void SetUpdateNotifiable(std::shared_ptr<ILocationUpdateNotifiable> notifiable)
    {
        notifiable_ = std::move(notifiable);
    }
    virtual std::u16string GetDisplayName() = 0;
    virtual int GetPriority() = 0;
    virtual std::string GetLocationId() = 0;

protected:
    std::shared_ptr<ILocationUpdateNotifiable> notifiable_;
};

}  // namespace DraveneMIMEEngineCommon
