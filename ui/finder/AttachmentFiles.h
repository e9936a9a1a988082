// The files a mail preview hands out: names of a message's attachments that stay apart within
// the message, the read-only files of the attachment cache, and files the user saves, replaced
// whole or not at all.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <filesystem>
#include <string>

namespace VMRAppCommon {

// The file-system-safe form of a name (printable ASCII, no path separator); "attachment" when
// nothing of it is left.
QString SafeAttachmentName(const std::string& utf8Name);

// The file names of one message's attachments so far, letter case aside.
class MessageFileNames {
public:
    // The name itself when no earlier name of the message took it, else the first free
    // "stem (N).ext" from N = 2; the result is taken from then on. Each name remembers the number
    // it reached, so a message of many attachments of one name is named in linear time.
    QString Take(const QString& name);
    bool Contains(const QString& name) const { return taken_.contains(name.toLower()); }

private:
    QSet<QString> taken_;
    QHash<QString, int> nextNumber_;
};

// Makes the folder and the missing parents owner-only (0700); true when it exists afterwards.
bool MakeOwnerOnlyFolders(const std::filesystem::path& folder);

// Writes the file once: the folder and its parents made owner-only (0700), the content written
// beside it and put in place read-only (0400) only when whole. A file already there is left as
// it is. True when the file exists afterwards.
bool WriteCacheFileOnce(const std::filesystem::path& file, const QByteArray& content);

// Replaces the file with the content, or leaves what was there: the bytes go to a temporary file
// in the same folder that is renamed over the target once complete.
bool ReplaceFileWhole(const QString& path, const QByteArray& content);

// True for a file the desktop would run rather than show: one marked executable, a launcher or
// shell script, or a type Windows runs.
bool RunsWhenOpened(const QString& fileName, bool executableBit);

// The base name of the file handed to a mail client: a name of 14 bytes or more is cut to its
// first 8 bytes, never inside a UTF-8 sequence, followed by "__".
std::string ShortenBaseName(const std::string& utf8Name);

}  // namespace VMRAppCommon
