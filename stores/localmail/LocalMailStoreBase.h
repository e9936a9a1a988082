// What the EML and MBOX stores share: opening over a local directory or file, which creates the
// directory when asked, shows the store path as progress status and builds the folder tree.
#pragma once

#include <memory>
#include <string>

#include "assets/AssetStoreBase.h"

namespace DraveneMIMEEngineCommon {

class LocalMailStoreBase : public AssetStoreBase {
public:
    using AssetStoreBase::AssetStoreBase;

    // 0 open (also when it was open already), 1 cancelled, 2 failed, or the code of a failing
    // step; the store stays closed unless 0 comes back.
    int OpenStore(const FolderIdSet& folderIds, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                  std::shared_ptr<DraveneCommon::ICancelable> cancel, std::shared_ptr<DraveneCommon::ILogger> logger,
                  bool create, bool prompt, StoreKey key, std::shared_ptr<RSAEncryption> rsa) override;
    LeftOutNames GetFilesPassedOver() override;

protected:
    // A new reading of the tree (each PrepareFolders) starts with no file passed over.
    void ForgetFilesPassedOver();
    // A file of the chosen tree that holds no folder or item of this store is passed over: counted
    // and, when the store was opened to be read, named in the log with `why`. A store opened to be
    // written into says nothing of the other files already there.
    void PassOverFile(const std::u16string& path, const char* why, const std::shared_ptr<DraveneCommon::ILogger>& log);

private:
    LeftOutNames passedOver_;
    bool openedToWrite_ = false;
};

}  // namespace DraveneMIMEEngineCommon
