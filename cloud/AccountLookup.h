// The account lookups that ask a provider's API with the new access token.
#pragma once

#include <atomic>
#include <string>

#include <boost/property_tree/ptree.hpp>

namespace DraveneMIMEEngineCommon {

// GETs `url` with the response's "access_token" as bearer and reads the text at `path` (dotted)
// of the JSON answer. Only an answer with status 200 and a non-empty account counts: a failed
// transfer fails with no text, any other answer with "Token parse error : Response not
// understood. Response Code [<status>]".
bool LookUpAccountWithBearer(const std::string& url, const boost::property_tree::ptree& tokenResponse,
                             const char* path, const std::atomic<bool>* abort, std::string& account,
                             std::string& error);

}  // namespace DraveneMIMEEngineCommon
