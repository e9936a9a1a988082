/*
 * Wraps one finder row for the preview pane: cheap texts come straight from the row, while the
 * full item is built on a worker thread. backgroundLoad collects what the worker needs,
 * BuildAssetData creates the object for the row's kind, and a queued call brings it back to be
 * parented and announced through loadingComplete. Source and profile are found by matching the
 * row's store against the finder's stores. For mails, activate then points the shared preview
 * helper at this item, so it has to follow the load.
 */
#include "ui/finder/PreviewAsset.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QVariant>

#include "assets/AssetStoreBase.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "core/threads/ThreadHelpers.h"
#include "profiles/engine/IVMRProfile.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "ui/finder/CardPreviewAssets.h"
#include "ui/finder/CidUrlSchemeHandler.h"
#include "ui/finder/DatabaseFinderViewModel.h"
#include "ui/finder/MailPreviewAsset.h"
#include "ui/finder/PreviewHelper.h"
#include "ui/finder/RemoteMediaInterceptor.h"
#include "ui/finder/StoreInfo.h"
#include "ui/finder/StoresOpenedForRead.h"
#include "ui/framework/AppInstance.h"
#include "ui/framework/DVBaseQMLModel.h"
#include "ui/framework/ListItems.h"

using DraveneMIMEEngineCommon::CalendarEventInfo;
using DraveneMIMEEngineCommon::ContactInfo;
using DraveneMIMEEngineCommon::DataFinderAssetInfoPtr;
using DraveneMIMEEngineCommon::EmailInfo;

namespace {

QString Wide(const std::u16string& text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The finder's row for the store that lists the item; the last match wins.
StoreInfo* StoreRowOf(QObject* parent, const DataFinderAssetInfoPtr& row)
{
    // The lookup works only when the preview's parent is the finder itself and the row's store is
    // still alive; otherwise there is no result.
    auto* finder = qobject_cast<DatabaseFinderViewModel*>(parent);
    auto store = row->store.lock();
    if (!finder || !store)
        return nullptr;
    // Both sides are brought to the same base class before comparing, because pointers to
    // different bases of one object may differ. A finder store that is not of this base becomes
    // null and cannot match.
    const auto* wanted = static_cast<const DraveneMIMEEngineCommon::AssetStoreBase*>(store.get());
    StoreInfo* found = nullptr;
    finder->ForEachStore([&](StoreInfo* info) {
        if (dynamic_cast<const DraveneMIMEEngineCommon::AssetStoreBase*>(info->GetStore().get()) == wanted)
            found = info;
    });
    return found;
}

// Kind 2 is a mail, 3 a contact and 4 a calendar entry; others give null. The objects get no
// parent, because they are created on the worker and a QObject's parent must live in the same
// thread. A null row is passed on purpose by BuildAssetData.
QObject* BuildOfKind(int kind, const DataFinderAssetInfoPtr& row)
{
    switch (kind) {
    case 2:
        return new MailPreviewAsset(nullptr, row);
    case 3:
        return new ContactPreviewAsset(nullptr, row);
    case 4:
        return new CalendarPreviewAsset(nullptr, row);
    default:
        return nullptr;
    }
}

}  // namespace

PreviewAsset::PreviewAsset(QObject* parent, std::shared_ptr<VMRAppCommon::PreviewHelper> previewHelper,
                           DataFinderAssetInfoPtr row, QObject* assetData, QString sourceIcon, QString sourceDesc,
                           QString folderPath)
    : QObject(parent),
      row_(std::move(row)),
      assetData_(assetData),
      sourceIcon_(std::move(sourceIcon)),
      sourceDesc_(std::move(sourceDesc)),
      folderPath_(std::move(folderPath)),
      previewHelper_(std::move(previewHelper))
{
}

// The casts are unchecked and rely on GetAssetType agreeing with the row's actual class. A new
// kind needs a case here, in GetDesc and in BuildOfKind.
QString PreviewAsset::GetTitle() const
{
    switch (row_->GetAssetType()) {
    case 2:
        return QmlText(static_cast<const EmailInfo&>(*row_).name);
    case 3:
        return Wide(static_cast<const ContactInfo&>(*row_).name);
    case 4:
        return Wide(static_cast<const CalendarEventInfo&>(*row_).subject);
    default:
        return {};
    }
}

QString PreviewAsset::GetDesc() const
{
    switch (row_->GetAssetType()) {
    case 2:
        return QmlText(static_cast<const EmailInfo&>(*row_).subject);
    case 3:
        return Wide(static_cast<const ContactInfo&>(*row_).displayDetails);
    case 4:
        // The seconds are turned into local time before the clock part is dropped, so the day
        // shown depends on the time zone: 0 gives "Start Date - Thu Jan 1 1970" in UTC.
        return QStringLiteral("Start Date - ") +
               QDateTime::fromSecsSinceEpoch(static_cast<const CalendarEventInfo&>(*row_).date).date().toString(Qt::TextDate);
    default:
        return {};
    }
}

QDateTime PreviewAsset::GetDate() const
{
    // For other kinds the date is an invalid QDateTime.
    if (row_->GetAssetType() != 2)
        return {};
    return QDateTime::fromSecsSinceEpoch(static_cast<const EmailInfo&>(*row_).date);
}

QString PreviewAsset::GetSize() const
{
    QString text;
    // The method is called by name, so its name and argument types are checked only at run time.
    // The connection is direct because a result is needed at once. If the call yields nothing, a
    // size of 2048 shows as "2048 BYTES".
    if (QObject* app = VMRAppCommon::GetAppObject())
        QMetaObject::invokeMethod(app, "getSizeString", Qt::DirectConnection, Q_RETURN_ARG(QString, text),
                                  Q_ARG(qint64, row_->size));
    return text.isEmpty() ? QString::number(row_->size) + QStringLiteral(" BYTES") : text;
}

void PreviewAsset::FindSource()
{
    StoreInfo* info = StoreRowOf(parent(), row_);
    auto* source = info ? qobject_cast<IconInfoItem*>(info->GetSource()) : nullptr;
    if (!source)
        return;
    // Both fields are replaced together, even if only one was empty. When no source is found they
    // stay as they are, and the next read of an empty one searches again.
    sourceIcon_ = source->GetIcon();
    sourceDesc_ = source->GetDesc();
}

QString PreviewAsset::GetSourceIcon()
{
    if (sourceIcon_.isEmpty())
        FindSource();
    return sourceIcon_;
}

QString PreviewAsset::GetSourceDesc()
{
    if (sourceDesc_.isEmpty())
        FindSource();
    return sourceDesc_;
}

QString PreviewAsset::GetFolderPath() const
{
    // A path given at construction wins. Otherwise the folder is looked up on every call and the
    // path is empty once the store is gone.
    if (!folderPath_.isEmpty())
        return folderPath_;
    auto store = row_->store.lock();
    if (!store)
        return {};
    auto folder = store->GetFolderByRowID(row_->folderRowId);
    return folder ? Wide(folder->GetFullName()) : QString();
}

QObject* PreviewAsset::GetWebEngineProfile() const
{
    return previewHelper_ ? reinterpret_cast<QObject*>(VMRAppCommon::EnsurePreviewProfile(*previewHelper_)) : nullptr;
}

void PreviewAsset::setAssetData(QObject* data)
{
    // Setting the same object again emits nothing, which is why backgroundLoad emits the signal
    // itself for data that is already loaded.
    if (assetData_ == data)
        return;
    assetData_ = data;
    Q_EMIT loadingComplete();
}

void PreviewAsset::setAllowRemoteMedia(int state)
{
    if (allowRemoteMedia_ == state)
        return;
    allowRemoteMedia_ = state;
    Q_EMIT allowRemoteChanged();
}

std::shared_ptr<VMRAppCommon::IVMRProfile> PreviewAsset::FindProfile() const
{
    StoreInfo* info = StoreRowOf(parent(), row_);
    return info ? info->GetProfile() : nullptr;
}

QObject* PreviewAsset::BuildAssetData(const DataFinderAssetInfoPtr& row,
                                      const std::shared_ptr<VMRAppCommon::IVMRProfile>& profile)
{
    const int kind = row->GetAssetType();
    // Declared outside the try block, so it lives through the build as well as the fallback after
    // an exception.
    StoresOpenedForRead opened(profile);
    try {
        return BuildOfKind(kind, row);
    } catch (const std::exception& error) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: PreviewAsset::backgroundLoad - %s\n", error.what());
    } catch (...) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: PreviewAsset::backgroundLoad - unknown exception\n");
    }
    // What a row that cannot be read shows: an object of its kind that reports loaded false.
    return BuildOfKind(kind, nullptr);
}

void PreviewAsset::backgroundLoad()
{
    // The signal comes before this call returns, so listeners must be connected beforehand. Data
    // that reports loaded false does not stop here and is built again.
    if (assetData_ && assetData_->property("loaded").toBool()) {
        Q_EMIT loadingComplete();
        return;
    }
    // Everything the worker needs is taken here, on the calling thread, including the profile,
    // whose search walks the finder. The worker captures no plain this pointer, since the preview
    // may be destroyed while the item is being read.
    QPointer<PreviewAsset> guard(this);
    QThread* target = thread();
    DataFinderAssetInfoPtr row = row_;
    auto profile = FindProfile();
    DraveneCommon::RunDetached([guard, target, row, profile] {
        QObject* data = BuildAssetData(row, profile);
        if (!data)
            return;
        if (!guard) {
            delete data;
            return;
        }
        // Must run on the worker, because a QObject can only be pushed away from its current
        // thread, and before setParent, because an object with a parent cannot be moved.
        data->moveToThread(target);
        QObject* app = QCoreApplication::instance();
        // The call is queued on the application object, not on the preview, so it still runs and
        // can delete the data when the preview has gone meanwhile. It expects the preview to live
        // in the application's thread.
        const bool queued = app && QMetaObject::invokeMethod(
                                       app,
                                       [guard, data] {
                                           if (!guard) {
                                               delete data;
                                               return;
                                           }
                                           data->setParent(guard.data());
                                           guard->setAssetData(data);
                                       },
                                       Qt::QueuedConnection);
        // The data already belongs to the target thread, so its deletion is left to that thread's
        // event loop.
        if (!queued)
            data->deleteLater();
    });
}

void PreviewAsset::activate()
{
    if (row_->GetAssetType() != 2 || !previewHelper_)
        return;
    // Before a mail has been loaded, or for any other data, the cast gives null and the helper
    // keeps its previous item.
    auto* mail = qobject_cast<MailPreviewAsset*>(assetData_);
    if (!mail)
        return;
    if (previewHelper_->interceptor)
        previewHelper_->interceptor->SetCurrentPreview(this);
    // Lets the handler find the parts that the body refers to by content id. The helper is held by
    // shared pointer, so the item activated last replaces the earlier one.
    if (previewHelper_->cidHandler)
        previewHelper_->cidHandler->SetMessage(mail->GetParts());
}
