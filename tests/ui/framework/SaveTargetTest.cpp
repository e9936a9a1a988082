// Why nothing can be written where a save dialog's answer names (the names that can be written are
// followed to the file the preview's save writes, in the finder's tests).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QUrl>

#include <string>

#include "tests/support/TempDir.h"
#include "ui/framework/SaveTarget.h"

namespace {

using VMRAppCommon::ResolveSaveTarget;

const QStringList kKeyFilters {QStringLiteral("Recovery Key (*.key)")};

}  // namespace

TEST(SaveTarget, ANameThatCannotBeWrittenIsSaidWhy)
{
    VelmoorTest::TempDir dir;
    const QString folder = QString::fromStdString(dir.Path().string());
    const QUrl folderUrl = QUrl::fromLocalFile(folder);
    ASSERT_TRUE(QDir(folder).mkdir("sub"));
    struct Case {
        const char* what;
        QUrl chosen;
        std::string error;
    };
    for (const Case& c : {
             Case {"nothing typed", QUrl(), "Please enter a file name."},
             Case {"only the folder", QUrl(folder + "/"), "Please enter a file name."},
             Case {"a folder's name", QUrl(folder + "/sub"), "\"sub\" is a folder. Please enter a file name."},
             Case {"a missing folder", QUrl(folder + "/gone/recovery.key"),
                   "The folder \"" + folder.toStdString() + "/gone\" does not exist."},
             Case {"a remote address", QUrl(QStringLiteral("https://example.com/recovery.key")),
                   "Only files on this computer can be saved to."},
         }) {
        SCOPED_TRACE(c.what);
        const auto target = ResolveSaveTarget(c.chosen, folderUrl, kKeyFilters);
        EXPECT_EQ(target.path.toStdString(), "");
        EXPECT_EQ(target.error.toStdString(), c.error);
    }
}

// The dialog's name field as the user left it names the file: a name in the folder shown, an
// absolute path as it stands (the platform's dialog joins it under the folder shown); a file that
// is there is said to be, so that the user is asked before it is replaced.
TEST(SaveTarget, TheTypedNameIsTheFileAndAFileThereIsSaidToBe)
{
    VelmoorTest::TempDir dir;
    const QString folder = QString::fromStdString(dir.Path().string());
    const QString other = folder + QStringLiteral("/other place");
    ASSERT_TRUE(QDir().mkpath(other));
    QFile existing(other + QStringLiteral("/kept #1.key"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("28 bytes of the user's file.");
    existing.close();
    const QUrl folderUrl = QUrl::fromLocalFile(folder);
    // What the platform's dialog answers once a name is typed: the folder shown joined with it.
    const auto joined = [&folder](const QString& typed) { return QUrl(folder + "/" + typed); };
    struct Case {
        const char* what;
        QUrl chosen;
        QString typed;
        QString path;
        bool exists;
    };
    for (const Case& c : {
             Case {"a new name", joined("new.key"), "new.key", folder + "/new.key", false},
             Case {"a name without its extension", joined("new"), "new", folder + "/new.key", false},
             Case {"an absolute path", joined(other + "/fresh.key"), other + "/fresh.key", other + "/fresh.key", false},
             Case {"an absolute path to a file there", joined(other + "/kept #1.key"), other + "/kept #1.key",
                   other + "/kept #1.key", true},
             // The dialog's answer still names the folder it showed before the user moved.
             Case {"a name after moving", QUrl::fromLocalFile(other + "/kept #1.key"), "kept #1.key",
                   folder + "/kept #1.key", false},
             Case {"a listed file chosen", QUrl::fromLocalFile(other + "/kept #1.key"), "", other + "/kept #1.key", true},
             Case {"a listed file without extension typed", joined("kept #1"), other + "/kept #1", other + "/kept #1.key", true},
         }) {
        SCOPED_TRACE(c.what);
        const auto target = ResolveSaveTarget(c.chosen, folderUrl, kKeyFilters, c.typed);
        EXPECT_EQ(target.error.toStdString(), "");
        EXPECT_EQ(target.path.toStdString(), c.path.toStdString());
        EXPECT_EQ(target.exists, c.exists);
    }
    // An absolute path into a folder that is not there names that folder, not one under the folder shown.
    const auto missing = ResolveSaveTarget(joined(other + "/gone/x.key"), folderUrl, kKeyFilters, other + "/gone/x.key");
    EXPECT_EQ(missing.error.toStdString(), "The folder \"" + (other + "/gone").toStdString() + "\" does not exist.");
    // The dialog comes back with what was typed: a name in the folder shown, a path as it stands.
    EXPECT_EQ(VMRAppCommon::TypedFileIn(QStringLiteral("a #1.key"), folderUrl), QUrl::fromLocalFile(folder + "/a #1.key"));
    EXPECT_EQ(VMRAppCommon::TypedFileIn(other + "/b.key", folderUrl), QUrl::fromLocalFile(other + "/b.key"));
    EXPECT_TRUE(VMRAppCommon::TypedFileIn(QString(), folderUrl).isEmpty());
}
