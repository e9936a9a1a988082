#include "sources/vcard-ical/VCFAssetFolderIterator.h"

#include "assets/cards/CardFileText.h"
#include "assets/cards/CardTextEncoding.h"
#include "assets/cards/VCFContactAsset.h"
#include "assets/cards/VCardSplitter.h"
#include "sources/vcard-ical/CardFolderFiles.h"

namespace DraveneMIMEEngineCommon {

VCFAssetFolderIterator::VCFAssetFolderIterator(ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                                               std::shared_ptr<FileAssetFolderBase> folder)
    : FileAssetFolderIteratorBase(std::move(progress), std::move(cancel), std::move(logger), std::move(folder),
                                  AssetTypeContact)
{
}

size_t VCFAssetFolderIterator::OpenFile(const std::u16string& path)
{
    std::string bytes;
    if (!ReadCardFile(path, bytes)) {
        unreadable_ = true;
        return 1;
    }
    cards_ = SplitVCards(WithCRLFLineEnds(DecodeCardText(bytes)));
    // A file without a card is one failed item, named in the log, not a contact without a name.
    return cards_.empty() ? 1 : cards_.size();
}

void VCFAssetFolderIterator::CloseFile()
{
    cards_.clear();
    unreadable_ = false;
}

std::shared_ptr<IAssetQueryResult> VCFAssetFolderIterator::MakeResult(const std::u16string& path, size_t index)
{
    // The cards were read when the walk reached the file; a file removed since is gone with them.
    if (unreadable_ || index >= cards_.size() || !CardFolderFiles::IsRegularFile(path))
        return Unreadable();
    return Found(std::make_shared<VCFContactAsset>(path, cards_[index]));
}

std::u16string VCFAssetFolderIterator::FailureText(const std::u16string& path) const
{
    if (!unreadable_ && cards_.empty())
        return u"[Error] The file holds no vCard (no BEGIN:VCARD line) and is not converted: " + path;
    return FileAssetFolderIteratorBase::FailureText(path);
}

}  // namespace DraveneMIMEEngineCommon
