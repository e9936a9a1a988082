// The writing half of PSTAssetFolder: sub-folders made by type, items copied in, changes committed.
#include <functional>
#include <mutex>

#include "core/threads/IProgressPresenter.h"
#include "pst/messaging/Message.h"
#include "pst/store/PSTAssetFolder.h"
#include "pst/store/PSTAssetStore.h"
#include "pst/store/PSTItemReading.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr const char16_t* kNewNamelessFolder = u"-- NO NAME --";

const char16_t* ContainerClassOf(int folderType)
{
    switch (folderType) {
    case FolderTypeCalendar: return u"IPF.Appointment";
    case FolderTypeContacts: return u"IPF.Contact";
    case FolderTypeJournal: return u"IPF.Journal";
    case FolderTypeMail: return u"IPF.Note";
    case FolderTypeNotes: return u"IPF.StickyNote";
    case FolderTypeTasks: return u"IPF.Task";
    default: return u"";
    }
}

using Conversion = std::function<int(IAsset&, pstsdk::message&, const PSTContextPtr&, CancelPtr, LoggerPtr)>;

struct ItemKind {
    int assetType;
    const char16_t* messageClass;
    // Empty when the item does not offer the kind's interface.
    std::function<bool(IAsset&)> offers;
    Conversion convert;
};

template <typename Interface>
bool Offers(IAsset& asset)
{
    return dynamic_cast<Interface*>(&asset) != nullptr;
}

const ItemKind* KindOf(int assetType)
{
    static const ItemKind kKinds[] = {
        {AssetTypeEmail, u"IPM.Note", Offers<IEmailAsset>,
         [](IAsset& a, pstsdk::message& m, const PSTContextPtr& f, CancelPtr c, LoggerPtr l) {
             return dynamic_cast<IEmailAsset&>(a).ConvertToPSTMessage(m, f, std::move(c), std::move(l));
         }},
        {AssetTypeContact, u"IPM.Contact", Offers<IContactAsset>,
         [](IAsset& a, pstsdk::message& m, const PSTContextPtr& f, CancelPtr c, LoggerPtr l) {
             return dynamic_cast<IContactAsset&>(a).ConvertToPSTContact(m, f, std::move(c), std::move(l));
         }},
        {AssetTypeCalendarEvent, u"IPM.Appointment", Offers<ICalendarEventAsset>,
         [](IAsset& a, pstsdk::message& m, const PSTContextPtr& f, CancelPtr c, LoggerPtr l) {
             return dynamic_cast<ICalendarEventAsset&>(a).ConvertToPSTAppointment(m, f, std::move(c), std::move(l));
         }},
        {AssetTypeTask, u"IPM.Task", Offers<ITaskAsset>,
         [](IAsset& a, pstsdk::message& m, const PSTContextPtr& f, CancelPtr c, LoggerPtr l) {
             return dynamic_cast<ITaskAsset&>(a).ConvertToPSTTask(m, f, std::move(c), std::move(l));
         }},
        {AssetTypeNote, u"IPM.StickyNote", Offers<INoteAsset>,
         [](IAsset& a, pstsdk::message& m, const PSTContextPtr& f, CancelPtr c, LoggerPtr l) {
             return dynamic_cast<INoteAsset&>(a).ConvertToPSTNote(m, f, std::move(c), std::move(l));
         }},
        {AssetTypeJournal, u"IPM.Activity", Offers<IJournalAsset>,
         [](IAsset& a, pstsdk::message& m, const PSTContextPtr& f, CancelPtr c, LoggerPtr l) {
             return dynamic_cast<IJournalAsset&>(a).ConvertToPSTJournal(m, f, std::move(c), std::move(l));
         }},
    };
    for (const auto& kind : kKinds)
        if (kind.assetType == assetType)
            return &kind;
    return nullptr;
}

}  // namespace

int PSTAssetFolder::CreateAssetFolder(const std::u16string& name, int folderType, const std::string& folderId,
                                      CancelPtr cancel, LoggerPtr logger,
                                      std::shared_ptr<IAssetFolderMutable>& created)
{
    // A file opened for reading is never written, nor offered as a target.
    auto store = GetPSTStore();
    if (!store || !m_pstFolder || !store->IsWritable())
        return 2;
    // Looked up under the name it is made with, so that asking again hands out the same object.
    const std::u16string wanted = name.empty() ? std::u16string(kNewNamelessFolder) : name;
    if (auto found = FindSubFolderMutableByName(wanted)) {
        created = std::move(found);
        return 0;
    }
    auto self = std::static_pointer_cast<AssetFolderBase>(shared_from_this());
    std::shared_ptr<PSTAssetFolder> child;
    {
        std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
        // The file's own folder of that name when it has one (a folder the tree leaves out).
        auto pstChild = m_pstFolder->create_sub_folder(wanted, ContainerClassOf(folderType));
        if (!pstChild)
            return 2;
        store->ClaimFolderNode(pstChild->get_id());
        child = std::make_shared<PSTAssetFolder>(pstChild, GetStore(), self, u"", m_depth + 1);
        pstChild.reset();
    }
    child->RefreshProperties();
    AddSubFolder(child);
    created = child;
    AssetFolderBase::CreateAssetFolder(wanted, folderType, folderId, std::move(cancel), std::move(logger), created);
    return 0;
}

void PSTAssetFolder::Flush(pstsdk::pst& file, const ProgressPtr& progress)
{
    if (progress)
        progress->SetDetailText(u"Writing data to disk.");
    // The cells the copies mirrored into the contents table go with the messages, and so do the
    // tables and counts of every folder that deferred its saves.
    if (m_pstFolder)
        m_pstFolder->save();
    if (auto store = GetPSTStore())
        store->SaveDeferredFolders();
    file.get_db()->commit(true);
}

void PSTAssetFolder::Discard(std::shared_ptr<pstsdk::message>& created)
{
    if (!created)
        return;
    const pstsdk::node_id id = created->get_id();
    // What the conversion saved only into the message's sub-nodes is named by no tree the
    // deletion walks.
    created->abandon();
    // The deletion works on the file's node tree, which a message that was never saved is not
    // part of yet.
    const auto db = created->get_property_bag().get_node()->get_db();
    if (!db->has_node(id))
        created->get_property_bag().get_node()->save();
    // The deletion frees what nothing else holds: the message object goes first.
    created.reset();
    m_pstFolder->remove_message(id);
}

AssetCopyResult PSTAssetFolder::UpdateAsset(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel,
                                            LoggerPtr logger, const std::string&)
{
    auto store = GetPSTStore();
    if (!asset || !store || !store->IsWritable())
        return AssetCopyResult(3, "");
    std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
    const auto file = store->GetPSTFile();
    if (!file || !m_pstFolder)
        return AssetCopyResult(3, "");

    int answer = 2;
    const ItemKind* kind = KindOf(asset->GetAssetType());
    // An item without its kind's interface has nothing to fill a message with: none is made.
    if (kind && kind->offers(*asset)) {
        store->NoteDeferredFolder(m_pstFolder);
        const bool copy = dynamic_cast<const IPSTMessageCopySource*>(asset.get()) != nullptr;
        auto created = m_pstFolder->create_message(kind->messageClass, copy);
        try {
            answer = kind->convert(*asset, *created, file, cancel, logger);
            if (answer == 0)
                created->save();
        } catch (...) {
            // A half-made message never stays in the user's file; the failure still leaves.
            try {
                Discard(created);
            } catch (...) {
                store->LogError(u"[Error] A message whose copy failed could not be taken out of the PST file again.");
            }
            throw;
        }
        if (answer != 0)
            Discard(created);
    }
    if (file->get_db()->pending_blocks_over_limit())
        Flush(*file, progress);

    if (answer == 0)
        return AssetCopyResult(store->IsFileSizeLimitReached() ? 5 : 0, "");
    return AssetCopyResult(answer == 4 ? 6 : 3, "");
}

void PSTAssetFolder::NotifyContentUpdated(std::shared_ptr<IAsset> asset, ProgressPtr progress, CancelPtr cancel,
                                          LoggerPtr logger)
{
    auto store = GetPSTStore();
    if (store && store->IsWritable()) {
        std::lock_guard<std::recursive_mutex> engine(*m_engineLock);
        if (const auto file = store->GetPSTFile())
            Flush(*file, progress);
    }
    AssetFolderBase::NotifyContentUpdated(std::move(asset), std::move(progress), std::move(cancel),
                                          std::move(logger));
}

}  // namespace DraveneMIMEEngineCommon
