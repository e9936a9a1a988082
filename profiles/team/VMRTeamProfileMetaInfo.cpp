// The copy of a view cache's items list (the folder description and the numbered zips of update
// records in ".meta") between the local side and the cloud side of a storage location.
#include <string>

#include "core/log/GlobalLog.h"
#include "core/threads/ICancelableProgressPresenter.h"
#include "profiles/team/VMRTeamProfile.h"
#include "streams/AESFilters.h"
#include "streams/CopyStreamData.h"
#include "streams/LockedData.h"
#include "streams/fs/FileSystem.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;

namespace {

bool MetaCopyCancelled(const std::shared_ptr<DraveneCommon::ICancelableProgressPresenter>& presenter)
{
    return presenter && presenter->IsCancelled();
}

bool IsLocalTarget(const DVFileSystem::DVPath& folder)
{
    return folder.traits && folder.traits->scheme == DVFileSystem::File;
}

bool IsCloudTarget(const DVFileSystem::DVPath& folder)
{
    return folder.traits && folder.traits->scheme == DVFileSystem::Cloud;
}

// The source as the target must hold it: encrypted on the way up, decrypted on the way down,
// untouched without a key.
std::shared_ptr<DVDataStreamIn> MetaCopySource(std::shared_ptr<DVDataStreamIn> source, bool upload,
                                               const DVAESKey& key)
{
    if (!source || !IsUsableAESKey(key))
        return source;
    if (upload)
        return MakeAESEncryptionFilter(std::move(source), key);
    return MakeAESDecryptionFilter(std::move(source), key);
}

// Opens the target for writing and copies the source into it; false when the target cannot be
// opened, the copy fails or the presenter cancels it. A file left from an earlier attempt is
// removed first: a write over it would keep its longer tail.
bool CopyMetaFile(std::shared_ptr<DVDataStreamIn> source, const DVFileSystem::DVPath& target,
                  const std::shared_ptr<DraveneCommon::ICancelableProgressPresenter>& presenter)
{
    DVFileSystem::Remove(target);
    std::shared_ptr<DVDataStreamIn> opened;
    if (DVFileSystem::OpenStream(target, opened, 1) != DVFileSystem::Success)
        return false;
    auto output = std::dynamic_pointer_cast<DVDataStreamOut>(opened);
    if (!output)
        return false;
    const bool copied = CopyStreamData(LockDataStream(std::move(source)), LockDataStream(std::move(output)),
                                       [&presenter](uint64_t) { return MetaCopyCancelled(presenter); });
    opened.reset();
    return copied;
}

// A local or FTP target gets the folder description under a temporary name first, so that the
// copy it had stays until the new one is whole.
constexpr char kFoldersXml[] = "folders.xml";
constexpr char kFoldersXmlTransfer[] = "_folders.xml";

bool PlaceFoldersXml(const DVFileSystem::DVPath& targetFolder)
{
    const auto transfer = targetFolder.Combine(kFoldersXmlTransfer);
    const auto final = targetFolder.Combine(kFoldersXml);
    if (IsLocalTarget(targetFolder))
        return DVFileSystem::RenameReplacing(transfer, final) == DVFileSystem::Success;
    DVFileSystem::Remove(final);
    return DVFileSystem::Rename(transfer, final) == DVFileSystem::Success;
}

}  // namespace

bool VMRTeamProfile::SyncSourceMetaInfoToTarget(const DVFileSystem::DVPath& source, const DVFileSystem::DVPath& target,
                                                int64_t version,
                                                std::shared_ptr<DraveneCommon::ICancelableProgressPresenter> presenter,
                                                bool upload, const DVAESKey& key)
{
    if (MetaCopyCancelled(presenter))
        return false;
    // A version read from a hostile folder name must not overflow the total.
    if (version > kMaxMetaZipNumber)
        version = kMaxMetaZipNumber;
    if (presenter)
        presenter->SetTotal(version + 2);

    bool exists = false;
    const auto sourceXml = source.Combine(kFoldersXml);
    if (DVFileSystem::CheckExists(sourceXml, &exists) != DVFileSystem::Success || !exists ||
        MetaCopyCancelled(presenter))
        return false;
    if (auto xml = DVFileSystem::OpenStreamWithRetry(sourceXml, 0)) {
        const bool direct = IsCloudTarget(target);
        const auto written = target.Combine(direct ? kFoldersXml : kFoldersXmlTransfer);
        if (!CopyMetaFile(MetaCopySource(std::move(xml), upload, key), written, presenter))
            return false;
        if (!direct && !PlaceFoldersXml(target))
            return false;
    }
    if (presenter)
        presenter->AddProgress(1);

    int64_t targetVersion = -1;
    if (!FindLatestMetaZipNumber(target, targetVersion))
        return false;
    if (presenter)
        presenter->AddProgress(targetVersion + 1);

    const bool direct = IsCloudTarget(target);
    for (int64_t n = targetVersion + 1; n <= version; ++n) {
        if (MetaCopyCancelled(presenter))
            return false;
        const std::string name = "meta" + std::to_string(n) + ".zip";
        const std::string transferName = direct ? name : "_" + name;
        auto input = DVFileSystem::OpenStreamWithRetry(source.Combine(name), 0);
        if (!input)
            return false;
        const auto transfer = target.Combine(transferName);
        if (!CopyMetaFile(MetaCopySource(std::move(input), upload, key), transfer, presenter)) {
            DV_LOG(DraveneCommon::LogError,
                   "%s ERROR: SyncSourceMetaInfoToTarget - Failed to copy meta zip to dest, removing any partial "
                   "file if copied.\n");
            DVFileSystem::Remove(transfer);
            return false;
        }
        if (!direct && DVFileSystem::Rename(transfer, target.Combine(name)) != DVFileSystem::Success)
            return false;
        if (presenter)
            presenter->AddProgress(1);
    }
    return true;
}

}  // namespace VMRAppCommon
