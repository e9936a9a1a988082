#include "assets/mime/MessageParts.h"

#include <gmime/gmime.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/mime/EncodingValidator.h"
#include "assets/mime/GMimeHandles.h"
#include "assets/mime/HeaderSeparator.h"
#include "assets/mime/PartContent.h"
#include "streams/ContainerData.h"
#include "streams/GMimeStreamBridge.h"

namespace DraveneMIMEEngineCommon {

namespace {

bool IsInline(GMimeObject* object)
{
    GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object);
    if (disposition == nullptr)
        return true;
    const char* kind = g_mime_content_disposition_get_disposition(disposition);
    return kind != nullptr && g_ascii_strcasecmp(kind, "inline") == 0;
}

bool IsType(GMimeContentType* type, const char* media, const char* subtype)
{
    return type != nullptr && g_mime_content_type_is_type(type, media, subtype);
}

// GMime reads "text", "text;" and "text/" as application/octet-stream, so the raw header is what
// still tells that the part is text with an empty subtype.
bool IsTextWithoutSubtype(GMimeObject* object)
{
    GMimeContentType* type = object != nullptr ? g_mime_object_get_content_type(object) : nullptr;
    if (type != nullptr && g_mime_content_type_is_type(type, "text", "*")) {
        const char* subtype = g_mime_content_type_get_media_subtype(type);
        return subtype == nullptr || *subtype == '\0';
    }
    const char* raw = object != nullptr ? g_mime_object_get_header(object, "Content-Type") : nullptr;
    if (raw == nullptr)
        return false;
    std::string media;
    for (const char* at = raw; *at != '\0' && *at != ';' && *at != '('; ++at) {
        if (!g_ascii_isspace(*at))
            media += g_ascii_tolower(*at);
    }
    return media == "text" || media == "text/";
}

// RFC 2045 (5.2): a Content-Type whose value is not a type and a subtype around one slash (empty,
// "plain", "\"text\"") stands for text/plain, as Python's parser reads it. GMime reads such a
// value as application/octet-stream, so the raw header is what tells. A valid type the program
// does not know keeps its own rules.
bool HasInvalidContentType(GMimeObject* object)
{
    const char* raw = object != nullptr ? g_mime_object_get_header(object, "Content-Type") : nullptr;
    if (raw == nullptr)
        return false;
    std::string media;
    int comment = 0;
    for (const char* at = raw; *at != '\0' && (comment > 0 || *at != ';'); ++at) {
        if (*at == '(')
            ++comment;
        else if (*at == ')' && comment > 0)
            --comment;
        else if (comment == 0 && !g_ascii_isspace(*at))
            media += *at;
    }
    const size_t slash = media.find('/');
    return slash == std::string::npos || slash == 0 || slash + 1 == media.size() ||
           media.find('/', slash + 1) != std::string::npos;
}

bool ReadsAsPlainText(GMimeObject* object)
{
    GMimeContentType* type = object != nullptr ? g_mime_object_get_content_type(object) : nullptr;
    return IsType(type, "text", "plain") || IsTextWithoutSubtype(object) || HasInvalidContentType(object);
}

// An attached message that came as an encoded leaf part: parse its decoded bytes.
std::shared_ptr<GMimeMessagePart> ParseAttachedMessage(GMimePart* part)
{
    GMimeStream* content = GetPartContentStream(part);
    if (content == nullptr)
        return {};
    // Read with the same nesting bound as a message of its own.
    GMimeStream* memory = g_mime_stream_mem_new();
    const bool read = g_mime_stream_write_to_stream(content, memory) >= 0;
    g_object_unref(content);
    if (!read) {
        g_object_unref(memory);
        return {};
    }
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory));
    auto bytes = std::make_shared<std::vector<uint8_t>>(array->data, array->data + array->len);
    g_object_unref(memory);
    GMimeStream* prepared = CreateGMimeStreamOnData(std::make_shared<DVByteVectorData>(PreparedForParser(bytes)));
    GMimeParser* parser = g_mime_parser_new_with_stream(prepared);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(prepared);
    if (message == nullptr)
        return {};
    GMimeMessagePart* wrapper = g_mime_message_part_new_with_message(nullptr, message);
    g_object_unref(message);
    return AdoptGObject(wrapper);
}

void ValidateBase64(GMimeObject*, GMimeObject* object, gpointer data)
{
    bool& valid = *static_cast<bool*>(data);
    if (!valid || !GMIME_IS_PART(object))
        return;
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(object));
    GMimeStream* stream = content != nullptr ? g_mime_data_wrapper_get_stream(content) : nullptr;
    if (stream == nullptr)
        return;
    g_mime_stream_reset(stream);
    GMimeStream* sink = CreateGMimeStreamOnData(
        std::make_shared<EncodingValidator>(&valid, static_cast<int32_t>(g_mime_data_wrapper_get_encoding(content))));
    g_mime_stream_write_to_stream(stream, sink);
    g_object_unref(sink);
}

}  // namespace

void CollectMessageParts(GMimeObject*, GMimeObject* current, void* partSet)
{
    if (current == nullptr || partSet == nullptr)
        return;
    auto& set = *static_cast<MessagePartSet*>(partSet);
    if (GMIME_IS_MULTIPART(current))
        return;
    GMimeContentType* type = g_mime_object_get_content_type(current);
    const bool isInline = IsInline(current);
    if (isInline) {
        if (!set.textBody && ReadsAsPlainText(current)) {
            set.textBody = ShareGObject(current);
            return;
        }
        if (!set.richBody && (IsType(type, "text", "html") || IsType(type, "text", "enriched") ||
                              IsType(type, "text", "richtext") || IsType(type, "text", "rtf"))) {
            set.richBody = ShareGObject(current);
            return;
        }
    }
    if (IsType(type, "message", "rfc822")) {
        if (GMIME_IS_MESSAGE_PART(current)) {
            set.attachedMessages.push_back(ShareGObject(GMIME_MESSAGE_PART(current)));
            return;
        }
        if (GMIME_IS_PART(current)) {
            if (auto parsed = ParseAttachedMessage(GMIME_PART(current))) {
                set.attachedMessages.push_back(std::move(parsed));
                return;
            }
        }
        // Not a message we can read: keep its bytes as an attachment.
        set.attachments.push_back(ShareGObject(current));
        return;
    }
    if (IsType(type, "application", "pgp-encrypted")) {
        set.textBody = ShareGObject(current);
        return;
    }
    if (isInline)
        set.inlineParts.push_back(ShareGObject(current));
    else
        set.attachments.push_back(ShareGObject(current));
}

MessagePartSet CollectMessageParts(GMimeMessage* message)
{
    MessagePartSet set;
    if (message != nullptr)
        g_mime_message_foreach(message, CollectMessageParts, &set);
    return set;
}

std::string GetPartFileName(GMimeObject* part)
{
    if (part == nullptr)
        return {};
    const char* name = nullptr;
    if (GMIME_IS_PART(part)) {
        name = g_mime_part_get_filename(GMIME_PART(part));
    } else {
        name = g_mime_object_get_content_disposition_parameter(part, "filename");
        if (name == nullptr || *name == '\0')
            name = g_mime_object_get_content_type_parameter(part, "name");
    }
    return name != nullptr ? name : "";
}

std::string GetAttachmentFileName(GMimeObject* part)
{
    std::string name = GetPartFileName(part);
    if (!name.empty())
        return name;
    GMimeContentType* type = part != nullptr ? g_mime_object_get_content_type(part) : nullptr;
    if (IsType(type, "text", "calendar"))
        return "Calendar Event.ics";
    if (IsType(type, "text", "rtf"))
        return "Attachment.rtf";
    if (IsType(type, "text", "html"))
        return "Attachment.html";
    if (IsType(type, "text", "rfc822-headers"))
        return "Attached Headers.txt";
    if (ReadsAsPlainText(part))
        return "Attachment.txt";
    if (IsType(type, "message", "delivery-status"))
        return "Delivery error report.txt";
    if (IsType(type, "message", "rfc822")) {
        std::string subject;
        if (GMIME_IS_MESSAGE_PART(part)) {
            GMimeMessage* attached = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part));
            const char* text = attached != nullptr ? g_mime_message_get_subject(attached) : nullptr;
            if (text != nullptr)
                subject = text;
        }
        return (subject.empty() ? std::string("Attached Message") : subject) + ".eml";
    }
    return "[Unknown Attachment]";
}

bool HasValidBase64Parts(GMimeMessage* message)
{
    bool valid = true;
    if (message != nullptr)
        g_mime_message_foreach(message, ValidateBase64, &valid);
    return valid;
}

}  // namespace DraveneMIMEEngineCommon
