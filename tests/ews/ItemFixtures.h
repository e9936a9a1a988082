// Hand-written item elements in the shape of the published EWS types schema; every one passes
// tests/ews/schemas/items.xsd (checked by ItemFixtures.AllPassTheShapeSchema). "$T" stands for
// the declaration of the types namespace under the prefix "t".
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ews/xml/NsDocument.h"

namespace EwsItemFixtures {

inline const std::map<std::string, std::string>& All()
{
    static const std::map<std::string, std::string> fixtures = {
        {"contact_full", R"(<t:Contact $T>
  <t:ItemId Id="AAMkContact1" ChangeKey="EQAAAB"/>
  <t:Body BodyType="HTML" IsTruncated="true">&lt;p&gt;Hello&lt;/p&gt;</t:Body>
  <t:Categories><t:String>Friends</t:String><t:String>Chess club</t:String></t:Categories>
  <t:ExtendedProperty><t:ExtendedFieldURI PropertySetId="00020328-0000-0000-c000-000000000046" PropertyId="14915" PropertyType="String"/><t:Value>Chess</t:Value></t:ExtendedProperty>
  <t:ExtendedProperty><t:ExtendedFieldURI DistinguishedPropertySetId="PublicStrings" PropertyName="Tags" PropertyType="StringArray"/><t:Values><t:Value>red</t:Value><t:Value>blue</t:Value></t:Values></t:ExtendedProperty>
  <t:FileAs>Doe, Alice</t:FileAs>
  <t:DisplayName>Alice Doe &amp; Co</t:DisplayName>
  <t:GivenName>Alice</t:GivenName>
  <t:MiddleName>Quinn</t:MiddleName>
  <t:Nickname>Al</t:Nickname>
  <t:CompleteName><t:Title>Dr</t:Title><t:FirstName>Alice</t:FirstName><t:MiddleName>Q.</t:MiddleName><t:LastName>Doe</t:LastName><t:Suffix>PhD</t:Suffix><t:Initials>A.Q.D.</t:Initials><t:FullName>Dr Alice Q. Doe PhD</t:FullName><t:Nickname>Ally</t:Nickname><t:YomiFirstName>アリス</t:YomiFirstName></t:CompleteName>
  <t:EmailAddresses><t:Entry Key="EmailAddress1">alice@example.com</t:Entry><t:Entry Key="EmailAddress3">a.doe@example.org</t:Entry></t:EmailAddresses>
  <t:PhysicalAddresses><t:Entry Key="Business"><t:Street>1 Main St</t:Street><t:City>Springfield</t:City><t:State>IL</t:State><t:CountryOrRegion>USA</t:CountryOrRegion><t:PostalCode>62701</t:PostalCode></t:Entry><t:Entry Key="Home"><t:City>Shelbyville</t:City></t:Entry></t:PhysicalAddresses>
  <t:PhoneNumbers><t:Entry Key="MobilePhone">+1 (555) 010-0000</t:Entry><t:Entry Key="TtyTddPhone">555 0101</t:Entry><t:Entry Key="BusinessFax"/></t:PhoneNumbers>
  <t:Children><t:String>Bob</t:String><t:String>Carol</t:String></t:Children>
  <t:ImAddresses><t:Entry Key="ImAddress2">alice@im.example</t:Entry></t:ImAddresses>
  <t:PostalAddressIndex>Business</t:PostalAddressIndex>
  <t:Surname>Doe</t:Surname>
  <t:DisplayNamePrefix>Dr</t:DisplayNamePrefix>
</t:Contact>)"},
        {"contact_empty", R"(<t:Contact $T/>)"},
        {"contact_empty_lists",
         R"(<t:Contact $T><t:Categories/><t:EmailAddresses/><t:PhysicalAddresses/><t:PhoneNumbers/><t:Children/><t:ImAddresses/></t:Contact>)"},
        {"contact_foreign_display_name",
         R"(<t:Contact $T><x:DisplayName xmlns:x="urn:velmoor-test">Not EWS</x:DisplayName></t:Contact>)"},
        {"contact_default_types_namespace",
         R"(<Contact xmlns="http://schemas.microsoft.com/exchange/services/2006/types"><ExtendedProperty><ExtendedFieldURI PropertySetId="00062004-0000-0000-c000-000000000046" PropertyId="32847" PropertyType="String"/><Value>user one</Value></ExtendedProperty><DisplayName>Default</DisplayName></Contact>)"},
        {"contact_other_prefix",
         R"(<t:Contact $T><e:ExtendedProperty xmlns:e="http://schemas.microsoft.com/exchange/services/2006/types"><e:ExtendedFieldURI PropertyTag="0x3A45" PropertyType="String"/><e:Value>Ms</e:Value></e:ExtendedProperty><t:ExtendedProperty><t:ExtendedFieldURI PropertyTag="0x3A4E" PropertyType="String"/><t:Value>Boss</t:Value></t:ExtendedProperty></t:Contact>)"},
        {"body_plain", R"(<t:Contact $T><t:Body>plain text</t:Body></t:Contact>)"},
        {"body_best_truncated_True",
         R"(<t:Contact $T><t:Body BodyType="Best" IsTruncated="True">x</t:Body></t:Contact>)"},
        {"body_html_lower", R"(<t:Contact $T><t:Body BodyType="html">x</t:Body></t:Contact>)"},
        {"body_empty_type", R"(<t:Contact $T><t:Body BodyType="">x</t:Body></t:Contact>)"},
        {"body_other_attribute", R"(<t:Contact $T><t:Body BodyType="Text" Charset="utf-8">x</t:Body></t:Contact>)"},
        {"email_fourth_slot",
         R"(<t:Contact $T><t:EmailAddresses><t:Entry Key="EmailAddress1">a@b</t:Entry><t:Entry Key="EmailAddress4">d@b</t:Entry></t:EmailAddresses></t:Contact>)"},
        {"email_no_key", R"(<t:Contact $T><t:EmailAddresses><t:Entry>a@b</t:Entry></t:EmailAddresses></t:Contact>)"},
        {"email_foreign_child",
         R"(<t:Contact $T><t:EmailAddresses><x:Address xmlns:x="urn:velmoor-test" Key="EmailAddress1">a@b</x:Address></t:EmailAddresses></t:Contact>)"},
        {"im_lower_case_key",
         R"(<t:Contact $T><t:ImAddresses><t:Entry Key="imaddress1">a@im</t:Entry></t:ImAddresses></t:Contact>)"},
        {"im_foreign_child",
         R"(<t:Contact $T><t:ImAddresses><x:Address xmlns:x="urn:velmoor-test" Key="ImAddress1">a@im</x:Address></t:ImAddresses></t:Contact>)"},
        {"phone_unknown_key",
         R"(<t:Contact $T><t:PhoneNumbers><t:Entry Key="Fax">1</t:Entry></t:PhoneNumbers></t:Contact>)"},
        {"phone_foreign_child",
         R"(<t:Contact $T><t:PhoneNumbers><x:Number xmlns:x="urn:velmoor-test" Key="Pager">1</x:Number></t:PhoneNumbers></t:Contact>)"},
        {"postal_key_second",
         R"(<t:Contact $T><t:PhysicalAddresses><t:Entry Label="x" Key="Home"><t:City>A</t:City></t:Entry></t:PhysicalAddresses></t:Contact>)"},
        {"postal_no_attribute",
         R"(<t:Contact $T><t:PhysicalAddresses><t:Entry><t:City>A</t:City></t:Entry></t:PhysicalAddresses></t:Contact>)"},
        {"postal_two_streets",
         R"(<t:Contact $T><t:PhysicalAddresses><t:Entry Key="Other"><t:Street>first</t:Street><t:PostalCode>1</t:PostalCode><t:Street>second</t:Street></t:Entry></t:PhysicalAddresses></t:Contact>)"},
        {"postal_unknown_key",
         R"(<t:Contact $T><t:PhysicalAddresses><t:Entry Key="Work"/></t:PhysicalAddresses></t:Contact>)"},
        {"attachments",
         R"(<t:Message $T>
  <t:ItemId Id="AAMkMsg" ChangeKey="CQAAAB"/>
  <t:Attachments>
    <t:FileAttachment><t:AttachmentId Id="AAMkAtt1" RootItemId="AAMkMsg" RootItemChangeKey="CQAAAB"/><t:Name>photo.jpg</t:Name><t:ContentType>image/jpeg</t:ContentType><t:Content>/9j/4AAQ</t:Content></t:FileAttachment>
    <t:ItemAttachment><t:AttachmentId Id="AAMkAtt2"/><t:Name>Forwarded</t:Name><t:Message><t:Subject>inner</t:Subject><t:Attachments><t:FileAttachment><t:Name>deep.txt</t:Name><t:Content>ZGVlcA==</t:Content></t:FileAttachment></t:Attachments></t:Message></t:ItemAttachment>
    <t:FileAttachment><t:Name>no id.txt</t:Name></t:FileAttachment>
  </t:Attachments>
</t:Message>)"},
        {"attachments_foreign_child",
         R"(<t:Message $T><t:Attachments><t:FileAttachment><t:Name>a</t:Name></t:FileAttachment><x:ReferenceAttachment xmlns:x="urn:velmoor-test"/></t:Attachments></t:Message>)"},
        {"attachment_root_without_change_key",
         R"(<t:FileAttachment $T><t:AttachmentId Id="AAMkAtt3" RootItemId="AAMkMsg"/></t:FileAttachment>)"},
        {"attachment_empty_root_id",
         R"(<t:FileAttachment $T><t:AttachmentId Id="AAMkAtt4" RootItemId="" RootItemChangeKey="CQAAAB"/></t:FileAttachment>)"},
        {"calendar_full",
         R"(<t:CalendarItem $T>
  <t:ItemId Id="AAMkCal1" ChangeKey="DwAAAB"/>
  <t:Subject>Weekly sync</t:Subject>
  <t:Importance>Low</t:Importance>
  <t:Start>2024-03-04T09:00:00Z</t:Start>
  <t:End>2024-03-04T09:30:00Z</t:End>
  <t:LegacyFreeBusyStatus>OOF</t:LegacyFreeBusyStatus>
  <t:CalendarItemType>RecurringMaster</t:CalendarItemType>
  <t:RequiredAttendees>
    <t:Attendee><t:Mailbox><t:Name>Bob</t:Name><t:EmailAddress>bob@example.com</t:EmailAddress><t:RoutingType>SMTP</t:RoutingType></t:Mailbox><t:ResponseType>Accept</t:ResponseType><t:LastResponseTime>2024-03-01T10:00:00Z</t:LastResponseTime></t:Attendee>
    <t:Attendee><t:Mailbox><t:EmailAddress>carol@example.com</t:EmailAddress></t:Mailbox><t:ResponseType>Tentative</t:ResponseType><t:ProposedStart>2024-03-04T10:00:00Z</t:ProposedStart><t:ProposedEnd>2024-03-04T10:30:00Z</t:ProposedEnd></t:Attendee>
  </t:RequiredAttendees>
  <t:OptionalAttendees><t:Attendee><t:Mailbox><t:EmailAddress>dan@example.com</t:EmailAddress></t:Mailbox></t:Attendee></t:OptionalAttendees>
  <t:Resources/>
  <t:ModifiedOccurrences><t:Occurrence><t:ItemId Id="AAMkOcc1" ChangeKey="DwAAAC"/><t:Start>2024-03-11T10:00:00Z</t:Start><t:End>2024-03-11T10:30:00Z</t:End><t:OriginalStart>2024-03-11T09:00:00Z</t:OriginalStart></t:Occurrence></t:ModifiedOccurrences>
  <t:DeletedOccurrences><t:DeletedOccurrence><t:Start>2024-03-18T09:00:00Z</t:Start></t:DeletedOccurrence><t:DeletedOccurrence><t:Start>2024-03-25T09:00:00Z</t:Start></t:DeletedOccurrence></t:DeletedOccurrences>
  <t:StartTimeZone Id="Pacific Standard Time" Name="(UTC-08:00) Pacific Time"/>
  <t:EndTimeZone Id="Tokyo Standard Time"/>
  <t:StartTimeZoneId>W. Europe Standard Time</t:StartTimeZoneId>
</t:CalendarItem>)"},
        {"calendar_empty", R"(<t:CalendarItem $T/>)"},
        {"calendar_bad_texts",
         R"(<t:CalendarItem $T><t:Importance>Urgent</t:Importance><t:LegacyFreeBusyStatus>Away</t:LegacyFreeBusyStatus><t:CalendarItemType>recurringmaster</t:CalendarItemType><t:RequiredAttendees><t:Attendee><t:Mailbox><t:EmailAddress>x@y</t:EmailAddress></t:Mailbox><t:ResponseType>Maybe</t:ResponseType></t:Attendee></t:RequiredAttendees><t:DeletedOccurrences/><t:StartTimeZone/></t:CalendarItem>)"},
        {"calendar_odd_children",
         R"(<t:CalendarItem $T><t:RequiredAttendees><t:Attendee><t:Mailbox><t:EmailAddress>x@y</t:EmailAddress></t:Mailbox><x:Delegate xmlns:x="urn:velmoor-test"/></t:Attendee></t:RequiredAttendees><t:ModifiedOccurrences><t:Occurrence><t:ItemId Id="AAMkOcc2"/></t:Occurrence></t:ModifiedOccurrences></t:CalendarItem>)"},
    };
    return fixtures;
}

// The fixture's text with the namespace declaration in place.
std::string Text(const std::string& name);

// A parsed fixture: the document points into the buffer, so both travel together.
struct Parsed {
    std::vector<char> buffer;
    std::unique_ptr<rapidxml::ns_document> document;
    const rapidxml::ns_node& Root() const;
};
Parsed Parse(const std::string& xml);

// What a reader gives, as text; an EWS throw gives its class and message.
std::string Outcome(const std::function<std::string()>& read);

}  // namespace EwsItemFixtures
