// The preview of one mail: the parsed message with its parts sorted, its header rows and its
// attachments, and the actions of the mail view (the body's page, the MIME source, the message
// as a file saved or handed to a mail program, links opened by the desktop).
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <filesystem>
#include <memory>

#include "assets/mime/GMimeForward.h"
#include "search/FinderRows.h"

class ItemObjectList;

namespace DraveneMIMEEngineCommon {
struct MessagePartSet;
}

class MailPreviewAsset : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loaded READ IsLoaded CONSTANT)
    Q_PROPERTY(QObject* recepients READ GetRecipientsObject CONSTANT)
    Q_PROPERTY(QObject* attachments READ GetAttachmentsObject CONSTANT)
public:
    // Reads the mail of the row (on a worker); a row that cannot be read leaves the object
    // without message (loaded false). A null row gives such an object too.
    MailPreviewAsset(QObject* parent, DraveneMIMEEngineCommon::DataFinderAssetInfoPtr row);
    // An attached message, already parsed; its files go to the outer message's cache folder.
    MailPreviewAsset(QObject* parent, std::shared_ptr<GMimeMessage> message, std::filesystem::path cacheFolder);

    void LoadMessage(std::filesystem::path cacheFolder);

    bool IsLoaded() const { return parts_ != nullptr; }
    QObject* GetRecipientsObject() const;
    QObject* GetAttachmentsObject() const;
    ItemObjectList* GetRecipients() const { return recipients_; }
    ItemObjectList* GetAttachments() const { return attachments_; }
    const std::shared_ptr<DraveneMIMEEngineCommon::MessagePartSet>& GetParts() const { return parts_; }
    const std::shared_ptr<GMimeMessage>& GetMessage() const { return message_; }
    const std::filesystem::path& GetCacheFolder() const { return cacheFolder_; }
    // The file openExternal writes.
    std::filesystem::path GetExternalFile() const;

public Q_SLOTS:
    QString getHtmlBody();
    void showOriginal();
    void openExternal(const QString& appId);
    // False when the file could not be written (the view says so).
    bool saveSource(const QUrl& file_url);
    QStringList getMailApps();
    // A link the user clicked in the body: only web and mail links leave the view; any other
    // scheme (file:, smb:, a handler that starts a program) is ignored. True when handed on.
    bool openLink(const QUrl& url);

private:
    std::filesystem::path cacheFolder_;
    std::shared_ptr<GMimeMessage> message_;
    std::shared_ptr<DraveneMIMEEngineCommon::MessagePartSet> parts_;
    ItemObjectList* attachments_ = nullptr;
    ItemObjectList* recipients_ = nullptr;
};
