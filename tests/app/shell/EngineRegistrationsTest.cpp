// Every source type the program knows, after the start-up's registrations: the store its factory
// builds, or why it builds none. A type whose store library was built but not registered would
// leave every profile of that type without a source.
#include "app/EngineRegistrations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>

#include "assets/AssetStoreBase.h"
#include "assets/ServerAssetStoreBase.h"
#include "assets/ServerConfiguration.h"
#include "assets/StorageLocation.h"
#include "assets/factories/StoreCreatorRegistry.h"
#include "assets/factories/StoreFactories.h"
#include "core/types/SourceTypePredicates.h"
#include "core/types/StoreType.h"
#include "platform/HostPath.h"
#include "platform/MAPIServices.h"
#include "tests/support/TempDir.h"

namespace {

using namespace DraveneMIMEEngineCommon;

// What the factory answers for a type: the class of the store it builds, or "none" for a type that
// has no store of its own, or "not installed" for the MAPI store, which needs Outlook on the host.
struct TypeCase {
    int type;
    const char* answer;
};

const TypeCase kEveryType[] = {
    {StoreTypeAppleMailEnvelopeIndex, "AppleMailDBStoreSQLITE"},
    {StoreTypeAppleMailArchive, "MBOXAssetStore"},
    {StoreTypeEntourageArchive, "MSEAssetStore"},
    {StoreTypeThunderbird, "TBAssetStore"},
    {StoreTypePostbox, "TBAssetStore"},
    {StoreTypePSTMAPI, "none"},
    {StoreTypeMBOX, "MBOXAssetStore"},
    {StoreTypeEML, "EMLAssetStore"},
    {StoreTypeOLM, "OLMArchiveStore"},
    {StoreTypeOLK2011, "OLKDatabaseStore"},
    {StoreTypePST, "PSTAssetStore"},
    // vCard and iCalendar folders are export targets, built by the export itself, not sources.
    {StoreTypeVCF, "none"},
    {StoreTypeICS, "none"},
    {StoreTypeThunderbirdMail, "none"},
    {StoreTypePostboxMail, "none"},
    {StoreTypeNoSource, "none"},
    {StoreTypeOutlookMAPI, "not installed"},
    {StoreTypeViewCache, "DVViewCacheAssetStore"},
    {StoreTypeBackupArchive, "ArchiveStore"},
    {StoreTypeIMAP, "IMAPAssetStore"},
    {StoreTypePOP, "none"},
    {StoreTypeArchiveCollection, "ArchiveCollectionStore"},
    {StoreTypeIMAP1And1, "IMAPAssetStore"},
    {StoreTypeIMAPATT, "IMAPAssetStore"},
    {StoreTypeIMAPBTConnect, "IMAPAssetStore"},
    {StoreTypeGMail, "IMAPAssetStore"},
    {StoreTypeOutlookComIMAP, "IMAPAssetStore"},
    {StoreTypeOffice365IMAP, "IMAPAssetStore"},
    {StoreTypeIMAPNTLWorld, "IMAPAssetStore"},
    {StoreTypeIMAPO2Online, "IMAPAssetStore"},
    {StoreTypeIMAPVerizon, "IMAPAssetStore"},
    {StoreTypeIMAPMailCom, "IMAPAssetStore"},
    {StoreTypeIMAPGMX, "IMAPAssetStore"},
    {StoreTypeIMAPPTOnline, "IMAPAssetStore"},
    {StoreTypeYahoo, "IMAPAssetStore"},
    {StoreTypeYahoo2, "IMAPAssetStore"},
    {StoreTypePDF, "none"},
    {StoreTypeOLK2015, "OLKDatabaseStore"},
    {StoreTypeAppleMailFolders, "AppleMailDBStoreV1"},
    {StoreTypeAppleMailFolders2, "AppleMailDBStoreV2"},
    {StoreTypeOST, "PSTAssetStore"},
    {StoreTypeEWSOffice365, "EWSAssetStore"},
    {StoreTypeEWSExchange, "EWSAssetStore"},
    {StoreTypeEWSOutlookCom, "EWSAssetStore"},
    {StoreTypeICloudIMAP, "IMAPAssetStore"},
};

// The answer the factories give for a type: the built store's class, or "none". Each store's
// databases go into the folder, as a profile's go into its data folder.
std::string FactoryAnswer(int type, const std::filesystem::path& hostFolder)
{
    const std::u16string folder = DVPlatform::FromHostPath(hostFolder.string());
    const std::u16string database =
        DVPlatform::FromHostPath((hostFolder / ("store-" + std::to_string(type) + ".db")).string());
    if (DraveneCommon::IsServerSourceType(type)) {
        auto configuration = std::make_shared<ServerConfiguration>();
        configuration->ServerType = type;
        configuration->ServerHostName = "mail.example.org";
        std::shared_ptr<ServerAssetStoreBase> store;
        if (CreateServerStore(type, u"Account", configuration, database, store) != 0 || !store)
            return "none";
        return typeid(*store).name();
    }
    LocationList locations {MakeLocalStorageLocation(folder, 0, 0, 0, "6fa459ea-ee8a-3ca4-894e-db77e160355e", 0)};
    std::shared_ptr<AssetStoreBase> store;
    if (CreateSourceStore(type, u"Source", "0f8fad5b-d9cb-469f-a165-70867728950e", locations, database, store, 0, 0) !=
            0 ||
        !store)
        return "none";
    return typeid(*store).name();
}

}  // namespace

TEST(EngineRegistrations, EverySourceTypeHasItsStoreOrItsStatedAnswer)
{
    ClearStoreCreatorRegistrations();
    VMRAppCommon::RegisterEngineCreators();
    VelmoorTest::TempDir dir;

    // The table covers every type the program knows, each once and in order.
    ASSERT_EQ(std::size(kEveryType), static_cast<size_t>(kLastStoreType + 1));
    for (const TypeCase& c : kEveryType) {
        SCOPED_TRACE("source type " + std::to_string(c.type));
        ASSERT_EQ(c.type, &c - kEveryType);
        const std::string answer = FactoryAnswer(c.type, dir.Path());
        const std::string expected = c.answer;
        if (expected == "none") {
            EXPECT_EQ(answer, "none");
        } else if (expected == "not installed") {
            // Outlook through MAPI: no store here, and MAPI says why.
            EXPECT_EQ(answer, "none");
            EXPECT_FALSE(DVPlatform::MAPISilentAutoInit());
        } else {
            EXPECT_NE(answer.find(std::to_string(expected.size()) + expected), std::string::npos)
                << "built " << answer;
        }
    }
    ClearStoreCreatorRegistrations();
}
