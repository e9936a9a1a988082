// storecat TYPE PATH: opens a source store of the given source type over a local path through
// the store factory and prints its folders and the items of one full pass (StoreCatalog.h). For
// the Apple Mail types (0, 1, 38, 39) the factory detects the kind of the data folder first, and
// a first line "kind<TAB>n" shows what it found.
// Test support for reviewers and tests, not part of the product.
#include <cstdlib>
#include <iostream>
#include <string>

#include "assets/AssetStoreBase.h"
#include "assets/StorageLocation.h"
#include "assets/factories/StoreFactories.h"
#include "platform/HostPath.h"
#include "stores/localmail/AppleMailStoreHelper.h"
#include "stores/localmail/LocalMailStores.h"
#include "streams/MimeLibrary.h"
#include "tests/tools/StoreCatalog.h"

int main(int argc, char** argv)
{
    using namespace DraveneMIMEEngineCommon;
    if (argc != 3) {
        std::cerr << "usage: storecat TYPE PATH\n";
        return 2;
    }
    InitMimeLibrary();
    RegisterLocalMailStoreCreators();
    const int type = std::atoi(argv[1]);
    const std::u16string path = DVPlatform::FromHostPath(argv[2]);
    std::shared_ptr<AssetStoreBase> store;
    const LocationList locations {MakeLocalStorageLocation(path, 0, 0, 0, "storecat", 0)};
    const bool appleMail = IsAppleMailStoreType(type);
    if (appleMail) {
        int kind = 255;
        const int detected = AppleMailStoreHelper::DetermineStoreType(path, nullptr, kind);
        std::cout << "kind\t" << kind << '\n';
        if (detected != 0) {
            std::cerr << "storecat: detection failed with " << detected << '\n';
            return 1;
        }
    }
    if (CreateSourceStore(type, u"", "", locations, u"", store, appleMail ? 1 : 0, 0) != 0 || !store) {
        std::cerr << "storecat: no store for type " << type << '\n';
        return 1;
    }
    const int opened = store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr);
    if (opened != 0) {
        std::cerr << "storecat: open failed with " << opened << '\n';
        return 1;
    }
    VelmoorTest::WriteStoreCatalog(*store, std::cout);
    store->CloseStore(nullptr, nullptr);
    return 0;
}
