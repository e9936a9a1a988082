// tb-ls PROFILE [--scan] [--postbox]: the folder tree of a Thunderbird or Postbox profile as the
// store builds it, one folder per line with its kind, attributes and message count (test
// support, not product).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "core/text/StringConversions.h"
#include "sources/thunderbird/folder/TBMorkFolder.h"
#include "sources/thunderbird/store/TBAssetStore.h"

using namespace DraveneMIMEEngineCommon;

namespace {

void List(const std::shared_ptr<IAssetFolder>& folder, int depth)
{
    auto tb = std::dynamic_pointer_cast<TBMorkFolder>(folder);
    std::printf("%*s%s\tkind=%d\tattributes=%u\tmessages=%llu\n", depth * 2, "",
                DraveneStringUtilities::WideToUTF8(folder->GetName()).c_str(), tb ? tb->GetServerKind() : -1,
                static_cast<unsigned>(folder->GetAttributes()),
                static_cast<unsigned long long>(folder->GetAssetCount()));
    for (const auto& child : folder->GetSubFolders())
        List(child, depth + 1);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: tb-ls PROFILE [--scan] [--postbox]\n");
        return 2;
    }
    bool scan = false;
    bool postbox = false;
    for (int i = 2; i < argc; ++i) {
        scan = scan || std::strcmp(argv[i], "--scan") == 0;
        postbox = postbox || std::strcmp(argv[i], "--postbox") == 0;
    }
    auto store = std::make_shared<TBAssetStore>(std::filesystem::path(argv[1]).u16string(), u"", u"", postbox, scan);
    const int opened = store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr);
    if (opened != 0) {
        std::fprintf(stderr, "tb-ls: the profile could not be opened (%d)\n", opened);
        return 1;
    }
    List(store->GetRootFolder(0), 0);
    return 0;
}
