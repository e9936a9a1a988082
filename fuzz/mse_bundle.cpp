// An Entourage archive bundle made from the input: mail folders at any depth below "Mail" (each
// keeping its messages in an mbox file of its own name), contact and calendar files, read as a
// source store and walked as a backup walks it. Checked: the open and the walks end, and the tree
// has no folder twice.
//
// Input lines: "D <path>" (a directory) and "F <path>\t<content>" (a file, "\n" in the content a
// line end), paths below the bundle.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/AssetQueryResults.h"
#include "core/log/GlobalLog.h"
#include "fuzz/FileTreeFuzzing.h"
#include "platform/HostPath.h"
#include "sources/olm/MSEAssetStore.h"
#include "streams/MimeLibrary.h"

using namespace DraveneMIMEEngineCommon;
namespace fs = std::filesystem;

namespace {

const fs::path& WorkFolder()
{
    static const fs::path folder = [] {
        char name[] = "/tmp/velmoor-fuzz-mse-XXXXXX";
        const char* made = ::mkdtemp(name);
        return fs::path(made != nullptr ? made : "/tmp/velmoor-fuzz-mse");
    }();
    return folder;
}

void Visit(const std::shared_ptr<IAssetFolder>& folder, size_t depth, std::set<const IAssetFolder*>& seen,
           std::vector<std::shared_ptr<IAssetFolder>>& all)
{
    if (depth > 100 || !seen.insert(folder.get()).second)
        std::abort();  // a loop, a folder linked twice, or a tree deeper than the store's bound
    all.push_back(folder);
    for (const auto& child : folder->GetSubFolders())
        Visit(child, depth + 1, seen, all);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitMimeLibrary();
    DraveneCommon::LogLevel = 1000;
    const fs::path bundle = WorkFolder() / "Archive.rge";
    std::error_code ignored;
    fs::remove_all(bundle, ignored);
    fs::create_directories(bundle, ignored);
    size_t lines = 0;
    for (const std::string& line : SplitFuzzText(std::string(reinterpret_cast<const char*>(data), size), '\n')) {
        if (++lines > 200)
            break;
        BuildFuzzTreeLine(bundle, line);
    }
    auto store = std::make_shared<MSEAssetStore>(DVPlatform::FromHostPath(bundle.string()), u"", u":memory:");
    if (store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) != 0)
        return 0;
    std::set<const IAssetFolder*> seen;
    std::vector<std::shared_ptr<IAssetFolder>> folders;
    if (auto root = store->GetRootFolder(0))
        Visit(root, 0, seen, folders);
    for (const auto& folder : folders) {
        folder->RefreshProperties();
        std::shared_ptr<IAssetIterator> iterator;
        try {
            iterator = folder->GetAssetIterator(0, nullptr, nullptr, nullptr);
        } catch (const std::runtime_error&) {
            continue;  // a plain folder of the tree holds no items to walk
        }
        if (!iterator || iterator->Initialize() != 0)
            continue;
        size_t steps = 0;
        for (; iterator->IsValid() && steps < 256; iterator->Increment()) {
            ++steps;
            auto result = iterator->Dereference();
            if (result && result->GetAsset())
                result->GetAsset()->GetDisplayName();
        }
    }
    store->CloseStore(nullptr, nullptr);
    return 0;
}
