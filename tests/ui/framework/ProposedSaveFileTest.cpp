// The name a save dialog proposes for a message or an attachment: the whole subject or name, made
// safe for the file system, which the dialog opens on in the folder it shows and hands back as
// the file to write.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <string>

#include "tests/support/TempDir.h"
#include "ui/framework/SaveTarget.h"

using VMRAppCommon::ProposedFileIn;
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

// The platform's dialog shows the folder of the file it opens on and names that file in "File
// name"; kept as it is, that file is the dialog's answer. A proposal is a file of the folder the
// dialog starts in, however that folder was remembered, unless it names a folder of its own.
TEST(ProposedSaveFile, TheDialogOpensOnTheNameInTheFolderItStartsIn)
{
    VelmoorTest::TempDir dir;
    const QString base = QString::fromStdString(dir.Path().string());
    const QString saved = base + QStringLiteral("/saved mail #2");
    const QString other = base + QStringLiteral("/other");
    ASSERT_TRUE(QDir().mkpath(saved));
    ASSERT_TRUE(QDir().mkpath(other));
    struct Folder {
        const char* what;
        QUrl url;
    };
    struct Proposal {
        const char* what;
        QUrl url;
        QString folder;  // empty: the start folder
        QString name;
    };
    for (const Folder& start : {
             Folder {"a file URL", QUrl::fromLocalFile(saved)},
             // The preference holds the folder URL's text, which comes back through QML as a URL.
             Folder {"the remembered text", QUrl(QUrl::fromLocalFile(saved).toString())},
             Folder {"a bare path", QUrl(saved)},
         }) {
        for (const Proposal& proposal : {
                 Proposal {"a subject's name", ProposedSaveFile(QStringLiteral("Meeting backup. (Folder00 #176).eml")),
                           {}, QStringLiteral("Meeting backup. (Folder00 #176).eml")},
                 Proposal {"a name given as text", QUrl(QStringLiteral("Velmoor Profile Key.key")), {},
                           QStringLiteral("Velmoor Profile Key.key")},
                 Proposal {"a file of its own folder", QUrl::fromLocalFile(other + "/out.pst"), other,
                           QStringLiteral("out.pst")},
             }) {
            SCOPED_TRACE(std::string(start.what) + ", " + proposal.what);
            const QString folder = proposal.folder.isEmpty() ? saved : proposal.folder;
            const QUrl opened = ProposedFileIn(proposal.url, start.url);
            ASSERT_TRUE(opened.isLocalFile()) << opened.toString().toStdString();
            // The folder the dialog shows, and the name its field shows.
            EXPECT_EQ(QFileInfo(opened.toLocalFile()).dir().absolutePath().toStdString(), folder.toStdString());
            EXPECT_EQ(opened.fileName().toStdString(), proposal.name.toStdString());
            const auto target = ResolveSaveTarget(opened, QUrl::fromLocalFile(folder), {});
            EXPECT_EQ(target.error.toStdString(), "");
            EXPECT_EQ(target.path.toStdString(), (folder + "/" + proposal.name).toStdString());
        }
    }
    EXPECT_TRUE(ProposedFileIn(QUrl(QStringLiteral("https://example.org/a.eml")), QUrl::fromLocalFile(saved)).isEmpty());
}
