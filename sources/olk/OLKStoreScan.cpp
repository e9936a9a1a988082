// The data-folder scan: the container tree from the folder records, every admitted item filed under
// its parent, and the recovered containers for items whose parent cannot be found.
#include <filesystem>
#include <system_error>

#include "core/log/GlobalLog.h"
#include "core/threads/ICancelable.h"
#include "core/threads/IProgressPresenter.h"
#include "platform/HostPath.h"
#include "sources/olk/OLKMessage.h"
#include "sources/olk/OLKMessageSource.h"
#include "sources/olk/OLKRecord.h"
#include "sources/olk/OLKRecordFactory.h"
#include "sources/olk/OLKStore.h"
#include "sources/olk/OLKWalk.h"
#include "streams/fs/PathText.h"

namespace olkintp {

using namespace DraveneMIMEEngineCommon;
namespace fs = std::filesystem;

namespace olkscan {

constexpr uint64_t kOrphanBaseId = 0xFFFFFFFFull;

struct OrphanRow {
    const char* name;
    int32_t kind;
    uint64_t option;
};

// In the order the containers are made; option 0: always.
constexpr OrphanRow kOrphanRows[] = {
    {"Recovered Messages", OLKItemKindMessage, ScanMessages}, {"Recovered Contacts", OLKItemKindContact, ScanContacts},
    {"Recovered Calender", OLKItemKindEvent, ScanEvents},     {"Recovered Notes", OLKItemKindNote, ScanNotes},
    {"Recovered Tasks", OLKItemKindTask, ScanTasks},          {"Recovered Assets", OLKItemKindOther, 0},
};

std::u16string WidenAscii(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

bool Cancelled(const std::shared_ptr<DraveneCommon::ICancelable>& cancel)
{
    return cancel && cancel->IsCancelled();
}

}  // namespace olkscan

std::shared_ptr<OLKContainer> OLKStore::GetOrphanContainer(int32_t kind) const
{
    const auto it = orphanContainers_.find(kind);
    return it == orphanContainers_.end() ? nullptr : it->second;
}

bool OLKStore::IsAdmittedItemKind(int32_t kind) const
{
    for (const auto& row : olkscan::kOrphanRows)
        if (row.kind == kind && row.option != 0)
            return (options_ & row.option) != 0;
    return false;
}

bool OLKStore::IsAdmittedContainer(int32_t kind) const
{
    if (kind == 3 || kind >= 7)
        return true;
    return IsAdmittedItemKind(kind);
}

std::shared_ptr<OLKContainer> OLKStore::GetRecoveryContainer(int32_t kind) const
{
    // Kinds without a recovered container of their own (kind 3, or a kind whose option is off)
    // still need a place: a folder left out would take every item below it along.
    if (auto orphan = GetOrphanContainer(kind))
        return orphan;
    return GetOrphanContainer(OLKItemKindOther);
}

std::shared_ptr<OLKContainer> OLKStore::MakePlaceholder(int32_t kind, int32_t parentId)
{
    const std::shared_ptr<OLKContainer> orphan = GetRecoveryContainer(kind);
    if (!orphan)
        return nullptr;
    auto placeholder = std::make_shared<OLKContainer>(
        olkscan::WidenAscii("Folder " + std::to_string(orphan->subContainers.size())), kind,
        static_cast<uint64_t>(static_cast<int64_t>(parentId)));
    orphan->AddSubContainer(placeholder);
    containers_[parentId] = placeholder;
    return placeholder;
}

void OLKStore::CountItem(const std::shared_ptr<OLKAsset>& item, bool filed)
{
    if ((options_ & CountItems) == 0)
        return;
    const uint64_t size = GetAssetSize(item, *this);
    if (filed) {
        ++filedItemCount_;
        filedItemSize_ += size;
    } else {
        ++leftOutItemCount_;
        leftOutItemSize_ += size;
    }
}

void OLKStore::CompleteRootList()
{
    for (const auto& [kind, orphan] : orphanContainers_) {
        (void)kind;
        if (orphan->items.empty() && orphan->subContainers.empty())
            continue;
        bool listed = false;
        for (const auto& root : rootContainers_)
            listed = listed || root == orphan;
        if (!listed)
            rootContainers_.push_back(orphan);
    }
}

bool OLKStore::Load(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                    std::shared_ptr<DraveneCommon::ICancelable> cancel)
{
    if (progress)
        progress->SetStatusText(rootPath_);
    std::error_code error;
    const fs::file_status status = fs::status(DVPlatform::ToHostPath(rootPath_), error);
    if (error || !fs::is_directory(status))
        return false;
    PrepareCategoryList();
    PrepareAccountList();
    PrepareContainers();
    if (options_ & ScanWholeFolder) {
        AddChildAssets(rootPath_, progress, cancel);
    } else {
        static const std::pair<const char*, uint64_t> kFolders[] = {
            {"Messages", ScanMessages}, {"Contacts", ScanContacts}, {"Events", ScanEvents},
            {"Tasks", ScanTasks},       {"Notes", ScanNotes}};
        for (const auto& [name, option] : kFolders) {
            if ((options_ & option) == 0)
                continue;
            std::u16string folder = rootPath_;
            DVFileSystem::PathText::Join(folder, olkscan::WidenAscii(name));
            AddChildAssets(folder, progress, cancel);
        }
    }
    if (options_ & MessageSources)
        AddOrphanMsgSources(progress, cancel);
    CompleteRootList();
    return !olkscan::Cancelled(cancel);
}

void OLKStore::PrepareContainers()
{
    containers_.clear();
    orphanContainers_.clear();
    rootContainers_.clear();
    for (const auto& row : olkscan::kOrphanRows) {
        if (row.option != 0 && (options_ & row.option) == 0)
            continue;
        orphanContainers_[row.kind] = std::make_shared<OLKContainer>(
            olkscan::WidenAscii(row.name), row.kind, olkscan::kOrphanBaseId + static_cast<uint64_t>(row.kind));
    }
    std::u16string folders = rootPath_;
    DVFileSystem::PathText::Join(folders, u"Folders");
    AddChildAssets(folders, nullptr, nullptr);
    for (const auto& [kind, orphan] : orphanContainers_) {
        (void)kind;
        if (!orphan->items.empty() || !orphan->subContainers.empty())
            rootContainers_.push_back(orphan);
    }

    // Parent ids of the folder records, read once; cycles are broken before anything is linked.
    std::map<int64_t, int32_t> parents;
    for (const auto& [id, container] : containers_) {
        auto* record = dynamic_cast<OLKAsset*>(container.get());
        if (!record)
            continue;
        int32_t parent = 0;
        if (!record->GetParentId(parent))
            parent = 0;
        parents[id] = parent;
    }
    BreakParentCycles(parents);

    for (const auto& [id, container] : containers_) {
        const auto parentIt = parents.find(id);
        if (parentIt == parents.end())
            continue;
        const int32_t parent = parentIt->second;
        if (parent > 0) {
            const auto it = containers_.find(parent);
            if (it != containers_.end()) {
                it->second->AddSubContainer(container);
            } else {
                DV_LOG(DraveneCommon::LogDiagnostic, "%s ERROR : No such parent id [%d] of container [%d]\n", parent,
                       static_cast<int32_t>(id));
                GetRecoveryContainer(container->kind)->AddSubContainer(container);
            }
            continue;
        }
        if (container->name.empty()) {
            uint32_t account = 0;
            if (auto* folder0 = dynamic_cast<OLKFolder<0>*>(container.get())) {
                if (!folder0->GetAccountId(account))
                    account = 0;
            } else if (auto* folder1 = dynamic_cast<OLKFolder<1>*>(container.get())) {
                if (!folder1->GetAccountId(account))
                    account = 0;
            }
            container->name = GetAccountName(account);
        }
        rootContainers_.push_back(container);
    }
    // Orphan containers that received folders with a missing parent (or a cycle) join the list too.
    CompleteRootList();
}

void OLKStore::BreakParentCycles(std::map<int64_t, int32_t>& parents)
{
    // Every member of a loop is found before any is cut, so A and B of A<->B both leave the loop.
    std::vector<int64_t> members;
    for (const auto& [id, parent] : parents) {
        int64_t current = parent;
        for (size_t steps = 0; steps <= parents.size() && current > 0; ++steps) {
            if (current == id) {
                members.push_back(id);
                break;
            }
            const auto next = parents.find(current);
            if (next == parents.end())
                break;
            current = next->second;
        }
    }
    for (const int64_t id : members) {
        parents.erase(id);
        const std::shared_ptr<OLKContainer>& container = containers_.at(id);
        DV_LOG(DraveneCommon::LogDiagnostic,
               "%s ERROR : Parent cycle at container [%d]; it is listed under its recovered folder\n",
               static_cast<int32_t>(id));
        GetRecoveryContainer(container->kind)->AddSubContainer(container);
    }
}

void OLKStore::AddChildAssets(const std::u16string& folder,
                              const std::shared_ptr<DraveneCommon::IProgressPresenter>& progress,
                              const std::shared_ptr<DraveneCommon::ICancelable>& cancel)
{
    std::error_code error;
    const fs::file_status status = fs::status(DVPlatform::ToHostPath(folder), error);
    if (error || !fs::exists(status)) {
        DV_LOG(DraveneCommon::LogDiagnostic, "%s OLKStore::AddChildAssets - unable to search directory '%s'\n",
               OLKNarrowPath(folder).c_str());
        return;
    }
    OLKWalkFiles(folder, "%s ERROR: OLKStore::AddChildAssets - Unable to look inside :%s\n",
                 "%s ERROR: OLKStore::AddChildAssets - Unable to list directory '%s'\n", [&](const std::u16string& path) {
        if (progress)
            progress->SetDetailText(path);
        if (olkscan::Cancelled(cancel))
            return false;
        AddAssetFile(path);
        return true;
    });
}

void OLKStore::AddAssetFile(const std::u16string& path)
{
    const std::shared_ptr<OLKAsset> record = CreateOLKRecord(path);
    if (!record)
        return;
    if (auto container = std::dynamic_pointer_cast<OLKContainer>(record)) {
        if (!IsAdmittedContainer(container->kind))
            return;
        containers_.emplace(record->GetRecordId(), container);
        return;
    }
    const int32_t kind = GetAssetKind(record);
    if (!IsAdmittedItemKind(kind))
        return;
    int32_t parent = 0;
    if (record->GetParentId(parent) && parent > 0) {
        const auto it = containers_.find(parent);
        if (it != containers_.end()) {
            if ((options_ & FilterFolderClass) && !CheckFolderClass(it->second)) {
                CountItem(record, false);
            } else {
                it->second->AddAsset(record);
                CountItem(record, true);
            }
        } else {
            DV_LOG(DraveneCommon::LogDiagnostic, "%s ERROR : No such parent id on asset : %d\n", parent);
            if (auto placeholder = MakePlaceholder(kind, parent)) {
                placeholder->AddAsset(record);
                CountItem(record, true);
            }
        }
    } else {
        DV_LOG(DraveneCommon::LogDiagnostic, "%s ERROR : No parent for file %s\n", OLKNarrowPath(path).c_str());
        if (auto orphan = GetRecoveryContainer(kind)) {
            orphan->AddAsset(record);
            CountItem(record, true);
        }
    }
    if ((options_ & MessageSources) && record->GetSignature() == OLKSignatureMessage) {
        if (auto* message0 = dynamic_cast<OLKMessage<0>*>(record.get())) {
            const uint32_t reference = message0->GetMessageSourceRef();
            const std::u16string sourcePath = GetMessageSourcePath(reference);
            if (!sourcePath.empty())
                sourcesV0_[reference] = sourcePath;
        } else if (auto* message1 = dynamic_cast<OLKMessage<1>*>(record.get())) {
            const OLKSourceId reference = message1->GetMessageSourceRef();
            const std::u16string sourcePath = GetMessageSourcePath(reference);
            if (!sourcePath.empty())
                sourcesV1_[reference] = sourcePath;
        }
    }
}

namespace olkscan {

bool SamePathElements(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char16_t x = a[i] == u'\\' ? u'/' : a[i];
        const char16_t y = b[i] == u'\\' ? u'/' : b[i];
        if (x != y)
            return false;
    }
    return true;
}

// True when the source file is listed as an orphan; registers relocations on the way.
template <int V, class References, class Relocations>
bool IsOrphanSource(const typename OLKLayout<V>::SourceKey& key, const std::u16string& path,
                    const References& references, Relocations& relocations)
{
    const auto referenced = references.find(key);
    if (referenced == references.end())
        return true;
    if (relocations.count(key))
        return true;
    if (SamePathElements(referenced->second, path))
        return false;
    std::error_code error;
    if (!fs::exists(DVPlatform::ToHostPath(referenced->second), error)) {
        relocations[key] = path;
        return false;
    }
    return true;
}

}  // namespace olkscan

void OLKStore::AddOrphanMsgSources(const std::shared_ptr<DraveneCommon::IProgressPresenter>& progress,
                                   const std::shared_ptr<DraveneCommon::ICancelable>& cancel)
{
    std::u16string folder = rootPath_;
    DVFileSystem::PathText::Join(folder, u"Message Sources");
    std::error_code error;
    if (!fs::exists(DVPlatform::ToHostPath(folder), error))
        folder = rootPath_;
    error.clear();
    (void)fs::status(DVPlatform::ToHostPath(folder), error);
    if (error) {
        DV_LOG(DraveneCommon::LogDiagnostic, "%s OLKStore::AddOrphanMsgSources - failed to check for message sources\n");
        return;
    }
    OLKWalkFiles(folder, "%s ERROR: OLKStore::AddOrphanMsgSources - Unable to look inside :%s\n",
                 "%s ERROR: OLKStore::AddOrphanMsgSources - Unable to list directory '%s'\n", [&](const std::u16string& path) {
        if (progress)
            progress->SetDetailText(path);
        if (olkscan::Cancelled(cancel))
            return false;
        std::string extension = fs::path(DVPlatform::ToHostPath(path)).extension().string();
        for (auto& c : extension)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        try {
            std::shared_ptr<OLKAsset> source;
            bool orphan = false;
            if (extension == ".olk14msgsource") {
                auto made = std::make_shared<OLKMessageSource<0>>(OpenOLKRecordStream(path), path);
                orphan = olkscan::IsOrphanSource<0>(made->GetKey(), path, sourcesV0_, relocatedV0_);
                source = made;
            } else if (extension == ".olk15msgsource") {
                auto made = std::make_shared<OLKMessageSource<1>>(OpenOLKRecordStream(path), path);
                orphan = olkscan::IsOrphanSource<1>(made->GetKey(), path, sourcesV1_, relocatedV1_);
                source = made;
            }
            if (source && orphan) {
                // Without the message kind there is no container for them: they stay unlisted.
                if (auto container = GetOrphanContainer(GetAssetKind(source))) {
                    container->AddAsset(source);
                    CountItem(source, true);
                }
            }
        } catch (const std::exception& e) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: OLKStore::AddOrphanMsgSources - Corruption in file [%s] - %s\n",
                   OLKNarrowPath(path).c_str(), e.what());
        }
        return true;
    });
}

std::u16string OLKRecordPath(const std::shared_ptr<OLKAsset>& record)
{
    if (auto* r0 = dynamic_cast<OLKFileAsset<0>*>(record.get()))
        return r0->GetPropertyFile().GetPath();
    if (auto* r1 = dynamic_cast<OLKFileAsset<1>*>(record.get()))
        return r1->GetPropertyFile().GetPath();
    if (auto* s0 = dynamic_cast<OLKMessageSource<0>*>(record.get()))
        return s0->GetDataFile().GetPath();
    if (auto* s1 = dynamic_cast<OLKMessageSource<1>*>(record.get()))
        return s1->GetDataFile().GetPath();
    return {};
}

uint64_t OLKRecordDataSize(const std::shared_ptr<OLKAsset>& record)
{
    if (auto* r0 = dynamic_cast<OLKFileAsset<0>*>(record.get()))
        return r0->GetPropertyFile().GetDataSize();
    if (auto* r1 = dynamic_cast<OLKFileAsset<1>*>(record.get()))
        return r1->GetPropertyFile().GetDataSize();
    return 0;
}

namespace olkscan {

template <int V>
bool MessageSize(const std::shared_ptr<OLKAsset>& item, const OLKStore& store, uint64_t& size)
{
    auto* message = dynamic_cast<OLKMessage<V>*>(item.get());
    if (!message)
        return false;
    if (auto source = store.OpenMessageSource(message->GetMessageSourceRef())) {
        source->Lock();
        size = source->GetSize_UnLocked();
        source->Unlock();
        return true;
    }
    size = message->GetPropertyFile().GetDataSize();
    for (const auto& attachment : message->GetAttachments())
        if (auto content = OLKAttachmentGetContent<V>(*attachment, store)) {
            content->Lock();
            size += content->GetSize_UnLocked();
            content->Unlock();
        }
    return true;
}

}  // namespace olkscan

uint64_t GetAssetSize(const std::shared_ptr<OLKAsset>& item, const OLKStore& store)
{
    uint64_t size = 0;
    if (olkscan::MessageSize<0>(item, store, size) || olkscan::MessageSize<1>(item, store, size))
        return size;
    return OLKRecordDataSize(item);
}

}  // namespace olkintp
