// A key file from hostile bytes, chosen at the prompt of a protected archive collection picked as
// a source: read from disk, classified, decoded and parsed, and tried on a locked store that opens
// with one 32-byte key only. Nothing may overrun or read past the size cap, no other key may open
// the store, and the workflow holds a key only when the store opened with it.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "assets/StorageLocation.h"
#include "platform/HostPath.h"
#include "stores/archive/ArchiveStore.h"
#include "streams/security/RSAEncryption.h"
#include "ui/dashboard/ProfileKeyFile.h"
#include "ui/workflows/SourceSelectionWorkflow.h"

namespace {

using DraveneMIMEEngineCommon::ArchiveStore;
using DraveneMIMEEngineCommon::RSAEncryption;
using DraveneMIMEEngineCommon::StoreKey;

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

std::vector<uint8_t> RightKey()
{
    std::vector<uint8_t> key(32);
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<uint8_t>(i * 7 + 1);
    return key;
}

// Opens with the right key only; a private key recovers it only when it unwraps the packet made for
// a key pair of this process, which no input can hold.
class LockedStore : public ArchiveStore {
public:
    LockedStore(std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation> location, std::vector<uint8_t> wrapped)
        : ArchiveStore({}, std::move(location), kDefaultMaxArchiveSize, kDefaultMaxItemsPerArchive, u"",
                       kArchiveStoreType),
          wrapped_(std::move(wrapped))
    {
    }
    int OpenStore(const DraveneMIMEEngineCommon::FolderIdSet&, std::shared_ptr<DraveneCommon::IProgressPresenter>,
                  std::shared_ptr<DraveneCommon::ICancelable>, std::shared_ptr<DraveneCommon::ILogger>, bool, bool,
                  StoreKey key, std::shared_ptr<RSAEncryption>) override
    {
        ++opens;
        Require(!key || key->size() == 32);
        return key && *key == RightKey() ? 0 : 5;
    }
    int CloseStore(std::shared_ptr<DraveneCommon::IProgressPresenter>,
                   std::shared_ptr<DraveneCommon::ICancelable>) override
    {
        return 0;
    }
    StoreKey RecoverStoreKey(std::shared_ptr<RSAEncryption> holder) override
    {
        ++recoveries;
        std::vector<uint8_t> plain;
        if (!holder || !RSAEncryption::DecryptPacket(holder->GetKey(), wrapped_, plain))
            return nullptr;
        return std::make_shared<std::vector<uint8_t>>(plain);
    }

    int opens = 0;
    int recoveries = 0;

private:
    std::vector<uint8_t> wrapped_;
};

struct Setup {
    std::filesystem::path folder;
    std::filesystem::path keyFile;
    std::shared_ptr<LockedStore> store;
    std::shared_ptr<VMRAppCommon::SourceSelectionWorkflow> workflow;
};

Setup& Get()
{
    // Never destroyed: the workflow's pages are deleted through the GUI thread, which this program
    // does not run.
    static Setup* setup = [] {
        auto* made = new Setup;
        char folder[] = "/tmp/velmoor-source-key-fuzz-XXXXXX";
        const char* name = mkdtemp(folder);
        if (name == nullptr)
            std::abort();
        made->folder = name;
        made->keyFile = made->folder / "chosen.key";
        static const std::filesystem::path remove = made->folder;
        std::atexit([] { std::filesystem::remove_all(remove); });
        std::string publicPem, privatePem;
        if (!RSAEncryption::GenerateRSAKeyPair(publicPem, privatePem))
            std::abort();
        std::vector<uint8_t> wrapped;
        if (!RSAEncryption::EncryptPacket(RSAEncryption::ReadPEMPublicKey(publicPem), RightKey(), wrapped))
            std::abort();
        auto location = DraveneMIMEEngineCommon::MakeLocalStorageLocation(
            DVPlatform::FromHostPath(made->folder.string()), 0, 0, 2, "0a1b2c3d-0000-4000-8000-00000000beef", 0);
        made->store = std::make_shared<LockedStore>(location, std::move(wrapped));
        made->workflow = VMRAppCommon::SourceSelectionWorkflow::Make();
        return made;
    }();
    return *setup;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup& setup = Get();
    {
        std::ofstream out(setup.keyFile, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out)
            std::abort();
    }
    VMRAppCommon::ProfileKeyFileContent content;
    VMRAppCommon::ReadProfileKeyFileContent(data, size, content);
    if (size > VMRAppCommon::kMaxProfileKeyFileBytes)
        Require(content.form == VMRAppCommon::ProfileKeyFileContent::Unusable);

    auto& workflow = *setup.workflow;
    workflow.storeKey.clear();
    workflow.storePublicKeyPem.clear();
    setup.store->opens = 0;
    setup.store->recoveries = 0;
    const bool unlocked = VMRAppCommon::UnlockStoreWithKeyFile(
        workflow, setup.store, DVPlatform::FromHostPath(setup.keyFile.string()), nullptr);

    // The store is tried once at most, and only with a key the file gave in full.
    Require(setup.store->opens <= 1);
    if (content.form == VMRAppCommon::ProfileKeyFileContent::Unusable)
        Require(setup.store->opens == 0 && setup.store->recoveries == 0);
    if (content.form == VMRAppCommon::ProfileKeyFileContent::TwoLine) {
        Require(setup.store->recoveries == 0);
        Require(setup.store->opens == (content.storeKey.size() == 32 ? 1 : 0));
        Require(unlocked == (content.storeKey == RightKey()));
    }
    // No private key an input can hold unwraps this process's packet.
    if (content.form == VMRAppCommon::ProfileKeyFileContent::PemPrivateKey)
        Require(!unlocked);
    if (unlocked) {
        Require(workflow.storeKey == RightKey());
        Require(workflow.storePublicKeyPem == content.publicKeyText);
    } else {
        Require(workflow.storeKey.empty() && workflow.storePublicKeyPem.empty());
    }
    return 0;
}
