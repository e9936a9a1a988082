/*
 * Writes notes into a directory as UTF-8 text and offers the notes already there through an
 * iterator. UpdateAsset checks the item's kind, builds the whole output in memory and then appends
 * it to a file. In single-file mode that is one shared file, which AddAsset starts with a
 * byte-order mark; otherwise a note gets a new file that carries its own mark.
 */
#include "sources/vcard-ical/TextNoteAssetFolder.h"

#include <sstream>

#include "core/files/UniqueFilePath.h"
#include "assets/cards/CardFileText.h"
#include "sources/vcard-ical/CardFolderFiles.h"
#include "sources/vcard-ical/TextNoteAssetFolderIterator.h"

namespace DraveneMIMEEngineCommon {

TextNoteAssetFolder::TextNoteAssetFolder(const std::u16string& path, std::weak_ptr<IAssetStore> store,
                                         std::weak_ptr<AssetFolderBase> parent, bool singleFile, bool topLevel,
                                         const std::u16string& name)
    : FileAssetFolderBase(path, std::move(store), std::move(parent), topLevel, name, u".txt", FolderTypeFolder,
                          FolderTypeNotes),
      singleFile_(singleFile)
{
}

std::shared_ptr<IAssetIterator> TextNoteAssetFolder::MakeIterator(ProgressPtr progress, CancelPtr cancel, LoggerPtr logger)
{
    // shared_from_this throws std::bad_weak_ptr unless a shared_ptr already owns the folder.
    auto self = std::static_pointer_cast<FileAssetFolderBase>(shared_from_this());
    return std::make_shared<TextNoteAssetFolderIterator>(std::move(progress), std::move(cancel), std::move(logger), std::move(self));
}

std::u16string TextNoteAssetFolder::MapFileName(const std::shared_ptr<IAsset>& asset)
{
    // This branch does not look at the asset, so all items map to one name; the branch below
    // dereferences it and needs a non-null one.
    if (singleFile_)
        return CardFolderFiles::SafeFileName(FileNameOfPath(path), u"");
    // With four items counted, a note with source path "Shopping" gets "Shopping_5", which keeps
    // notes of the same title apart.
    return CardFolderFiles::SafeFileName(asset->GetSourcePath(), u"_" + CardFolderFiles::Decimal(GetAssetCount() + 1));
}

AssetCopyResult TextNoteAssetFolder::UpdateAsset(std::shared_ptr<IAsset> asset, ProgressPtr, CancelPtr cancel,
                                                 LoggerPtr logger, const std::string&)
{
    // The null test comes first, so a null asset counts as the wrong kind instead of being
    // dereferenced.
    if (RefuseKind(asset, asset && asset->GetAssetType() == AssetTypeNote,
                   u"[Error] Can not copy following item as it is not a text-note:\n", logger))
        return AssetCopyResult(1, {});
    auto note = std::dynamic_pointer_cast<INoteAsset>(asset);
    if (!note)
        return AssetCopyResult(0, {});
    // Converted in memory first: a failed note leaves nothing, not even its header.
    std::ostringstream text;
    // In the shared file a mark here would land between notes, so the note header goes first
    // instead.
    text << (singleFile_ ? kNoteHeader : kByteOrderMark);
    // The converter answers nonzero for success, so the sense is turned round: 1 gives status 0,
    // and 0 gives status 3.
    int status = note->ConvertToPlainText(text, cancel, logger) != 0 ? 0 : 3;
    if (status == 0) {
        if (singleFile_)
            text << kNoteTrailer;
        const std::u16string file = singleFile_ ? SingleFilePath(u".txt")
                                                : Utilities::MakeUniqueFilePath(path, MapFileName(asset), u"txt");
        // The item is counted only after the append succeeds, so a failed write does not raise the
        // count.
        if (CardFolderFiles::AppendToFile(file, text.view()))
            CountWrittenItem();
        else
            status = 3;
    }
    MarkHoldsItems();
    return AssetCopyResult(status, {});
}

bool TextNoteAssetFolder::AddAsset(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel,
                                   LoggerPtr logger)
{
    if (!FileAssetFolderBase::AddAsset(std::move(asset), std::move(progress), std::move(cancel), std::move(logger)))
        return false;
    if (singleFile_) {
        const std::u16string file = SingleFilePath(u".txt");
        // The mark belongs only at the very start, so an existing file is left alone. AddAsset
        // must therefore run before UpdateAsset creates the file with its first note; after that
        // no mark is added.
        if (!CardFolderFiles::Exists(file))
            CardFolderFiles::AppendToFile(file, kByteOrderMark);
    }
    return true;
}

void TextNoteAssetFolder::NotifyContentUpdated(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel,
                                               LoggerPtr logger)
{
    FileAssetFolderBase::NotifyContentUpdated(std::move(asset), std::move(progress), std::move(cancel),
                                              std::move(logger));
}

std::shared_ptr<FileAssetFolderBase> TextNoteAssetFolder::MakeSubFolder(const std::u16string& childPath,
                                                                        const std::u16string& childName)
{
    // The child takes this folder as a weak parent, so the link upward does not keep the parent
    // alive. It inherits the single-file mode and is never top level.
    auto self = std::static_pointer_cast<AssetFolderBase>(shared_from_this());
    return std::make_shared<TextNoteAssetFolder>(childPath, GetStore(), self, singleFile_, false, childName);
}

}  // namespace DraveneMIMEEngineCommon
