// Opens the view cache given as the first argument with journal recording on and appends Action
// records until it is killed, printing each record's entry number once the append returned.
#include <cstdio>
#include <memory>
#include <string>

#include "platform/HostPath.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return 64;
    using namespace DraveneMIMEEngineCommon;
    auto store = std::make_shared<DVViewCacheAssetStore>(DVPlatform::FromHostPath(argv[1]), u"", u"", u"");
    store->SetMetaZipRecording(true);
    if (store->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr) != 0)
        return 65;
    for (;;) {
        const int64_t number = store->GetMetaEntryCounter() + 1;
        const std::string record = "<Action FolderUID=\"f\" Name=\"SetExpiryTime\" SourceAssetTrackId=\"s" +
                                   std::to_string(number) + "\" Value=\"1\" />\n";
        if (!store->AppendMetaRecord(record))
            return 66;
        std::printf("%lld\n", static_cast<long long>(number));
        std::fflush(stdout);
    }
}
