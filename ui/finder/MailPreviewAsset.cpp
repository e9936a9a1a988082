/*
 * Turns a finder row or an already parsed message into the object the mail view reads. Both
 * constructors set message_ first and then call LoadMessage, which sorts the parts and fills the
 * attachment and recipient lists; without a message parts_ stays null and the object reports
 * itself as not loaded. The actions work from message_ and serialize it again each time they show,
 * save or hand it over. Failures in them end in a log line and an empty or false result.
 */
#include "ui/finder/MailPreviewAsset.h"

#include <gmime/gmime.h>

#include <QDesktopServices>
#include <QFile>

#include <system_error>
#include <vector>

#include "assets/Asset.h"
#include "assets/mime/EMLEmailAsset.h"
#include "assets/mime/MessageParts.h"
#include "core/log/GlobalLog.h"
#include "platform/DesktopOpen.h"
#include "streams/ContainerData.h"
#include "ui/finder/AttachmentFiles.h"
#include "ui/finder/DocumentViewModel.h"
#include "ui/finder/MailAttachment.h"
#include "ui/finder/MailClients.h"
#include "ui/finder/MailRecipients.h"
#include "ui/finder/MessageHtml.h"
#include "ui/finder/PreviewItemReader.h"
#include "ui/finder/PreviewWindows.h"
#include "ui/framework/DVBaseQMLModel.h"
#include "ui/framework/DVBaseWindowModel.h"
#include "ui/framework/ItemObjectList.h"

using namespace DraveneMIMEEngineCommon;
using namespace VMRAppCommon;

namespace {

// An EML asset gives its parsed message directly. Any other email asset is first converted to EML
// in memory and parsed from there, so the rest of the class deals with one message type. A row
// that is no email, a failed conversion or an empty result gives null.
std::shared_ptr<GMimeMessage> MessageOf(const std::shared_ptr<IAsset>& asset)
{
    if (auto eml = std::dynamic_pointer_cast<EMLEmailAsset>(asset))
        return eml->GetMessage();
    auto email = std::dynamic_pointer_cast<IEmailAsset>(asset);
    if (!email)
        return {};
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    if (email->ConvertToEML(std::make_shared<DVByteVectorData>(bytes), nullptr, nullptr) != 0 || bytes->empty())
        return {};
    EMLEmailAsset parsed(bytes, 0);
    return parsed.GetMessage();
}

}  // namespace

MailPreviewAsset::MailPreviewAsset(QObject* parent, DataFinderAssetInfoPtr row) : QObject(parent)
{
    if (!row)
        return;
    // The folder name serves only as a check here. It runs before the item is read, so an unusable
    // id stops the work early; PreviewAsset::BuildAssetData catches the exception and builds an
    // object without a row instead.
    const std::string folderName = AttachmentCacheFolderName(row->backupAssetTrackId);
    if (folderName.empty())
        throw std::runtime_error("the item id is not a UUID");
    message_ = MessageOf(RetrievePreviewItem(*row));
    if (!message_)
        return;
    std::filesystem::path folder = row->GetAttachmentCacheFolder();
    LoadMessage(std::move(folder));
}

MailPreviewAsset::MailPreviewAsset(QObject* parent, std::shared_ptr<GMimeMessage> message,
                                   std::filesystem::path cacheFolder)
    : QObject(parent), message_(std::move(message))
{
    LoadMessage(std::move(cacheFolder));
}

void MailPreviewAsset::LoadMessage(std::filesystem::path cacheFolder)
{
    cacheFolder_ = std::move(cacheFolder);
    if (!message_)
        return;
    // From here on IsLoaded is true. The rows below receive raw pointers into this set, which the
    // object keeps as a member.
    parts_ = std::make_shared<MessagePartSet>(CollectMessageParts(message_.get()));
    attachments_ = new ItemObjectList(this, nullptr);
    // One name record spans all three loops, so attachments, attached messages and inline parts
    // are named against the same set. The loop order is also the row order in the view.
    MessageFileNames taken;
    auto add = [&](GMimeObject* part, bool isInline) {
        attachments_->AddObject(static_cast<QObject*>(new MailAttachment(this, part, cacheFolder_, isInline, taken)));
    };
    for (const auto& part : parts_->attachments)
        add(part.get(), false);
    for (const auto& part : parts_->attachedMessages)
        add(GMIME_OBJECT(part.get()), false);
    for (const auto& part : parts_->inlineParts)
        add(part.get(), true);
    recipients_ = new ItemObjectList(this, nullptr);
    AddRecipientRows(message_.get(), recipients_);
}

QObject* MailPreviewAsset::GetRecipientsObject() const
{
    return recipients_;
}

QObject* MailPreviewAsset::GetAttachmentsObject() const
{
    return attachments_;
}

QString MailPreviewAsset::getHtmlBody()
{
    // A standard exception from rendering ends here as an empty page, so it does not travel on
    // into the caller of the slot.
    try {
        return RenderMessageHtml(parts_, false);
    } catch (const std::exception& error) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: MailPreviewAsset::getHtmlBody - %s\n", error.what());
        return {};
    }
}

void MailPreviewAsset::showOriginal()
{
    if (!message_)
        return;
    auto window = MakePreviewWindowModel();
    auto document = MakeViewModel<DocumentViewModel>(MimeObjectBytes(GMIME_OBJECT(message_.get())).toStdString(), false);
    window->SetActiveView("qrc:/DocumentView.qml", document);
    // A message without a subject leaves the window's title untouched.
    if (const char* subject = g_mime_message_get_subject(message_.get()))
        window->SetTitle(std::string("MIME Source - ") + subject);
    ShowWindowModel("qrc:/DVBaseWindow.qml", window);
}

std::filesystem::path MailPreviewAsset::GetExternalFile() const
{
    // The subject comes first, then the message id, and "preview" only when both are null.
    std::string base = "preview";
    if (message_) {
        if (const char* subject = g_mime_message_get_subject(message_.get()))
            base = subject;
        else if (const char* id = g_mime_message_get_message_id(message_.get()))
            base = id;
    }
    // The base is shortened before ".eml" is added, so shortening cannot cut off the extension by
    // which the desktop picks a program.
    return cacheFolder_ / (SafeAttachmentName(ShortenBaseName(base)) + QStringLiteral(".eml")).toStdString();
}

void MailPreviewAsset::openExternal(const QString& appId)
{
    if (!message_ || cacheFolder_.empty())
        return;
    const std::filesystem::path file = GetExternalFile();
    MakeOwnerOnlyFolders(file.parent_path());
    const QString path = QString::fromStdString(file.string());
    // The file must be complete before a program is started on it. If writing fails, nothing is
    // opened, so an older file under the same name is not shown by mistake.
    if (!ReplaceFileWhole(path, MimeObjectBytes(GMIME_OBJECT(message_.get())))) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: MailPreviewAsset::openExternal - Unable to write '%s'\n",
               file.string().c_str());
        return;
    }
    // Access is narrowed to the owner before the path is handed on.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    if (appId.isEmpty())
        DVPlatform::OpenWithDesktopHandler(file.string());
    else
        StartMailClient(appId, path);
}

bool MailPreviewAsset::saveSource(const QUrl& file_url)
{
    if (!message_)
        return false;
    // A URL that is not a local file skips the write and takes the same failure path as a write
    // error.
    if (file_url.isLocalFile() && ReplaceFileWhole(file_url.toLocalFile(), MimeObjectBytes(GMIME_OBJECT(message_.get()))))
        return true;
    DV_LOG(DraveneCommon::LogError, "%s ERROR: MailPreviewAsset::saveSource - Unable to save '%s'\n",
           file_url.toString().toUtf8().constData());
    return false;
}

QStringList MailPreviewAsset::getMailApps()
{
    return GetMailApps();
}

bool MailPreviewAsset::openLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // Schemes are matched against a short list of allowed ones, so a link without a scheme is
    // refused too.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto")) {
        DV_LOG(DraveneCommon::LogDiagnostic, "%s A link of the scheme '%s' in a previewed mail was not opened.\n",
               scheme.toUtf8().constData());
        return false;
    }
    return QDesktopServices::openUrl(url);
}
