// Every picture the views name is in the program's resources and is a real picture, not a bare
// shape: the logo, the name art and the splash drawn for the program, the icons from the icon
// theme. A picture of few colours (a flat circle, a bar) is a stand-in.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>

#include <set>
#include <string>

namespace {

// Named in the views and in the code that gives items their icons.
std::set<std::string> PicturesTheViewsName()
{
    std::set<std::string> names;
    const QString root = QStringLiteral(VELMOOR_TEST_SUPPORT_DIR "/../..");
    const QRegularExpression picture(QStringLiteral("qrc:(/[A-Za-z]+/Resources/[A-Za-z0-9_]+\\.(png|svg|jpg))"));
    for (const char* folder : {"qml", "app", "ui", "agents", "tasks", "profiles"}) {
        QDirIterator files(root + "/" + folder, {QStringLiteral("*.qml"), QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile source(files.next());
            if (!source.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(source.readAll());
            for (auto match = picture.globalMatch(text); match.hasNext();)
                names.insert(match.next().captured(1).toStdString());
        }
    }
    return names;
}

int DistinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            colours.insert(argb.pixel(x, y));
    return colours.size();
}

TEST(Artwork, EveryPictureTheViewsNameIsARealPicture)
{
    const auto names = PicturesTheViewsName();
    ASSERT_GE(names.size(), 20u);
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        // The mark for macOS's tray is a one-colour mask by design, and no other host shows it.
        if (name == "/Common/Resources/tray_white_32.png")
            continue;
        QImageReader reader(QString::fromStdString(":" + name));
        const QSize size = reader.size();
        ASSERT_TRUE(size.isValid()) << reader.errorString().toStdString();
        // Drawn at most at 128 pixels on its longer side, as the views show them.
        if (size.width() > 128 || size.height() > 128)
            reader.setScaledSize(size.scaled(128, 128, Qt::KeepAspectRatio));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        EXPECT_GE(DistinctColours(image), 80) << "a stand-in shape";
    }
}

TEST(Artwork, TheWindowsCarryTheProductMark)
{
    const QIcon mark = QGuiApplication::windowIcon();
    ASSERT_FALSE(mark.isNull());
    EXPECT_GE(DistinctColours(mark.pixmap(64, 64).toImage()), 80);
}

}  // namespace
