// One attachment, inline part or attached message of a previewed mail: its name, the file name
// it is kept and saved under, and the "Open" and "Save" actions. An attached message opens in a
// preview window of its own.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <filesystem>

#include "assets/mime/GMimeForward.h"
#include "ui/finder/AttachmentFiles.h"

// The whole object as GMime writes it with the default format options (an attached message: the
// message it carries).
QByteArray MimeObjectBytes(GMimeObject* object);

class MailAttachment : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ GetName CONSTANT)
    Q_PROPERTY(QString filename READ GetFileName CONSTANT)
    Q_PROPERTY(bool isInline READ IsInline CONSTANT)
    Q_PROPERTY(bool runsWhenOpened READ RunsWhenOpened CONSTANT)
public:
    // Holds one reference on the part. `taken` collects the file names of the message so far:
    // two parts of one message never share a file.
    MailAttachment(QObject* parent, GMimeObject* part, std::filesystem::path cacheFolder, bool isInline,
                   VMRAppCommon::MessageFileNames& taken);
    ~MailAttachment() override;

    QString GetName() const { return name_; }
    QString GetFileName() const { return filename_; }
    bool IsInline() const { return isInline_; }
    // A file the desktop would run rather than show: "Open" asks the user first.
    bool RunsWhenOpened() const;
    GMimeObject* GetPart() const { return part_; }
    std::filesystem::path GetCacheFile() const { return cacheFolder_ / filename_.toStdString(); }
    // What "Open" writes and "Save" saves: the decoded content, or the whole attached message.
    QByteArray GetContent() const;

public Q_SLOTS:
    // An attached message with the preview that shows it opens in a window; anything else opens
    // as a file with the desktop's handler, written into the attachment cache once. A file that
    // would run is not opened: openRefused names it, and openConfirmed opens it.
    void openAttachment(QObject* currentAsset);
    void openConfirmed(QObject* currentAsset);
    // False when the file could not be written (the view says so).
    bool saveAttachment(const QUrl& file_url);

Q_SIGNALS:
    void openRefused(const QString& filename);
    // The desktop has no program that opened the file (none for its type, or it failed).
    void openFailed(const QString& filename);

private:
    void Open(QObject* currentAsset, bool confirmed);
    void OpenMessageWindow(QObject* currentAsset);

    GMimeObject* part_;
    std::filesystem::path cacheFolder_;
    QString name_;
    QString filename_;
    bool isInline_;
};
