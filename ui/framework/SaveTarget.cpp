#include "ui/framework/SaveTarget.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/files/SafeFileNames.h"

namespace VMRAppCommon {

namespace {

// "Recovery Key (*.key)" gives ".key"; "All files (*)" gives nothing.
QString FirstExtension(const QStringList& nameFilters)
{
    static const QRegularExpression glob(QStringLiteral("\\*(\\.[A-Za-z0-9_-]+)"));
    for (const QString& filter : nameFilters) {
        const auto match = glob.match(filter);
        if (match.hasMatch())
            return match.captured(1);
    }
    return {};
}

// A file URL's host path; a bare path or a name as the user typed it, which a URL parse would
// otherwise cut at "#" or "?", and whose "%" it keeps encoded.
QString HostPath(const QUrl& url)
{
    return url.isLocalFile() ? url.toLocalFile() : QUrl::fromPercentEncoding(url.toEncoded());
}

// A typed host path, in `folder` when it names none of its own.
QString InFolder(const QString& typed, const QUrl& folder)
{
    if (typed.isEmpty() || QDir::isAbsolutePath(typed))
        return typed;
    const QString base = HostPath(folder);
    return base.isEmpty() ? QString() : QDir(base).filePath(typed);
}

// The host path of the answer, in `folder` when it names none of its own.
QString ChosenPath(const QUrl& chosen, const QUrl& folder)
{
    if (!chosen.isLocalFile() && !chosen.scheme().isEmpty())
        return {};
    return InFolder(HostPath(chosen), folder);
}

}  // namespace

SaveTarget ResolveSaveTarget(const QUrl& chosen, const QUrl& folder, const QStringList& nameFilters,
                             const QString& typed)
{
    QString path = typed.isEmpty() ? ChosenPath(chosen, folder) : InFolder(typed, folder);
    if (!chosen.isEmpty() && path.isEmpty() && !chosen.scheme().isEmpty())
        return {{}, QStringLiteral("Only files on this computer can be saved to.")};
    QFileInfo file(path);
    if (path.isEmpty() || file.fileName().isEmpty())
        return {{}, QStringLiteral("Please enter a file name.")};
    if (file.suffix().isEmpty() && !file.isDir() && !file.exists()) {
        path += FirstExtension(nameFilters);
        file = QFileInfo(path);
    }
    const QFileInfo parent(file.absolutePath());
    if (!parent.isDir())
        return {{}, QStringLiteral("The folder \"%1\" does not exist.").arg(QDir::toNativeSeparators(parent.filePath()))};
    if (file.isDir())
        return {{}, QStringLiteral("\"%1\" is a folder. Please enter a file name.").arg(file.fileName())};
    if (file.exists() ? !file.isWritable() : !parent.isWritable())
        return {{}, QStringLiteral("\"%1\" cannot be written: you have no permission to write there.")
                        .arg(QDir::toNativeSeparators(file.absoluteFilePath()))};
    return {file.absoluteFilePath(), {}, file.exists()};
}

QUrl ProposedSaveFile(const QString& name)
{
    std::u16string safe = name.trimmed().toStdU16String();
    if (safe.empty())
        return {};
    Utilities::SanitizeFileName(safe, u'_');
    QUrl url;
    url.setScheme(QStringLiteral("file"));
    url.setPath(QString::fromStdU16String(safe), QUrl::DecodedMode);
    return url;
}

QUrl ProposedFileIn(const QUrl& proposed, const QUrl& folder)
{
    const QString path = ChosenPath(proposed, folder);
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(QDir::cleanPath(path));
}

QUrl TypedFileIn(const QString& typed, const QUrl& folder)
{
    const QString path = InFolder(typed, folder);
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(QDir::cleanPath(path));
}

}  // namespace VMRAppCommon
