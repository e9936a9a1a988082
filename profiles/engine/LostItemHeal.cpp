#include "profiles/engine/LostItemHeal.h"

#include <exception>
#include <map>
#include <string>

#include "assets/AssetFolder.h"
#include "assets/AssetStoreBase.h"
#include "assets/ItemReport.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "core/threads/ICancelable.h"
#include "core/types/OperationResultCode.h"
#include "core/types/SourceTypePredicates.h"
#include "profiles/engine/MissingItemRepair.h"
#include "profiles/engine/ViewCacheItemRecord.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/copy/ViewCacheItemCopy.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;
using DraveneCommon::OperationSuccess;
using DraveneStringUtilities::UTF8ToWide;

namespace {

// One lost item of one backup store on its way through the healing.
struct LostEntry {
    LostItem item;
    bool haveRecord = false;
    ViewCacheItemRecord record;
    bool done = false;
};

class Healer {
public:
    Healer(const LostItemHealing& healing, LostItemOutcome& outcome) : healing_(healing), outcome_(outcome) {}

    void Heal(const std::shared_ptr<ArchiveCollectionStore>& target)
    {
        std::vector<LostItem> lost;
        uint64_t unjudged = 0;
        if (!target->FindLostItems(lost, unjudged)) {
            outcome_.unreadableIndex = true;
            Say(u"[Error] The backup could not check what its backup location still holds: its item table cannot "
                u"be read.");
            return;
        }
        if (lost.empty())
            return;
        std::u16string where;
        for (const LostItem& item : lost)
            if (where.find(item.location) == std::u16string::npos)
                where += (where.empty() ? u"" : u", ") + item.location;
        Say(u"[Info] " + Count(lost.size()) + (lost.size() == 1 ? u" item of the backup can" : u" items of the backup can") +
            u" no longer be read from the backup location " + where +
            u". Each is copied again from another backup location or from the source where one still holds it.");
        target_ = target;
        others_.clear();
        for (const auto& other : healing_.backups)
            if (other && other != target)
                others_.push_back(other);
        std::vector<LostEntry> entries;
        for (const LostItem& item : lost) {
            LostEntry entry;
            entry.item = item;
            entry.haveRecord = FindItemRecord(healing_.viewCache, item.itemId, entry.record);
            entries.push_back(std::move(entry));
        }
        for (auto& entry : entries) {
            if (Cancelled())
                break;
            if (!CopyFromAnotherLocation(entry))
                CopyFromSourceById(entry);
        }
        FindAmongSourceItems(entries);
        for (auto& entry : entries) {
            if (entry.done || Cancelled())
                continue;
            ++outcome_.lost;
            Report(entry, u"[Error] Lost from the backup: it can no longer be read from the backup location " +
                              entry.item.location + u" (" + UTF8ToWide(entry.item.reason) +
                              u"), and the source no longer holds it.");
        }
        // Rows of an open group are written once its archives are synced; a group that cannot be
        // written leaves the items lost, and the next run finds them again.
        if (target->IsPushGroupOpen())
            target->FlushPushGroup();
    }

private:
    static std::u16string Count(uint64_t value) { return UTF8ToWide(std::to_string(value)); }

    bool Cancelled()
    {
        if (healing_.cancel && healing_.cancel->IsCancelled())
            outcome_.cancelled = true;
        return outcome_.cancelled;
    }

    void Say(const std::u16string& text)
    {
        if (healing_.logger)
            healing_.logger->Log(text, true, true);
    }

    // The item's block: the outcome and what names it, from the view cache's row of it.
    void Report(const LostEntry& entry, const std::u16string& outcome)
    {
        std::u16string folderName;
        ItemSummary summary;
        if (entry.haveRecord && healing_.viewCache) {
            auto folder = healing_.viewCache->GetFolderById(entry.record.folderUID);
            if (folder) {
                folderName = folder->GetFullName();
                if (auto* records = dynamic_cast<IItemSummarySource*>(folder.get()))
                    records->SummarizeItem(ArchivedStorage::UUIDText(entry.record.trackId.data()), summary);
            }
            if (summary.Empty())
                summary.subject = entry.record.description;
        }
        if (summary.Empty() && folderName.empty())
            summary.subject = u"item " + Count(entry.item.itemId) + u" of the backup (no record of it is left)";
        Say(FailedItemText(outcome, folderName, summary));
    }

    void Written(LostEntry& entry, const std::u16string& from)
    {
        entry.done = true;
        ++outcome_.copiedAgain;
        Report(entry, u"[Warning] Copied again from " + from + u": it could no longer be read from the backup location " +
                          entry.item.location + u" (" + UTF8ToWide(entry.item.reason) + u").");
    }

    void NotWritten(LostEntry& entry)
    {
        entry.done = true;
        ++outcome_.notWritten;
        Report(entry, u"[Error] Not copied again: it could no longer be read from the backup location " +
                          entry.item.location + u" (" + UTF8ToWide(entry.item.reason) +
                          u"), and writing it there again failed. The next backup tries again.");
    }

    bool CopyFromAnotherLocation(LostEntry& entry)
    {
        if (others_.empty())
            return false;
        CollectionItemCopy copy;
        if (FindItemInStores(others_, healing_.cancel, entry.item.itemId, false, copy) != OperationSuccess)
            return false;
        const ArchiveItemAddress folder = MapItemFolderIntoTarget(copy.store, copy.folder, target_, healing_.logger);
        if (folder.IsNull())
            return false;
        if (!PushItemCopy(target_, copy.data, copy.properties, copy.itemType, copy.kind, folder, entry.item.itemId))
            NotWritten(entry);
        else
            Written(entry, u"another backup location");
        return true;
    }

    // A duplicate of the same content in the backup, or the source's item of the recorded id.
    bool CopyFromSourceById(LostEntry& entry)
    {
        if (!entry.haveRecord)
            return false;
        for (const auto& source : healing_.sources) {
            RecordedItemRecovery recovery;
            recovery.target = target_;
            recovery.stores = healing_.backups;
            recovery.source = source;
            recovery.viewCache = healing_.viewCache;
            recovery.cancel = healing_.cancel;
            recovery.logger = healing_.logger;
            ViewCacheItemRecord record;
            switch (RecoverRecordedItem(recovery, entry.item.itemId, record)) {
            case RecordedItemOutcome::Written:
            case RecordedItemOutcome::Recreated:
                Written(entry, u"the source");
                return true;
            case RecordedItemOutcome::WriteFailed:
                NotWritten(entry);
                return true;
            default:
                break;
            }
        }
        return false;
    }

    // Sources that give no item by its id (an mbox file's messages have none) are read through,
    // once per folder that lost items; a server's folders are not, as that would fetch them whole.
    void FindAmongSourceItems(std::vector<LostEntry>& entries)
    {
        std::map<std::string, std::vector<LostEntry*>> byFolder;
        for (auto& entry : entries)
            if (!entry.done && entry.haveRecord && entry.record.hash >= 0)
                byFolder[entry.record.folderUID].push_back(&entry);
        for (auto& [folderUID, wanted] : byFolder) {
            for (const auto& source : healing_.sources) {
                if (Cancelled() || !source || DraveneCommon::IsServerSourceType(source->GetStoreType()))
                    continue;
                if (auto folder = source->GetFolderById(folderUID))
                    ReadThrough(source, folder, wanted);
            }
        }
    }

    void ReadThrough(const std::shared_ptr<AssetStoreBase>& source, const std::shared_ptr<IAssetFolder>& folder,
                     std::vector<LostEntry*>& wanted)
    {
        auto writer = std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(
            healing_.viewCache ? healing_.viewCache->GetFolderById(wanted.front()->record.folderUID) : nullptr);
        if (!writer)
            return;
        std::shared_ptr<IAssetIterator> iterator;
        try {
            iterator = folder->GetAssetIterator(AllAssets, nullptr, healing_.cancel, healing_.logger);
            if (!iterator || iterator->Initialize() != OperationSuccess)
                return;
            size_t left = 0;
            for (auto* entry : wanted)
                left += entry->done ? 0 : 1;
            for (; left > 0 && iterator->IsValid() && !Cancelled(); iterator->Increment()) {
                auto result = iterator->Dereference();
                auto asset = result ? result->GetAsset() : nullptr;
                std::shared_ptr<std::vector<uint8_t>> bytes;
                if (!asset || writer->CopyAssetIntoBackup(asset, healing_.cancel, healing_.logger, bytes) != 0 || !bytes)
                    continue;
                std::shared_ptr<GMimeMessage> message;
                bool parsed = true;
                const uint32_t hash = DraveneMIMEEngineCommon::ComputeItemHash(asset, *bytes, message, parsed);
                std::string identity;
                bool identityRead = false;
                for (auto* entry : wanted) {
                    const ViewCacheItemRecord& record = entry->record;
                    if (entry->done || static_cast<uint32_t>(record.hash) != hash ||
                        (record.size >= 0 && static_cast<uint64_t>(record.size) != bytes->size()))
                        continue;
                    const uint16_t itemType = TrackIdItemType(record.trackId);
                    if (!identityRead) {
                        identity = NormalizedIdentity(ReadItemIdentity(itemType, *bytes));
                        identityRead = true;
                    }
                    if (!record.identity.empty() && !identity.empty() && identity != record.identity)
                        continue;
                    const ArchiveItemAddress target = FindOrMapTargetFolder(
                        target_, record.folderUID, source, healing_.viewCache, healing_.cancel, healing_.logger);
                    if (!target.IsNull() &&
                        PushItemCopy(target_, bytes, MakeSourceRecordProperties(OwnSourceTrackId(record), false),
                                     itemType, KindForItemType(itemType), target, entry->item.itemId))
                        Written(*entry, u"the source");
                    else
                        NotWritten(*entry);
                    --left;
                    break;
                }
            }
        } catch (const std::exception&) {
            // A source folder that cannot be read through leaves its items lost, named as such.
        }
    }

    const LostItemHealing& healing_;
    LostItemOutcome& outcome_;
    std::shared_ptr<ArchiveCollectionStore> target_;
    CollectionStoreList others_;
};

}  // namespace

LostItemOutcome HealLostItems(const LostItemHealing& healing)
{
    LostItemOutcome outcome;
    Healer healer(healing, outcome);
    for (const auto& backup : healing.backups) {
        if (!backup || outcome.cancelled)
            continue;
        healer.Heal(backup);
    }
    return outcome;
}

}  // namespace VMRAppCommon
