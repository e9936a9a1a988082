#include "stores/archive/ArchiveItem.h"

#include <stdexcept>

namespace ArchivedStorage {

namespace {

constexpr char kItemUnavailable[] = "ArchiveItem - item data unavailable.";

}  // namespace

ArchiveItem::ArchiveItem(std::shared_ptr<Archive> archive, const IndexEntry& entry)
    : archive_(std::move(archive)), entry_(entry)
{
}

std::shared_ptr<DVDataStreamIn> ArchiveItem::GetDataStream()
{
    if (!content_)
        content_ = archive_->GetEntryDataStream(entry_);
    return content_;
}

PropertyMap ArchiveItem::GetProperties()
{
    if (!propertiesRead_ && entry_.ChainHead != entry_.HeaderOffset) {
        propertiesIntact_ = archive_->ReadEntryReferences(entry_, properties_);
        propertiesRead_ = true;
    }
    return properties_;
}

bool ArchiveItem::PropertiesIntact()
{
    GetProperties();
    return propertiesIntact_;
}

void ArchiveItem::Lock()
{
    if (!GetDataStream())
        return;
    content_->Lock();
    contentLocked_ = true;
}

void ArchiveItem::Unlock()
{
    if (contentLocked_) {
        contentLocked_ = false;
        content_->Unlock();
    }
}

uint64_t ArchiveItem::GetSize_UnLocked()
{
    if (!content_)
        throw std::runtime_error(kItemUnavailable);
    return content_->GetSize_UnLocked();
}

uint64_t ArchiveItem::Read_UnLocked(void* buffer, uint64_t count)
{
    if (!content_)
        throw std::runtime_error(kItemUnavailable);
    return content_->Read_UnLocked(buffer, count);
}

}  // namespace ArchivedStorage
