#include "cloud/OAuthRedirectQuery.h"

#include "core/text/HexAndUrl.h"

namespace DraveneMIMEEngineCommon {

bool IsRedirectTarget(const std::string& url, const std::string& redirectURI)
{
    // A prefix alone would take "/redirect-other" for "/redirect": the path must end where the
    // redirect URI does.
    if (url.compare(0, redirectURI.size(), redirectURI) != 0)
        return false;
    return url.size() == redirectURI.size() || url[redirectURI.size()] == '?';
}

bool SplitRedirectParameters(const std::string& url, const std::string& redirectURI, RedirectParameters& parameters)
{
    parameters.clear();
    if (url.size() <= redirectURI.size() || !IsRedirectTarget(url, redirectURI))
        return false;
    size_t start = redirectURI.size() + 1;
    size_t end = url.find('#', start);
    if (end == std::string::npos)
        end = url.size();
    while (start < end) {
        size_t next = url.find('&', start);
        if (next == std::string::npos || next > end)
            next = end;
        const size_t equals = url.find('=', start);
        if (equals != std::string::npos && equals < next) {
            parameters.emplace_back(DraveneStringUtilities::UrlDecode(url.substr(start, equals - start)),
                                    DraveneStringUtilities::UrlDecode(url.substr(equals + 1, next - equals - 1)));
        }
        start = next + 1;
    }
    return true;
}

const std::string* FindRedirectParameter(const RedirectParameters& parameters, const std::string& name)
{
    for (const auto& [key, value] : parameters) {
        if (key == name)
            return &value;
    }
    return nullptr;
}

}  // namespace DraveneMIMEEngineCommon
