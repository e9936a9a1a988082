/*
 * Sorts a message by the MIME type of its top part, and prepares what a signed message is stored
 * as: the write options for its signed entity and the readable parts found inside it. The three
 * public functions share no state and each takes a null argument as an empty case.
 * CollectReadableParts is the callback that filters the walk of SignedContentParts before
 * CollectMessageParts does the sorting.
 */
#include "converters/mail/SMIMEForms.h"

#include <gmime/gmime.h>
#include <strings.h>

namespace DraveneMIMEEngineCommon {

int ClassifySMIMEMessage(GMimeMessage* message)
{
    GMimeObject* part = message ? g_mime_message_get_mime_part(message) : nullptr;
    GMimeContentType* type = part ? g_mime_object_get_content_type(part) : nullptr;
    if (!type)
        return 0;
    if (g_mime_content_type_is_type(type, "multipart", "signed"))
        return 1;
    if (g_mime_content_type_is_type(type, "application", "pkcs7-mime") ||
        g_mime_content_type_is_type(type, "application", "x-pkcs7-mime"))
        return 2;
    return 0;
}

GMimeFormatOptions* NewSignedBodyFormat(GMimeObject* top)
{
    // Cloning null copies the library's default options, so the headers hidden below stay visible
    // in every other write.
    GMimeFormatOptions* options = g_mime_format_options_clone(nullptr);
    GMimeHeaderList* headers = top ? g_mime_object_get_header_list(top) : nullptr;
    const int count = headers ? g_mime_header_list_get_count(headers) : 0;
    for (int i = 0; i < count; ++i) {
        const char* name = g_mime_header_get_name(g_mime_header_list_get_header_at(headers, i));
        if (!name)
            name = "";
        if (strcasecmp(name, "content-type") != 0)
            g_mime_format_options_add_hidden_header(options, name);
    }
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    return options;
}

namespace {

// The parts of an encrypted part inside the signed content (its "Version: 1" control part and the
// cipher text) hold no text a reader can show.
void CollectReadableParts(GMimeObject* parent, GMimeObject* part, void* parts)
{
    if (parent && GMIME_IS_MULTIPART_ENCRYPTED(parent))
        return;
    CollectMessageParts(parent, part, parts);
}

}  // namespace

MessagePartSet SignedContentParts(GMimeMessage* message)
{
    MessagePartSet parts;
    GMimeObject* top = message ? g_mime_message_get_mime_part(message) : nullptr;
    if (!top || !GMIME_IS_MULTIPART(top) || g_mime_multipart_get_count(GMIME_MULTIPART(top)) < 1)
        return parts;
    GMimeObject* content = g_mime_multipart_get_part(GMIME_MULTIPART(top), GMIME_MULTIPART_SIGNED_CONTENT);
    // The walk goes through nested multiparts and passes each part's direct parent, which is how
    // the callback recognises the children of an encrypted part. A single part is sorted directly,
    // with the top part as its parent.
    if (GMIME_IS_MULTIPART(content))
        g_mime_multipart_foreach(GMIME_MULTIPART(content), CollectReadableParts, &parts);
    else
        CollectMessageParts(top, content, &parts);
    return parts;
}

}  // namespace DraveneMIMEEngineCommon
