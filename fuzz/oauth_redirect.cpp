// A redirect request as a stranger might send it to the loopback listener: the bytes go through
// the request parser one at a time (as the listener feeds them), and the target of a complete
// request through the redirect-parameter split. Nothing may crash, and the parser must settle.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cloud/OAuthRedirectQuery.h"
#include "cloud/OAuthRequestParser.h"
#include "core/log/GlobalLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = 1000;
    using namespace DraveneMIMEEngineCommon;
    OAuthRequestParser parser;
    OAuthHTTPRequest request;
    OAuthRequestParser::Result result = OAuthRequestParser::Indeterminate;
    size_t at = 0;
    while (at < size && result == OAuthRequestParser::Indeterminate)
        result = parser.Consume(request, data[at++]);
    const std::string redirect = "http://localhost:50169/com.orvane.velmoor.oauth2redirect";
    RedirectParameters parameters;
    SplitRedirectParameters("http://localhost:50169" + request.target, redirect, parameters);
    // The raw input as a whole URL too, as the Yahoo handler gets one.
    SplitRedirectParameters(redirect + std::string(reinterpret_cast<const char*>(data), size), redirect, parameters);
    for (const auto& [name, value] : parameters) {
        if (name.size() > size || value.size() > size)
            __builtin_trap();
    }
    return 0;
}
