#include "assets/mime/MessageDates.h"

#include <gmime/gmime.h>

#include <cstring>
#include <string>

namespace DraveneMIMEEngineCommon {

namespace {

std::string DecodeHeaderValue(GMimeHeader* header, bool& present)
{
    const char* raw = g_mime_header_get_raw_value(header);
    char* decoded = raw != nullptr ? g_mime_utils_header_decode_text(nullptr, raw) : nullptr;
    present = decoded != nullptr;
    std::string text = decoded != nullptr ? decoded : "";
    g_free(decoded);
    return text;
}

DateTimeHandle ParseDate(const std::string& text)
{
    return AdoptDateTime(g_mime_utils_header_decode_date(text.c_str()));
}

}  // namespace

int64_t GetMessageDate(GMimeMessage* message)
{
    if (message == nullptr)
        return 0;
    if (GDateTime* date = g_mime_message_get_date(message))
        return g_date_time_to_unix(date);
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
    GMimeHeader* received = headers != nullptr ? g_mime_header_list_get_header(headers, "Received") : nullptr;
    if (received == nullptr)
        return 0;
    bool present = false;
    const std::string text = DecodeHeaderValue(received, present);
    if (!present)
        return 0;
    const DateTimeHandle date = ParseDate(text);
    return date ? g_date_time_to_unix(date.get()) : 0;
}

DateTimeHandle GetMessageReceivedDate(GMimeMessage* message)
{
    if (message == nullptr)
        return {};
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
    const int count = headers != nullptr ? g_mime_header_list_get_count(headers) : 0;
    DateTimeHandle result;
    for (int i = 0; i < count; ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
        const char* name = g_mime_header_get_name(header);
        if (name == nullptr)
            continue;
        bool present = false;
        const std::string value = DecodeHeaderValue(header, present);
        if (!present)
            continue;
        if (g_ascii_strcasecmp(name, "Date") == 0) {
            result = ParseDate(value);
        } else if (g_ascii_strcasecmp(name, "Delivery-Date") == 0 || g_ascii_strcasecmp(name, "Received") == 0) {
            const size_t semicolon = value.rfind(';');
            result = ParseDate(semicolon == std::string::npos ? value : value.substr(semicolon + 1));
            if (result)
                return result;
        }
    }
    return result;
}

}  // namespace DraveneMIMEEngineCommon
