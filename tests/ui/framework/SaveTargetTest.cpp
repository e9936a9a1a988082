// The file a save dialog's answer names: a chosen file's URL, a typed name or path (which the
// dialog hands back as a bare path), or a sentence saying why nothing can be written there.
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

TEST(SaveTarget, TheTypedOrChosenNameIsTheFileWritten)
{
    VelmoorTest::TempDir dir;
    const QString folder = QString::fromStdString(dir.Path().string());
    const QUrl folderUrl = QUrl::fromLocalFile(folder);
    QFile existing(folder + "/old.key");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    struct Case {
        const char* what;
        QUrl chosen;
        QStringList filters;
        QString expected;
    };
    for (const Case& c : {
             // A typed name comes back as the folder's path and the name, without a scheme.
             Case {"typed name", QUrl(folder + "/recovery.key"), kKeyFilters, folder + "/recovery.key"},
             Case {"typed name with a space and #", QUrl(folder + "/my key #2.key"), kKeyFilters,
                   folder + "/my key #2.key"},
             Case {"chosen file", QUrl::fromLocalFile(folder + "/old.key"), kKeyFilters, folder + "/old.key"},
             Case {"bare name", QUrl(QStringLiteral("recovery.key")), kKeyFilters, folder + "/recovery.key"},
             Case {"proposed name", QUrl(QStringLiteral("file:notes.txt")), {}, folder + "/notes.txt"},
             Case {"no extension takes the filter's", QUrl(folder + "/recovery"), kKeyFilters,
                   folder + "/recovery.key"},
             Case {"no extension and no filter", QUrl(folder + "/notes"), {QStringLiteral("All files (*)")},
                   folder + "/notes"},
         }) {
        SCOPED_TRACE(c.what);
        const auto target = ResolveSaveTarget(c.chosen, folderUrl, c.filters);
        EXPECT_EQ(target.error.toStdString(), "");
        EXPECT_EQ(target.path.toStdString(), c.expected.toStdString());
    }
}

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
