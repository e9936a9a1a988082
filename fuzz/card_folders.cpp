// Bytes as a file of a contacts, tasks or notes folder, read through the folder's iterator as a
// backup reads it: the first byte picks the folder kind, the rest is the file. Every item found is converted to its text forms. Checked: the walk
// ends, and a folder of one file never yields more items than the file has bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "assets/AssetQueryResults.h"
#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "sources/vcard-ical/ICSAssetFolder.h"
#include "sources/vcard-ical/TextNoteAssetFolder.h"
#include "sources/vcard-ical/VCFAssetFolder.h"

using namespace DraveneMIMEEngineCommon;
namespace fs = std::filesystem;

namespace {

const fs::path& WorkFolder()
{
    static const fs::path folder = [] {
        char name[] = "/tmp/velmoor-fuzz-cards-XXXXXX";
        const char* made = ::mkdtemp(name);
        return fs::path(made != nullptr ? made : "/tmp/velmoor-fuzz-cards");
    }();
    return folder;
}

void Convert(const std::shared_ptr<IAsset>& asset)
{
    std::ostringstream out;
    if (auto contact = std::dynamic_pointer_cast<IContactAsset>(asset))
        contact->ConvertToVCF(out, 0, nullptr, nullptr);
    if (auto task = std::dynamic_pointer_cast<ITaskAsset>(asset))
        task->ConvertToICS(out, 0, false, nullptr, nullptr);
    if (auto note = std::dynamic_pointer_cast<INoteAsset>(asset))
        note->ConvertToPlainText(out, nullptr, nullptr);
    asset->ConvertToXML(out, nullptr, nullptr);
    asset->GetDisplayName();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    DraveneCommon::LogLevel = 1000;
    const int kind = data[0] % 3;
    const fs::path root = WorkFolder() / "cards";
    std::error_code ignored;
    fs::remove_all(root, ignored);
    fs::create_directories(root, ignored);
    static const char* const kExtensions[] = {".vcf", ".ics", ".txt"};
    const fs::path file = root / (std::string("f") + kExtensions[kind]);
    if (FILE* out = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, out);
        std::fclose(out);
    }

    const std::u16string path = DVPlatform::FromHostPath(root.string());
    std::shared_ptr<AssetFolderBase> top;
    if (kind == 0)
        top = std::make_shared<VCFAssetFolder>(path, std::weak_ptr<IAssetStore>(), std::weak_ptr<AssetFolderBase>(), 0,
                                               false, true);
    else if (kind == 1)
        top = std::make_shared<ICSAssetFolder>(path, std::weak_ptr<IAssetStore>(), std::weak_ptr<AssetFolderBase>(),
                                               true, false, true);
    else
        top = std::make_shared<TextNoteAssetFolder>(path, std::weak_ptr<IAssetStore>(),
                                                    std::weak_ptr<AssetFolderBase>(), false, true);
    top->RefreshProperties();
    auto iterator = top->GetAssetIterator(0, nullptr, nullptr, nullptr);
    if (!iterator || iterator->Initialize() != 0)
        return 0;
    size_t steps = 0;
    for (; iterator->IsValid(); iterator->Increment()) {
        if (++steps > size + 1)
            std::abort();  // more items than bytes: the walk does not end
        auto result = iterator->Dereference();
        if (result && result->GetAsset())
            Convert(result->GetAsset());
    }
    return 0;
}
