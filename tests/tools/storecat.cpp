// storecat [-s] TYPE PATH: opens a source store of the given source type over a local path through
// the store factory and prints its folders and the items of one full pass (StoreCatalog.h); with
// -s each item line shows its asset type, size, address count and summary instead of its
// content hash.
// PST and OST files (types 10 and 40) list every message; an e-mail whose content cannot be made
// (no converter registered) shows "failed" and its status.
// For an IMAP type PATH is a URL "imap[s]://user@host:port" and the password is taken from the
// environment variable STORECAT_PASSWORD (never from the command line, which others can see);
// STORECAT_CA_FILE names an extra certificate authority to trust (a test server's). For the
// Apple Mail types (0, 1, 38, 39) the factory detects the kind of the data folder first, and a
// first line "kind<TAB>n" shows what it found.
// --fake-outlook FILE loads the fake Outlook of tests/mapisim from a JSON file first (the form of
// SimOutlookJson.h), so that an Outlook profile (type 16, PATH "anything|PROFILEID") can be listed
// where no Outlook is installed. Lines the store logs go to standard error.
// Test support for reviewers and tests, not part of the product.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include "assets/AssetStoreBase.h"
#include "assets/ServerAssetStoreBase.h"
#include "assets/ServerConfiguration.h"
#include "assets/StorageLocation.h"
#include "assets/factories/StoreFactories.h"
#include "converters/ConvertersRegistration.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "platform/HostPath.h"
#include "pst/store/PSTStoreRegistration.h"
#include "stores/localmail/AppleMailStoreHelper.h"
#include "stores/localmail/LocalMailStores.h"
#include "sources/imap/IMAPStoreRegistration.h"
#include "sources/mapi/MAPIStoreRegistration.h"
#include "sources/thunderbird/store/TBStoreRegistration.h"
#include "streams/MimeLibrary.h"
#include "streams/security/SecureStorageKeys.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/mapisim/SimOutlook.h"
#include "tests/mapisim/SimOutlookJson.h"
#include "tests/mapisim/SimProvider.h"
#include "tests/tools/StoreCatalog.h"

namespace {

// "imap[s]://user@host[:port]" as a configuration that carries the credentials; empty when the
// text is no such URL.
std::shared_ptr<DraveneMIMEEngineCommon::ServerConfiguration> IMAPAccountFromURL(const std::string& url, int type)
{
    using namespace DraveneMIMEEngineCommon;
    const bool tls = url.rfind("imaps://", 0) == 0;
    if (!tls && url.rfind("imap://", 0) != 0)
        return nullptr;
    std::string rest = url.substr(tls ? 8 : 7);
    if (const size_t slash = rest.find('/'); slash != std::string::npos)
        rest.resize(slash);
    const size_t at = rest.rfind('@');
    if (at == std::string::npos)
        return nullptr;
    const std::string user = rest.substr(0, at);
    std::string host = rest.substr(at + 1);
    int port = tls ? 993 : 143;
    if (const size_t colon = host.rfind(':'); colon != std::string::npos && host.find(']', colon) == std::string::npos) {
        port = std::atoi(host.c_str() + colon + 1);
        host.resize(colon);
    }
    const char* password = std::getenv("STORECAT_PASSWORD");
    auto configuration = std::make_shared<ServerConfiguration>();
    configuration->ServerHostName = host;
    configuration->Port = port;
    configuration->ServerType = type;
    configuration->SSLTSLType = tls ? SecuritySSLTLS : SecurityPlain;
    configuration->AuthenticationToken = JoinAndEncodeBase64(user, password != nullptr ? password : "");
    configuration->credentialsInToken = true;
    return configuration;
}

// What the store logs for its user, on standard error.
class ErrorLogger : public DraveneCommon::ILogger {
public:
    void Log(const std::u16string& message, bool, bool) override
    {
        std::cerr << DraveneStringUtilities::WideToUTF8(message) << '\n';
    }
    std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadWrite> GetDataStream() override { return {}; }
    std::u16string GetLogPath() override { return {}; }
    std::u16string ReadTail(uint64_t) override { return {}; }
};

}  // namespace

int main(int argc, char** argv)
{
    using namespace DraveneMIMEEngineCommon;
    bool summaries = false;
    std::string fakeOutlook;
    while (argc > 3) {
        const std::string option = argv[1];
        if (option == "-s") {
            summaries = true;
            --argc;
            ++argv;
        } else if (option == "--fake-outlook" && argc > 4) {
            fakeOutlook = argv[2];
            argc -= 2;
            argv += 2;
        } else {
            break;
        }
    }
    if (argc != 3) {
        std::cerr << "usage: storecat [-s] [--fake-outlook FILE] TYPE PATH\n";
        return 2;
    }
    // Declared before the store, so that the store goes first.
    std::unique_ptr<mapisim::Provider> mapiProvider;
    std::unique_ptr<mapisim::Outlook> outlook;
    if (!fakeOutlook.empty()) {
        std::ifstream in(fakeOutlook, std::ios::binary);
        const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        mapiProvider = std::make_unique<mapisim::Provider>();
        outlook = std::make_unique<mapisim::Outlook>();
        std::string error;
        if (!in || !mapisim::LoadProfiles(*outlook, json, error)) {
            std::cerr << "storecat: the fake Outlook was not loaded: " << (in ? error : "the file cannot be read") << '\n';
            return 2;
        }
    }
    InitMimeLibrary();
    RegisterLocalMailStoreCreators();
    RegisterIMAPStoreCreators();
    RegisterPSTStoreCreators();
    RegisterConverters();
    RegisterThunderbirdStoreCreators();
    RegisterMAPIStoreCreator();
    if (const char* ca = std::getenv("STORECAT_CA_FILE"))
        DVTransfer::SetExtraCABundle(ca);
    const int type = std::atoi(argv[1]);
    std::shared_ptr<AssetStoreBase> store;
    if (auto account = IMAPAccountFromURL(argv[2], type)) {
        std::shared_ptr<ServerAssetStoreBase> server;
        if (CreateServerStore(type, u"storecat", account, u"", server) == 0)
            store = server;
    } else {
        const std::u16string path = DVPlatform::FromHostPath(argv[2]);
        const LocationList locations {MakeLocalStorageLocation(path, 0, 0, 0, "storecat", 0)};
        const bool appleMail = IsAppleMailStoreType(type);
        if (appleMail) {
            int kind = 255;
            const int detected = AppleMailStoreHelper::DetermineStoreType(path, nullptr, kind);
            std::cout << "kind\t" << kind << '\n';
            if (detected != 0) {
                std::cerr << "storecat: detection failed with " << detected << '\n';
                return 1;
            }
        }
        // Open mode 1: Apple Mail's kind is detected, a Thunderbird profile without settings is walked.
        const bool walkable = appleMail || type == 3 || type == 4;
        if (CreateSourceStore(type, u"", "", locations, u"", store, walkable ? 1 : 0, 0) != 0)
            store.reset();
    }
    if (!store) {
        std::cerr << "storecat: no store for type " << type << '\n';
        return 1;
    }
    const int opened = store->OpenStore({}, nullptr, nullptr, std::make_shared<ErrorLogger>(), false, false, nullptr, nullptr);
    if (opened != 0) {
        std::cerr << "storecat: open failed with " << opened << '\n';
        return 1;
    }
    VelmoorTest::WriteStoreCatalog(*store, std::cout, summaries);
    store->CloseStore(nullptr, nullptr);
    return 0;
}
