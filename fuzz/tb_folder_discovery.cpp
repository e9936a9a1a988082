// A Thunderbird profile made from the input: "prefs.js" with its accounts and their directories,
// the folder cache ("folderCache.json" or "panacea.dat"), mail directories, mbox files and their
// summaries. The store finds the profile's folders (by the settings, or by walking the mail
// directories when they are missing) and counts each folder's messages from its summary. Checked:
// the open ends, and the tree has no folder twice.
//
// Input: the first byte set allows the directory walk; then lines "D <path>" (a directory) and
// "F <path>\t<content>" (a file, "\n" in the content a line end), paths below the profile.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "core/log/GlobalLog.h"
#include "fuzz/FileTreeFuzzing.h"
#include "sources/thunderbird/folder/TBMorkFolder.h"
#include "sources/thunderbird/store/TBAssetStore.h"
#include "streams/MimeLibrary.h"

using namespace DraveneMIMEEngineCommon;
namespace fs = std::filesystem;

namespace {

const fs::path& WorkFolder()
{
    static const fs::path folder = [] {
        char name[] = "/tmp/velmoor-fuzz-tbprofile-XXXXXX";
        const char* made = ::mkdtemp(name);
        return fs::path(made != nullptr ? made : "/tmp/velmoor-fuzz-tbprofile");
    }();
    return folder;
}

void Visit(const std::shared_ptr<IAssetFolder>& folder, size_t depth, std::set<const IAssetFolder*>& seen)
{
    if (depth > 300 || !seen.insert(folder.get()).second)
        std::abort();  // a loop, or a folder linked twice
    for (const auto& child : folder->GetSubFolders())
        Visit(child, depth + 1, seen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    InitMimeLibrary();
    DraveneCommon::LogLevel = 1000;
    const fs::path profile = WorkFolder() / "profile";
    std::error_code ignored;
    fs::remove_all(profile, ignored);
    fs::create_directories(profile, ignored);
    size_t lines = 0;
    for (const std::string& line : SplitFuzzText(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), '\n')) {
        if (++lines > 200)
            break;
        BuildFuzzTreeLine(profile, line);
    }
    auto store = std::make_shared<TBAssetStore>(profile.u16string(), u"", u"", (data[0] & 2) != 0, (data[0] & 1) != 0);
    if (store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) != 0)
        return 0;
    std::set<const IAssetFolder*> seen;
    if (auto root = store->GetRootFolder(0))
        Visit(root, 0, seen);
    size_t counted = 0;
    for (const IAssetFolder* folder : seen) {
        if (++counted > 64)
            break;
        const_cast<IAssetFolder*>(folder)->GetAssetCount();
    }
    store->CloseStore(nullptr, nullptr);
    return 0;
}
