// A save dialog's answer followed to the disk: the typed or chosen name, resolved as the dialog
// resolves it and handed over as the dialog hands it, is the file the preview's "Save" writes,
// with the attachment's bytes and nothing of what was there before.
#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/TempDir.h"
#include "tests/ui/finder/MailFixtures.h"
#include "ui/finder/MailAttachment.h"
#include "ui/framework/SaveTarget.h"

namespace {

namespace fs = std::filesystem;
using VMRAppCommon::ResolveSaveTarget;

const QStringList kKeyFilters {QStringLiteral("Recovery Key (*.key)")};

std::string FileText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(SaveTarget, TheTypedOrChosenNameIsTheFileWritten)
{
    VelmoorTest::TempDir dir;
    const QString folder = QString::fromStdString(dir.Path().string());
    const QUrl folderUrl = QUrl::fromLocalFile(folder);
    const auto parsed = VelmoorFinderTest::PartsOf(VelmoorFinderTest::WithParts(
        "<p>see the file</p>",
        {"Content-Type: application/octet-stream; name=\"key.bin\"\nContent-Disposition: attachment; "
         "filename=\"key.bin\"\nContent-Transfer-Encoding: base64\n\nAAECA/8KDQpzYXZlZCBieXRlcw==\n"}));
    ASSERT_EQ(parsed.parts->attachments.size(), 1u);
    VMRAppCommon::MessageFileNames taken;
    MailAttachment attachment(nullptr, parsed.parts->attachments.front().get(), dir.Path() / "cache", false, taken);
    const QByteArray content = attachment.GetContent();
    ASSERT_EQ(content, QByteArray("\x00\x01\x02\x03\xff\n\r\nsaved bytes", 19));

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
             Case {"typed name with %", QUrl(folder + "/50% off?.key"), kKeyFilters, folder + "/50% off?.key"},
             Case {"chosen file", QUrl::fromLocalFile(folder + "/old.key"), kKeyFilters, folder + "/old.key"},
             Case {"bare name", QUrl(QStringLiteral("bare.key")), kKeyFilters, folder + "/bare.key"},
             Case {"proposed name", QUrl(QStringLiteral("file:notes.txt")), {}, folder + "/notes.txt"},
             Case {"no extension takes the filter's", QUrl(folder + "/plain"), kKeyFilters, folder + "/plain.key"},
             Case {"no extension and no filter", QUrl(folder + "/notes"), {QStringLiteral("All files (*)")},
                   folder + "/notes"},
         }) {
        SCOPED_TRACE(c.what);
        // The chosen file holds more than the new content: a save keeps none of it.
        std::ofstream(dir.Path() / "old.key", std::ios::binary | std::ios::trunc) << std::string(4096, 'x');
        const auto target = ResolveSaveTarget(c.chosen, folderUrl, c.filters);
        EXPECT_EQ(target.error.toStdString(), "");
        EXPECT_EQ(target.path.toStdString(), c.expected.toStdString());
        EXPECT_TRUE(attachment.saveAttachment(target.Url()));
        EXPECT_EQ(QByteArray::fromStdString(FileText(c.expected.toStdString())), content);
        std::error_code error;
        if (c.expected != folder + "/old.key")
            fs::remove(c.expected.toStdString(), error);
    }
    // Only the files named were written.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1) << "old.key only";
}
