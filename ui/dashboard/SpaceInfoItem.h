// One storage space in the lists that show spaces: its provider icon and name, information rows
// under it (the drive status, or rows its view adds), and whether it needs a new sign-in or may be
// deleted.
#pragma once

#include <memory>
#include <string>

#include "ui/framework/ListItems.h"

class ItemObjectList;

namespace VMRAppCommon {

class ISpace;

class SpaceInfoItem : public IconInfoItem {
    Q_OBJECT
    Q_PROPERTY(QObject* infoList READ GetInfoList CONSTANT)
    Q_PROPERTY(bool needsReauth READ NeedsReauth NOTIFY needsReauthChanged)
    Q_PROPERTY(bool allowDelete READ AllowDelete NOTIFY allowDeleteChanged)
    Q_PROPERTY(QString spaceuid READ GetSpaceUID CONSTANT)
public:
    SpaceInfoItem(QObject* parent, std::shared_ptr<ISpace> space);

    // Replaces the rows with the one row of the space's drive status.
    void RefreshDriveStatus();
    // Any thread: the row is added on the item's thread.
    void PostInfoRow(const std::string& icon, const std::string& text);

    QObject* GetInfoList() const;
    bool NeedsReauth() const;
    bool AllowDelete() const;
    QString GetSpaceUID() const;
    const std::shared_ptr<ISpace>& GetSpace() const { return space_; }

Q_SIGNALS:
    void needsReauthChanged();
    void allowDeleteChanged();

private:
    ItemObjectList* infoList_;
    std::shared_ptr<ISpace> space_;
};

// The status row of a drive status: text and icon.
struct DriveStatusRow {
    std::string text;
    std::string icon;
};
// `failure`, when not empty, is what the space knows of a failed status beyond that its server
// could not be reached, and says it instead.
DriveStatusRow DescribeDriveStatus(int status, const std::string& failure = {});

}  // namespace VMRAppCommon
