#include "stores/viewcache/records/DVViewCacheMessageWriter.h"

#include <ctime>
#include <pugixml.hpp>
#include <sstream>
#include <strings.h>

#include "core/log/GlobalLog.h"

namespace DraveneMIMEEngineCommon {

namespace RecordXml {

constexpr const char* kTypeNames[] = {"From", "Sender", "To", "CC", "BCC", "Reply-To"};

void AddText(pugi::xml_node node, const char* name, const std::string& value)
{
    node.append_attribute(name).set_value(value.c_str());
}

void AddSigned(pugi::xml_node node, const char* name, int64_t value)
{
    node.append_attribute(name).set_value(static_cast<long long>(value));
}

void AddUnsigned(pugi::xml_node node, const char* name, uint64_t value)
{
    node.append_attribute(name).set_value(static_cast<unsigned long long>(value));
}

std::string Print(const pugi::xml_document& document)
{
    std::ostringstream out;
    // The element alone: no declaration may precede its start tag.
    document.first_child().print(out, "\t", pugi::format_indent, pugi::encoding_utf8);
    return out.str();
}

// The body text is written here rather than by the library: a carriage return written as itself
// would come back as a line feed, and a text of blanks alone would not come back at all.
std::string EscapeBodyText(const std::string& text)
{
    const bool blanksOnly = text.find_first_not_of(" \t\n\r") == std::string::npos;
    std::string escaped;
    escaped.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else if (byte == 0)
            continue;  // no XML text can hold it
        else if (byte < 0x20 && (blanksOnly || (c != '\t' && c != '\n')))
            escaped += "&#" + std::to_string(byte) + ";";
        else if (blanksOnly && c == ' ')
            escaped += "&#32;";
        else
            escaped += c;
    }
    return escaped;
}

std::string Text(pugi::xml_node node, const char* name)
{
    return node.attribute(name).as_string();
}

int64_t Signed(pugi::xml_node node, const char* name)
{
    return static_cast<int64_t>(node.attribute(name).as_llong());
}

uint64_t Unsigned(pugi::xml_node node, const char* name)
{
    return static_cast<uint64_t>(node.attribute(name).as_ullong());
}

uint32_t Low32(pugi::xml_node node, const char* name)
{
    return static_cast<uint32_t>(node.attribute(name).as_ullong());
}

// An unparsable text leaves the document empty, so every lookup below finds nothing.
pugi::xml_node Load(pugi::xml_document& document, const std::string& text, const char* element)
{
    // pugixml keeps what it read before an error: such a half text counts as no record.
    if (!document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8))
        document.reset();
    return document.child(element);
}

}  // namespace RecordXml

const char* RecipientTypeName(int32_t type)
{
    if (type < 0 || type >= static_cast<int32_t>(std::size(RecordXml::kTypeNames)))
        return "";
    return RecordXml::kTypeNames[type];
}

std::string DVViewCacheMessageWriter::Serialize(const ViewCacheEmailRecord& record, int64_t rowId)
{
    using namespace RecordXml;
    pugi::xml_document document;
    pugi::xml_node info = document.append_child("EmailInfo");
    AddSigned(info, "RowID", rowId);
    AddSigned(info, "FolderID", record.FolderID);
    AddSigned(info, "Time", record.Time);
    AddText(info, "SourceID", record.SourceID);
    AddText(info, "BackupID", record.BackupID);
    AddText(info, "Subject", record.Subject);
    AddText(info, "MessageID", record.MessageID);
    if (!record.References.empty())
        AddText(info, "References", record.References);
    AddUnsigned(info, "Size", record.Size);
    AddSigned(info, "Flags", record.Flags);
    if (record.DateSent > 0)
        AddSigned(info, "Date-Sent", record.DateSent);
    if (record.DateReceived > 0)
        AddSigned(info, "Date-Recieved", record.DateReceived);
    AddUnsigned(info, "AssetHash", record.AssetHash);

    // Filled in after printing (EscapeBodyText).
    info.append_child("Text");
    if (!record.Recipients.empty()) {
        pugi::xml_node list = info.append_child("Recipients");
        for (const RecipientEntry& recipient : record.Recipients) {
            pugi::xml_node entry = list.append_child("Entry");
            entry.append_attribute("Type").set_value(RecipientTypeName(recipient.Type));
            AddText(entry, "AddressList", recipient.AddressList);
        }
    }
    if (!record.Attachments.empty()) {
        pugi::xml_node list = info.append_child("Attachments");
        for (const AttachmentEntry& attachment : record.Attachments) {
            pugi::xml_node entry = list.append_child("Entry");
            AddText(entry, "Name", attachment.Name);
            AddText(entry, "Mime", attachment.Mime);
            AddSigned(entry, "Kind", attachment.Kind);
        }
    }
    std::string text = Print(document);
    // Attribute values escape "<", so the first empty Text element is the body's.
    const std::string empty = "<Text />";
    const size_t at = text.find(empty);
    if (at != std::string::npos && !record.Text.empty())
        text.replace(at, empty.size(), "<Text>" + EscapeBodyText(record.Text) + "</Text>");
    return text;
}

std::string DVViewCacheMessageWriter::Serialize(const ViewCacheContactRecord& record, int64_t rowId)
{
    using namespace RecordXml;
    pugi::xml_document document;
    pugi::xml_node info = document.append_child("ContactInfo");
    AddSigned(info, "RowID", rowId);
    AddSigned(info, "FolderID", record.FolderID);
    AddText(info, "SourceID", record.SourceID);
    AddText(info, "BackupID", record.BackupID);
    AddText(info, "UID", record.UID);
    AddText(info, "FullName", record.FullName);
    AddText(info, "DisplayDetails", record.DisplayDetails);
    AddText(info, "Snippet", record.Snippet);
    AddSigned(info, "Size", record.Size);
    AddSigned(info, "Time", record.Time);
    AddSigned(info, "Flags", record.Flags);
    AddUnsigned(info, "AssetHash", record.AssetHash);
    return Print(document);
}

std::string DVViewCacheMessageWriter::Serialize(const ViewCacheCalendarRecord& record, int64_t rowId)
{
    using namespace RecordXml;
    pugi::xml_document document;
    pugi::xml_node info = document.append_child("CalendarInfo");
    AddSigned(info, "RowID", rowId);
    AddSigned(info, "FolderID", record.FolderID);
    AddText(info, "SourceID", record.SourceID);
    AddText(info, "BackupID", record.BackupID);
    AddText(info, "UID", record.UID);
    AddText(info, "Subject", record.Subject);
    AddText(info, "Snippet", record.Snippet);
    AddSigned(info, "Size", record.Size);
    AddSigned(info, "Start", record.Start);
    AddSigned(info, "Time", record.Time);
    AddSigned(info, "Flags", record.Flags);
    AddSigned(info, "IsRecur", record.IsRecur);
    AddUnsigned(info, "AssetHash", record.AssetHash);

    pugi::xml_node organizer = info.append_child("Organizer");
    AddText(organizer, "Name", record.OrganizerName);
    AddText(organizer, "Email", record.OrganizerEmail);
    if (!record.Attendees.empty()) {
        pugi::xml_node list = info.append_child("Attendees");
        for (const AttendeeEntry& attendee : record.Attendees) {
            pugi::xml_node entry = list.append_child("Entry");
            AddText(entry, "Name", attendee.Name);
            AddText(entry, "Email", attendee.Email);
        }
    }
    return Print(document);
}

ViewCacheEmailRecord DVViewCacheMessageWriter::DeSerializeEmail(const std::string& text, int64_t& rowId)
{
    using namespace RecordXml;
    pugi::xml_document document;
    const pugi::xml_node info = Load(document, text, "EmailInfo");
    ViewCacheEmailRecord record;
    rowId = Signed(info, "RowID");
    record.FolderID = Signed(info, "FolderID");
    record.Time = info.attribute("Time") ? Signed(info, "Time") : static_cast<int64_t>(std::time(nullptr));
    record.SourceID = Text(info, "SourceID");
    record.BackupID = Text(info, "BackupID");
    record.Subject = Text(info, "Subject");
    record.MessageID = Text(info, "MessageID");
    record.References = Text(info, "References");
    record.Size = Unsigned(info, "Size");
    record.Flags = Signed(info, "Flags");
    // Only positive dates are written; anything else stands for "none".
    record.DateSent = std::max<int64_t>(0, Signed(info, "Date-Sent"));
    record.DateReceived = std::max<int64_t>(0, Signed(info, "Date-Recieved"));
    record.AssetHash = Low32(info, "AssetHash");
    record.Text = info.child("Text").text().as_string();

    for (pugi::xml_node entry : info.child("Recipients").children("Entry")) {
        const char* type = entry.attribute("Type").as_string();
        int32_t number = -1;
        for (int32_t i = 0; i < static_cast<int32_t>(std::size(kTypeNames)); ++i) {
            if (strcasecmp(type, kTypeNames[i]) == 0) {
                number = i;
                break;
            }
        }
        if (number < 0) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: DVViewCacheMessageWriter::DeSerialize - Unknown type for Recipient [%s]\n",
                   type);
            continue;
        }
        record.Recipients.push_back({Text(entry, "AddressList"), number});
    }
    for (pugi::xml_node entry : info.child("Attachments").children("Entry"))
        record.Attachments.push_back(
            {Text(entry, "Name"), Text(entry, "Mime"), static_cast<int32_t>(Signed(entry, "Kind"))});
    return record;
}

ViewCacheContactRecord DVViewCacheMessageWriter::DeSerializeContact(const std::string& text, int64_t& rowId)
{
    using namespace RecordXml;
    pugi::xml_document document;
    const pugi::xml_node info = Load(document, text, "ContactInfo");
    ViewCacheContactRecord record;
    rowId = Signed(info, "RowID");
    record.FolderID = Signed(info, "FolderID");
    record.SourceID = Text(info, "SourceID");
    record.BackupID = Text(info, "BackupID");
    record.UID = Text(info, "UID");
    record.FullName = Text(info, "FullName");
    record.DisplayDetails = Text(info, "DisplayDetails");
    record.Snippet = Text(info, "Snippet");
    record.Size = Signed(info, "Size");
    record.Time = Signed(info, "Time");
    record.Flags = Signed(info, "Flags");
    record.AssetHash = Low32(info, "AssetHash");
    return record;
}

ViewCacheCalendarRecord DVViewCacheMessageWriter::DeSerializeCalendar(const std::string& text, int64_t& rowId)
{
    using namespace RecordXml;
    pugi::xml_document document;
    const pugi::xml_node info = Load(document, text, "CalendarInfo");
    ViewCacheCalendarRecord record;
    rowId = Signed(info, "RowID");
    record.FolderID = Signed(info, "FolderID");
    record.SourceID = Text(info, "SourceID");
    record.BackupID = Text(info, "BackupID");
    record.UID = Text(info, "UID");
    record.Subject = Text(info, "Subject");
    record.Snippet = Text(info, "Snippet");
    record.Size = Signed(info, "Size");
    record.Start = Signed(info, "Start");
    record.Time = Signed(info, "Time");
    record.Flags = Signed(info, "Flags");
    record.IsRecur = static_cast<int32_t>(Low32(info, "IsRecur"));
    record.AssetHash = Low32(info, "AssetHash");
    if (const pugi::xml_node organizer = info.child("Organizer")) {
        record.OrganizerName = Text(organizer, "Name");
        record.OrganizerEmail = Text(organizer, "Email");
    }
    for (pugi::xml_node entry : info.child("Attendees").children("Entry"))
        record.Attendees.push_back({Text(entry, "Name"), Text(entry, "Email")});
    return record;
}

}  // namespace DraveneMIMEEngineCommon
