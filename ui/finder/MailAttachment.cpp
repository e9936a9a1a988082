/*
 * Gives a MIME part of a previewed mail its names, its bytes and its open and save actions. The
 * constructor fixes the names and holds the part, and the content is decoded from that part on
 * each request. Opening takes one of two paths: an attached message gets a preview window built
 * from its own headers, while other content is written to the cache folder and handed to the
 * desktop, after a confirmation if it would run. Failures of the desktop handler come back as a
 * signal on the application's thread.
 */
#include "ui/finder/MailAttachment.h"

#include <gmime/gmime.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>

#include "assets/mime/GMimeHandles.h"
#include "assets/mime/MessageParts.h"
#include "assets/mime/PartContent.h"
#include "core/files/SafeFileNames.h"
#include "core/log/GlobalLog.h"
#include "platform/DesktopOpen.h"
#include "ui/finder/AttachmentFiles.h"
#include "ui/finder/MailPreviewAsset.h"
#include "ui/finder/MailRecipients.h"
#include "ui/finder/PreviewAsset.h"
#include "ui/finder/PreviewHelper.h"
#include "ui/finder/PreviewWindows.h"
#include "ui/framework/DVBaseWindowModel.h"

using namespace VMRAppCommon;

QByteArray MimeObjectBytes(GMimeObject* object)
{
    if (!object)
        return {};
    // A message part is only the wrapper, so the carried message is written in its place and the
    // result can stand alone as an .eml file. A wrapper without a message gives empty bytes, like
    // a null object.
    if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        if (!inner)
            return {};
        object = GMIME_OBJECT(inner);
    }
    GMimeStream* stream = g_mime_stream_mem_new();
    g_mime_object_write_to_stream(object, nullptr, stream);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    // The byte array belongs to the memory stream, so it is copied before the stream is released.
    QByteArray result(reinterpret_cast<const char*>(bytes->data), static_cast<qsizetype>(bytes->len));
    g_object_unref(stream);
    return result;
}

namespace {

// Takes over the caller's reference and releases the stream after reading. A null stream gives
// empty bytes.
QByteArray StreamBytes(GMimeStream* stream)
{
    QByteArray result;
    if (!stream)
        return result;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = g_mime_stream_read(stream, buffer, sizeof(buffer));
        // Zero marks the end and a negative count an error; both stop the loop with what was read
        // so far.
        if (count <= 0)
            break;
        result.append(buffer, static_cast<qsizetype>(count));
    }
    g_object_unref(stream);
    return result;
}

// Apple's mail marks a file's Unix permissions on the part ("x-unix-mode=0755").
bool MarkedExecutable(GMimeObject* part)
{
    // The mark may sit on either header, and an execute bit in one of them is enough.
    const char* modes[] = {g_mime_object_get_content_type_parameter(part, "x-unix-mode"),
                           g_mime_object_get_content_disposition_parameter(part, "x-unix-mode")};
    for (const char* mode : modes) {
        bool ok = false;
        // The text is read as octal and 0111 selects the execute bits of owner, group and others:
        // 0755 leaves 0111 and counts, 0644 leaves 0 and does not. A missing or unreadable value
        // doesn't count.
        const uint value = mode ? QByteArray(mode).trimmed().toUInt(&ok, 8) : 0;
        if (ok && (value & 0111) != 0)
            return true;
    }
    return false;
}

}  // namespace

// The part must not be null, since a reference is taken at once and given back in the destructor.
// File names are claimed from taken here, so the order in which a message's attachments are built
// can decide which one gets the plain name.
MailAttachment::MailAttachment(QObject* parent, GMimeObject* part, std::filesystem::path cacheFolder, bool isInline,
                               MessageFileNames& taken)
    : QObject(parent), part_(part), cacheFolder_(std::move(cacheFolder)), isInline_(isInline)
{
    g_object_ref(part_);
    if (GMIME_IS_MESSAGE_PART(part_)) {
        GMimeMessage* message = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part_));
        const char* subject = message ? g_mime_message_get_subject(message) : nullptr;
        QString safe = subject ? QString::fromStdU16String(Utilities::MakeSafeFileName(
                                     QString::fromUtf8(subject).toStdU16String(), 0))
                               : QString();
        if (safe.isEmpty())
            safe = QStringLiteral("Attached Message");
        filename_ = taken.Take(safe + QStringLiteral(".eml"));
        // The shown name keeps the subject as written, while filename_ holds the form made fit for
        // a file system. Without a subject both are the same.
        name_ = subject ? QString::fromUtf8(subject) + QStringLiteral(".eml") : filename_;
        return;
    }
    const std::string name = DraveneMIMEEngineCommon::GetAttachmentFileName(part_);
    name_ = QString::fromUtf8(name);
    filename_ = taken.Take(SafeAttachmentName(name));
}

MailAttachment::~MailAttachment()
{
    g_object_unref(part_);
}

bool MailAttachment::RunsWhenOpened() const
{
    return VMRAppCommon::RunsWhenOpened(filename_, MarkedExecutable(part_));
}

// Decodes anew on each call and keeps no copy. An object that is neither a message part nor a leaf
// part, such as a multipart, gives empty bytes.
QByteArray MailAttachment::GetContent() const
{
    if (GMIME_IS_MESSAGE_PART(part_))
        return MimeObjectBytes(part_);
    if (GMIME_IS_PART(part_))
        return StreamBytes(DraveneMIMEEngineCommon::GetPartContentStream(GMIME_PART(part_)));
    return {};
}

void MailAttachment::openAttachment(QObject* currentAsset)
{
    Open(currentAsset, false);
}

void MailAttachment::openConfirmed(QObject* currentAsset)
{
    Open(currentAsset, true);
}

void MailAttachment::Open(QObject* currentAsset, bool confirmed)
{
    // Comes before the check for files that run, because a message shown in a preview window is
    // never handed to the desktop. When currentAsset is not a PreviewAsset, the message goes on
    // below as an .eml file.
    if (GMIME_IS_MESSAGE_PART(part_) && qobject_cast<PreviewAsset*>(currentAsset)) {
        OpenMessageWindow(currentAsset);
        return;
    }
    // The refusal comes before the cache file is written, so an unconfirmed file that would run
    // leaves nothing on disk from this call.
    if (!confirmed && RunsWhenOpened()) {
        Q_EMIT openRefused(filename_);
        return;
    }
    if (cacheFolder_.empty())
        return;
    const std::filesystem::path file = GetCacheFile();
    if (!WriteCacheFileOnce(file, GetContent())) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: MailAttachment::openAttachment - Unable to write '%s'\n",
               file.string().c_str());
        return;
    }
    // The handler may answer after this attachment is gone, so the callback holds a guarded
    // pointer and its own copy of the name instead of this.
    QPointer<MailAttachment> self(this);
    const QString name = filename_;
    auto failed = [self, name] {
        // Queued to the application object, so the test of self and the signal run in its thread,
        // where the attachment cannot be deleted between the two.
        QMetaObject::invokeMethod(
            qApp, [self, name] {
                if (self)
                    Q_EMIT self->openFailed(name);
            },
            Qt::QueuedConnection);
    };
    // A failure can show in the return value or later in the callback; both lead to the same
    // signal.
    if (!DVPlatform::OpenWithDesktopHandler(file.string(), [failed](bool opened) {
            if (!opened)
                failed();
        }))
        failed();
}

bool MailAttachment::saveAttachment(const QUrl& file_url)
{
    // The tests run in this order so that a URL that is not a local file is turned down before the
    // content is decoded.
    if (file_url.isLocalFile() && ReplaceFileWhole(file_url.toLocalFile(), GetContent()))
        return true;
    DV_LOG(DraveneCommon::LogError, "%s ERROR: MailAttachment::saveAttachment - Unable to save '%s'\n",
           file_url.toString().toUtf8().constData());
    return false;
}

void MailAttachment::OpenMessageWindow(QObject* currentAsset)
{
    // Safe to cast without a check only because Open has already tested the type; a new caller
    // must do the same.
    auto* outer = static_cast<PreviewAsset*>(currentAsset);
    GMimeMessage* message = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part_));
    if (!message)
        return;
    auto held = DraveneMIMEEngineCommon::ShareGObject(message);

    auto row = std::make_shared<DraveneMIMEEngineCommon::EmailInfo>();
    row->name = FormatAddressList(g_mime_message_get_from(message));
    const char* subject = g_mime_message_get_subject(message);
    row->subject = subject ? subject : "";
    row->size = 0;
    // The message's own date comes first. Without one, the date of the surrounding mail stands in,
    // but only for asset type 2, the test that the cast to EmailInfo relies on.
    if (GDateTime* date = g_mime_message_get_date(message))
        row->date = g_date_time_to_unix(date);
    else if (outer->GetRow()->GetAssetType() == 2)
        row->date = static_cast<const DraveneMIMEEngineCommon::EmailInfo&>(*outer->GetRow()).date;

    auto window = MakePreviewWindowModel();
    auto helper = MakePreviewHelper(window.get());
    EnsurePreviewProfile(*helper);
    // Both objects take the window as Qt parent, so they live as long as it does. The outer
    // preview only lends its row, icon, description and folder path while this window is built.
    auto* data = new MailPreviewAsset(window.get(), held, cacheFolder_);
    auto* preview = new PreviewAsset(window.get(), helper, row, data, outer->GetSourceIcon(), outer->GetSourceDesc(),
                                     outer->GetFolderPath());
    preview->activate();
    window->SetTitle(row->subject);
    // The window owns the preview through its Qt parent; the view only borrows it.
    window->SetActiveView("qrc:/MailAssetView.qml", std::shared_ptr<QObject>(preview, [](QObject*) {}));
    ShowWindowModel("qrc:/DVBaseWindow.qml", window);
}
