// The child of the mirror-repair crash test: completes the lagging mirror B from mirror A item by
// item, from B's largest item number on, printing the number of each item written, and "DONE" at
// the end. Both mirrors are collections laid out as the collection tests lay them out.
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/HostPath.h"
#include "profiles/engine/MissingItemRepair.h"
#include "stores/archive/ArchiveCollectionStore.h"

using namespace DraveneMIMEEngineCommon;

namespace {

constexpr char kMemberId[] = "11111111-2222-4333-8444-555555555555";

std::shared_ptr<ArchiveCollectionStore> OpenMirror(const std::filesystem::path& root)
{
    ArchivedStorage::UUIDBytes id;
    for (size_t i = 0; i < id.size(); ++i)
        id[i] = static_cast<uint8_t>(0xC0 + i);
    auto member = MakeLocalStorageLocation(DVPlatform::FromHostPath((root / "member-11111111").string()), 0, 0,
                                           StorageInUse, kMemberId, 0);
    auto store = std::make_shared<ArchiveCollectionStore>(id, std::vector<std::shared_ptr<StorageLocation>> {member},
                                                          u"cache", DVPlatform::FromHostPath((root / "collection.db").string()));
    if (store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) != 0)
        return nullptr;
    return store;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    auto a = OpenMirror(argv[1]);
    auto b = OpenMirror(argv[2]);
    if (!a || !b) {
        std::printf("FAILED open\n");
        return 3;
    }
    VMRAppCommon::MissingItemRepairContext context;
    context.others = {a};
    context.target = b;
    const uint64_t last = a->GetMaxItemID(0);
    for (uint64_t n = b->GetMaxItemID(0) + 1; n <= last; ++n) {
        VMRAppCommon::CollectionItemCopy found;
        if (VMRAppCommon::RepairMissingItem(context, n, found) != 0) {
            std::printf("FAILED %llu\n", static_cast<unsigned long long>(n));
            return 4;
        }
        std::printf("%llu\n", static_cast<unsigned long long>(n));
        std::fflush(stdout);
    }
    std::printf("DONE\n");
    std::fflush(stdout);
    a->CloseStore(nullptr, nullptr);
    b->CloseStore(nullptr, nullptr);
    return 0;
}
