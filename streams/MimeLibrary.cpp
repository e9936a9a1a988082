#include "streams/MimeLibrary.h"

#include <gmime/gmime.h>

#include <mutex>

namespace DraveneMIMEEngineCommon {

void InitMimeLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_mime_init();
        GMimeParserOptions* options = g_mime_parser_options_get_default();
        g_mime_parser_options_set_address_compliance_mode(options, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_rfc2047_compliance_mode(options, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_parameter_compliance_mode(options, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_allow_addresses_without_domain(options, TRUE);
    });
}

}  // namespace DraveneMIMEEngineCommon
