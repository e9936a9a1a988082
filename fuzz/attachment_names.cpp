// Names of a previewed mail's files from hostile Subject and file-name bytes: each attachment's
// file name, an attached message's name and the name of the file handed to a mail program are
// never empty, hold no path separator, are valid UTF-8 and stay unique within the message.
#include <gmime/gmime.h>

#include <QSet>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "assets/mime/GMimeHandles.h"
#include "streams/MimeLibrary.h"
#include "ui/finder/AttachmentFiles.h"
#include "ui/finder/MailAttachment.h"
#include "ui/finder/MailPreviewAsset.h"
#include "ui/framework/ItemObjectList.h"

namespace {

bool ValidUtf8(const std::string& bytes)
{
    return QString::fromUtf8(bytes).toUtf8().toStdString() == bytes;
}

void CheckFileName(const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos || !ValidUtf8(name))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneMIMEEngineCommon::InitMimeLibrary();
    // Names separated by NUL bytes; the first is the subject.
    std::vector<std::string> names(1);
    for (size_t i = 0; i < size && names.size() <= 16; ++i) {
        if (data[i] == 0)
            names.emplace_back();
        else
            names.back().push_back(static_cast<char>(data[i]));
    }

    GMimeMessage* message = g_mime_message_new(TRUE);
    auto held = DraveneMIMEEngineCommon::AdoptGObject(message);
    g_mime_message_set_subject(message, names[0].c_str(), "utf-8");
    GMimeMultipart* mixed = g_mime_multipart_new_with_subtype("mixed");
    for (size_t i = 1; i < names.size(); ++i) {
        GMimePart* part = g_mime_part_new_with_type("application", "octet-stream");
        g_mime_part_set_filename(part, names[i].c_str());
        g_mime_object_set_disposition(GMIME_OBJECT(part), "attachment");
        g_mime_multipart_add(mixed, GMIME_OBJECT(part));
        g_object_unref(part);
    }
    // An attached message with the same hostile subject.
    GMimeMessage* inner = g_mime_message_new(TRUE);
    g_mime_message_set_subject(inner, names[0].c_str(), "utf-8");
    GMimeMessagePart* wrapper = g_mime_message_part_new_with_message("rfc822", inner);
    g_mime_object_set_disposition(GMIME_OBJECT(wrapper), "attachment");
    g_mime_multipart_add(mixed, GMIME_OBJECT(wrapper));
    g_object_unref(wrapper);
    g_object_unref(inner);
    g_mime_message_set_mime_part(message, GMIME_OBJECT(mixed));
    g_object_unref(mixed);

    MailPreviewAsset mail(nullptr, held, "/nonexistent/cache");
    if (!mail.IsLoaded())
        std::abort();
    QSet<QString> seen;
    for (qint64 i = 0; i < mail.GetAttachments()->GetCount(); ++i) {
        auto* attachment = qobject_cast<MailAttachment*>(mail.GetAttachments()->getObjectAtIndex(i));
        const std::string name = attachment->GetFileName().toStdString();
        CheckFileName(name);
        if (seen.contains(attachment->GetFileName().toLower()))
            std::abort();
        seen.insert(attachment->GetFileName().toLower());
    }
    CheckFileName(mail.GetExternalFile().filename().string());
    const std::string shortened = VMRAppCommon::ShortenBaseName(names[0]);
    if (ValidUtf8(names[0]) && !ValidUtf8(shortened))
        std::abort();
    return 0;
}
