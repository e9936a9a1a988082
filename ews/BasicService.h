// The connection to one EWS endpoint with one set of credentials: wraps request bodies in the
// SOAP envelope, posts them and turns every failure into one of the EWS exceptions.
#pragma once

#include <cstdint>
#include <string>

#include "ews/Credentials.h"
#include "ews/Folders.h"
#include "ews/HttpRequest.h"

namespace ews {

class attachment;
class attachment_id;
class calendar_item;

// 0 is none; 1 to 136 are the Windows time-zone ids in the order of time_zone_to_string.
enum class time_zone : int32_t { none = 0 };

namespace internal {
// Throws ews::exception "Bad enum value for time_zone: <value>" outside 1 to 136.
std::string time_zone_to_string(time_zone value);

// What a response other than status 200 means: a SOAP fault for 500 (soap_fault,
// schema_validation_error, assertion_error, xml_parse_error), http_error for any other status.
[[noreturn]] void throw_for_status(http_response& response);
}  // namespace internal

class basic_service {
public:
    // `server_url` is the full endpoint URL. The credentials are applied once, here.
    basic_service(const std::string& server_url, const internal::credentials& credentials);
    basic_service(const basic_service&) = delete;
    basic_service& operator=(const basic_service&) = delete;

    // The envelope around `request_body`, posted; returns only a status-200 response.
    internal::http_response request(const std::string& request_body);

    // The envelope request() sends for `request_body`.
    std::string envelope(const std::string& request_body) const;

    folder get_folder(const folder_id& id, base_shape shape);

    // One attachment fetched again by its id, with its Content.
    attachment get_attachment(const attachment_id& id);

    // One calendar item fetched by its id with the given shape (GetItem). Throws exchange_error
    // for an error answer and assertion_error when the answer holds no item.
    calendar_item get_calendar_item(const item_id& id, base_shape shape);

    const std::string& server_version() const noexcept { return server_version_; }

    // The service's one transfer, for its progress callback.
    internal::http_request& http() noexcept { return request_; }

private:
    internal::http_request request_;
    std::string server_version_ = "Exchange2013_SP1";
    std::string impersonation_;
    time_zone time_zone_ = time_zone::none;
};

}  // namespace ews
