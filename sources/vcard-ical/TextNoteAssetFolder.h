// One directory of plain-text notes: each ".txt" file is one note; the export writes notes as
// UTF-8 files, one new file per note or all into the folder's single file between headers.
#pragma once

#include <memory>
#include <string>

#include "sources/vcard-ical/FileAssetFolderBase.h"

namespace DraveneMIMEEngineCommon {

class TextNoteAssetFolder : public FileAssetFolderBase {
public:
    TextNoteAssetFolder(const std::u16string& path, std::weak_ptr<IAssetStore> store,
                        std::weak_ptr<AssetFolderBase> parent, bool singleFile, bool topLevel,
                        const std::u16string& name = u"");

    // 0 written, 1 not a note (the log says so), 3 not written. A failed note leaves no trace.
    AssetCopyResult UpdateAsset(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel,
                                LoggerPtr logger, const std::string& sourceId) override;
    // Single-file mode: creates the folder's note file with a UTF-8 byte-order mark.
    bool AddAsset(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel, LoggerPtr logger) override;
    void NotifyContentUpdated(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel,
                              LoggerPtr logger) override;
    // Single-file mode: the folder's name; otherwise the item's source path, "_" and the item
    // count + 1. Without extension: the writer adds ".txt".
    std::u16string MapFileName(const std::shared_ptr<IAsset>& asset) override;

    bool IsSingleFile() const { return singleFile_; }

    static constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";
    // "Note:", then 46 equals signs.
    static constexpr const char* kNoteHeader = "Note:\r\n==============================================\r\n";
    static constexpr const char* kNoteTrailer = "\r\n\r\n\r\n\r\n";

protected:
    std::shared_ptr<IAssetIterator> MakeIterator(ProgressPtr progress, CancelPtr cancel, LoggerPtr logger) override;
    std::shared_ptr<FileAssetFolderBase> MakeSubFolder(const std::u16string& path, const std::u16string& name) override;

private:
    bool singleFile_;
};

}  // namespace DraveneMIMEEngineCommon
