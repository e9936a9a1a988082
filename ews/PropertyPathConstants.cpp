// The 297 field URI constants. Each is checked when it is built, before main.
#include "ews/PropertyPaths.h"

namespace ews {

namespace folder_property_path {
const property_path child_folder_count("folder:ChildFolderCount");
const property_path display_name("folder:DisplayName");
const property_path effective_rights("folder:EffectiveRights");
const property_path folder_class("folder:FolderClass");
const property_path folder_id("folder:FolderId");
const property_path managed_folder_information("folder:ManagedFolderInformation");
const property_path parent_folder_id("folder:ParentFolderId");
const property_path permission_set("folder:PermissionSet");
const property_path search_parameters("folder:SearchParameters");
const property_path sharing_effective_rights("folder:SharingEffectiveRights");
const property_path total_count("folder:TotalCount");
const property_path unread_count("folder:UnreadCount");
}  // namespace folder_property_path

namespace item_property_path {
const property_path archive_tag("item:ArchiveTag");
const property_path attachments("item:Attachments");
const property_path block_status("item:BlockStatus");
const property_path body("item:Body");
const property_path categories("item:Categories");
const property_path conversation_id("item:ConversationId");
const property_path culture("item:Culture");
const property_path date_time_created("item:DateTimeCreated");
const property_path date_time_received("item:DateTimeReceived");
const property_path date_time_sent("item:DateTimeSent");
const property_path display_cc("item:DisplayCc");
const property_path display_to("item:DisplayTo");
const property_path effective_rights("item:EffectiveRights");
const property_path entity_extraction_result("item:EntityExtractionResult");
const property_path flag("item:Flag");
const property_path grouping_action("item:GroupingAction");
const property_path has_attachments("item:HasAttachments");
const property_path has_blocked_images("item:HasBlockedImages");
const property_path icon_index("item:IconIndex");
const property_path importance("item:Importance");
const property_path in_reply_to("item:InReplyTo");
const property_path instance_key("item:InstanceKey");
const property_path internet_message_headers("item:InternetMessageHeaders");
const property_path is_associated("item:IsAssociated");
const property_path is_clutter("item:IsClutter");
const property_path is_draft("item:IsDraft");
const property_path is_from_me("item:IsFromMe");
const property_path is_resend("item:IsResend");
const property_path is_submitted("item:IsSubmitted");
const property_path is_unmodified("item:IsUnmodified");
const property_path item_class("item:ItemClass");
const property_path item_id("item:ItemId");
const property_path last_modified_name("item:LastModifiedName");
const property_path last_modified_time("item:LastModifiedTime");
const property_path mime_content("item:MimeContent");
const property_path mime_content_utf8("item:MimeContentUTF8");
const property_path next_predicted_action("item:NextPredictedAction");
const property_path normalized_body("item:NormalizedBody");
const property_path parent_folder_id("item:ParentFolderId");
const property_path policy_tag("item:PolicyTag");
const property_path predicted_action_reasons("item:PredictedActionReasons");
const property_path preview("item:Preview");
const property_path reminder_due_by("item:ReminderDueBy");
const property_path reminder_is_set("item:ReminderIsSet");
const property_path reminder_minutes_before_start("item:ReminderMinutesBeforeStart");
const property_path reminder_next_time("item:ReminderNextTime");
const property_path response_objects("item:ResponseObjects");
const property_path retention_date("item:RetentionDate");
const property_path rights_management_license_data("item:RightsManagementLicenseData");
const property_path sensitivity("item:Sensitivity");
const property_path size("item:Size");
const property_path store_entry_id("item:StoreEntryId");
const property_path subject("item:Subject");
const property_path text_body("item:TextBody");
const property_path unique_body("item:UniqueBody");
const property_path web_client_edit_form_query_string("item:WebClientEditFormQueryString");
const property_path web_client_read_form_query_string("item:WebClientReadFormQueryString");
}  // namespace item_property_path

namespace message_property_path {
const property_path approval_request_data("message:ApprovalRequestData");
const property_path bcc_recipients("message:BccRecipients");
const property_path cc_recipients("message:CcRecipients");
const property_path conversation_index("message:ConversationIndex");
const property_path conversation_topic("message:ConversationTopic");
const property_path from("message:From");
const property_path internet_message_id("message:InternetMessageId");
const property_path is_delivery_receipt_requested("message:IsDeliveryReceiptRequested");
const property_path is_read("message:IsRead");
const property_path is_read_receipt_requested("message:IsReadReceiptRequested");
const property_path is_response_requested("message:IsResponseRequested");
const property_path received_by("message:ReceivedBy");
const property_path received_representing("message:ReceivedRepresenting");
const property_path references("message:References");
const property_path reminder_message_data("message:ReminderMessageData");
const property_path reply_to("message:ReplyTo");
const property_path sender("message:Sender");
const property_path to_recipients("message:ToRecipients");
const property_path voting_information("message:VotingInformation");
}  // namespace message_property_path

namespace meeting_property_path {
const property_path associated_calendar_item_id("meeting:AssociatedCalendarItemId");
const property_path has_been_processed("meeting:HasBeenProcessed");
const property_path is_delegated("meeting:IsDelegated");
const property_path is_out_of_date("meeting:IsOutOfDate");
const property_path proposed_start("meeting:ProposedStart");
const property_path propsed_end("meeting:PropsedEnd");
const property_path response_type("meeting:ResponseType");
}  // namespace meeting_property_path

namespace meeting_request_property_path {
const property_path change_highlights("meetingRequest:ChangeHighlights");
const property_path intended_free_busy_status("meetingRequest:IntendedFreeBusyStatus");
const property_path meeting_request_type("meetingRequest:MeetingRequestType");
}  // namespace meeting_request_property_path

namespace calendar_property_path {
const property_path adjacent_meeting_count("calendar:AdjacentMeetingCount");
const property_path adjacent_meetings("calendar:AdjacentMeetings");
const property_path allow_new_time_proposal("calendar:AllowNewTimeProposal");
const property_path appointment_reply_time("calendar:AppointmentReplyTime");
const property_path appointment_sequence_number("calendar:AppointmentSequenceNumber");
const property_path appointment_state("calendar:AppointmentState");
const property_path calendar_item_type("calendar:CalendarItemType");
const property_path conference_type("calendar:ConferenceType");
const property_path conflicting_meeting_count("calendar:ConflictingMeetingCount");
const property_path conflicting_meetings("calendar:ConflictingMeetings");
const property_path date_time_stamp("calendar:DateTimeStamp");
const property_path deleted_occurrences("calendar:DeletedOccurrences");
const property_path duration("calendar:Duration");
const property_path end("calendar:End");
const property_path end_time_zone("calendar:EndTimeZone");
const property_path end_time_zone_id("calendar:EndTimeZoneId");
const property_path end_wall_clock("calendar:EndWallClock");
const property_path first_occurrence("calendar:FirstOccurrence");
const property_path is_all_day_event("calendar:IsAllDayEvent");
const property_path is_cancelled("calendar:IsCancelled");
const property_path is_meeting("calendar:IsMeeting");
const property_path is_online_meeting("calendar:IsOnlineMeeting");
const property_path is_organizer("calendar:IsOrganizer");
const property_path is_recurring("calendar:IsRecurring");
const property_path is_response_requested("calendar:IsResponseRequested");
const property_path join_online_meeting_url("calendar:JoinOnlineMeetingUrl");
const property_path last_occurrence("calendar:LastOccurrence");
const property_path legacy_free_busy_status("calendar:LegacyFreeBusyStatus");
const property_path location("calendar:Location");
const property_path meeting_request_was_sent("calendar:MeetingRequestWasSent");
const property_path meeting_time_zone("calendar:MeetingTimeZone");
const property_path meeting_workspace_url("calendar:MeetingWorkspaceUrl");
const property_path modified_occurrences("calendar:ModifiedOccurrences");
const property_path my_response_type("calendar:MyResponseType");
const property_path net_show_url("calendar:NetShowUrl");
const property_path online_meeting_settings("calendar:OnlineMeetingSettings");
const property_path optional_attendees("calendar:OptionalAttendees");
const property_path organizer("calendar:Organizer");
const property_path original_start("calendar:OriginalStart");
const property_path recurrence("calendar:Recurrence");
const property_path recurrence_id("calendar:RecurrenceId");
const property_path required_attendees("calendar:RequiredAttendees");
const property_path resources("calendar:Resources");
const property_path start("calendar:Start");
const property_path start_time_zone("calendar:StartTimeZone");
const property_path start_time_zone_id("calendar:StartTimeZoneId");
const property_path start_wall_clock("calendar:StartWallClock");
const property_path time_zone("calendar:TimeZone");
const property_path uid("calendar:UID");
const property_path when("calendar:When");
}  // namespace calendar_property_path

namespace task_property_path {
const property_path actual_work("task:ActualWork");
const property_path assigned_time("task:AssignedTime");
const property_path billing_information("task:BillingInformation");
const property_path change_count("task:ChangeCount");
const property_path companies("task:Companies");
const property_path complete_date("task:CompleteDate");
const property_path contacts("task:Contacts");
const property_path delegation_state("task:DelegationState");
const property_path delegator("task:Delegator");
const property_path due_date("task:DueDate");
const property_path is_assignment_editable("task:IsAssignmentEditable");
const property_path is_complete("task:IsComplete");
const property_path is_recurring("task:IsRecurring");
const property_path is_team_task("task:IsTeamTask");
const property_path mileage("task:Mileage");
const property_path owner("task:Owner");
const property_path percent_complete("task:PercentComplete");
const property_path recurrence("task:Recurrence");
const property_path start_date("task:StartDate");
const property_path status("task:Status");
const property_path status_description("task:StatusDescription");
const property_path total_work("task:TotalWork");
}  // namespace task_property_path

namespace contact_property_path {
const property_path alias("contacts:Alias");
const property_path assistant_name("contacts:AssistantName");
const property_path birthday("contacts:Birthday");
const property_path business_home_page("contacts:BusinessHomePage");
const property_path children("contacts:Children");
const property_path companies("contacts:Companies");
const property_path company_name("contacts:CompanyName");
const property_path complete_name("contacts:CompleteName");
const property_path contact_source("contacts:ContactSource");
const property_path culture("contacts:Culture");
const property_path department("contacts:Department");
const property_path directory_id("contacts:DirectoryId");
const property_path direct_reports("contacts:DirectReports");
const property_path display_name("contacts:DisplayName");
const property_path email_address("contacts:EmailAddress");
const property_path email_addresses("contacts:EmailAddresses");
const property_path file_as("contacts:FileAs");
const property_path file_as_mapping("contacts:FileAsMapping");
const property_path generation("contacts:Generation");
const property_path given_name("contacts:GivenName");
const property_path has_picture("contacts:HasPicture");
const property_path im_address("contacts:ImAddress");
const property_path im_addresses("contacts:ImAddresses");
const property_path initials("contacts:Initials");
const property_path job_title("contacts:JobTitle");
const property_path manager("contacts:Manager");
const property_path manager_mailbox("contacts:ManagerMailbox");
const property_path middle_name("contacts:MiddleName");
const property_path mileage("contacts:Mileage");
const property_path ms_exchange_certificate("contacts:MSExchangeCertificate");
const property_path nickname("contacts:Nickname");
const property_path notes("contacts:Notes");
const property_path office_location("contacts:OfficeLocation");
const property_path phone_numbers("contacts:PhoneNumbers");
const property_path phonetic_first_name("contacts:PhoneticFirstName");
const property_path phonetic_full_name("contacts:PhoneticFullName");
const property_path phonetic_last_name("contacts:PhoneticLastName");
const property_path photo("contacts:Photo");
const property_path physical_addresses("contacts:PhysicalAddresses");
const property_path postal_address_index("contacts:PostalAddressIndex");
const property_path profession("contacts:Profession");
const property_path spouse_name("contacts:SpouseName");
const property_path surname("contacts:Surname");
const property_path user_smime_certificate("contacts:UserSMIMECertificate");
const property_path wedding_anniversary("contacts:WeddingAnniversary");
const indexed_property_path email_address_1("contacts:EmailAddress", "EmailAddress1");
const indexed_property_path email_address_2("contacts:EmailAddress", "EmailAddress2");
const indexed_property_path email_address_3("contacts:EmailAddress", "EmailAddress3");
const indexed_property_path im_address_1("contacts:ImAddress", "ImAddress1");
const indexed_property_path im_address_2("contacts:ImAddress", "ImAddress2");
const indexed_property_path im_address_3("contacts:ImAddress", "ImAddress3");
const indexed_property_path phone_number_assistant_phone("contacts:PhoneNumber", "AssistantPhone");
const indexed_property_path phone_number_business_fax("contacts:PhoneNumber", "BusinessFax");
const indexed_property_path phone_number_business_phone("contacts:PhoneNumber", "BusinessPhone");
const indexed_property_path phone_number_business_phone2("contacts:PhoneNumber", "BusinessPhone2");
const indexed_property_path phone_number_callback("contacts:PhoneNumber", "Callback");
const indexed_property_path phone_number_car_phone("contacts:PhoneNumber", "CarPhone");
const indexed_property_path phone_number_company_main_phone("contacts:PhoneNumber", "CompanyMainPhone");
const indexed_property_path phone_number_home_fax("contacts:PhoneNumber", "HomeFax");
const indexed_property_path phone_number_home_phone("contacts:PhoneNumber", "HomePhone");
const indexed_property_path phone_number_home_phone2("contacts:PhoneNumber", "HomePhone2");
const indexed_property_path phone_number_isdn("contacts:PhoneNumber", "Isdn");
const indexed_property_path phone_number_mobile_phone("contacts:PhoneNumber", "MobilePhone");
const indexed_property_path phone_number_other_fax("contacts:PhoneNumber", "OtherFax");
const indexed_property_path phone_number_other_telephone("contacts:PhoneNumber", "OtherTelephone");
const indexed_property_path phone_number_pager("contacts:PhoneNumber", "Pager");
const indexed_property_path phone_number_primary_phone("contacts:PhoneNumber", "PrimaryPhone");
const indexed_property_path phone_number_radio_phone("contacts:PhoneNumber", "RadioPhone");
const indexed_property_path phone_number_telex("contacts:PhoneNumber", "Telex");
const indexed_property_path phone_number_tty_tdd_phone("contacts:PhoneNumber", "TtyTddPhone");
const indexed_property_path physical_address_street_business("contacts:PhysicalAddress:Street", "Business");
const indexed_property_path physical_address_street_home("contacts:PhysicalAddress:Street", "Home");
const indexed_property_path physical_address_street_other("contacts:PhysicalAddress:Street", "Other");
const indexed_property_path physical_address_city_business("contacts:PhysicalAddress:City", "Business");
const indexed_property_path physical_address_city_home("contacts:PhysicalAddress:City", "Home");
const indexed_property_path physical_address_city_other("contacts:PhysicalAddress:City", "Other");
const indexed_property_path physical_address_state_business("contacts:PhysicalAddress:State", "Business");
const indexed_property_path physical_address_state_home("contacts:PhysicalAddress:State", "Home");
const indexed_property_path physical_address_state_other("contacts:PhysicalAddress:State", "Other");
const indexed_property_path physical_address_country_or_region_business("contacts:PhysicalAddress:CountryOrRegion", "Business");
const indexed_property_path physical_address_country_or_region_home("contacts:PhysicalAddress:CountryOrRegion", "Home");
const indexed_property_path physical_address_country_or_region_other("contacts:PhysicalAddress:CountryOrRegion", "Other");
const indexed_property_path physical_address_postal_code_business("contacts:PhysicalAddress:PostalCode", "Business");
const indexed_property_path physical_address_postal_code_home("contacts:PhysicalAddress:PostalCode", "Home");
const indexed_property_path physical_address_postal_code_other("contacts:PhysicalAddress:PostalCode", "Other");
}  // namespace contact_property_path

namespace distribution_list_property_path {
const property_path members("distributionlist:Members");
}  // namespace distribution_list_property_path

namespace post_item_property_path {
const property_path posted_time("postitem:PostedTime");
}  // namespace post_item_property_path

namespace conversation_property_path {
const property_path categories("conversation:Categories");
const property_path conversation_id("conversation:ConversationId");
const property_path conversation_topic("conversation:ConversationTopic");
const property_path draft_item_ids("conversation:DraftItemIds");
const property_path flag_status("conversation:FlagStatus");
const property_path global_categories("conversation:GlobalCategories");
const property_path global_flag_status("conversation:GlobalFlagStatus");
const property_path global_has_attachments("conversation:GlobalHasAttachments");
const property_path global_has_irm("conversation:GlobalHasIrm");
const property_path global_icon_index("conversation:GlobalIconIndex");
const property_path global_importance("conversation:GlobalImportance");
const property_path global_item_classes("conversation:GlobalItemClasses");
const property_path global_item_ids("conversation:GlobalItemIds");
const property_path global_last_delivery_time("conversation:GlobalLastDeliveryTime");
const property_path global_message_count("conversation:GlobalMessageCount");
const property_path global_parent_folder_id("conversation:GlobalParentFolderId");
const property_path global_size("conversation:GlobalSize");
const property_path global_unique_recipients("conversation:GlobalUniqueRecipients");
const property_path global_unique_senders("conversation:GlobalUniqueSenders");
const property_path global_unique_unread_senders("conversation:GlobalUniqueUnreadSenders");
const property_path global_unread_count("conversation:GlobalUnreadCount");
const property_path grouping_action("conversation:GroupingAction");
const property_path has_attachments("conversation:HasAttachments");
const property_path has_clutter("conversation:HasClutter");
const property_path has_irm("conversation:HasIrm");
const property_path icon_index("conversation:IconIndex");
const property_path importance("conversation:Importance");
const property_path instance_key("conversation:InstanceKey");
const property_path item_classes("conversation:ItemClasses");
const property_path item_ids("conversation:ItemIds");
const property_path last_delivery_time("conversation:LastDeliveryTime");
const property_path last_modified_time("conversation:LastModifiedTime");
const property_path message_count("conversation:MessageCount");
const property_path next_predicted_action("conversation:NextPredictedAction");
const property_path preview("conversation:Preview");
const property_path size("conversation:Size");
const property_path unique_recipients("conversation:UniqueRecipients");
const property_path unique_senders("conversation:UniqueSenders");
const property_path unique_unread_senders("conversation:UniqueUnreadSenders");
const property_path unread_count("conversation:UnreadCount");
}  // namespace conversation_property_path

const std::vector<const property_path*>& all_property_paths()
{
    static const std::vector<const property_path*> paths = {
        &folder_property_path::child_folder_count,
        &folder_property_path::display_name,
        &folder_property_path::effective_rights,
        &folder_property_path::folder_class,
        &folder_property_path::folder_id,
        &folder_property_path::managed_folder_information,
        &folder_property_path::parent_folder_id,
        &folder_property_path::permission_set,
        &folder_property_path::search_parameters,
        &folder_property_path::sharing_effective_rights,
        &folder_property_path::total_count,
        &folder_property_path::unread_count,
        &item_property_path::archive_tag,
        &item_property_path::attachments,
        &item_property_path::block_status,
        &item_property_path::body,
        &item_property_path::categories,
        &item_property_path::conversation_id,
        &item_property_path::culture,
        &item_property_path::date_time_created,
        &item_property_path::date_time_received,
        &item_property_path::date_time_sent,
        &item_property_path::display_cc,
        &item_property_path::display_to,
        &item_property_path::effective_rights,
        &item_property_path::entity_extraction_result,
        &item_property_path::flag,
        &item_property_path::grouping_action,
        &item_property_path::has_attachments,
        &item_property_path::has_blocked_images,
        &item_property_path::icon_index,
        &item_property_path::importance,
        &item_property_path::in_reply_to,
        &item_property_path::instance_key,
        &item_property_path::internet_message_headers,
        &item_property_path::is_associated,
        &item_property_path::is_clutter,
        &item_property_path::is_draft,
        &item_property_path::is_from_me,
        &item_property_path::is_resend,
        &item_property_path::is_submitted,
        &item_property_path::is_unmodified,
        &item_property_path::item_class,
        &item_property_path::item_id,
        &item_property_path::last_modified_name,
        &item_property_path::last_modified_time,
        &item_property_path::mime_content,
        &item_property_path::mime_content_utf8,
        &item_property_path::next_predicted_action,
        &item_property_path::normalized_body,
        &item_property_path::parent_folder_id,
        &item_property_path::policy_tag,
        &item_property_path::predicted_action_reasons,
        &item_property_path::preview,
        &item_property_path::reminder_due_by,
        &item_property_path::reminder_is_set,
        &item_property_path::reminder_minutes_before_start,
        &item_property_path::reminder_next_time,
        &item_property_path::response_objects,
        &item_property_path::retention_date,
        &item_property_path::rights_management_license_data,
        &item_property_path::sensitivity,
        &item_property_path::size,
        &item_property_path::store_entry_id,
        &item_property_path::subject,
        &item_property_path::text_body,
        &item_property_path::unique_body,
        &item_property_path::web_client_edit_form_query_string,
        &item_property_path::web_client_read_form_query_string,
        &message_property_path::approval_request_data,
        &message_property_path::bcc_recipients,
        &message_property_path::cc_recipients,
        &message_property_path::conversation_index,
        &message_property_path::conversation_topic,
        &message_property_path::from,
        &message_property_path::internet_message_id,
        &message_property_path::is_delivery_receipt_requested,
        &message_property_path::is_read,
        &message_property_path::is_read_receipt_requested,
        &message_property_path::is_response_requested,
        &message_property_path::received_by,
        &message_property_path::received_representing,
        &message_property_path::references,
        &message_property_path::reminder_message_data,
        &message_property_path::reply_to,
        &message_property_path::sender,
        &message_property_path::to_recipients,
        &message_property_path::voting_information,
        &meeting_property_path::associated_calendar_item_id,
        &meeting_property_path::has_been_processed,
        &meeting_property_path::is_delegated,
        &meeting_property_path::is_out_of_date,
        &meeting_property_path::proposed_start,
        &meeting_property_path::propsed_end,
        &meeting_property_path::response_type,
        &meeting_request_property_path::change_highlights,
        &meeting_request_property_path::intended_free_busy_status,
        &meeting_request_property_path::meeting_request_type,
        &calendar_property_path::adjacent_meeting_count,
        &calendar_property_path::adjacent_meetings,
        &calendar_property_path::allow_new_time_proposal,
        &calendar_property_path::appointment_reply_time,
        &calendar_property_path::appointment_sequence_number,
        &calendar_property_path::appointment_state,
        &calendar_property_path::calendar_item_type,
        &calendar_property_path::conference_type,
        &calendar_property_path::conflicting_meeting_count,
        &calendar_property_path::conflicting_meetings,
        &calendar_property_path::date_time_stamp,
        &calendar_property_path::deleted_occurrences,
        &calendar_property_path::duration,
        &calendar_property_path::end,
        &calendar_property_path::end_time_zone,
        &calendar_property_path::end_time_zone_id,
        &calendar_property_path::end_wall_clock,
        &calendar_property_path::first_occurrence,
        &calendar_property_path::is_all_day_event,
        &calendar_property_path::is_cancelled,
        &calendar_property_path::is_meeting,
        &calendar_property_path::is_online_meeting,
        &calendar_property_path::is_organizer,
        &calendar_property_path::is_recurring,
        &calendar_property_path::is_response_requested,
        &calendar_property_path::join_online_meeting_url,
        &calendar_property_path::last_occurrence,
        &calendar_property_path::legacy_free_busy_status,
        &calendar_property_path::location,
        &calendar_property_path::meeting_request_was_sent,
        &calendar_property_path::meeting_time_zone,
        &calendar_property_path::meeting_workspace_url,
        &calendar_property_path::modified_occurrences,
        &calendar_property_path::my_response_type,
        &calendar_property_path::net_show_url,
        &calendar_property_path::online_meeting_settings,
        &calendar_property_path::optional_attendees,
        &calendar_property_path::organizer,
        &calendar_property_path::original_start,
        &calendar_property_path::recurrence,
        &calendar_property_path::recurrence_id,
        &calendar_property_path::required_attendees,
        &calendar_property_path::resources,
        &calendar_property_path::start,
        &calendar_property_path::start_time_zone,
        &calendar_property_path::start_time_zone_id,
        &calendar_property_path::start_wall_clock,
        &calendar_property_path::time_zone,
        &calendar_property_path::uid,
        &calendar_property_path::when,
        &task_property_path::actual_work,
        &task_property_path::assigned_time,
        &task_property_path::billing_information,
        &task_property_path::change_count,
        &task_property_path::companies,
        &task_property_path::complete_date,
        &task_property_path::contacts,
        &task_property_path::delegation_state,
        &task_property_path::delegator,
        &task_property_path::due_date,
        &task_property_path::is_assignment_editable,
        &task_property_path::is_complete,
        &task_property_path::is_recurring,
        &task_property_path::is_team_task,
        &task_property_path::mileage,
        &task_property_path::owner,
        &task_property_path::percent_complete,
        &task_property_path::recurrence,
        &task_property_path::start_date,
        &task_property_path::status,
        &task_property_path::status_description,
        &task_property_path::total_work,
        &contact_property_path::alias,
        &contact_property_path::assistant_name,
        &contact_property_path::birthday,
        &contact_property_path::business_home_page,
        &contact_property_path::children,
        &contact_property_path::companies,
        &contact_property_path::company_name,
        &contact_property_path::complete_name,
        &contact_property_path::contact_source,
        &contact_property_path::culture,
        &contact_property_path::department,
        &contact_property_path::directory_id,
        &contact_property_path::direct_reports,
        &contact_property_path::display_name,
        &contact_property_path::email_address,
        &contact_property_path::email_addresses,
        &contact_property_path::file_as,
        &contact_property_path::file_as_mapping,
        &contact_property_path::generation,
        &contact_property_path::given_name,
        &contact_property_path::has_picture,
        &contact_property_path::im_address,
        &contact_property_path::im_addresses,
        &contact_property_path::initials,
        &contact_property_path::job_title,
        &contact_property_path::manager,
        &contact_property_path::manager_mailbox,
        &contact_property_path::middle_name,
        &contact_property_path::mileage,
        &contact_property_path::ms_exchange_certificate,
        &contact_property_path::nickname,
        &contact_property_path::notes,
        &contact_property_path::office_location,
        &contact_property_path::phone_numbers,
        &contact_property_path::phonetic_first_name,
        &contact_property_path::phonetic_full_name,
        &contact_property_path::phonetic_last_name,
        &contact_property_path::photo,
        &contact_property_path::physical_addresses,
        &contact_property_path::postal_address_index,
        &contact_property_path::profession,
        &contact_property_path::spouse_name,
        &contact_property_path::surname,
        &contact_property_path::user_smime_certificate,
        &contact_property_path::wedding_anniversary,
        &distribution_list_property_path::members,
        &post_item_property_path::posted_time,
        &conversation_property_path::categories,
        &conversation_property_path::conversation_id,
        &conversation_property_path::conversation_topic,
        &conversation_property_path::draft_item_ids,
        &conversation_property_path::flag_status,
        &conversation_property_path::global_categories,
        &conversation_property_path::global_flag_status,
        &conversation_property_path::global_has_attachments,
        &conversation_property_path::global_has_irm,
        &conversation_property_path::global_icon_index,
        &conversation_property_path::global_importance,
        &conversation_property_path::global_item_classes,
        &conversation_property_path::global_item_ids,
        &conversation_property_path::global_last_delivery_time,
        &conversation_property_path::global_message_count,
        &conversation_property_path::global_parent_folder_id,
        &conversation_property_path::global_size,
        &conversation_property_path::global_unique_recipients,
        &conversation_property_path::global_unique_senders,
        &conversation_property_path::global_unique_unread_senders,
        &conversation_property_path::global_unread_count,
        &conversation_property_path::grouping_action,
        &conversation_property_path::has_attachments,
        &conversation_property_path::has_clutter,
        &conversation_property_path::has_irm,
        &conversation_property_path::icon_index,
        &conversation_property_path::importance,
        &conversation_property_path::instance_key,
        &conversation_property_path::item_classes,
        &conversation_property_path::item_ids,
        &conversation_property_path::last_delivery_time,
        &conversation_property_path::last_modified_time,
        &conversation_property_path::message_count,
        &conversation_property_path::next_predicted_action,
        &conversation_property_path::preview,
        &conversation_property_path::size,
        &conversation_property_path::unique_recipients,
        &conversation_property_path::unique_senders,
        &conversation_property_path::unique_unread_senders,
        &conversation_property_path::unread_count,
        &contact_property_path::email_address_1,
        &contact_property_path::email_address_2,
        &contact_property_path::email_address_3,
        &contact_property_path::im_address_1,
        &contact_property_path::im_address_2,
        &contact_property_path::im_address_3,
        &contact_property_path::phone_number_assistant_phone,
        &contact_property_path::phone_number_business_fax,
        &contact_property_path::phone_number_business_phone,
        &contact_property_path::phone_number_business_phone2,
        &contact_property_path::phone_number_callback,
        &contact_property_path::phone_number_car_phone,
        &contact_property_path::phone_number_company_main_phone,
        &contact_property_path::phone_number_home_fax,
        &contact_property_path::phone_number_home_phone,
        &contact_property_path::phone_number_home_phone2,
        &contact_property_path::phone_number_isdn,
        &contact_property_path::phone_number_mobile_phone,
        &contact_property_path::phone_number_other_fax,
        &contact_property_path::phone_number_other_telephone,
        &contact_property_path::phone_number_pager,
        &contact_property_path::phone_number_primary_phone,
        &contact_property_path::phone_number_radio_phone,
        &contact_property_path::phone_number_telex,
        &contact_property_path::phone_number_tty_tdd_phone,
        &contact_property_path::physical_address_street_business,
        &contact_property_path::physical_address_street_home,
        &contact_property_path::physical_address_street_other,
        &contact_property_path::physical_address_city_business,
        &contact_property_path::physical_address_city_home,
        &contact_property_path::physical_address_city_other,
        &contact_property_path::physical_address_state_business,
        &contact_property_path::physical_address_state_home,
        &contact_property_path::physical_address_state_other,
        &contact_property_path::physical_address_country_or_region_business,
        &contact_property_path::physical_address_country_or_region_home,
        &contact_property_path::physical_address_country_or_region_other,
        &contact_property_path::physical_address_postal_code_business,
        &contact_property_path::physical_address_postal_code_home,
        &contact_property_path::physical_address_postal_code_other,
    };
    return paths;
}

}  // namespace ews
