// A collection store over two local member locations, made or opened at a folder, for the
// benchmarks of a collection's lifecycle (purge, mirror, scan).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/HostPath.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "streams/security/RSAEncryption.h"

namespace ArchiveBench {

// The first eight characters name the member's folder ("member-11111111"), so the two ids must
// differ within them.
inline constexpr char kMemberA[] = "11111111-2222-4333-8444-5555555555b1";
inline constexpr char kMemberB[] = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeb2";

// A fixed id, so that a collection made in one run or object can be opened again under the same
// id: the bytes count up from 0xB0, the fourth being 0xB3.
inline ArchivedStorage::UUIDBytes LifecycleCollectionId()
{
    ArchivedStorage::UUIDBytes id;
    for (size_t i = 0; i < id.size(); ++i)
        id[i] = static_cast<uint8_t>(0xB0 + i);
    return id;
}

// A collection at `root` (database "c.db", cache folder "cache") over two member locations.
struct LifecycleCollection {
    std::filesystem::path root;
    DraveneMIMEEngineCommon::StoreKey key;
    std::shared_ptr<DraveneMIMEEngineCommon::RSAEncryption> rsa;
    // Declared last, so the object's own reference to the store is dropped before those to the key
    // and the RSA holder.
    std::shared_ptr<DraveneMIMEEngineCommon::ArchiveCollectionStore> store;

    // The arguments are moved into the members, so the body must use root, key and rsa and not the
    // parameters.
    LifecycleCollection(std::filesystem::path at, DraveneMIMEEngineCommon::StoreKey storeKey,
                        std::shared_ptr<DraveneMIMEEngineCommon::RSAEncryption> holder, bool create)
        : root(std::move(at)), key(std::move(storeKey)), rsa(std::move(holder))
    {
        using namespace DraveneMIMEEngineCommon;
        if (create) {
            // Creating starts from nothing: whatever stood at root is deleted first. With create
            // false the folder is left untouched.
            std::filesystem::remove_all(root);
            std::filesystem::create_directories(root);
        }
        std::vector<std::shared_ptr<StorageLocation>> members;
        // The members get orders 1 and 2 in the sequence of the list. Creating and reopening both
        // pass through this loop, so the two describe the same locations.
        int order = 1;
        for (const char* id : {kMemberA, kMemberB})
            members.push_back(MakeLocalStorageLocation(
                DVPlatform::FromHostPath((root / ("member-" + std::string(id).substr(0, 8))).string()), 0, order++,
                StorageInUse, id, 0));
        store = std::make_shared<ArchiveCollectionStore>(LifecycleCollectionId(), members, u"cache",
                                                         DVPlatform::FromHostPath((root / "c.db").string()));
        // Any nonzero result ends the whole process, so a constructed object has an opened store.
        if (store->OpenStore({}, nullptr, nullptr, nullptr, create, false, key, rsa) != 0)
            std::abort();
    }
    // Closing happens in the destructor's body, while key, rsa and root still exist.
    ~LifecycleCollection() { store->CloseStore(nullptr, nullptr); }

    // The path repeats the naming used by the constructor, with the full id as a folder below
    // "member-" and its first eight characters. Change both places together.
    std::filesystem::path MemberData(const char* id) const
    {
        return root / ("member-" + std::string(id).substr(0, 8)) / id;
    }
};

}  // namespace ArchiveBench
