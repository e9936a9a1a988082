// The child of the collection crash test: pushes items into a collection store until it is
// killed, printing "<collection address> <n>" after each push returned. Every fifth push is an
// alias of the item before it.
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
    ArchiveItemAddress previous;
    for (uint64_t n = first;; ++n) {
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
        std::printf("%s %llu\n", AddressText(out).c_str(), static_cast<unsigned long long>(n));
        std::fflush(stdout);
    }
}
