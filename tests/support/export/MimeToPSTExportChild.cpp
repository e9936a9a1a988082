// The crash test's child: exports every .eml file of a folder, as the MIME items of another store,
// through the export run into PST files split at a size limit, until it is done or killed.
// Usage: mime_to_pst_export_child SOURCE-FOLDER OUTPUT-FOLDER SPLIT-BYTES
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "converters/ConvertersRegistration.h"
#include "streams/MimeLibrary.h"
#include "tasks/export/OutputPSTStoreProvider.h"
#include "tests/tasks/export/ExportTestSupport.h"

using namespace VelmoorExportTest;

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SOURCE-FOLDER OUTPUT-FOLDER SPLIT-BYTES\n", argv[0]);
        return 2;
    }
    DraveneMIMEEngineCommon::InitMimeLibrary();
    RegisterConverters();
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(argv[1]))
        paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    auto store = SourceStore::Make(u"\\backups\\Mail.mbox", u"Mail.mbox");
    auto folder = store->Folder(u"Mail");
    for (const auto& path : paths) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        folder->Add(std::make_shared<EMLEmailAsset>(std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end()), 0));
    }
    auto provider = std::make_shared<OutputPSTStoreProvider>(SystemPath(argv[2]), std::vector<int>{},
                                                             std::strtoll(argv[3], nullptr, 10), u"Export", u"pst", false,
                                                             false);
    std::printf("started\n");
    std::fflush(stdout);
    ExportResult result;
    int64_t counter = 0;
    RunExport({}, result, nullptr, {folder}, nullptr, nullptr, provider, 0, true, counter);
    const int closed = provider->CloseOutputStores(nullptr, nullptr);
    std::printf("done %lld %lld\n", static_cast<long long>(result.processed), static_cast<long long>(result.failed));
    return closed == 0 && result.failed == 0 ? 0 : 1;
}
