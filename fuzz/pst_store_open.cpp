// A PST or OST file opened through the PST store: the open, the root folder and every folder of
// its sub-folder tree with its content count, on a prepared builder file (see PstFuzzInput.h).
// The store answers with result codes and leaves damaged branches out; nothing may escape it.
#include <cstdint>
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
    std::vector<std::shared_ptr<IAssetFolder>> pending {store->GetRootFolder(0)};
    for (size_t steps = 0; !pending.empty() && steps < PstFuzz::kMaxSteps; ++steps) {
        auto folder = std::move(pending.back());
        pending.pop_back();
        folder->GetAssetCount();
        folder->GetName();
        for (auto& child : folder->GetSubFolders())
            pending.push_back(std::move(child));
    }
    store->CloseStore(nullptr, nullptr);
    return 0;
}
