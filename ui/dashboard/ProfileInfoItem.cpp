/*
 * Turns an agent and a profile into values and list objects that QML can bind to. Getters query
 * the profile at the time of the call, while the location and USB rows are built ahead and kept in
 * child lists. Engine notifications enter through HandleNotification, possibly on another thread;
 * it touches atomics and posts queued calls, so that signals are emitted on the item's own thread.
 * A status change runs profileDataChanged, whose last signal also rebuilds the location list. The
 * free function FillStoreLocationInfo does the shared work of turning storage locations into a
 * group with rows.
 */
#include "ui/dashboard/ProfileInfoItem.h"

#include <QMetaObject>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include "agents/spaces/ISpace.h"
#include "agents/spaces/SpaceManager.h"
#include "agents/spaces/SpaceStorageLocation.h"
#include "agents/usb/AutoSnapshotAgentUpdatedNotification.h"
#include "agents/usb/AutoSnapshotUSBManager.h"
#include "agents/usb/SnapshotAgent.h"
#include "ui/framework/SourceTypeColors.h"
#include "agents/usb/WinUSBDriveWatcher.h"
#include "assets/StorageLocation.h"
#include "assets/SyncProgressData.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/notify/DVNotificationHandler.h"
#include "core/text/StringConversions.h"
#include "core/threads/ThreadHelpers.h"
#include "platform/HostPath.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/SenderStatusUpdateNotification.h"
#include "profiles/engine/VMRProfileBase.h"
#include "profiles/managers/IVMRAgent.h"
#include "ui/dashboard/ProfileInfoTexts.h"
#include "ui/framework/IconPaths.h"
#include "ui/framework/ListItems.h"

namespace VMRAppCommon {

namespace {

using DraveneMIMEEngineCommon::IDVNotification;
using DraveneStringUtilities::UTF16ToUTF8;

constexpr char kLocationErrorIcon[] = "qrc:/Common/Resources/error_64.png";
constexpr int kBackupStoreRole = 1;

QString ItemText(const std::string& utf8)
{
    return QmlText(utf8);
}

// Null both when there is no space manager and when the manager returns no space for the uid, so
// callers test the result before using it.
std::shared_ptr<ISpace> SpaceOf(const SpaceStorageLocation& location)
{
    auto manager = GetSpaceManager();
    return manager ? manager->GetSpace(location.GetSpaceUID()) : nullptr;
}

// Local paths as the user's system writes them.
std::string PathText(const DVFileSystem::DVPath& path)
{
    // The traits pointer is tested before the scheme is asked for. A path without traits, or with
    // a scheme other than File, is shown as stored, merely converted to UTF-8.
    if (path.traits && path.GetScheme() == DVFileSystem::File)
        return DVPlatform::ToHostPath(path.path);
    return UTF16ToUTF8(path.path);
}

std::vector<std::shared_ptr<SpaceStorageLocation>> SpaceLocationsOf(IVMRProfile& profile, const std::string& storeUID)
{
    std::vector<std::shared_ptr<SpaceStorageLocation>> found;
    for (const auto& location : profile.GetStoreLocations(storeUID)) {
        // Locations of other kinds fail the cast and are left out, so a store can yield an empty
        // list even though it has locations. The order of the rest is kept.
        if (auto space = std::dynamic_pointer_cast<SpaceStorageLocation>(location))
            found.push_back(std::move(space));
    }
    return found;
}

}  // namespace

StoreLocationInfo::StoreLocationInfo(QObject* parent) : ItemObjectList(parent, nullptr) {}

// The icon and desc properties are declared CONSTANT and have no change signal, so both setters
// must run before QML first reads the group.
void StoreLocationInfo::SetIcon(const std::string& icon)
{
    icon_ = ItemText(icon);
}

void StoreLocationInfo::SetDesc(const std::string& desc)
{
    desc_ = ItemText(desc);
}

QString SourceTypeColor(int sourceType)
{
    return ItemText(GetSourceTypeColor(sourceType));
}

void FillStoreLocationInfo(StoreLocationInfo* info, const std::vector<std::shared_ptr<SpaceStorageLocation>>& locations,
                           bool ownPaths)
{
    // The early return on an empty list is also what guarantees that names holds at least one ", "
    // when its last two characters are cut off below.
    if (!info || locations.empty())
        return;
    std::string header;
    // The header shows a provider icon just for a single location; with several, which may belong
    // to different providers, it stays empty and the rows carry the icons.
    if (locations.size() == 1) {
        if (auto space = SpaceOf(*locations.front()))
            header = GetStorageProviderIconPath(static_cast<unsigned>(space->GetCloudProvider()));
    }
    std::string names;
    std::vector<QObject*> rows;
    for (const auto& location : locations) {
        auto space = SpaceOf(*location);
        // A location whose space is gone still shows its path, under its space's uid, with the
        // error icon: the backup there cannot be reached.
        names += (space ? UTF16ToUTF8(space->GetName()) : location->GetSpaceUID()) + ", ";
        const int status = location->status;
        // A row gets its provider icon when the space was found and the location's status is 1 or
        // 2; any other status shows the error icon, even with the space present.
        const std::string icon = space && (status == 1 || status == 2)
                                     ? GetStorageProviderIconPath(static_cast<unsigned>(space->GetCloudProvider()))
                                     : std::string(kLocationErrorIcon);
        std::string path;
        // Without a space there is no root to join the relative path to, so the location's own
        // path is used whatever ownPaths says.
        if (ownPaths || !space)
            path = PathText(location->GetPath());
        else
            path = PathText(space->GetLocation().Combine(location->GetRelativePath()));
        rows.push_back(new IconInfoItem(info, icon, MakeBoldText(path, true)));
    }
    // Cuts the separator left by the last round: "Disk, Cloud, " becomes "Disk, Cloud".
    names.resize(names.size() - 2);
    info->SetIcon(header);
    info->SetDesc(names);
    info->AddObjects(rows);
}

// Registers no notification handler and leaves activeUSBs_ null, so an item made this way gets no
// engine updates, and its progress stays at 1.0 until setSyncProgress is called.
ProfileInfoItem::ProfileInfoItem() : locationInfoList_(new ItemObjectList(this, nullptr))
{
    connect(this, &ProfileInfoItem::profileLocationChanged, this, &ProfileInfoItem::RebuildLocationInfoList);
    MoveToGuiThread();
}

ProfileInfoItem::ProfileInfoItem(std::shared_ptr<IVMRAgent> agent, std::shared_ptr<IVMRProfile> profile)
    : profile_(std::move(profile)), agent_(std::move(agent)), locationInfoList_(new ItemObjectList(this, nullptr))
{
    connect(this, &ProfileInfoItem::profileLocationChanged, this, &ProfileInfoItem::RebuildLocationInfoList);
    // The destructor removes the handler before anything of the item goes, and the removal waits
    // for a running call: the handler may name the item. It only stores atomics and queues.
    handler_ = std::make_shared<DraveneMIMEEngineCommon::DVNotificationHandler>(
        [this](std::shared_ptr<IDVNotification> notification) { HandleNotification(notification); });
    DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->AddHandler(
        {DraveneMIMEEngineCommon::SyncProgressUpdateNotification::TypeId(),
         DraveneMIMEEngineCommon::SenderStatusUpdateNotification::TypeId(),
         AutoSnapshotAgentUpdatedNotification::TypeId()},
        handler_);
    syncProgress_.store(ReadSyncProgress());
    // The list must exist before RefreshActiveUSBs runs, which returns at once while the pointer
    // is null.
    activeUSBs_ = new ItemObjectList(this, nullptr);
    RefreshActiveUSBs();
    // During construction the virtual BuildLocationInfoList resolves to this class's version; an
    // override in a derived class takes effect at a later rebuild.
    RebuildLocationInfoList();
    // Kept last: until here the lists belong to the constructing thread, so RefreshActiveUSBs
    // fills them directly instead of queueing the work.
    MoveToGuiThread();
}

ProfileInfoItem::~ProfileInfoItem()
{
    if (handler_)
        DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->RemoveHandler(handler_);
}

// Swaps the two pointers and nothing more. No handler is registered, no signal is emitted and the
// location list is not rebuilt, so a derived class has to trigger those updates itself, for
// instance through profileDataChanged.
void ProfileInfoItem::SetProfileAndAgent(std::shared_ptr<IVMRAgent> agent, std::shared_ptr<IVMRProfile> profile)
{
    agent_ = std::move(agent);
    profile_ = std::move(profile);
}

QString ProfileInfoItem::GetProfileName() const
{
    return profile_ ? QString::fromStdU16String(profile_->GetProfileName()) : QString();
}

// Makes one group per backup store that has at least one space location, in store order. The
// groups are created as children of this item, and the caller puts them into a list.
std::vector<StoreLocationInfo*> ProfileInfoItem::BuildLocationInfoList()
{
    std::vector<StoreLocationInfo*> groups;
    if (!profile_)
        return groups;
    for (const auto& store : profile_->GetStores(kBackupStoreRole)) {
        auto locations = SpaceLocationsOf(*profile_, profile_->GetStoreUID(store));
        if (locations.empty())
            continue;
        auto* group = new StoreLocationInfo(this);
        FillStoreLocationInfo(group, locations, true);
        groups.push_back(group);
    }
    return groups;
}

void ProfileInfoItem::RebuildLocationInfoList()
{
    locationInfoList_->Clear();
    const auto groups = BuildLocationInfoList();
    if (!groups.empty())
        locationInfoList_->AddObjects(std::vector<QObject*>(groups.begin(), groups.end()));
}

// Makes a new object on each call, parented to this item. Without an agent it still returns an
// object, with empty icon and name, so QML does not have to handle null.
QObject* ProfileInfoItem::GetAgentInfo()
{
    std::string icon;
    std::string name;
    if (agent_) {
        auto agent = agent_;
        icon = GetAgentStatusIconPath(agent->GetState(), [&agent] { return agent->IsAgentReachable(); });
        name = UTF16ToUTF8(agent->GetDisplayName());
    }
    return new IconInfoItem(this, icon, name);
}

QString ProfileInfoItem::GetAgentUID() const
{
    return agent_ ? ItemText(agent_->GetUID()) : QString();
}

QString ProfileInfoItem::GetProfileUID() const
{
    return profile_ ? ItemText(profile_->GetProfileUID()) : QString();
}

QString ProfileInfoItem::GetProfileStatus() const
{
    return ItemText(ProfileStatusText(profile_ ? profile_->GetStatus() : -1));
}

int ProfileInfoItem::GetProfileType() const
{
    return profile_ ? profile_->GetProfileType() : 0;
}

int ProfileInfoItem::GetAgentType() const
{
    return agent_ ? agent_->GetAgentType() : 0;
}

QString ProfileInfoItem::GetBackupSourceIcon() const
{
    return profile_ ? ItemText(GetSourceTypeIconPath(profile_->GetSourceType())) : QString();
}

QString ProfileInfoItem::GetBackupSourceColor() const
{
    return SourceTypeColor(profile_ ? profile_->GetSourceType() : -1);
}

QString ProfileInfoItem::GetScheduleDesc() const
{
    // A missing profile and a profile without a schedule both end up as a null pointer, which
    // ScheduleWord words as "Automatic".
    auto schedule = profile_ ? profile_->GetSchedule() : nullptr;
    return ItemText(ScheduleWord(schedule.get()));
}

QString ProfileInfoItem::GetScheduleDescLong() const
{
    auto schedule = profile_ ? profile_->GetSchedule() : nullptr;
    return ItemText(ScheduleSentence(schedule.get()));
}

QString ProfileInfoItem::GetSourceCleanupDesc() const
{
    // The rule is shown for profile type 0 with flag bit 0 clear; in other cases the text is empty
    // and the filter is not even read.
    if (!profile_ || profile_->GetProfileType() != 0 || (profile_->GetFlags() & 1))
        return {};
    auto* base = dynamic_cast<VMRProfileBase*>(profile_.get());
    if (!base)
        return {};
    KeyValueList filters;
    // Zero means success here; on any other result the filters are not used.
    if (base->GetSourceCleanupFilter(filters) != 0)
        return {};
    return ItemText(SourceCleanupText(filters));
}

QString ProfileInfoItem::GetBackupStatusIcon() const
{
    if (!profile_)
        return {};
    // The last status is fetched once, so the level and the description handed over come from the
    // same run. GetBackupStatusDesc passes the same arguments, which keeps icon and text in step.
    const auto last = profile_->GetLastSyncStatus();
    return ItemText(DescribeBackupStatus(profile_->GetFlags() & 2, profile_->GetStatus(), profile_->GetProfileType(),
                                     IsArchiveLocked(), last.GetLevel(), last.GetDescription())
                    .icon);
}

QString ProfileInfoItem::GetBackupStatusDesc() const
{
    if (!profile_)
        return {};
    const auto last = profile_->GetLastSyncStatus();
    return ItemText(DescribeBackupStatus(profile_->GetFlags() & 2, profile_->GetStatus(), profile_->GetProfileType(),
                                     IsArchiveLocked(), last.GetLevel(), last.GetDescription())
                    .desc);
}

std::string ProfileInfoItem::FirstBackupStoreUID() const
{
    if (!profile_)
        return {};
    const auto stores = profile_->GetStores(kBackupStoreRole);
    return stores.empty() ? std::string() : profile_->GetStoreUID(stores.front());
}

QObject* ProfileInfoItem::GetBackupStoreFlags()
{
    const std::string uid = FirstBackupStoreUID();
    // A non-empty uid implies a profile, because FirstBackupStoreUID returns an empty one without
    // it; that is why profile_ is not tested again here.
    return new UInt64Flag(this, uid.empty() ? 0 : profile_->GetStoreFlags(uid));
}

bool ProfileInfoItem::IsBackupStoreKeyAvailable() const
{
    const std::string uid = FirstBackupStoreUID();
    if (uid.empty())
        return false;
    // The key is fetched just to see whether it is there: the call must return 0 and give a
    // non-empty key. The key bytes do not leave this method.
    std::shared_ptr<std::vector<uint8_t>> key;
    std::string publicKey;
    return profile_->GetStoreEncryption(uid, key, publicKey) == 0 && key && !key->empty();
}

// Needs a non-null profile_, which it does not test; both status getters return early without one.
bool ProfileInfoItem::IsArchiveLocked() const
{
    const auto stores = profile_->GetStores(kBackupStoreRole);
    if (stores.empty())
        return false;
    return (profile_->GetStoreFlags(profile_->GetStoreUID(stores.back())) & 1) && !IsBackupStoreKeyAvailable();
}

QString ProfileInfoItem::GetProfileDesc() const
{
    if (!profile_)
        return {};
    return ItemText(ProfileSourceDescription(profile_->GetProfileType(), profile_->GetSourceType(),
                                             UTF16ToUTF8(profile_->GetSourceInfo()), profile_->GetFlags()));
}

QObject* ProfileInfoItem::GetProfileFlags()
{
    return new UInt64Flag(this, profile_ ? profile_->GetFlags() : 0);
}

// Stops at the first backup store with space locations, so a store without any does not hide a
// later one. If none has them, the group has just a fixed description, with no icon and no rows.
QObject* ProfileInfoItem::GetFirstLocationInfo()
{
    auto* info = new StoreLocationInfo(this);
    if (profile_) {
        for (const auto& store : profile_->GetStores(kBackupStoreRole)) {
            auto locations = SpaceLocationsOf(*profile_, profile_->GetStoreUID(store));
            if (!locations.empty()) {
                FillStoreLocationInfo(info, locations, true);
                return info;
            }
        }
    }
    info->SetDesc("On My Computer");
    return info;
}

void ProfileInfoItem::setSyncProgress(double value)
{
    // The exchange hands back the old value in the same step, so setting the value already held
    // emits nothing.
    if (syncProgress_.exchange(value) != value)
        Q_EMIT syncProgressChanged();
}

bool ProfileInfoItem::HasUncachedAssets() const
{
    return profile_ && profile_->GetLastSyncStatus().status == 3;
}

bool ProfileInfoItem::IsProfileReady() const
{
    // These are the states ProfileStatusText calls "Re-indexing...", "Ready" and "Backup In
    // Progress...". The -1 used for a missing profile matches none of them.
    const int status = profile_ ? profile_->GetStatus() : -1;
    return status == 1 || status == 2 || status == 7;
}

double ProfileInfoItem::ReadSyncProgress() const
{
    auto record = profile_ ? profile_->GetSyncProgress() : nullptr;
    // No record and a finished run both count as complete, so a bar bound to this rests at full
    // between runs. A running record with overallPercent 40 gives 0.4.
    if (!record || record->phase == DraveneMIMEEngineCommon::SyncProgressEnd)
        return 1.0;
    return record->overallPercent / 100.0;
}

QString ProfileInfoItem::GetSyncProgressText() const
{
    auto record = profile_ ? profile_->GetSyncProgress() : nullptr;
    if (!record || record->phase != DraveneMIMEEngineCommon::SyncProgressUpdate)
        return {};
    QStringList lines;
    // The item line comes before the overall line, and an empty one is skipped so that the joined
    // text has no blank row.
    for (const std::u16string* line : {&record->itemLine, &record->overallLine}) {
        if (!line->empty())
            lines.append(QString::fromStdU16String(*line));
    }
    return lines.join(QLatin1Char('\n'));
}

// May run on the notification thread, so it works in two steps: drive names are collected as plain
// strings on the calling thread, then the row objects are made on the thread that owns the list,
// as Qt requires for a parent and its children.
void ProfileInfoItem::RefreshActiveUSBs()
{
    if (!activeUSBs_ || !profile_ || !agent_)
        return;
    std::vector<std::pair<std::string, std::string>> drives;
    if (auto manager = GetAutoSnapshotUSBManager()) {
        auto* watcher = USBDriveWatcherLocal::WinUSBDriveWatcher::Instance();
        for (const auto& snapshot : manager->GetProfileSnapshotAgents(agent_->GetUID(), profile_->GetProfileUID())) {
            const std::string drive = manager->GetDriveForConfiguration(snapshot->configurationUID);
            // An empty drive means the configuration has none at the moment, so it gets no row.
            if (drive.empty())
                continue;
            // The volume label names the drive; a drive without one is named by its mount point.
            std::u16string name = watcher ? watcher->GetDriveLabel(drive) : std::u16string();
            if (name.empty() && watcher)
                name = watcher->GetDriveRootPath(drive);
            // The name falls back from volume label to root path to the drive string itself, which
            // is also what is shown when there is no watcher.
            drives.emplace_back(name.empty() ? drive : UTF16ToUTF8(name), snapshot->GetSnapshotAgentId());
        }
    }
    ItemObjectList* list = activeUSBs_;
    // The list is the context object, so Qt drops a queued call if the list is destroyed first.
    // The lambda captures copies and not the item, so it does not depend on the item's members
    // when it runs.
    QMetaObject::invokeMethod(
        list,
        [list, drives] {
            list->Clear();
            std::vector<QObject*> rows;
            for (const auto& [label, value] : drives)
                rows.push_back(new LabelValueItem(list, label, value));
            if (!rows.empty())
                list->AddObjects(rows);
        },
        QThread::currentThread() == list->thread() ? Qt::DirectConnection : Qt::QueuedConnection);
}

void ProfileInfoItem::HandleNotification(const std::shared_ptr<IDVNotification>& notification)
{
    if (!notification || !profile_)
        return;
    // The sender is matched by identity, not by uid: the profile pointer is cast to the sender
    // base first so that both sides compare the address of the same base object.
    auto sender = notification->GetSender();
    const bool fromProfile = sender && sender->GetSenderType() == IVMRProfile::SenderTypeId() &&
                             sender.get() == static_cast<DraveneMIMEEngineCommon::IDVNotificationSender*>(profile_.get());
    const int type = notification->GetNotificationType();
    if (fromProfile) {
        if (type == DraveneMIMEEngineCommon::SenderStatusUpdateNotification::TypeId()) {
            QMetaObject::invokeMethod(this, &ProfileInfoItem::profileDataChanged, Qt::QueuedConnection);
        } else if (type == DraveneMIMEEngineCommon::SyncProgressUpdateNotification::TypeId()) {
            // The value is stored before the pending flag is tested, so a timer already running
            // will publish this newer value. With 0.40, 0.41 and 0.42 arriving within the 100 ms,
            // one signal goes out and readers get 0.42.
            syncProgress_.store(ReadSyncProgress());
            if (!progressUpdatePending_.exchange(true)) {
                // The timer is started from a queued call because it needs the event loop of the
                // item's thread, which the notifying thread may lack.
                QMetaObject::invokeMethod(
                    this, [this] { QTimer::singleShot(100, this, &ProfileInfoItem::updateProgress); },
                    Qt::QueuedConnection);
            }
        }
        return;
    }
    if (type == AutoSnapshotAgentUpdatedNotification::TypeId()) {
        auto updated = std::dynamic_pointer_cast<AutoSnapshotAgentUpdatedNotification>(notification);
        // The notification is not tied to this profile by its sender, so both uids must match
        // before the drives are looked up again.
        if (updated && agent_ && updated->AgentUID == agent_->GetUID() &&
            updated->ProfileUID == profile_->GetProfileUID())
            RefreshActiveUSBs();
    }
}

void ProfileInfoItem::updateProgress()
{
    // Cleared before the signal: a notification that arrives while listeners run can then schedule
    // another update, and the last value is not left unpublished.
    progressUpdatePending_.store(false);
    Q_EMIT syncProgressChanged();
}

void ProfileInfoItem::profileDataChanged()
{
    Q_EMIT profileInfoChanged();
    Q_EMIT profileScheduleChanged();
    Q_EMIT profileBackupChanged();
    // The constructors connect this signal to RebuildLocationInfoList, so emitting it also
    // refreshes the rows behind locationInfoList, a property with no change signal of its own.
    Q_EMIT profileLocationChanged();
}

}  // namespace VMRAppCommon
