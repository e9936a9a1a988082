/*
 * Presents archive nodes as folders of contacts, appointments or mail and hands out the iterator
 * that walks their items. A list folder takes its count from an attribute of its XML, a mail
 * folder from the message files of its node. Mail folders also build their subfolders:
 * RefreshProperties and LoadSubFolders call each other down the tree, and a node met again keeps
 * the folder built for it.
 */
#include "sources/olm/OLMItemFolders.h"

#include "sources/olm/OLMFolderIterators.h"

namespace DraveneMIMEEngineCommon {

namespace {

std::u16string OLMListFolderName(const std::shared_ptr<OLMArchiveEntry>& entry)
{
    const std::u16string& name = entry->name;
    // Cuts the last four characters whatever they are: "Work.xml" becomes "Work", and a name of
    // exactly four becomes empty.
    return name.size() < 4 ? name : name.substr(0, name.size() - 4);
}

}  // namespace

// The entry is copied to the base and not moved, because the same argument list reads its name and
// the order of evaluation is not fixed. The document must not be null, as the body reads from it.
OLMListFolder::OLMListFolder(std::shared_ptr<pugi::xml_document> document, std::weak_ptr<IAssetStore> store,
                             std::shared_ptr<AssetFolderBase> parent, std::shared_ptr<OLMArchiveEntry> entry,
                             int type, const char* listElement)
    : OLMAssetFolder(entry, std::move(store), std::move(parent), OLMListFolderName(entry), type),
      document_(std::move(document)), listElement_(listElement)
{
    RefreshFolderId();
    const int declared = document_->child(listElement).attribute("elementCount").as_int(0);
    // A missing list element or attribute gives 0. A negative number must be caught before the
    // cast, or -1 would become 18,446,744,073,709,551,615 items.
    assetCount = declared > 0 ? static_cast<uint64_t>(declared) : 0;
}

OLMContactsFolder::OLMContactsFolder(std::shared_ptr<pugi::xml_document> document, std::weak_ptr<IAssetStore> store,
                                     std::shared_ptr<AssetFolderBase> parent, std::shared_ptr<OLMArchiveEntry> entry)
    : OLMListFolder(std::move(document), std::move(store), std::move(parent), std::move(entry), FolderTypeContacts,
                    "contacts")
{
}

std::shared_ptr<IAssetIterator> OLMContactsFolder::GetAssetIterator(int kind, ProgressPtr, CancelPtr, LoggerPtr)
{
    if (kind != AllAssets)
        return nullptr;
    // shared_from_this needs a folder already owned by a shared_ptr; the iterator then holds the
    // folder for the length of the walk.
    auto self = std::dynamic_pointer_cast<OLMListFolder>(shared_from_this());
    return std::make_shared<OLMListFolderIterator>(std::move(self), true);
}

OLMCalendarFolder::OLMCalendarFolder(std::shared_ptr<pugi::xml_document> document, std::weak_ptr<IAssetStore> store,
                                     std::shared_ptr<AssetFolderBase> parent, std::shared_ptr<OLMArchiveEntry> entry)
    : OLMListFolder(std::move(document), std::move(store), std::move(parent), std::move(entry), FolderTypeCalendar,
                    "appointments")
{
}

std::shared_ptr<IAssetIterator> OLMCalendarFolder::GetAssetIterator(int kind, ProgressPtr, CancelPtr, LoggerPtr)
{
    if (kind != AllAssets)
        return nullptr;
    auto self = std::dynamic_pointer_cast<OLMListFolder>(shared_from_this());
    return std::make_shared<OLMListFolderIterator>(std::move(self), false);
}

OLMEmailFolder::OLMEmailFolder(std::shared_ptr<OLMArchiveEntry> entry, std::weak_ptr<IAssetStore> store,
                               std::shared_ptr<AssetFolderBase> parent, const std::u16string& name, uint64_t)
    : OLMAssetFolder(entry, std::move(store), parent, name, FolderTypeMail)
{
    assetCount = CountMessageFiles(*entry);
    // Only a mail parent adds to the depth: below one at 3 this folder is at 4, and under another
    // kind depth_ keeps its initial value.
    if (auto mailParent = std::dynamic_pointer_cast<OLMEmailFolder>(parent))
        depth_ = mailParent->depth_ + 1;
}

int OLMEmailFolder::RefreshProperties()
{
    // LoadSubFolders takes the same lock again on this thread, which needs a recursive mutex.
    std::lock_guard<std::recursive_mutex> hold(lock);
    return LoadSubFolders();
}

int OLMEmailFolder::LoadSubFolders()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    // Ends the recursion: a folder at depth kMaxNesting builds no subfolders, however deep the
    // archive's tree goes.
    if (depth_ < kMaxNesting) {
        auto self = std::static_pointer_cast<OLMAssetFolder>(shared_from_this());
        const auto entry = GetArchiveEntry();
        for (const auto& [name, child] : entry->folders) {
            if (name == u"com.microsoft.__Attachments")
                continue;
            // Found again by its node, so that a second run finds the folders of the first one
            // (also a folder renamed because a sibling's name differs only in case).
            std::shared_ptr<OLMEmailFolder>& sub = built_[child.get()];
            // A node not seen before has just got a null pointer from operator[]. The new folder
            // is stored before it is refreshed, so after a failed refresh the next run tries it
            // again and does not add it twice.
            if (!sub) {
                sub = std::make_shared<OLMEmailFolder>(child, GetStore(), self, name, CountMessageFiles(*child));
                AddUniqueSubFolder(sub);
            }
            const int refreshed = sub->RefreshProperties();
            // The first error ends the loop: later siblings are left unvisited and the base
            // class's step is not reached.
            if (refreshed != 0)
                return refreshed;
        }
    }
    return AssetFolderBase::LoadSubFolders();
}

std::shared_ptr<IAssetIterator> OLMEmailFolder::GetAssetIterator(int kind, ProgressPtr, CancelPtr, LoggerPtr logger)
{
    if (kind != AllAssets)
        return nullptr;
    auto self = std::dynamic_pointer_cast<OLMEmailFolder>(shared_from_this());
    return std::make_shared<OLMEmailFolderIterator>(std::move(self), std::move(logger));
}

}  // namespace DraveneMIMEEngineCommon
