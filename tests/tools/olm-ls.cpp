// olm-ls ARCHIVE: the folder tree of an Outlook for Mac archive, one folder a line, indented two
// spaces per level, with the folder's item count in parentheses. Exit status 0, or the store's
// opening result.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "core/text/StringConversions.h"
#include "platform/HostPath.h"
#include "sources/olm/OLMArchiveStore.h"

using namespace DraveneMIMEEngineCommon;

namespace {

void PrintFolder(const std::shared_ptr<IAssetFolder>& folder, int depth)
{
    std::printf("%s%s (%llu)\n", std::string(static_cast<size_t>(depth) * 2, ' ').c_str(),
                DraveneStringUtilities::WideToUTF8(folder->GetName()).c_str(),
                static_cast<unsigned long long>(folder->GetAssetCount()));
    for (const auto& child : folder->GetSubFolders())
        PrintFolder(child, depth + 1);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: olm-ls ARCHIVE\n");
        return 2;
    }
    const std::u16string path = DVPlatform::FromHostPath(std::filesystem::absolute(argv[1]).string());
    auto store = std::make_shared<OLMArchiveStore>(path, u"", u"");
    const int opened = store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr);
    if (opened != 0) {
        std::fprintf(stderr, "olm-ls: cannot open %s (%d)\n", argv[1], opened);
        return opened;
    }
    if (auto root = store->GetRootFolder(0))
        PrintFolder(root, 0);
    return 0;
}
