// The file a save dialog's answer names, or why nothing can be written there. The dialog answers
// with a file URL when a listed file was chosen, but with a bare path (or a name) when the user
// typed one; a name without an extension takes the first one the dialog's filters offer.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace VMRAppCommon {

struct SaveTarget {
    QString path;   // the host path to write, empty when `error` says why not
    QString error;  // a sentence for the user
    bool exists = false;  // `path` names a file already there: the user is asked before it is replaced

    // What the dialog hands to the view's save: the path as a file URL.
    QUrl Url() const { return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path); }
};

// `typed` is the dialog's name field as the user left it, when the dialog has one: the name there
// is the file meant, in `folder` unless it is an absolute path (the platform's dialog joins even
// an absolute path under the folder it shows, and its answer may still name the folder it showed
// before the user moved).
SaveTarget ResolveSaveTarget(const QUrl& chosen, const QUrl& folder, const QStringList& nameFilters,
                             const QString& typed = {});

// The name a save dialog proposes for `name` (a subject or an attachment's name with its
// extension): whole, made safe for the file system, as a relative file URL whose "#" and "?" are
// part of the name.
QUrl ProposedSaveFile(const QString& name);

// The file a save dialog opens on for a proposal: the proposed name as a file of `folder`, the
// folder the dialog opens in, unless the proposal names a folder of its own. The platform's
// dialog shows the folder of the file it is given, and to it a bare name is a file of the
// program's working folder. Empty when the proposal is not a file on this computer.
QUrl ProposedFileIn(const QUrl& proposed, const QUrl& folder);

// The file a name or path typed in a save dialog names, as the dialog is given it again: in
// `folder` unless it is an absolute path. Empty when nothing is typed.
QUrl TypedFileIn(const QString& typed, const QUrl& folder);

}  // namespace VMRAppCommon
