#include "ui/finder/AttachmentFiles.h"

#include <algorithm>

#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/files/SafeFileNames.h"

namespace VMRAppCommon {

namespace fs = std::filesystem;

QString SafeAttachmentName(const std::string& utf8Name)
{
    const QString safe =
        QString::fromStdU16String(Utilities::MakeSafeFileName(QString::fromUtf8(utf8Name).toStdU16String(), 0));
    return safe.isEmpty() ? QStringLiteral("attachment") : safe;
}

QString MessageFileNames::Take(const QString& name)
{
    const QString key = name.toLower();
    if (!taken_.contains(key)) {
        taken_.insert(key);
        return name;
    }
    const QFileInfo info(name);
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    const QString stem = name.left(name.size() - suffix.size());
    // Every number below the one reached was found taken, and names are never given back.
    int& number = nextNumber_[key];
    number = std::max(number, 2);
    QString candidate;
    do {
        candidate = stem + QStringLiteral(" (%1)").arg(number++) + suffix;
    } while (taken_.contains(candidate.toLower()));
    taken_.insert(candidate.toLower());
    return candidate;
}

bool MakeOwnerOnlyFolders(const fs::path& folder)
{
    std::error_code error;
    if (fs::is_directory(folder, error))
        return true;
    if (folder.has_parent_path() && folder.parent_path() != folder && !MakeOwnerOnlyFolders(folder.parent_path()))
        return false;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return fs::is_directory(folder, error);
}

namespace {

bool WriteAll(int descriptor, const QByteArray& content)
{
    const char* data = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

}  // namespace

bool WriteCacheFileOnce(const fs::path& file, const QByteArray& content)
{
    std::error_code error;
    if (fs::exists(file, error))
        return true;
    if (!MakeOwnerOnlyFolders(file.parent_path()))
        return false;
    std::string pattern = (file.parent_path() / ".partXXXXXX").string();
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0)
        return false;
    const bool whole = WriteAll(descriptor, content) && ::fchmod(descriptor, 0400) == 0 && ::fsync(descriptor) == 0;
    ::close(descriptor);
    // link() never replaces: a file another preview put there first stays the one opened.
    const bool placed = whole && (::link(pattern.c_str(), file.c_str()) == 0 || errno == EEXIST);
    ::unlink(pattern.c_str());
    return placed && fs::exists(file, error);
}

bool ReplaceFileWhole(const QString& path, const QByteArray& content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

bool RunsWhenOpened(const QString& fileName, bool executableBit)
{
    if (executableBit)
        return true;
    static const char* const kRunnable[] = {"desktop", "sh",  "exe", "bat", "cmd", "com", "js",  "vbs",
                                            "ps1",     "msi", "lnk", "url", "hta", "reg", "scr"};
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    for (const char* runnable : kRunnable) {
        if (suffix == QLatin1String(runnable))
            return true;
    }
    return false;
}

std::string ShortenBaseName(const std::string& utf8Name)
{
    if (utf8Name.size() < 14)
        return utf8Name;
    size_t cut = 8;
    // Back over continuation bytes to the start of the character that byte 8 would split.
    while (cut > 0 && (static_cast<unsigned char>(utf8Name[cut]) & 0xC0) == 0x80)
        --cut;
    return utf8Name.substr(0, cut) + "__";
}

}  // namespace VMRAppCommon
