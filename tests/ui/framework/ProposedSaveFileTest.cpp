// The name a save dialog proposes for a message or an attachment: the whole subject or name, made
// safe for the file system, which the dialog hands back as the file to write.
#include <gtest/gtest.h>

#include <QUrl>

#include "tests/support/TempDir.h"
#include "ui/framework/SaveTarget.h"

using VMRAppCommon::ProposedSaveFile;
using VMRAppCommon::ResolveSaveTarget;

TEST(ProposedSaveFile, TheWholeNameIsProposedSafeWithItsExtension)
{
    VelmoorTest::TempDir dir;
    const QString folder = QString::fromStdString(dir.Path().string());
    struct Case {
        QString name;
        QString file;
    };
    for (const Case& c : {
             Case {QStringLiteral("Ticket #4512 is open.eml"), QStringLiteral("Ticket #4512 is open.eml")},
             Case {QStringLiteral("Q&A? 50% off.eml"), QStringLiteral("Q&A_ 50% off.eml")},
             Case {QStringLiteral("Re: plan a/b.eml"), QStringLiteral("Re_ plan a_b.eml")},
             Case {QStringLiteral("Grüße #1.pdf"), QStringLiteral("Grüße #1.pdf")},
         }) {
        SCOPED_TRACE(c.name.toStdString());
        const QUrl proposed = ProposedSaveFile(c.name);
        EXPECT_EQ(proposed.fileName().toStdString(), c.file.toStdString());
        // What the dialog gives back when the user keeps the proposal is that file in its folder.
        const auto target = ResolveSaveTarget(proposed, QUrl::fromLocalFile(folder), {});
        EXPECT_EQ(target.error.toStdString(), "");
        EXPECT_EQ(target.path.toStdString(), (folder + "/" + c.file).toStdString());
    }
    EXPECT_TRUE(ProposedSaveFile(QStringLiteral("  ")).isEmpty());
}
