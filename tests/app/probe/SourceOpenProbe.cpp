// A process of its own that opens one source store as a profile of the program would on a later
// day: the start-up's registrations, the store built through the factory for its type over the
// source's folder, its database in the shared data folder, then opened and its folder tree read.
//
//   SourceOpenProbe TYPE SOURCE DATA
//
// Prints "OPEN <result> <folders>": the open's result and the full names of the folders below the
// root ("Projects/P0"), sorted and joined with commas.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "app/EngineRegistrations.h"
#include "assets/AssetStoreBase.h"
#include "assets/StorageLocation.h"
#include "assets/factories/StoreFactories.h"
#include "platform/HostPath.h"
#include "streams/MimeLibrary.h"

int main(int argc, char** argv)
{
    using namespace DraveneMIMEEngineCommon;
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s TYPE SOURCE DATA\n", argv[0]);
        return 2;
    }
    const int type = std::atoi(argv[1]);
    const std::filesystem::path source = argv[2];
    const std::filesystem::path data = argv[3];
    InitMimeLibrary();
    VMRAppCommon::RegisterEngineCreators();

    LocationList locations {MakeLocalStorageLocation(DVPlatform::FromHostPath(source.string()), 0, 0, 0,
                                                     "6fa459ea-ee8a-3ca4-894e-db77e160355e", 0)};
    const std::u16string database =
        DVPlatform::FromHostPath((data / ("source-" + std::to_string(type) + ".db")).string());
    std::shared_ptr<AssetStoreBase> store;
    int result = CreateSourceStore(type, u"Source", "0f8fad5b-d9cb-469f-a165-70867728950e", locations, database,
                                   store, 0, 0);
    if (result == 0 && !store)
        result = -1;
    std::set<std::string> folders;
    if (result == 0) {
        result = store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr);
        if (result == 0) {
            // Folder trees of real sources are shallow; the cap keeps a looping tree from hanging.
            std::function<void(const std::shared_ptr<IAssetFolder>&, const std::string&, int)> walk =
                [&](const std::shared_ptr<IAssetFolder>& folder, const std::string& prefix, int depth) {
                    if (!folder || depth > 32)
                        return;
                    folder->LoadSubFolders();
                    for (const auto& child : folder->GetSubFolders()) {
                        const std::string name = prefix + DVPlatform::ToHostPath(child->GetName());
                        folders.insert(name);
                        walk(child, name + "/", depth + 1);
                    }
                };
            walk(store->GetRootFolder(0), "", 0);
            store->CloseStore(nullptr, nullptr);
        }
    }
    std::string names;
    for (const auto& name : folders)
        names += (names.empty() ? "" : ",") + name;
    std::printf("OPEN %d %s\n", result, names.c_str());
    std::fflush(stdout);
    return result == 0 ? 0 : 1;
}
