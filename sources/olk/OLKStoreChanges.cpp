// Applying changed data-folder files to the container tree while every unchanged item stays where
// it was.
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "sources/olk/OLKStore.h"

namespace olkintp {

namespace fs = std::filesystem;

namespace olkchanges {

// Appends the old container's items to the new one, leaving out records whose files changed.
void CarryItems(const OLKContainer& from, OLKContainer& to, const std::set<std::u16string>& changed)
{
    for (const auto& item : from.items) {
        const std::u16string path = OLKRecordPath(item);
        if (!path.empty() && changed.count(path))
            continue;
        to.AddAsset(item);
    }
}

template <class T>
void RemoveByIdentity(std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& entry)
{
    const auto it = std::find(list.begin(), list.end(), entry);
    if (it != list.end())
        list.erase(it);
}

// True when `target` is `root` or lies below it (a bounded walk: the tree may already be damaged).
bool IsInSubtree(const std::shared_ptr<OLKContainer>& root, const OLKContainer* target)
{
    std::vector<const OLKContainer*> pending{root.get()};
    std::unordered_set<const OLKContainer*> seen;
    while (!pending.empty()) {
        const OLKContainer* current = pending.back();
        pending.pop_back();
        if (current == target)
            return true;
        if (!seen.insert(current).second)
            continue;
        for (const auto& child : current->subContainers)
            pending.push_back(child.get());
    }
    return false;
}

}  // namespace olkchanges

void OLKStore::ApplyChangedFiles(std::set<std::u16string>& changed)
{
    const std::map<int64_t, std::shared_ptr<OLKContainer>> oldContainers = containers_;
    const std::map<int32_t, std::shared_ptr<OLKContainer>> oldOrphans = orphanContainers_;
    PrepareContainers();

    // Containers whose id exists again keep their items (a late folder record adopts the items of
    // its placeholder); the recovered containers keep theirs by kind.
    for (const auto& [id, container] : containers_) {
        const auto old = oldContainers.find(id);
        if (old != oldContainers.end())
            olkchanges::CarryItems(*old->second, *container, changed);
    }
    for (const auto& [kind, orphan] : orphanContainers_) {
        const auto old = oldOrphans.find(kind);
        if (old != oldOrphans.end())
            olkchanges::CarryItems(*old->second, *orphan, changed);
    }
    // Placeholders (and folders whose record went away) are made again for the items they held.
    for (const auto& [id, old] : oldContainers) {
        if (containers_.count(id))
            continue;
        // A placeholder stays while the session lasts, even emptied: its folder's listing is
        // where the removal of its last item is reported.
        if (dynamic_cast<OLKAsset*>(old.get()) == nullptr)
            MakePlaceholder(old->kind, static_cast<int32_t>(id));
        for (const auto& item : old->items) {
            const std::u16string path = OLKRecordPath(item);
            if (!path.empty() && changed.count(path))
                continue;
            auto target = containers_.find(id);
            std::shared_ptr<OLKContainer> container =
                target != containers_.end() ? target->second : MakePlaceholder(GetAssetKind(item), static_cast<int32_t>(id));
            if (container)
                container->AddAsset(item);
        }
    }

    for (const auto& path : changed) {
        std::error_code error;
        const fs::file_status status = fs::status(DVPlatform::ToHostPath(path), error);
        if (!error && fs::exists(status))
            AddAssetFile(path);
    }
    changed.clear();
    CompleteRootList();
}

void OLKStore::ReconcileParents()
{
    for (auto it = containers_.begin(); it != containers_.end(); ++it) {
        const int64_t k = it->first;
        const std::shared_ptr<OLKContainer> container = it->second;

        const std::vector<std::shared_ptr<OLKContainer>> subContainers = container->subContainers;
        for (const auto& sub : subContainers) {
            auto* record = dynamic_cast<OLKAsset*>(sub.get());
            if (!record || !record->RefreshIfModified())
                continue;
            int32_t p = 0;
            if (!record->GetParentId(p) || p <= 0 || p == k)
                continue;
            std::shared_ptr<OLKContainer> target;
            const auto found = containers_.find(p);
            if (found != containers_.end()) {
                target = found->second;
                if (olkchanges::IsInSubtree(sub, target.get())) {
                    // A folder moved below its own descendant would detach the whole branch.
                    target = GetRecoveryContainer(sub->kind);
                    DV_LOG(DraveneCommon::LogDiagnostic,
                           "%s ERROR : Parent cycle at container [%d]; it is listed under its recovered folder\n",
                           record->GetRecordId());
                }
            } else {
                DV_LOG(DraveneCommon::LogDiagnostic, "%s ERROR : No such subcontainer id : %d\n", p);
                target = MakePlaceholder(GetAssetKindOfSignature(record->GetSignature()), p);
            }
            if (!target)
                continue;
            target->AddSubContainer(sub);
            olkchanges::RemoveByIdentity(container->subContainers, sub);
        }

        const std::vector<std::shared_ptr<OLKAsset>> items = container->items;
        for (const auto& item : items) {
            if (!item->RefreshIfModified())
                continue;
            int32_t p = 0;
            if (!item->GetParentId(p) || p <= 0 || p == k)
                continue;
            std::shared_ptr<OLKContainer> target;
            const auto found = containers_.find(p);
            if (found != containers_.end()) {
                target = found->second;
            } else {
                DV_LOG(DraveneCommon::LogDiagnostic, "%s ERROR : No such parent for asset : %d\n", p);
                target = MakePlaceholder(GetAssetKind(item), p);
            }
            if (!target)
                continue;
            target->AddAsset(item);
            // Records without an id all carry -1: the moved object itself leaves, not the first -1.
            olkchanges::RemoveByIdentity(container->items, item);
        }
    }
    for (const auto& root : rootContainers_)
        if (auto* record = dynamic_cast<OLKAsset*>(root.get()))
            record->RefreshIfModified();
    CompleteRootList();
}

}  // namespace olkintp
