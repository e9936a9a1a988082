// The Exchange store over the mailbox stand-in (tests/support/ews_mailbox_standin.py): one fresh
// stand-in per test, its control and state requests, a store with its database in a temp folder,
// and the application information on that folder.
#pragma once

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/AssetFolderBase.h"
#include "assets/ServerConfiguration.h"
#include "core/appinfo/IAppInfo.h"
#include "platform/HostPath.h"
#include "ews/HttpRequest.h"
#include "platform/HostPath.h"
#include "sources/ews/EWSAssetFolder.h"
#include "sources/ews/EWSAssetStore.h"
#include "streams/security/SecureStorageKeys.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/support/CredentialDoubles.h"
#include "tests/support/FolderAppInfo.h"
#include "tests/support/HttpsStandIn.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCertificateAuthority.h"
#include "tests/support/WaitFor.h"

namespace VelmoorTest {

inline constexpr const char* kEWSUser = "alice";
inline constexpr const char* kEWSPassword = "s3cret:pa55";

class EWSStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { authority_ = new TestCertificateAuthority(); }
    static void TearDownTestSuite()
    {
        delete authority_;
        authority_ = nullptr;
    }

    void StartStandIn(std::vector<std::string> extra = {})
    {
        std::vector<std::string> arguments = {"--user", kEWSUser, "--password", kEWSPassword, "--token", "access-1"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        standIn_ = std::make_unique<HttpsStandIn>(*authority_, "ews_mailbox_standin.py", arguments);
        ASSERT_TRUE(standIn_->Started()) << "the EWS mailbox stand-in did not start";
    }

    void SetUp() override
    {
        ASSERT_TRUE(authority_->Ok());
        DVTransfer::SetExtraCABundle(authority_->CAFile().string());
        VMRAppCommon::SetAppInfo(std::make_shared<FolderAppInfo>(temp_.Path()));
        DraveneMIMEEngineCommon::EWSAssetStore::SetCorruptResponsePause(std::chrono::milliseconds(5));
    }
    void TearDown() override
    {
        stores_.clear();
        VMRAppCommon::SetAppInfo(nullptr);
        DraveneMIMEEngineCommon::EWSAssetStore::SetCorruptResponsePause(std::chrono::milliseconds(250));
        DVTransfer::SetExtraCABundle("");
        ews::internal::set_transfer_limits({});
    }

    std::string Endpoint() const { return standIn_->Url("/EWS/Exchange.asmx"); }

    // A configuration that carries user and password (typed in) or names the key-chain entry.
    std::shared_ptr<DraveneMIMEEngineCommon::ServerConfiguration> Account(bool typedIn = true, int authentication = 0,
                                                                         const std::string& user = kEWSUser,
                                                                         const std::string& secret = kEWSPassword)
    {
        auto configuration = std::make_shared<DraveneMIMEEngineCommon::ServerConfiguration>();
        configuration->ServerHostName = Endpoint();
        configuration->ServerType = 41;
        configuration->AuthenticationType = authentication;
        configuration->credentialsInToken = typedIn;
        configuration->AuthenticationToken =
            typedIn ? DraveneMIMEEngineCommon::JoinAndEncodeBase64(user, secret)
                    : DraveneMIMEEngineCommon::JoinAndEncodeBase64("orvane.velmoor.ewslogin", user);
        return configuration;
    }

    std::filesystem::path DatabaseFile() const { return temp_ / "ews-store.sqlite"; }

    std::shared_ptr<DraveneMIMEEngineCommon::EWSAssetStore> MakeStore(
        std::shared_ptr<DraveneMIMEEngineCommon::ServerConfiguration> configuration)
    {
        auto store = std::make_shared<DraveneMIMEEngineCommon::EWSAssetStore>(
            u"Exchange", DVPlatform::FromHostPath(DatabaseFile().string()), 41, std::move(configuration));
        stores_.push_back(store);
        return store;
    }

    // An open store with typed-in basic credentials.
    std::shared_ptr<DraveneMIMEEngineCommon::EWSAssetStore> OpenStore(const std::shared_ptr<LineLogger>& logger)
    {
        auto store = MakeStore(Account());
        EXPECT_EQ(store->OpenStore({}, nullptr, nullptr, logger, true, false, nullptr, nullptr), 0) << logger->All();
        return store;
    }

    std::shared_ptr<DraveneMIMEEngineCommon::EWSAssetFolder> Folder(
        const std::shared_ptr<DraveneMIMEEngineCommon::EWSAssetStore>& store, const std::string& id)
    {
        return std::dynamic_pointer_cast<DraveneMIMEEngineCommon::EWSAssetFolder>(store->GetFolderMutableById(id));
    }

    // POST /control or GET /state on the stand-in.
    std::string Call(const std::string& path, const std::string& body, bool post)
    {
        CURL* curl = curl_easy_init();
        std::string answer;
        const std::string url = standIn_->Url(path);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_CAINFO, authority_->CAFile().string().c_str());
        if (post) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        }
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* user) {
            static_cast<std::string*>(user)->append(data, size * count);
            return size * count;
        });
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
        const CURLcode result = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        EXPECT_EQ(result, CURLE_OK) << path;
        return answer;
    }
    void Control(const std::string& json) { Call("/control", json, true); }
    std::string State() { return Call("/state", "", false); }
    // How the stand-in's held answer stands: "" (none held), "waiting", "released", "closed" or
    // "timed out".
    std::string HeldAnswer()
    {
        const std::string state = State();
        const std::string key = "\"held\": \"";
        const size_t at = state.find(key);
        if (at == std::string::npos)
            return {};
        const size_t start = at + key.size();
        return state.substr(start, state.find('"', start) - start);
    }

    static inline TestCertificateAuthority* authority_ = nullptr;
    std::unique_ptr<HttpsStandIn> standIn_;
    TempDir temp_;
    std::vector<std::shared_ptr<DraveneMIMEEngineCommon::EWSAssetStore>> stores_;
};

// Rows of the change list of one folder, read with the sqlite3 library on its own connection:
// "ITEMID:PROCESSED" in item-id order.
inline std::vector<std::string> ChangeListRows(const std::filesystem::path& database, const std::string& folderId)
{
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT ITEMID, PROCESSED FROM `EWSAssetStore.FolderQueryState` WHERE FOLDERUID=?1 ORDER BY ITEMID",
                       -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, folderId.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(statement) == SQLITE_ROW)
        rows.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) + ":" +
                       std::to_string(sqlite3_column_int(statement, 1)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

}  // namespace VelmoorTest
