#include <gmime/gmime.h>

#include <array>
#include <string>

#include "assets/mime/GMimeHandles.h"
#include "assets/mime/MessageParts.h"
#include "assets/mime/PartContent.h"
#include "assets/mime/TextFormatConversions.h"
#include "core/log/GlobalLog.h"
#include "stores/viewcache/indexing/ViewCacheIndexing.h"

namespace DraveneMIMEEngineCommon {

namespace EmailRecordBuilding {

enum class HeaderRole { References, Date, DeliveryDate, Received, Subject, Recipient };

struct HeaderRule {
    const char* name;
    HeaderRole role;
    int32_t recipientType;
};

// Names compare whole and without case, so "Received-SPF" is none of them.
constexpr std::array<HeaderRule, 11> kHeaderRules {{
    {"References", HeaderRole::References, 0},
    {"Date", HeaderRole::Date, 0},
    {"Delivery-Date", HeaderRole::DeliveryDate, 0},
    {"Received", HeaderRole::Received, 0},
    {"Subject", HeaderRole::Subject, 0},
    {"From", HeaderRole::Recipient, RecipientFrom},
    {"Sender", HeaderRole::Recipient, RecipientSender},
    {"To", HeaderRole::Recipient, RecipientTo},
    {"Cc", HeaderRole::Recipient, RecipientCC},
    {"Bcc", HeaderRole::Recipient, RecipientBCC},
    {"Reply-To", HeaderRole::Recipient, RecipientReplyTo},
}};

// Seconds since 1970, or nothing when the text is no date.
bool ParseHeaderDate(const std::string& text, int64_t& seconds)
{
    const DateTimeHandle date = AdoptDateTime(g_mime_utils_header_decode_date(text.c_str()));
    if (!date)
        return false;
    seconds = g_date_time_to_unix(date.get());
    return true;
}

void ApplyHeader(ViewCacheEmailRecord& record, const HeaderRule& rule, const std::string& value)
{
    int64_t date = 0;
    switch (rule.role) {
    case HeaderRole::References:
        record.References = value;
        break;
    case HeaderRole::Date:
        if (ParseHeaderDate(value, date))
            record.DateSent = date;
        break;
    case HeaderRole::DeliveryDate:
        if (ParseHeaderDate(value, date))
            record.DateReceived = date;
        break;
    case HeaderRole::Received:
        if (record.DateReceived == 0 && ParseHeaderDate(value, date))
            record.DateReceived = date;
        break;
    case HeaderRole::Subject:
        record.Subject = value;
        break;
    case HeaderRole::Recipient:
        record.Recipients.push_back({value, rule.recipientType});
        break;
    }
}

void ReadHeaders(GMimeMessage* message, ViewCacheEmailRecord& record)
{
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
    const int count = headers != nullptr ? g_mime_header_list_get_count(headers) : 0;
    for (int i = 0; i < count; ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
        const char* name = header != nullptr ? g_mime_header_get_name(header) : nullptr;
        if (name == nullptr)
            continue;
        for (const HeaderRule& rule : kHeaderRules) {
            if (g_ascii_strcasecmp(name, rule.name) != 0)
                continue;
            const char* value = g_mime_header_get_value(header);
            ApplyHeader(record, rule, value != nullptr ? value : "");
            break;
        }
    }
}

std::string PartText(const std::shared_ptr<GMimeObject>& part, const char* messageId)
{
    if (!part || !GMIME_IS_PART(part.get()))
        return {};
    bool cut = false;
    std::string text = GetPartTextUTF8Prefix(GMIME_PART(part.get()), kIndexedBodyBytes, cut);
    if (cut)
        DV_LOG(DraveneCommon::LogError,
               "%s WARNING: The body of message <%s> is longer than %zu MiB: only its first %zu MiB are indexed for search\n",
               messageId, kIndexedBodyBytes >> 20, kIndexedBodyBytes >> 20);
    return text;
}

// The formatted body's plain text, or false when its form has no converter here (RTF): the plain
// body then stands in, so the message is still indexed.
bool FormattedBodyText(const std::shared_ptr<GMimeObject>& part, const char* messageId, std::string& text)
{
    GMimeContentType* type = g_mime_object_get_content_type(part.get());
    const char* subtype = type != nullptr ? g_mime_content_type_get_media_subtype(type) : nullptr;
    const std::string source = PartText(part, messageId);
    if (subtype != nullptr && g_ascii_strcasecmp(subtype, "html") == 0) {
        std::string converted;
        if (ConvertHTMLToPlainText(source, converted))
            text = std::move(converted);
        return true;
    }
    if (subtype != nullptr &&
        (g_ascii_strcasecmp(subtype, "enriched") == 0 || g_ascii_strcasecmp(subtype, "richtext") == 0)) {
        ConvertEnrichedToPlainText(source, text);
        return true;
    }
    return false;
}

std::string MimeTypeText(GMimeObject* part)
{
    GMimeContentType* type = g_mime_object_get_content_type(part);
    if (type == nullptr)
        return {};
    char* mime = g_mime_content_type_get_mime_type(type);
    std::string text = mime != nullptr ? mime : "";
    g_free(mime);
    return text;
}

void ReadParts(GMimeMessage* message, ViewCacheEmailRecord& record)
{
    const MessagePartSet parts = CollectMessageParts(message);
    const char* messageId = record.MessageID.c_str();
    if (!parts.richBody || !FormattedBodyText(parts.richBody, messageId, record.Text))
        record.Text = PartText(parts.textBody, messageId);
    for (const auto& part : parts.inlineParts)
        record.Attachments.push_back({GetPartFileName(part.get()), MimeTypeText(part.get()), 0});
    for (const auto& part : parts.attachments)
        record.Attachments.push_back({GetPartFileName(part.get()), MimeTypeText(part.get()), 1});
}

}  // namespace EmailRecordBuilding

ViewCacheEmailRecord BuildEmailRecord(GMimeMessage* message, uint64_t size, int64_t folderRowId, uint32_t assetHash,
                                      uint16_t flags, const std::string& sourceId, const std::string& backupId,
                                      int64_t time)
{
    ViewCacheEmailRecord record;
    record.FolderID = folderRowId;
    record.Time = time;
    record.SourceID = sourceId;
    record.BackupID = backupId;
    record.Size = size;
    record.Flags = flags;
    record.AssetHash = assetHash;
    if (message == nullptr)
        return record;
    const char* messageId = g_mime_message_get_message_id(message);
    record.MessageID = messageId != nullptr ? messageId : "";
    EmailRecordBuilding::ReadHeaders(message, record);
    EmailRecordBuilding::ReadParts(message, record);
    return record;
}

}  // namespace DraveneMIMEEngineCommon
