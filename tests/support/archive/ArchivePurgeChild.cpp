// The child of the purge crash test: opens a collection with one member and purges it, again and
// again, until it is killed. Prints "PURGED <result> <moved>" after each purge.
#include <cstdio>
#include <string>

#include "assets/StorageLocation.h"
#include "platform/HostPath.h"
#include "stores/archive/ArchiveCollectionStore.h"

using namespace ArchivedStorage;
using namespace DraveneMIMEEngineCommon;

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    UUIDBytes collectionId;
    for (size_t i = 0; i < collectionId.size(); ++i)
        collectionId[i] = static_cast<uint8_t>(0xC0 + i);
    auto member = MakeLocalStorageLocation(DVPlatform::FromHostPath(argv[2]), 0, 0, StorageInUse, argv[3], 0);
    auto store = std::make_shared<ArchiveCollectionStore>(
        collectionId, std::vector<std::shared_ptr<StorageLocation>> {member}, u"cache", DVPlatform::FromHostPath(argv[1]));
    if (store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) != 0) {
        std::printf("FAILED open\n");
        return 3;
    }
    for (;;) {
        uint64_t moved = 0;
        const int result = store->DoPurge(nullptr, moved);
        std::printf("PURGED %d %llu\n", result, static_cast<unsigned long long>(moved));
        std::fflush(stdout);
    }
}
