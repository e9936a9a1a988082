#include "sources/olm/MSEFolders.h"

#include "core/files/UniqueFilePath.h"
#include "stores/localmail/LocalMailFiles.h"

namespace DraveneMIMEEngineCommon {

MSEMailAssetFolder::MSEMailAssetFolder(const std::u16string& path, const std::u16string& name,
                                       std::weak_ptr<IAssetStore> store, std::weak_ptr<AssetFolderBase> parent,
                                       bool flag)
    : MBOXAssetFolder(path, name, false, std::move(store), std::move(parent), flag)
{
    const std::u16string mbox = LocalMailFiles::Join(path, LocalMailFiles::FileName(path) + u".mbox");
    SetMBOXFilePath(mbox);
    if (LocalMailFiles::Exists(mbox))
        folderType = FolderTypeMail;
}

bool MSEMailAssetFolder::AddAsset(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel,
                                  LoggerPtr logger)
{
    return AssetFolderBase::AddAsset(asset, progress, cancel, logger);
}

std::shared_ptr<MBOXAssetFolder> MSEMailAssetFolder::MakeSubFolder(const std::u16string& path,
                                                                   const std::u16string& name,
                                                                   std::weak_ptr<IAssetStore> store,
                                                                   std::weak_ptr<AssetFolderBase> parent, bool flag)
{
    return std::make_shared<MSEMailAssetFolder>(path, name, std::move(store), std::move(parent), flag);
}

std::u16string MSEItemFileName(const std::u16string& prefix, uint64_t counter)
{
    std::u16string letters;
    for (const char digit : std::to_string(counter))
        letters.push_back(static_cast<char16_t>(u'A' + (digit - '0')));
    const size_t places = letters.size() > 8 ? letters.size() : 8;
    if (counter <= UINT32_MAX)
        return Utilities::ReplaceNameTailWithCounter(prefix + std::u16string(places, u'0'),
                                                     static_cast<uint32_t>(counter));
    return prefix + letters;
}

MSEVCFAssetFolder::MSEVCFAssetFolder(const std::u16string& path, std::weak_ptr<IAssetStore> store,
                                     std::weak_ptr<AssetFolderBase> parent)
    : VCFAssetFolder(path, std::move(store), std::move(parent), 2, false, true)
{
}

std::u16string MSEVCFAssetFolder::MapFileName(const std::shared_ptr<IAsset>&)
{
    return MSEItemFileName(u"OUTLOOKEXPORTEDADR", GetAssetCount());
}

MSEICSAssetFolder::MSEICSAssetFolder(const std::u16string& path, std::weak_ptr<IAssetStore> store,
                                     std::weak_ptr<AssetFolderBase> parent)
    : ICSAssetFolder(path, std::move(store), std::move(parent), true, false, false)
{
}

std::u16string MSEICSAssetFolder::MapFileName(const std::shared_ptr<IAsset>&)
{
    return MSEItemFileName(u"OUTLOOKEXPORTEDCAL", GetAssetCount());
}

}  // namespace DraveneMIMEEngineCommon
