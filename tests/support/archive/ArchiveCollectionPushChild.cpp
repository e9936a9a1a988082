// The child of the collection crash test: pushes items into a collection store until it is
// killed, printing "<collection address> <n>" after each push returned. Every fifth push is an
// alias of the item before it. With a group size as third argument the pushes go in push groups
// of that many items, and a group's lines are printed only after its flush succeeded.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/HostPath.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "streams/ContainerData.h"
#include "tests/support/archive/PushedContent.h"

using namespace ArchivedStorage;
using namespace DraveneMIMEEngineCommon;

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    auto store = std::make_shared<ArchiveCollectionStore>(UUIDBytes {}, std::vector<std::shared_ptr<StorageLocation>>(),
                                                          u"cache", DVPlatform::FromHostPath(argv[1]));
    if (store->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr) != 0) {
        std::printf("FAILED open\n");
        return 3;
    }
    const uint64_t first = std::strtoull(argv[2], nullptr, 10);
    const uint64_t groupSize = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 0;
    std::string held;
    uint64_t inGroup = 0;
    ArchiveItemAddress previous;
    for (uint64_t n = first;; ++n) {
        if (groupSize > 0 && inGroup == 0)
            store->BeginPushGroup();
        ArchiveItemAddress out;
        if (n % 5 == 0 && !previous.IsNull()) {
            store->AddAlias(out, previous, kRootFolderAddress, {}, 0);
        } else {
            auto bytes = std::make_shared<std::vector<uint8_t>>(VelmoorTest::PushedContent(n));
            store->PushItem(out, std::make_shared<DVByteVectorData>(bytes), {}, Email, ContentItem, kRootFolderAddress, 0);
            previous = out;
        }
        if (out.IsNull()) {
            std::printf("FAILED push\n");
            std::fflush(stdout);
            return 4;
        }
        const std::string line = AddressText(out) + " " + std::to_string(n) + "\n";
        if (groupSize == 0) {
            std::fputs(line.c_str(), stdout);
            std::fflush(stdout);
            continue;
        }
        held += line;
        if (++inGroup < groupSize)
            continue;
        inGroup = 0;
        if (!store->EndPushGroup()) {
            std::printf("FAILED flush\n");
            std::fflush(stdout);
            return 5;
        }
        std::fputs(held.c_str(), stdout);
        std::fflush(stdout);
        held.clear();
    }
}
