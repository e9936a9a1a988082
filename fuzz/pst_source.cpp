// A PST or OST file as a backup source: the store open, the folder tree, every folder's item walk
// and every item's summary, size, addresses and attachment names, on a prepared builder file (see
// PstFuzzInput.h). Errors of the file may be thrown out of an item's reads; nothing else may go
// wrong.
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "core/log/Logger.h"
#include "fuzz/PstFuzzInput.h"
#include "pst/store/PSTAssetStore.h"

namespace {

class DiscardingLogger : public DraveneCommon::ILogger {
public:
    void Log(const std::u16string&, bool, bool) override {}
    std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadWrite> GetDataStream() override { return {}; }
    std::u16string GetLogPath() override { return {}; }
    std::u16string ReadTail(uint64_t) override { return {}; }
};

void ReadItem(const std::shared_ptr<DraveneMIMEEngineCommon::IAsset>& asset)
{
    using namespace DraveneMIMEEngineCommon;
    asset->GetDisplayName();
    asset->GetSourcePath();
    asset->GetSize();
    if (auto email = std::dynamic_pointer_cast<IEmailAsset>(asset)) {
        email->GetAddresses({AddressFrom, AddressSender, AddressTo, AddressCc, AddressBcc, AddressReplyTo});
        email->GetAttachmentNames();
        email->GetSentDate();
        email->GetReceivedDate();
        email->GetSubject();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace DraveneMIMEEngineCommon;
    const PstFuzz::PreparedFile file(data, size);
    if (!file.ok())
        return 0;
    auto store = std::make_shared<PSTAssetStore>(DVPlatform::FromHostPath(file.path()), u"", nullptr, 0, u"");
    const auto logger = std::make_shared<DiscardingLogger>();
    if (store->OpenStore({}, nullptr, nullptr, logger, false, false, nullptr, nullptr) != 0)
        return 0;
    size_t steps = 0;
    std::vector<std::shared_ptr<IAssetFolder>> pending {store->GetRootFolder(0)};
    while (!pending.empty() && steps < PstFuzz::kMaxSteps) {
        auto folder = std::move(pending.back());
        pending.pop_back();
        try {
            auto items = folder->GetAssetIterator(AllAssets, nullptr, nullptr, nullptr);
            if (items && items->Initialize() == 0) {
                for (; items->IsValid() && ++steps < PstFuzz::kMaxSteps; items->Increment()) {
                    items->GetMetaInfo();
                    try {
                        if (auto result = items->Dereference(); result && result->GetAsset())
                            ReadItem(result->GetAsset());
                    } catch (const std::exception&) {
                    }
                }
            }
        } catch (const std::exception&) {
        }
        for (auto& child : folder->GetSubFolders())
            pending.push_back(std::move(child));
    }
    store->CloseStore(nullptr, nullptr);
    return 0;
}
