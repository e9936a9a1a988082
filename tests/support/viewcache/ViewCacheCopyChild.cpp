// Backs up numbered messages into the stores of the folder given as the first argument until the
// count given as the second, and prints each item's source id once the batch holding it has been
// committed. The parent kills it at some point and checks what stayed.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "stores/viewcache/copy/ViewCacheWriteBatch.h"
#include "streams/MimeLibrary.h"
#include "tests/stores/viewcache/records/CopyCrashSupport.h"

int main(int argc, char** argv)
{
    if (argc != 3)
        return 64;
    DraveneMIMEEngineCommon::InitMimeLibrary();
    ViewCacheTest::CopyWorld world;
    if (!world.Open(argv[1]))
        return 65;
    const int count = std::atoi(argv[2]);
    std::vector<std::string> pending;
    auto batch = world.cache->GetWriteBatch();
    batch->SetLimits(7, std::chrono::hours(1));
    batch->SetCommitObserver([&pending](int64_t) {
        for (const std::string& id : pending)
            std::printf("%s\n", id.c_str());
        std::fflush(stdout);
        pending.clear();
    });
    for (int i = 0; i < count; ++i) {
        const std::string sourceId = "src-" + std::to_string(i);
        pending.push_back(sourceId);
        const auto result = world.inbox->UpdateAsset(ViewCacheTest::CrashItem(i), nullptr, nullptr, nullptr, sourceId);
        if (result.status != 0)
            return 66;
    }
    world.Close();
    return 0;
}
