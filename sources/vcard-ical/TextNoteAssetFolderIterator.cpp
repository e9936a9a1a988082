/*
 * Turns a file path from the base class's walk into a note item.
 */
#include "sources/vcard-ical/TextNoteAssetFolderIterator.h"

#include "sources/vcard-ical/TextNoteAsset.h"

namespace DraveneMIMEEngineCommon {

TextNoteAssetFolderIterator::TextNoteAssetFolderIterator(ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                                                         std::shared_ptr<FileAssetFolderBase> folder)
    : FileAssetFolderIteratorBase(std::move(progress), std::move(cancel), std::move(logger), std::move(folder),
                                  AssetTypeNote)
{
}

std::shared_ptr<IAssetQueryResult> TextNoteAssetFolderIterator::MakeResult(const std::u16string& path, size_t)
{
    // The note reads its file while being constructed, so its read result is settled before
    // FoundIfRead sees it. The index is ignored because one file is one note.
    return FoundIfRead(std::make_shared<TextNoteAsset>(path));
}

}  // namespace DraveneMIMEEngineCommon
