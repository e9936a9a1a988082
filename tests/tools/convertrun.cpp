// convertrun KIND SOURCE TARGET OUT: one Convert Data run without the window. The source store is
// made and opened as the source page makes it (KIND: a source type number such as 6 MBOX files,
// 7 EML files, 8 OLM archive, 10 PST file, 40 OST file, "vcf" / "ics" for a folder of vCard or
// iCalendar files read by the program's file stores, or "applemail" for an Apple Mail folder of
// the layout the source page finds in it), every folder the page ticks is selected, and the
// export run copies them into OUT through the provider of the chosen target, the export log
// ("Export Log Report.txt") written into OUT as the result page shows it.
// TARGET: "pst" (Microsoft Outlook PST), "eml" (EML Files), "mbox" (MBOX Files), or "list", which
// converts nothing and writes the store's catalogue with summaries (StoreCatalog.h) on standard
// output.
// Prints "processed N failed N skipped N duplicates N status S" and exits 0 when the run ended,
// whatever its items did; 1 when the source could not be made or opened, 2 on bad arguments.
// For scripts/check-real-files.py and reviewers, not part of the product.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetFolder.h"
#include "assets/AssetStoreBase.h"
#include "assets/StorageLocation.h"
#include "assets/factories/StoreCreatorRegistry.h"
#include "assets/factories/StoreFactories.h"
#include "converters/ConvertersRegistration.h"
#include "converters/olk/OLKConvertersRegistration.h"
#include "converters/olm/OLMConvertersRegistration.h"
#include "platform/HostPath.h"
#include "pst/store/PSTAssetFolder.h"
#include "pst/store/PSTAssetStore.h"
#include "pst/store/PSTStoreRegistration.h"
#include "sources/olk/OLKStoreRegistration.h"
#include "sources/olm/OLMStoreRegistration.h"
#include "sources/vcard-ical/ICSAssetStore.h"
#include "sources/vcard-ical/VCFAssetStore.h"
#include "stores/localmail/LocalMailStores.h"
#include "streams/MimeLibrary.h"
#include "streams/log/DraveneLogger.h"
#include "tasks/export/ExportRun.h"
#include "tasks/export/OutputGeneralFormatStoreProvider.h"
#include "tasks/export/OutputStoreProviderTemplateFileDBBased.h"
#include "tests/tools/StoreCatalog.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// The folder attributes whose rows the source page leaves unticked.
constexpr uint16_t kUntickedAttributes = 0x349;

std::shared_ptr<AssetStoreBase> MakeSource(const std::string& kind, const std::u16string& path)
{
    if (kind == "vcf")
        return std::make_shared<VCFAssetStore>(path, path, u"", 0, false, u":memory:");
    if (kind == "ics")
        return std::make_shared<ICSAssetStore>(path, path, u"", false, u":memory:", false);
    int type = std::atoi(kind.c_str());
    if (kind == "applemail") {
        const AppleMailKindDetector detect = FindAppleMailKindDetector();
        if (!detect || detect(path, type) != 0)
            return nullptr;
    }
    const LocationList locations {MakeLocalStorageLocation(path, 0, 0, 0, "", 0)};
    std::shared_ptr<AssetStoreBase> store;
    if (type <= 0 || CreateSourceStore(type, u"Backup Source", "", locations, u":memory:", store, 1, 20127) != 0)
        return nullptr;
    return store;
}

// The providers of the Convert Data targets, made as the export page makes them.
std::shared_ptr<IOutputStoreProvider> MakeProvider(const std::string& target, const std::u16string& folder)
{
    const std::vector<int> kinds {3, 4, 5};
    if (target == "pst")
        return std::make_shared<OutputStoreProviderTemplateFileDBBased<PSTAssetStore, PSTAssetFolder>>(
            folder, std::vector<int> {}, 0, u"Converted Data", u"pst", false, false);
    if (target == "mbox")
        return std::make_shared<OutputGeneralFormatStoreProvider>(folder, 6, kinds, std::vector<int> {}, false);
    if (target == "eml")
        return std::make_shared<OutputGeneralFormatStoreProvider>(folder, 7, kinds, kinds, false);
    return nullptr;
}

// The rows the source page ticks: every folder of the tree but those of the unticked kinds.
void TickedFolders(const std::shared_ptr<IAssetFolder>& folder, std::vector<std::shared_ptr<IAssetFolder>>& out,
                   int depth)
{
    if (!folder || depth > 64)
        return;
    if ((folder->GetAttributes() & kUntickedAttributes) == 0)
        out.push_back(folder);
    for (const auto& child : folder->GetSubFolders())
        TickedFolders(child, out, depth + 1);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::cerr << "usage: convertrun KIND SOURCE pst|eml|mbox|list OUT\n";
        return 2;
    }
    const std::string kind = argv[1];
    const std::string target = argv[3];
    const std::string out = argv[4];
    if (target != "list" && !MakeProvider(target, u"")) {
        std::cerr << "convertrun: unknown target " << target << '\n';
        return 2;
    }
    InitMimeLibrary();
    RegisterLocalMailStoreCreators();
    RegisterPSTStoreCreators();
    RegisterOLKStoreCreators();
    RegisterOLMStoreCreators();
    RegisterConverters();
    RegisterOLKConverters();
    RegisterOLMConverters();
    auto source = MakeSource(kind, DVPlatform::FromHostPath(argv[2]));
    if (!source) {
        std::cerr << "convertrun: no store for " << kind << '\n';
        return 1;
    }
    // The window makes the export folder before the run's log opens in it.
    std::error_code made;
    std::filesystem::create_directories(out, made);
    const std::u16string outFolder = DVPlatform::FromHostPath(out);
    auto logger = std::make_shared<DraveneLogger>(outFolder + u"\\Export Log Report.txt", false, 0);
    const int opened = source->OpenStore({}, nullptr, nullptr, logger, false, false, nullptr, nullptr);
    if (opened != 0) {
        std::cerr << "convertrun: open failed with " << opened << '\n';
        return 1;
    }
    if (target == "list") {
        VelmoorTest::WriteStoreCatalog(*source, std::cout, true);
        source->CloseStore(nullptr, nullptr);
        return 0;
    }
    std::vector<std::shared_ptr<IAssetFolder>> folders;
    TickedFolders(source->GetRootFolder(FolderTypeRoot), folders, 0);
    auto provider = MakeProvider(target, outFolder);
    ExportResult result;
    int64_t folderCounter = 0;
    ExportOptions options;
    options.totalFolderCount = static_cast<int64_t>(folders.size());
    RunExport(options, result, nullptr, folders, logger, nullptr, provider, 0, true, folderCounter);
    provider->CloseOutputStores(nullptr, nullptr);
    source->CloseStore(nullptr, nullptr);
    std::printf("processed %lld failed %lld skipped %lld duplicates %lld status %d\n",
                static_cast<long long>(result.processed), static_cast<long long>(result.failed),
                static_cast<long long>(result.skipped), static_cast<long long>(result.duplicates), result.status);
    return 0;
}
