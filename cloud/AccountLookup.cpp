#include "cloud/AccountLookup.h"

#include "cloud/CloudJSON.h"
#include "cloud/OAuthHttp.h"

namespace DraveneMIMEEngineCommon {

bool LookUpAccountWithBearer(const std::string& url, const boost::property_tree::ptree& tokenResponse,
                             const char* path, const std::atomic<bool>* abort, std::string& account,
                             std::string& error)
{
    const OAuthHttpResult answer = GetWithBearer(url, tokenResponse.get<std::string>("access_token", ""), abort);
    if (answer.result != CURLE_OK)
        return false;
    boost::property_tree::ptree tree;
    if (answer.status == 200 && TryParseCloudJSON(answer.body, tree))
        account = tree.get<std::string>(path, "");
    if (answer.status != 200 || account.empty()) {
        account.clear();
        error = "Token parse error : Response not understood. Response Code [" + std::to_string(answer.status) + "]";
        return false;
    }
    return true;
}

}  // namespace DraveneMIMEEngineCommon
