// An Exchange autodiscover answer, from hostile text, read into the server configuration of an
// Exchange and of an IMAP account: no exception, ports only from 1 to 65535, and no plain-http
// endpoint that the connection test would send credentials to.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "assets/ServerConfiguration.h"
#include "ui/workflows/ServerAutodiscovery.h"
#include "ui/workflows/ServerConnectionTest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (int serverType : {42, 19}) {
        DraveneMIMEEngineCommon::ServerConfiguration configuration;
        configuration.ServerType = serverType;
        configuration.SSLTSLType = 1;
        bool tested = false;
        const bool taken = VMRAppCommon::ApplyAutodiscoverResponse(
            text, configuration, [&](const DraveneMIMEEngineCommon::ServerConfiguration& candidate) {
                if (candidate.Port < 1 || candidate.Port > 65535)
                    std::abort();
                tested = !tested;
                return tested;
            });
        if (taken && (configuration.Port < 1 || configuration.Port > 65535))
            std::abort();
        if (serverType == 42 && VMRAppCommon::EWSEndpointURL(configuration.ServerHostName).rfind("https://", 0) != 0)
            std::abort();
    }
    return 0;
}
