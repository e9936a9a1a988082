// The parameters of a redirect URL as the OAuth handlers read them.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace DraveneMIMEEngineCommon {

using RedirectParameters = std::vector<std::pair<std::string, std::string>>;

// False unless `url` is longer than `redirectURI` and begins with it. The parameters start right
// after it (one '?' skipped) and end before the first '#'; they are split at every '&', each at
// its first '=', names and values percent-decoded, in order. A piece without '=' is passed over.
bool SplitRedirectParameters(const std::string& url, const std::string& redirectURI, RedirectParameters& parameters);

// The value of the first parameter of that name, or null.
const std::string* FindRedirectParameter(const RedirectParameters& parameters, const std::string& name);

}  // namespace DraveneMIMEEngineCommon
