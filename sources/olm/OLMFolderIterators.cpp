/*
 * Steps through the contacts, appointments or messages of one archive folder and builds an asset
 * only when the current item is asked for. Initialize must come first: it sets the starting
 * position and makes the first call of Increment, which keeps an item found there, so a loop can
 * test HasCurrent, take Dereference and then call Increment. List items come from XML the folder
 * already holds, while a message is read from the archive at each Dereference.
 */
#include "sources/olm/OLMFolderIterators.h"

#include "assets/AssetQueryResults.h"
#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "sources/olm/OLMAssets.h"

namespace DraveneMIMEEngineCommon {

OLMListFolderIterator::OLMListFolderIterator(std::shared_ptr<OLMListFolder> folder, bool contacts)
    : folder_(std::move(folder)), contacts_(contacts)
{
}

int OLMListFolderIterator::Initialize()
{
    if (initialized_)
        return 0;
    initialized_ = true;
    // Without a document, or with an empty or absent list element, position_ stays a null node and
    // the walk ends before its first item.
    if (auto document = folder_->GetDocument())
        position_ = document->child(folder_->GetListElement()).first_child();
    Increment();
    return 0;
}

void OLMListFolderIterator::Increment()
{
    // The call from Initialize uses up this flag, so the first child is kept and not stepped over.
    // With the children contact, note, contact the walk visits the first and the third.
    if (firstStep_)
        firstStep_ = false;
    else if (position_)
        position_ = position_.next_sibling(contacts_ ? "contact" : "appointment");
    valid_ = static_cast<bool>(position_);
}

int OLMListFolderIterator::GetTotalCount(uint64_t* count)
{
    if (count)
        *count = folder_->GetAssetCount();
    return 0;
}

std::shared_ptr<IAssetQueryResult> OLMListFolderIterator::Dereference()
{
    if (!valid_)
        return std::make_shared<NewAssetQueryResult>(nullptr, 0, std::string(), 2);
    std::shared_ptr<OLMFileProxy> reader;
    if (auto store = std::dynamic_pointer_cast<OLMArchiveStore>(folder_->GetStore()))
        reader = store->GetFileProxy();
    std::shared_ptr<IAsset> asset;
    // A pugixml node is only a handle into its document's memory, so the document pointer is
    // passed along with it. A null reader does not stop the asset from being made here.
    if (contacts_)
        asset = std::make_shared<OLMContactAsset>(std::make_shared<OLMContact>(position_, folder_->GetDocument()),
                                                  reader);
    else
        asset = std::make_shared<OLMCalendarAsset>(
            std::make_shared<OLMAppointment>(position_, folder_->GetDocument()), reader);
    return std::make_shared<NewAssetQueryResult>(asset, 1, std::string(), 0);
}

OLMEmailFolderIterator::OLMEmailFolderIterator(std::shared_ptr<OLMEmailFolder> folder, LoggerPtr logger)
    : folder_(std::move(folder)), logger_(std::move(logger))
{
}

int OLMEmailFolderIterator::Initialize()
{
    if (initialized_)
        return 0;
    // The iterators below point into this node's file map; holding the node in entry_ keeps that
    // map alive as long as the walk.
    entry_ = folder_->GetArchiveEntry();
    position_ = entry_->files.cbegin();
    end_ = entry_->files.cend();
    Increment();
    initialized_ = true;
    return 0;
}

void OLMEmailFolderIterator::Increment()
{
    if (firstStep_)
        firstStep_ = false;
    else if (position_ != end_)
        ++position_;
    // Runs on the first step as well, so position_ rests either on a message or on end_.
    while (position_ != end_ && !IsMessageFile(*position_->second))
        ++position_;
    valid_ = position_ != end_;
}

int OLMEmailFolderIterator::GetTotalCount(uint64_t* count)
{
    if (count)
        *count = folder_->GetAssetCount();
    return 0;
}

std::shared_ptr<IAssetQueryResult> OLMEmailFolderIterator::Dereference()
{
    if (!valid_)
        return std::make_shared<NewAssetQueryResult>(nullptr, 0, std::string(), 2);
    auto store = std::dynamic_pointer_cast<OLMArchiveStore>(folder_->GetStore());
    std::shared_ptr<OLMFileProxy> reader = store ? store->GetFileProxy() : nullptr;
    const std::shared_ptr<OLMArchiveEntry>& file = position_->second;
    std::vector<uint8_t> bytes;
    // A message that cannot be read is reported, never backed up as an empty item.
    if (!reader || !reader->ReadEntry(file->locator, bytes, OLMFileProxy::kMaxItemEntryBytes)) {
        const std::u16string what = reader && reader->EntryWasTooLarge()
                                        ? u"[Error] The message of the archive is larger than 256 MiB and is not read: "
                                        : u"[Error] Can not read the message of the archive: ";
        const std::u16string text = what + folder_->GetFullName() + u"\\" + file->name;
        if (logger_)
            logger_->Log(text, true, true);
        DV_LOG(DraveneCommon::LogError, "%s ERROR: %s\n", DraveneStringUtilities::WideToUTF8(text).c_str());
        return std::make_shared<NewAssetQueryResult>(nullptr, 0, std::string(), 2);
    }
    // The reader was obtained through store, so store cannot be null past the failure branch.
    auto message = std::make_shared<OLMEmailMessage>(std::move(bytes), store->GetAttachmentIndex());
    // Damage is only logged: the message still goes out with status 0, unlike an unreadable one.
    if (!message->IsWellFormed() && logger_)
        logger_->Log(u"[Warning] The message of the archive is damaged and read as far as it goes: " +
                         folder_->GetFullName() + u"\\" + file->name,
                     true, true);
    return std::make_shared<NewAssetQueryResult>(std::make_shared<OLMEmailAsset>(message, reader), 1, std::string(), 0);
}

}  // namespace DraveneMIMEEngineCommon
