// Answers of token endpoints and cloud services through the one guarded JSON reader, ID tokens
// through the claim reader, and the same text as an answer of Graph, Dropbox and pCloud through
// their readers: only the reader's own refusal may come out, never a crash or a stack overflow,
// and every entry read has a path that names it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <boost/property_tree/ptree.hpp>

#include "cloud/CloudJSON.h"
#include "cloud/MicrosoftAzureOAuthHandler.h"
#include "cloud/OAuthSecrets.h"
#include "cloud/dropbox/DropboxJSON.h"
#include "cloud/onedrive/OneDriveJSON.h"
#include "cloud/pcloud/PCloudJSON.h"
#include "core/log/GlobalLog.h"

namespace {

void CheckedEntity(const std::shared_ptr<CloudDriveEntity>& entity)
{
    if (!entity)
        std::abort();
}

// The readers of the three drive clients over one answer and its items.
void ReadDriveAnswers(const std::string& text, const boost::property_tree::ptree& tree)
{
    const boost::property_tree::ptree none;
    std::string message;
    OneDriveJSON::JSONError(tree, message);
    CheckedEntity(OneDriveJSON::EntityFromJSON(tree));
    OneDriveJSON::ReadJSON(text);
    for (const auto& item : tree.get_child("value", none))
        CheckedEntity(OneDriveJSON::EntityFromJSON(item.second));

    CloudCallResult status = CloudCallSuccess;
    DropboxJSON::JSONError(text, &message, &status);
    DropboxJSON::ReadEntityJSON(text, "p", &status);
    DropboxJSON::ReadMetaJSON(text, "p", true);
    for (const auto& item : tree.get_child("entries", none)) {
        auto entity = DropboxJSON::EntityFromMetadata(item.second, "p");
        CheckedEntity(entity);
        // A name read back goes out again as a header argument: always ASCII JSON.
        const std::string argument = DropboxJSON::BuildArgJSON(entity->name);
        for (unsigned char c : argument)
            if (c < 0x20 || c > 0x7E)
                std::abort();
        boost::property_tree::ptree back;
        if (!DraveneMIMEEngineCommon::TryParseCloudJSON(argument, back))
            std::abort();
    }

    boost::property_tree::ptree document;
    int64_t result = 0;
    std::string error;
    PCloudJSON::JSONError(text, document, &result, &error);
    const auto& metadata = tree.get_child("metadata", none);
    CheckedEntity(PCloudJSON::EntityFromMetadata(metadata, u"/fallback"));
    for (const auto& item : metadata.get_child("contents", none))
        CheckedEntity(PCloudJSON::FileFromMetadata(item.second, u"/fallback"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = 1000;
    using namespace DraveneMIMEEngineCommon;
    const std::string text(reinterpret_cast<const char*>(data), size);
    boost::property_tree::ptree tree;
    if (TryParseCloudJSON(text, tree)) {
        tree.get<std::string>("access_token", "");
        tree.get<std::string>("user.emailAddress", "");
        ReadDriveAnswers(text, tree);
    }
    // The input as a whole ID token, and as the payload of one.
    std::string account;
    std::string error;
    ReadIdTokenAccount(text, account, error);
    ReadIdTokenAccount("e30." + Base64URLEncode(data, size) + ".sig", account, error);
    return 0;
}
