// The child of the store crash test: pushes one-item archives into an archive store until it is
// killed, printing "<address> <n>" after each push returned. With a rename number it kills itself
// with SIGKILL right after that rename of a category split, between the split's steps.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/HostPath.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveFileSteps.h"
#include "stores/archive/ArchiveStore.h"
#include "streams/ContainerData.h"

using namespace ArchivedStorage;
using namespace DraveneMIMEEngineCommon;

namespace {

class KillingSteps : public ArchiveFileSteps {
public:
    explicit KillingSteps(int killAfter) : killAfter_(killAfter) {}
    int Rename(const DVPath& from, const DVPath& to) override
    {
        const int status = ArchiveFileSteps::Rename(from, to);
        if (++renames_ == killAfter_)
            ::kill(::getpid(), SIGKILL);
        return status;
    }

private:
    int killAfter_;
    int renames_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 6)
        return 2;
    const std::string root = argv[1];
    const std::string database = argv[2];
    const int killAfterRename = std::atoi(argv[3]);
    const uint64_t first = std::strtoull(argv[4], nullptr, 10);
    // Ids given out without archives after the first push, so the split comes soon.
    const int skip = std::atoi(argv[5]);
    if (killAfterRename > 0)
        SetArchiveFileSteps(std::make_shared<KillingSteps>(killAfterRename));
    auto location = MakeLocalStorageLocation(DVPlatform::FromHostPath(root), 0, 0, 2,
                                             "0a1b2c3d-0000-4000-8000-00000000beef", 0);
    auto store = std::make_shared<ArchiveStore>(UUIDBytes {}, location, ArchiveStore::kDefaultMaxArchiveSize, 1,
                                                DVPlatform::FromHostPath(database), 18);
    if (store->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr) != 0) {
        std::printf("FAILED open\n");
        return 3;
    }
    for (uint64_t n = first;; ++n) {
        const std::string text = "n " + std::to_string(n);
        ArchiveItemAddress out;
        store->PushItem(out, std::make_shared<DVByteVectorData>(std::make_shared<std::vector<uint8_t>>(text.begin(), text.end())),
                        {}, Email, ContentItem, kRootFolderAddress, n);
        if (out.IsNull()) {
            std::printf("FAILED push\n");
            std::fflush(stdout);
            return 4;
        }
        std::printf("%s %llu\n", AddressText(out).c_str(), static_cast<unsigned long long>(n));
        std::fflush(stdout);
        if (n == first)
            for (int i = 0; i < skip; ++i)
                store->AllocateArchiveID(Email);
    }
}
