// The PST export crash test's child: exports every folder of a PST file, as the PST items of a
// store named "Office.Archive", through the export run into PST files split at a size limit,
// until it is done or killed.
// Usage: pst_to_pst_export_child SOURCE.pst OUTPUT-FOLDER SPLIT-BYTES
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tasks/export/OutputPSTStoreProvider.h"
#include "tests/tasks/export/ExportTestSupport.h"

using namespace VelmoorExportTest;

namespace {

void CollectFolders(const std::shared_ptr<IAssetFolder>& folder, std::vector<std::shared_ptr<IAssetFolder>>& folders,
                    int depth)
{
    if (!folder || depth > 8)
        return;
    folders.push_back(folder);
    for (const auto& child : folder->GetSubFolders())
        CollectFolders(child, folders, depth + 1);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SOURCE.pst OUTPUT-FOLDER SPLIT-BYTES\n", argv[0]);
        return 2;
    }
    auto source = std::make_shared<PSTAssetStore>(SystemPath(argv[1]), u"Office.Archive", nullptr, 0, u"");
    if (source->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) != 0)
        return 2;
    std::vector<std::shared_ptr<IAssetFolder>> folders;
    CollectFolders(source->GetRootFolder(0), folders, 0);
    auto provider = std::make_shared<OutputPSTStoreProvider>(SystemPath(argv[2]), std::vector<int>{},
                                                             std::strtoll(argv[3], nullptr, 10), u"Export", u"pst", false,
                                                             false);
    std::printf("started\n");
    std::fflush(stdout);
    ExportResult result;
    int64_t counter = 0;
    RunExport({}, result, nullptr, folders, nullptr, nullptr, provider, 0, true, counter);
    const int closed = provider->CloseOutputStores(nullptr, nullptr);
    source->CloseStore(nullptr, nullptr);
    std::printf("done %lld %lld\n", static_cast<long long>(result.processed), static_cast<long long>(result.failed));
    return closed == 0 && result.failed == 0 ? 0 : 1;
}
