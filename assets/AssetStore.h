// The store interfaces, as far as folders and their notifications use them: a folder knows its
// store, posts with it as the sender and asks it how folders are matched.
#pragma once

#include "core/notify/IDVNotification.h"

namespace DraveneMIMEEngineCommon {

class IAssetStore : public IDVNotificationSender {
public:
    // True for stores that match a backup's folders by id (the archive, the archive collection and
    // the view cache); they accept two folders of one name under one parent.
    virtual bool MatchesFoldersById() = 0;
};

class IAssetStoreMutable : public IAssetStore {};

}  // namespace DraveneMIMEEngineCommon
