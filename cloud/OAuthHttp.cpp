#include "cloud/OAuthHttp.h"

#include <memory>

#include "cloud/CloudJSON.h"
#include "streams/ContainerData.h"
#include "streams/transfer/CurlW.h"

namespace DraveneMIMEEngineCommon {

namespace {

OAuthHttpResult RunOAuthRequest(const std::string& url, std::shared_ptr<DVStringData> requestBody,
                                CurlHeaderPairs headers, const std::atomic<bool>* abort)
{
    OAuthHttpResult outcome;
    auto sink = std::make_shared<DVStringData>();
    CurlW curl(url, "");
    curl.SetProgressFunction([abort](int64_t, int64_t downloaded, int64_t, int64_t) {
        if (abort != nullptr && abort->load())
            return 1;
        return downloaded > static_cast<int64_t>(kCloudJSONMaxBytes) ? 1 : 0;
    });
    outcome.result = curl.Perform(sink, std::move(requestBody), std::move(headers));
    long status = 0;
    if (curl.Handle() && curl_easy_getinfo(curl.Handle().get(), CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
        status != 0)
        outcome.status = status;
    outcome.body = std::move(*sink->Data());
    return outcome;
}

}  // namespace

OAuthHttpResult PostOAuthForm(const std::string& url, const std::string& formBody, const std::atomic<bool>* abort)
{
    return RunOAuthRequest(url, std::make_shared<DVStringData>(std::make_shared<std::string>(formBody)),
                           {{"Content-Type", "application/x-www-form-urlencoded"}}, abort);
}

OAuthHttpResult GetWithBearer(const std::string& url, const std::string& accessToken, const std::atomic<bool>* abort)
{
    return RunOAuthRequest(url, nullptr,
                           {{"Authorization", "Bearer " + accessToken},
                            {"Accept", "application/json"},
                            {"Content-Type", "application/json"}},
                           abort);
}

}  // namespace DraveneMIMEEngineCommon
