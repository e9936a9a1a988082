// Why nothing can be written where a save dialog's answer names (the names that can be written are
// followed to the file the preview's save writes, in the finder's tests).
#include <gtest/gtest.h>

#include <QDir>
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
