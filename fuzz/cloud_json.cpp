// Answers of token endpoints and cloud services through the one guarded JSON reader, and ID
// tokens through the claim reader: only the reader's own refusal may come out, never a crash or
// a stack overflow.
#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/property_tree/ptree.hpp>

#include "cloud/CloudJSON.h"
#include "cloud/MicrosoftAzureOAuthHandler.h"
#include "cloud/OAuthSecrets.h"
#include "core/log/GlobalLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = 1000;
    using namespace DraveneMIMEEngineCommon;
    const std::string text(reinterpret_cast<const char*>(data), size);
    boost::property_tree::ptree tree;
    if (TryParseCloudJSON(text, tree)) {
        tree.get<std::string>("access_token", "");
        tree.get<std::string>("user.emailAddress", "");
    }
    // The input as a whole ID token, and as the payload of one.
    std::string account;
    std::string error;
    ReadIdTokenAccount(text, account, error);
    ReadIdTokenAccount("e30." + Base64URLEncode(data, size) + ".sig", account, error);
    return 0;
}
