// Converts a folder of files as Convert Data does: the folder opened as the store of its kind, its
// every folder exported through the export run into PST or the general EML format, the run's own
// log written beside the output. Test support, one process per source, so that a file that ends
// the process is seen as such by whoever runs it.
// Usage: file_store_export_child ics|vcf|eml|mbox SOURCE-FOLDER pst|eml OUTPUT-FOLDER
// Prints "processed N failed N skipped N status N".
#include <cstdio>
#include <cstring>

#include "converters/ConvertersRegistration.h"
#include "sources/vcard-ical/ICSAssetStore.h"
#include "sources/vcard-ical/VCFAssetStore.h"
#include "stores/localmail/EMLAssetStore.h"
#include "stores/localmail/MBOXAssetStore.h"
#include "streams/MimeLibrary.h"
#include "tasks/export/OutputPSTStoreProvider.h"
#include "tests/tasks/export/ExportTestSupport.h"

using namespace VelmoorExportTest;

namespace {

std::shared_ptr<IAssetStoreMutable> SourceOfKind(const std::string& kind, const std::u16string& path)
{
    if (kind == "ics")
        return std::make_shared<ICSAssetStore>(path, path, u"", false, u"", false);
    if (kind == "vcf")
        return std::make_shared<VCFAssetStore>(path, path, u"", 0, false, u"");
    if (kind == "eml")
        return std::make_shared<EMLAssetStore>(path, u"", 1, u"");
    if (kind == "mbox")
        return std::make_shared<MBOXAssetStore>(path, u"", u"", 6);
    return nullptr;
}

void AddFolders(const std::shared_ptr<IAssetFolder>& folder, std::vector<std::shared_ptr<IAssetFolder>>& folders,
                int depth)
{
    if (!folder || depth > 32)
        return;
    folders.push_back(folder);
    for (const auto& child : folder->GetSubFolders())
        AddFolders(child, folders, depth + 1);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s ics|vcf|eml|mbox SOURCE-FOLDER pst|eml OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    DraveneMIMEEngineCommon::InitMimeLibrary();
    RegisterConverters();
    auto source = SourceOfKind(argv[1], SystemPath(argv[2]));
    if (!source || source->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) != 0) {
        std::fprintf(stderr, "cannot open %s as %s\n", argv[2], argv[1]);
        return 2;
    }
    std::vector<std::shared_ptr<IAssetFolder>> folders;
    AddFolders(source->GetRootFolder(0), folders, 0);
    std::shared_ptr<IOutputStoreProvider> provider;
    if (std::strcmp(argv[3], "pst") == 0)
        provider = std::make_shared<OutputPSTStoreProvider>(SystemPath(argv[4]), std::vector<int>{}, 0, u"Export",
                                                            u"pst", false, true);
    else
        provider = std::make_shared<OutputGeneralFormatStoreProvider>(SystemPath(argv[4]), 7, std::vector<int>{3, 4, 5},
                                                                      std::vector<int>{3, 4, 5}, false);
    const auto outcome = RunIntoReport(argv[4], provider, folders);
    source->CloseStore(nullptr, nullptr);
    std::printf("processed %lld failed %lld skipped %lld status %d\n", static_cast<long long>(outcome.result.processed),
                static_cast<long long>(outcome.result.failed), static_cast<long long>(outcome.result.skipped),
                outcome.result.status);
    return 0;
}
