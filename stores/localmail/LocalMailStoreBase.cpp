#include "stores/localmail/LocalMailStoreBase.h"

#include <memory>

#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "core/threads/IProgressPresenter.h"
#include "platform/HostPath.h"
#include "streams/fs/DVPath.h"
#include "streams/fs/FileSystem.h"

namespace DraveneMIMEEngineCommon {

int LocalMailStoreBase::OpenStore(const FolderIdSet& folderIds,
                                  std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                  std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                  std::shared_ptr<DraveneCommon::ILogger> logger, bool create, bool prompt,
                                  StoreKey key, std::shared_ptr<RSAEncryption> rsa)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    try {
        if (isOpen)
            return 0;
        const int opened = AssetStoreBase::OpenStore(folderIds, progress, cancel, logger, create, prompt, key, rsa);
        if (opened != 0)
            return opened;
        if (create)
            DVFileSystem::CreateFolderTree(
                DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), storePath));
        if (progress)
            progress->SetStatusText(storePath);
        openedToWrite_ = create;
        const int finished = FinishOpenStore(folderIds, progress, cancel, logger);
        // A scan that was cancelled or failed leaves no half-built tree behind.
        if (finished != 0)
            SetRootFolder(nullptr);
        return finished;
    } catch (...) {
        SetRootFolder(nullptr);
        return 2;
    }
}

IAssetStore::LeftOutNames LocalMailStoreBase::GetFilesPassedOver()
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    return passedOver_;
}

void LocalMailStoreBase::ForgetFilesPassedOver()
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    passedOver_ = {};
}

void LocalMailStoreBase::PassOverFile(const std::u16string& path, const char* why,
                                      const std::shared_ptr<DraveneCommon::ILogger>& log)
{
    std::lock_guard<std::recursive_mutex> hold(storeLock);
    const std::string hostPath = DVPlatform::ToHostPath(path);
    passedOver_.Add(DraveneStringUtilities::UTF8ToWide(hostPath));
    if (openedToWrite_)
        return;
    const std::string text = "[Warning] \"" + hostPath + "\" is left out: " + why + ".";
    DV_LOG(DraveneCommon::LogDiagnostic, "%s LocalMailStoreBase - %s\n", text.c_str());
    if (log)
        log->Log(DraveneStringUtilities::UTF8ToWide(text), true, true);
}

}  // namespace DraveneMIMEEngineCommon
