// The parameters of a redirect URL as the OAuth handlers read them.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace DraveneMIMEEngineCommon {

using RedirectParameters = std::vector<std::pair<std::string, std::string>>;

// True when `url` is `redirectURI` itself or `redirectURI` followed by '?' and a query.
bool IsRedirectTarget(const std::string& url, const std::string& redirectURI);

// False unless `url` is a redirect target (above) with a query. The parameters start right after
// the '?' and end before the first '#'; they are split at every '&', each at
// its first '=', names and values percent-decoded, in order. A piece without '=' is passed over.
bool SplitRedirectParameters(const std::string& url, const std::string& redirectURI, RedirectParameters& parameters);

// The value of the first parameter of that name, or null.
const std::string* FindRedirectParameter(const RedirectParameters& parameters, const std::string& name);

}  // namespace DraveneMIMEEngineCommon
