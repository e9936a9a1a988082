// The field URIs of folder and item properties, as the elements that name them in requests.
#pragma once

#include <string>
#include <vector>

namespace ews {

// A field URI such as "item:Subject": a class prefix, a colon and a property name.
class property_path {
public:
    // Throws assertion_error "Expected a ':' in URI" or exception "Unknown property path: <prefix>".
    property_path(std::string uri);
    virtual ~property_path() = default;
    property_path(const property_path&) = default;
    property_path& operator=(const property_path&) = delete;

    // The naming element followed by the value (escaped) in the update form of the owning class.
    virtual std::string to_xml(const std::string& value) const;
    // "<t:FieldURI FieldURI=\"...\"/>".
    virtual std::string to_xml() const;

    // The EWS element name of the owning class ("Item", "CalendarItem", "Contact" ...).
    std::string class_name() const;
    // The text after the last colon.
    std::string property_name() const;
    const std::string& uri() const noexcept { return uri_; }

private:
    std::string uri_;
};

// A field URI with an index ("contacts:PhoneNumber" and "BusinessPhone").
class indexed_property_path : public property_path {
public:
    indexed_property_path(std::string uri, std::string index);
    ~indexed_property_path() override = default;

    // The naming element followed by `entry`, an Entry element, inside the owning class's element.
    std::string to_xml(const std::string& entry) const override;
    // "<t:IndexedFieldURI FieldURI=\"...\" FieldIndex=\"...\"/>".
    std::string to_xml() const override;

    const std::string& index() const noexcept { return index_; }

private:
    std::string index_;
};

namespace folder_property_path {
extern const property_path child_folder_count;
extern const property_path display_name;
extern const property_path effective_rights;
extern const property_path folder_class;
extern const property_path folder_id;
extern const property_path managed_folder_information;
extern const property_path parent_folder_id;
extern const property_path permission_set;
extern const property_path search_parameters;
extern const property_path sharing_effective_rights;
extern const property_path total_count;
extern const property_path unread_count;
}  // namespace folder_property_path

namespace item_property_path {
extern const property_path archive_tag;
extern const property_path attachments;
extern const property_path block_status;
extern const property_path body;
extern const property_path categories;
extern const property_path conversation_id;
extern const property_path culture;
extern const property_path date_time_created;
extern const property_path date_time_received;
extern const property_path date_time_sent;
extern const property_path display_cc;
extern const property_path display_to;
extern const property_path effective_rights;
extern const property_path entity_extraction_result;
extern const property_path flag;
extern const property_path grouping_action;
extern const property_path has_attachments;
extern const property_path has_blocked_images;
extern const property_path icon_index;
extern const property_path importance;
extern const property_path in_reply_to;
extern const property_path instance_key;
extern const property_path internet_message_headers;
extern const property_path is_associated;
extern const property_path is_clutter;
extern const property_path is_draft;
extern const property_path is_from_me;
extern const property_path is_resend;
extern const property_path is_submitted;
extern const property_path is_unmodified;
extern const property_path item_class;
extern const property_path item_id;
extern const property_path last_modified_name;
extern const property_path last_modified_time;
extern const property_path mime_content;
extern const property_path mime_content_utf8;
extern const property_path next_predicted_action;
extern const property_path normalized_body;
extern const property_path parent_folder_id;
extern const property_path policy_tag;
extern const property_path predicted_action_reasons;
extern const property_path preview;
extern const property_path reminder_due_by;
extern const property_path reminder_is_set;
extern const property_path reminder_minutes_before_start;
extern const property_path reminder_next_time;
extern const property_path response_objects;
extern const property_path retention_date;
extern const property_path rights_management_license_data;
extern const property_path sensitivity;
extern const property_path size;
extern const property_path store_entry_id;
extern const property_path subject;
extern const property_path text_body;
extern const property_path unique_body;
extern const property_path web_client_edit_form_query_string;
extern const property_path web_client_read_form_query_string;
}  // namespace item_property_path

namespace message_property_path {
extern const property_path approval_request_data;
extern const property_path bcc_recipients;
extern const property_path cc_recipients;
extern const property_path conversation_index;
extern const property_path conversation_topic;
extern const property_path from;
extern const property_path internet_message_id;
extern const property_path is_delivery_receipt_requested;
extern const property_path is_read;
extern const property_path is_read_receipt_requested;
extern const property_path is_response_requested;
extern const property_path received_by;
extern const property_path received_representing;
extern const property_path references;
extern const property_path reminder_message_data;
extern const property_path reply_to;
extern const property_path sender;
extern const property_path to_recipients;
extern const property_path voting_information;
}  // namespace message_property_path

namespace meeting_property_path {
extern const property_path associated_calendar_item_id;
extern const property_path has_been_processed;
extern const property_path is_delegated;
extern const property_path is_out_of_date;
extern const property_path proposed_start;
extern const property_path propsed_end;
extern const property_path response_type;
}  // namespace meeting_property_path

namespace meeting_request_property_path {
extern const property_path change_highlights;
extern const property_path intended_free_busy_status;
extern const property_path meeting_request_type;
}  // namespace meeting_request_property_path

namespace calendar_property_path {
extern const property_path adjacent_meeting_count;
extern const property_path adjacent_meetings;
extern const property_path allow_new_time_proposal;
extern const property_path appointment_reply_time;
extern const property_path appointment_sequence_number;
extern const property_path appointment_state;
extern const property_path calendar_item_type;
extern const property_path conference_type;
extern const property_path conflicting_meeting_count;
extern const property_path conflicting_meetings;
extern const property_path date_time_stamp;
extern const property_path deleted_occurrences;
extern const property_path duration;
extern const property_path end;
extern const property_path end_time_zone;
extern const property_path end_time_zone_id;
extern const property_path end_wall_clock;
extern const property_path first_occurrence;
extern const property_path is_all_day_event;
extern const property_path is_cancelled;
extern const property_path is_meeting;
extern const property_path is_online_meeting;
extern const property_path is_organizer;
extern const property_path is_recurring;
extern const property_path is_response_requested;
extern const property_path join_online_meeting_url;
extern const property_path last_occurrence;
extern const property_path legacy_free_busy_status;
extern const property_path location;
extern const property_path meeting_request_was_sent;
extern const property_path meeting_time_zone;
extern const property_path meeting_workspace_url;
extern const property_path modified_occurrences;
extern const property_path my_response_type;
extern const property_path net_show_url;
extern const property_path online_meeting_settings;
extern const property_path optional_attendees;
extern const property_path organizer;
extern const property_path original_start;
extern const property_path recurrence;
extern const property_path recurrence_id;
extern const property_path required_attendees;
extern const property_path resources;
extern const property_path start;
extern const property_path start_time_zone;
extern const property_path start_time_zone_id;
extern const property_path start_wall_clock;
extern const property_path time_zone;
extern const property_path uid;
extern const property_path when;
}  // namespace calendar_property_path

namespace task_property_path {
extern const property_path actual_work;
extern const property_path assigned_time;
extern const property_path billing_information;
extern const property_path change_count;
extern const property_path companies;
extern const property_path complete_date;
extern const property_path contacts;
extern const property_path delegation_state;
extern const property_path delegator;
extern const property_path due_date;
extern const property_path is_assignment_editable;
extern const property_path is_complete;
extern const property_path is_recurring;
extern const property_path is_team_task;
extern const property_path mileage;
extern const property_path owner;
extern const property_path percent_complete;
extern const property_path recurrence;
extern const property_path start_date;
extern const property_path status;
extern const property_path status_description;
extern const property_path total_work;
}  // namespace task_property_path

namespace contact_property_path {
extern const property_path alias;
extern const property_path assistant_name;
extern const property_path birthday;
extern const property_path business_home_page;
extern const property_path children;
extern const property_path companies;
extern const property_path company_name;
extern const property_path complete_name;
extern const property_path contact_source;
extern const property_path culture;
extern const property_path department;
extern const property_path directory_id;
extern const property_path direct_reports;
extern const property_path display_name;
extern const property_path email_address;
extern const property_path email_addresses;
extern const property_path file_as;
extern const property_path file_as_mapping;
extern const property_path generation;
extern const property_path given_name;
extern const property_path has_picture;
extern const property_path im_address;
extern const property_path im_addresses;
extern const property_path initials;
extern const property_path job_title;
extern const property_path manager;
extern const property_path manager_mailbox;
extern const property_path middle_name;
extern const property_path mileage;
extern const property_path ms_exchange_certificate;
extern const property_path nickname;
extern const property_path notes;
extern const property_path office_location;
extern const property_path phone_numbers;
extern const property_path phonetic_first_name;
extern const property_path phonetic_full_name;
extern const property_path phonetic_last_name;
extern const property_path photo;
extern const property_path physical_addresses;
extern const property_path postal_address_index;
extern const property_path profession;
extern const property_path spouse_name;
extern const property_path surname;
extern const property_path user_smime_certificate;
extern const property_path wedding_anniversary;
extern const indexed_property_path email_address_1;
extern const indexed_property_path email_address_2;
extern const indexed_property_path email_address_3;
extern const indexed_property_path im_address_1;
extern const indexed_property_path im_address_2;
extern const indexed_property_path im_address_3;
extern const indexed_property_path phone_number_assistant_phone;
extern const indexed_property_path phone_number_business_fax;
extern const indexed_property_path phone_number_business_phone;
extern const indexed_property_path phone_number_business_phone2;
extern const indexed_property_path phone_number_callback;
extern const indexed_property_path phone_number_car_phone;
extern const indexed_property_path phone_number_company_main_phone;
extern const indexed_property_path phone_number_home_fax;
extern const indexed_property_path phone_number_home_phone;
extern const indexed_property_path phone_number_home_phone2;
extern const indexed_property_path phone_number_isdn;
extern const indexed_property_path phone_number_mobile_phone;
extern const indexed_property_path phone_number_other_fax;
extern const indexed_property_path phone_number_other_telephone;
extern const indexed_property_path phone_number_pager;
extern const indexed_property_path phone_number_primary_phone;
extern const indexed_property_path phone_number_radio_phone;
extern const indexed_property_path phone_number_telex;
extern const indexed_property_path phone_number_tty_tdd_phone;
extern const indexed_property_path physical_address_street_business;
extern const indexed_property_path physical_address_street_home;
extern const indexed_property_path physical_address_street_other;
extern const indexed_property_path physical_address_city_business;
extern const indexed_property_path physical_address_city_home;
extern const indexed_property_path physical_address_city_other;
extern const indexed_property_path physical_address_state_business;
extern const indexed_property_path physical_address_state_home;
extern const indexed_property_path physical_address_state_other;
extern const indexed_property_path physical_address_country_or_region_business;
extern const indexed_property_path physical_address_country_or_region_home;
extern const indexed_property_path physical_address_country_or_region_other;
extern const indexed_property_path physical_address_postal_code_business;
extern const indexed_property_path physical_address_postal_code_home;
extern const indexed_property_path physical_address_postal_code_other;
}  // namespace contact_property_path

namespace distribution_list_property_path {
extern const property_path members;
}  // namespace distribution_list_property_path

namespace post_item_property_path {
extern const property_path posted_time;
}  // namespace post_item_property_path

namespace conversation_property_path {
extern const property_path categories;
extern const property_path conversation_id;
extern const property_path conversation_topic;
extern const property_path draft_item_ids;
extern const property_path flag_status;
extern const property_path global_categories;
extern const property_path global_flag_status;
extern const property_path global_has_attachments;
extern const property_path global_has_irm;
extern const property_path global_icon_index;
extern const property_path global_importance;
extern const property_path global_item_classes;
extern const property_path global_item_ids;
extern const property_path global_last_delivery_time;
extern const property_path global_message_count;
extern const property_path global_parent_folder_id;
extern const property_path global_size;
extern const property_path global_unique_recipients;
extern const property_path global_unique_senders;
extern const property_path global_unique_unread_senders;
extern const property_path global_unread_count;
extern const property_path grouping_action;
extern const property_path has_attachments;
extern const property_path has_clutter;
extern const property_path has_irm;
extern const property_path icon_index;
extern const property_path importance;
extern const property_path instance_key;
extern const property_path item_classes;
extern const property_path item_ids;
extern const property_path last_delivery_time;
extern const property_path last_modified_time;
extern const property_path message_count;
extern const property_path next_predicted_action;
extern const property_path preview;
extern const property_path size;
extern const property_path unique_recipients;
extern const property_path unique_senders;
extern const property_path unique_unread_senders;
extern const property_path unread_count;
}  // namespace conversation_property_path

// All 297 constants, in the order above.
const std::vector<const property_path*>& all_property_paths();

}  // namespace ews
