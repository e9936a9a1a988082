// One directory of vCard files as a contacts folder: each ".vcf" file is one contact; the export
// writes contacts into it, one file per contact name or all into the folder's single file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sources/vcard-ical/FileAssetFolderBase.h"

namespace DraveneMIMEEngineCommon {

class VCFAssetFolder : public FileAssetFolderBase {
public:
    // `formatOption` goes unchanged to each contact's ConvertToVCF.
    VCFAssetFolder(const std::u16string& path, std::weak_ptr<IAssetStore> store, std::weak_ptr<AssetFolderBase> parent,
                   int32_t formatOption, bool singleFile, bool topLevel, const std::u16string& name = u"");

    // Appends the contact's vCard to its file: 0 written, 1 not a contact (the log says so),
    // 3 not written, 6 the converter answered 4. A failed conversion leaves the file as it was.
    AssetCopyResult UpdateAsset(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel,
                                LoggerPtr logger, const std::string& sourceId) override;
    // Single-file mode: the folder's name + ".vcf"; otherwise the item's source path + ".vcf", so
    // contacts of the same name share a file.
    std::u16string MapFileName(const std::shared_ptr<IAsset>& asset) override;

    int32_t GetFormatOption() const { return formatOption_; }
    bool IsSingleFile() const { return singleFile_; }

protected:
    std::shared_ptr<IAssetIterator> MakeIterator(ProgressPtr progress, CancelPtr cancel, LoggerPtr logger) override;
    std::shared_ptr<FileAssetFolderBase> MakeSubFolder(const std::u16string& path, const std::u16string& name) override;

private:
    int32_t formatOption_;
    bool singleFile_;
};

}  // namespace DraveneMIMEEngineCommon
