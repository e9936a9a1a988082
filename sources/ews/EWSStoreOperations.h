// The EWS operations the mailbox store sends beyond the client's own: GetItem, CreateFolder,
// CreateItem, DeleteItem, SyncFolderItems and SyncFolderHierarchy, with their request bodies and
// response readers. Bodies carry no white space between elements; every text that comes from the
// server or the user (ids, change keys, sync states, property values) is written escaped.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ews/BasicService.h"
#include "ews/ExtendedProperties.h"
#include "ews/Folders.h"
#include "ews/Items.h"

namespace ews {

enum class message_disposition : int32_t { save_only = 0, send_only = 1, send_and_save_copy = 2 };
enum class delete_type : int32_t { hard_delete = 0, move_to_deleted_items = 1 };
enum class affected_task_occurrences : int32_t { all_occurrences = 0, specified_occurrence_only = 1 };
enum class send_meeting_cancellations : int32_t { send_to_none = 0, send_only_to_all = 1, send_to_all_and_save_copy = 2 };

namespace internal {
// Each throws ews::exception "Bad enum value for <enum>: <value>" outside its table.
std::string body_type_to_string(body_type value);
std::string message_disposition_to_string(message_disposition value);
std::string delete_type_to_string(delete_type value);
std::string affected_task_occurrences_to_string(affected_task_occurrences value);
std::string send_meeting_cancellations_to_string(send_meeting_cancellations value);
}  // namespace internal

struct item_shape {
    base_shape shape = base_shape::default_shape;
    body_type body = body_type::best;
    std::vector<extended_field_uri> extended_fields;
    bool filter_html_content = false;
    bool include_mime_content = false;
    bool convert_html_code_page_to_utf8 = true;

    // "<m:ItemShape>…</m:ItemShape>"; AdditionalProperties is written even when empty.
    std::string to_xml() const;
};

// A new item or folder as the store builds it: top-level properties in the order they were set,
// then extended properties. Printed escaped, without indentation.
class new_properties {
public:
    // Replaces the value of a property set before, keeping its place.
    void set_or_update(const std::string& name, const std::string& value);
    void set_extended_property(const extended_field_uri& field, const std::vector<std::string>& values);
    std::string to_xml() const;
    const std::vector<std::pair<std::string, std::string>>& properties() const { return properties_; }

private:
    std::vector<std::pair<std::string, std::string>> properties_;
    std::vector<std::pair<extended_field_uri, std::vector<std::string>>> extended_;
};

// One change of a SyncFolderItems feed: the item id and the item element's local name.
struct item_change {
    item_id id;
    std::string element_name;
};
struct read_flag_change {
    item_id id;
    bool is_read = false;
};

struct sync_folder_items_result {
    std::string raw_text;
    internal::response_result result;
    std::string sync_state;
    std::vector<item_change> created;
    std::vector<item_change> updated;
    std::vector<item_change> deleted;
    std::vector<read_flag_change> read_flag_changed;
    bool includes_last_item_in_range = false;

    size_t change_count() const { return created.size() + updated.size() + deleted.size() + read_flag_changed.size(); }
    static sync_folder_items_result parse(internal::http_response&& response);
};

struct sync_folder_hierarchy_result {
    internal::response_result result;
    std::string sync_state;
    std::vector<folder> created;
    std::vector<folder> updated;
    std::vector<folder_id> deleted;
    bool includes_last_folder_in_range = false;

    static sync_folder_hierarchy_result parse(internal::http_response&& response);
};

// Request bodies, exactly as sent inside the SOAP body.
std::string get_item_body(const item_id& id, const item_shape& shape);
std::string create_folder_body(const new_properties& folder, const folder_id& parent);
std::string create_item_body(const new_properties& message, message_disposition disposition,
                             const folder_id& saved_item_folder);
std::string delete_item_body(const item_id& id, delete_type type, affected_task_occurrences occurrences,
                             send_meeting_cancellations cancellations);
std::string sync_folder_items_body(const folder_id& folder, const std::string& sync_state,
                                   const std::vector<item_id>& ignored, int max_changes_returned);
std::string sync_folder_hierarchy_body(const folder_id& folder, const std::string& sync_state);

// The readers of the answers, as the operations use them.
item parse_get_item_response(internal::http_response&& response);
folder_id parse_create_folder_response(internal::http_response&& response);
item_id parse_create_item_response(internal::http_response&& response, message_disposition disposition);
void parse_delete_item_response(internal::http_response&& response);

// The operations. Each sends its body once and reads the answer; failures throw the client's
// exceptions (exchange_error for a response of another class than the operation accepts).
item get_item(basic_service& service, const item_id& id, const item_shape& shape);
folder_id create_folder(basic_service& service, const new_properties& folder, const folder_id& parent);
item_id create_item(basic_service& service, const new_properties& message, message_disposition disposition,
                    const folder_id& saved_item_folder);
void delete_item(basic_service& service, const item_id& id, delete_type type, affected_task_occurrences occurrences,
                 send_meeting_cancellations cancellations);
sync_folder_items_result sync_folder_items(basic_service& service, const folder_id& folder,
                                           const std::string& sync_state, const std::vector<item_id>& ignored,
                                           int max_changes_returned);
sync_folder_hierarchy_result sync_folder_hierarchy(basic_service& service, const folder_id& folder,
                                                   const std::string& sync_state);

// A folder whose MAPI hidden attribute (0x10F4) is "true".
bool IsHiddenFolder(const folder& value);

// The 18 extended contact properties the store asks for, in request order.
const std::vector<extended_field_uri>& ContactExtendedFields();

}  // namespace ews
