#include "ui/settings/SpaceSettingsViewModel.h"

#include <QPointer>

#include <cwctype>

#include "assets/StorageLocation.h"
#include "platform/WideString.h"
#include "streams/fs/CloudDrive.h"
#include "streams/fs/PathText.h"
#include "streams/fs/PathTraits.h"
#include "ui/framework/FolderSelectModels.h"
#include "ui/framework/IconPaths.h"

namespace {

using DVFileSystem::DVPath;

// The root name and root directory of the text ("/" for server paths, "C:\" on a drive).
std::u16string RootText(const std::u16string& text)
{
    const size_t nameLength = DVFileSystem::PathText::RootNameLength(text);
    std::u16string root = text.substr(0, nameLength);
    if (DVFileSystem::PathText::HasRootDirectory(text))
        root += text[nameLength];
    return root;
}

DVPath RootOf(const DVPath& path)
{
    return DVPath(path.traits, RootText(path.path));
}

// The last name of the path; empty for a root or a trailing separator.
std::u16string LastName(const DVPath& path)
{
    const std::vector<std::u16string> elements = DVFileSystem::PathText::Elements(path.path);
    if (elements.empty())
        return {};
    const std::u16string& last = elements.back();
    if (last == u"." || last == u"\\" || DVFileSystem::PathText::RootNameLength(last) == last.size())
        return {};
    return last;
}

QString DisplayText(const DVPath& path)
{
    return QString::fromStdU16String(DraveneMIMEEngineCommon::StorageLocationDisplayName(path));
}

// Cuts the root's display text off the front of what the user wrote and puts the rest under the
// root, then the kept name.
DVPath PathFromDisplayText(const DVPath& current, const QString& text, const std::u16string& keptName)
{
    DVPath root = RootOf(current);
    const std::u16string written = text.toStdU16String();
    const size_t prefix = DisplayText(root).toStdU16String().size();
    DVPath result = root;
    result.Append(written.size() > prefix ? std::u16string_view(written).substr(prefix) : std::u16string_view());
    result.Append(keptName);
    return result;
}

bool IsBlank(char16_t c)
{
    return std::iswspace(static_cast<wint_t>(c)) != 0;
}

}  // namespace

SpaceSettingsViewModel::SpaceSettingsViewModel(const std::string& uid) : uid_(uid)
{
    MoveToGuiThread();
}

template <class Signal>
void SpaceSettingsViewModel::Announce(Signal signal)
{
    QPointer<SpaceSettingsViewModel> guard(this);
    OnModelThread([guard, signal] {
        if (guard)
            Q_EMIT(guard.data()->*signal)();
    });
}

void SpaceSettingsViewModel::SetName(const std::u16string& name)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        name_ = QString::fromStdU16String(name);
    }
    Announce(&SpaceSettingsViewModel::nameChanged);
}

void SpaceSettingsViewModel::SetCloudLocation(const DVPath& location)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        cloudLocation_ = location;
    }
    Announce(&SpaceSettingsViewModel::cloudPathChanged);
}

void SpaceSettingsViewModel::SetReplicationMode(int mode)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        replicationMode_ = mode;
    }
    Announce(&SpaceSettingsViewModel::replicationModeChanged);
}

std::u16string SpaceSettingsViewModel::GetName() const
{
    std::u16string name;
    {
        std::lock_guard<std::mutex> hold(lock_);
        name = name_.toStdU16String();
    }
    size_t begin = 0;
    size_t end = name.size();
    while (begin < end && IsBlank(name[begin]))
        ++begin;
    while (end > begin && IsBlank(name[end - 1]))
        --end;
    return name.substr(begin, end - begin);
}

DVPath SpaceSettingsViewModel::GetCloudLocation() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return cloudLocation_;
}

DVPath SpaceSettingsViewModel::GetLocalLocation() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return localLocation_;
}

int SpaceSettingsViewModel::GetReplicationMode() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return replicationMode_;
}

QString SpaceSettingsViewModel::GetNameText() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return name_;
}

QString SpaceSettingsViewModel::GetIcon() const
{
    const DVPath location = GetCloudLocation();
    if (!location.traits)
        return {};
    if (location.GetScheme() == DVFileSystem::FTP)
        return QmlText(GetStorageProviderIconPath(1));
    if (location.GetScheme() != DVFileSystem::Cloud)
        return {};
    auto traits = std::dynamic_pointer_cast<DVFileSystem::DVPathTraitsCloud>(location.traits);
    const int kind = traits && traits->drive ? traits->drive->GetProviderType() : 0;
    // Drive kinds 1 to 4 are providers 2 to 5.
    return kind >= 1 && kind <= 4 ? QmlText(GetStorageProviderIconPath(static_cast<unsigned>(kind + 1))) : QString();
}

QString SpaceSettingsViewModel::GetCloudPathText() const
{
    return DisplayText(GetCloudLocation());
}

QString SpaceSettingsViewModel::GetLocalPathText() const
{
    return DisplayText(GetLocalLocation());
}

void SpaceSettingsViewModel::setName(const QString& name)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (name_ == name)
            return;
        name_ = name;
    }
    Q_EMIT nameChanged();
}

void SpaceSettingsViewModel::setReplicationMode(int mode)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (replicationMode_ == mode)
            return;
        replicationMode_ = mode;
    }
    Q_EMIT replicationModeChanged();
}

void SpaceSettingsViewModel::setCloudPath(const QString& text)
{
    const DVPath current = GetCloudLocation();
    SetCloudLocation(PathFromDisplayText(current, text, LastName(current)));
}

void SpaceSettingsViewModel::setLocalPath(const QString& text)
{
    const DVPath current = GetLocalLocation();
    {
        std::lock_guard<std::mutex> hold(lock_);
        localLocation_ = PathFromDisplayText(current, text, {});
    }
    Announce(&SpaceSettingsViewModel::localPathChanged);
}

void SpaceSettingsViewModel::handleDone()
{
    if (doneHandler)
        doneHandler();
}

QObject* SpaceSettingsViewModel::getDriveRootInfo(bool cloud)
{
    return new DVPathFolderInfoModel(this, RootOf(cloud ? GetCloudLocation() : GetLocalLocation()));
}

void SpaceSettingsViewModel::setCloudPathUrl(QObject* path)
{
    auto* node = qobject_cast<DVPathFolderInfoModel*>(path);
    if (!node)
        return;
    SetCloudLocation(node->GetPath());
}

void SpaceSettingsViewModel::setLocalPathUrl(const QUrl& path)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        localLocation_ = DVPath(localLocation_.traits, path.toLocalFile().toStdU16String());
    }
    Announce(&SpaceSettingsViewModel::localPathChanged);
}
