/*
 * Presents one storage space as a list item with information rows beneath it. The drive status
 * becomes a text and an icon through DescribeDriveStatus, and RefreshDriveStatus clears the rows
 * and posts that one. A null space is accepted throughout and gives empty texts and refusals.
 */
#include "ui/dashboard/SpaceInfoItem.h"

#include <QMetaObject>
#include <QThread>

#include "agents/spaces/ISpace.h"
#include "agents/spaces/SpaceManager.h"
#include "core/text/StringConversions.h"
#include "ui/framework/IconPaths.h"
#include "ui/framework/ItemObjectList.h"

namespace VMRAppCommon {

namespace {

constexpr char kDriveOkIcon[] = "qrc:/Common/Resources/success_64.png";
constexpr char kDriveErrorIcon[] = "qrc:/Common/Resources/error_64.png";

std::string SpaceProviderIcon(const std::shared_ptr<ISpace>& space)
{
    return space ? GetStorageProviderIconPath(static_cast<unsigned>(space->GetCloudProvider())) : std::string();
}

std::string SpaceName(const std::shared_ptr<ISpace>& space)
{
    return space ? DraveneStringUtilities::UTF16ToUTF8(space->GetName()) : std::string();
}

}  // namespace

DriveStatusRow DescribeDriveStatus(int status, const std::string& failure)
{
    // The space's own failure text wins only for SpaceFailed; with another status it is ignored.
    if (status == SpaceFailed && !failure.empty())
        return {failure, kDriveErrorIcon};
    switch (status) {
    case 0:
        return {"Drive Status is Ok.", kDriveOkIcon};
    case 1:
        return {"Authentication Failed. Please click on following button to re-authenticate.", kDriveErrorIcon};
    case 2:
        return {"Failed to connect to the drive. Please check internet connectivity.", kDriveErrorIcon};
    case 3:
        return {"Access denied for local folder. Please check for read/write permissions on associated local folder.",
                kDriveErrorIcon};
    case 4:
        return {"Access denied for Cloud folder. Please check for read/write permissions for cloud folder.", kDriveErrorIcon};
    // An unknown status has no text but still carries the error icon.
    default:
        return {std::string(), kDriveErrorIcon};
    }
}

// The base class reads the icon and name before space_ takes the pointer over: bases are
// initialized before members.
SpaceInfoItem::SpaceInfoItem(QObject* parent, std::shared_ptr<ISpace> space)
    : IconInfoItem(parent, SpaceProviderIcon(space), SpaceName(space)),
      infoList_(new ItemObjectList(this, nullptr)), space_(std::move(space))
{
}

void SpaceInfoItem::RefreshDriveStatus()
{
    infoList_->Clear();
    // Without a space, -1 leads to the default case: an empty text with the error icon.
    const DriveStatusRow row =
        space_ ? DescribeDriveStatus(space_->GetStatus(), space_->GetFailureText()) : DescribeDriveStatus(-1);
    PostInfoRow(row.icon, row.text);
}

void SpaceInfoItem::PostInfoRow(const std::string& icon, const std::string& text)
{
    // The clear that may precede this row is queued to the list's thread the same way, so the
    // row lands after it.
    auto add = [this, icon, text] { infoList_->AddObject(static_cast<QObject*>(new IconInfoItem(this, icon, text))); };
    if (QThread::currentThread() == thread())
        add();
    else
        QMetaObject::invokeMethod(this, add, Qt::QueuedConnection);
}

QObject* SpaceInfoItem::GetInfoList() const
{
    return infoList_;
}

bool SpaceInfoItem::NeedsReauth() const
{
    // Status 1 is the one that DescribeDriveStatus words as a failed authentication.
    return space_ && space_->GetStatus() == 1;
}

bool SpaceInfoItem::AllowDelete() const
{
    // A missing manager answers no, the same as a space in use.
    auto manager = GetSpaceManager();
    // A use that cannot be counted keeps the space.
    return space_ && manager && !manager->IsSpaceInUse(space_->GetUID());
}

QString SpaceInfoItem::GetSpaceUID() const
{
    return space_ ? QString::fromStdString(space_->GetUID()) : QString();
}

}  // namespace VMRAppCommon
