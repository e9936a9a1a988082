/*
 * Checks the colour theme and the interface defaults through their Qt properties, signals and
 * files. The theme tests go from colour arithmetic and contrast to default values, then to loading
 * and saving the XML document with its Light and Dark sections. Which section counts depends on
 * the VELMOOR_DARK_MODE environment variable, which the tests switch for a scope. The palette and
 * the font are read back from the application itself, so these tests share process-wide state and
 * rely on light mode being restored.
 */
#include "app/VMRColorTheme.h"
#include "app/VMRUIDefaults.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using VMRAppCommon::VMRColorTheme;

// Sets the mode for a scope. The destructor writes "0" and not the earlier value, so light mode
// follows whatever was set before. Put it ahead of any theme that is to start dark.
struct DarkMode {
    explicit DarkMode(bool dark) { setenv("VELMOOR_DARK_MODE", dark ? "1" : "0", 1); }
    ~DarkMode() { setenv("VELMOOR_DARK_MODE", "0", 1); }
};

QString Color(const VMRColorTheme& theme, const char* name)
{
    return theme.property(name).toString();
}

// Returns void because gtest's ASSERT macros need that. A failed open ends just this helper; the
// calling test runs on.
void WriteText(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, the same as an empty one.
QByteArray ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ColorTheme, LightenColorTable)
{
    VMRColorTheme theme;
    // A positive share moves each channel towards 255, a negative one towards 0, with rounding.
    // For "#808080" and 0.5: 128 + 127 × 0.5 = 191.5, so 192, which is c0. For "#016e8d" and -0.1:
    // 110 × 0.9 = 99, which is 63. Alpha is dropped: "#70d3d3d3" gives 211 + 44 × 0.2 = 219.8, so
    // dc. "Transparent" counts as black.
    const std::tuple<const char*, double, const char*> cases[] = {
        {"#808080", 0.5, "#c0c0c0"}, {"#016e8d", 0.2, "#348ba4"}, {"#016e8d", -0.1, "#01637f"},
        {"#000000", -0.1, "#000000"}, {"#ffffff", -0.5, "#808080"}, {"#70d3d3d3", 0.2, "#dcdcdc"},
        {"#123456", 0.0, "#123456"}, {"Transparent", 0.5, "#808080"}, {"", 1.0, "#ffffff"},
    };
    for (const auto& [source, percent, expected] : cases)
        EXPECT_EQ(theme.lightenColor(source, percent).toStdString(), expected) << source << " " << percent;
}

// WCAG contrast ratio of two opaque colours.
double ContrastRatio(const QColor& a, const QColor& b)
{
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    // The lighter colour goes on top, so the argument order does not matter. The ratio runs from 1
    // for equal colours to 21 for black on white: 1.05 / 0.05.
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The dashboard's column headers carry white titles, an empty column shows "No …" in the header
// colour on the card, and the rows' titles and descriptions sit on the card: all must be
// readable (4.5:1).
TEST(ColorTheme, DashboardColumnColoursReadWithTheirText)
{
    VMRColorTheme theme;
    const QColor card(Color(theme, "dashContentBackground"));
    for (const char* header : {"infoNotification", "taskNotification", "activityNotification"}) {
        const QColor colour(Color(theme, header));
        EXPECT_GE(ContrastRatio(colour, Qt::white), 4.5) << header;
        EXPECT_GE(ContrastRatio(colour, card), 4.5) << header;
    }
    for (const char* text : {"dashText", "dashLightText"})
        EXPECT_GE(ContrastRatio(QColor(Color(theme, text)), card), 4.5) << text;
}

TEST(ColorTheme, DefaultsPaletteAndDarkEqualsLight)
{
    VMRColorTheme light;
    for (const auto& [name, value] : VMRAppCommon::kThemeColorDefaults)
        EXPECT_EQ(Color(light, name).toStdString(), value) << name;
    EXPECT_FALSE(light.property("isDarkMode").toBool());
    // Read from the application, not from the theme object, and before the dark theme is built.
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText), QColor("#484848"));
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Disabled, QPalette::ButtonText), QColor("#7A7A7A"));
    // Has to come before darkTheme, which takes its mode from the environment.
    DarkMode dark(true);
    VMRColorTheme darkTheme;
    EXPECT_TRUE(darkTheme.property("isDarkMode").toBool());
    // Both modes start from the same colours; isDarkMode is what tells them apart.
    for (const auto& [name, value] : VMRAppCommon::kThemeColorDefaults)
        EXPECT_EQ(Color(darkTheme, name), Color(light, name)) << name;
    // A property write emits only for a different text.
    QSignalSpy changed(&darkTheme, &VMRColorTheme::colorChanged);
    // This is the default value of "ribbon" already, so nothing is emitted. The spy's count adds
    // up, so 1 after the next write means that write alone.
    darkTheme.setProperty("ribbon", "#f5fbfb");
    EXPECT_EQ(changed.count(), 0);
    darkTheme.setProperty("ribbon", "#000001");
    EXPECT_EQ(changed.count(), 1);
}

TEST(ColorTheme, LoadAppliesTheCurrentModeAndKeepsTheRest)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("theme.xml");
    // Both sections name "window" with different values, which shows the section that was read.
    // The Light section also has an unknown name, a real property that is no colour, and an entry
    // without a name; all three must be passed over.
    WriteText(path, "<?xml version=\"1.0\"?><VMRThemeColorConfig><Dark><Color name=\"window\">#000000</Color></Dark>"
                    "<Light><Color name=\"window\">#fefefe</Color><Color name=\"noSuchColor\">#1</Color>"
                    "<Color name=\"isDarkMode\">true</Color><Color>#2</Color></Light></VMRThemeColorConfig>");
    VMRColorTheme theme;
    EXPECT_TRUE(theme.loadThemeConfig(QUrl::fromLocalFile(path)));
    EXPECT_EQ(Color(theme, "window").toStdString(), "#fefefe");
    EXPECT_EQ(Color(theme, "ribbon").toStdString(), "#f5fbfb");  // not in the section: kept
    EXPECT_FALSE(theme.property("isDarkMode").toBool());
    // QObject::setProperty makes a dynamic property for a name it does not know, so an unfiltered
    // write would show up here.
    EXPECT_EQ(theme.dynamicPropertyNames().size(), 0);  // unknown names make no properties
    EXPECT_TRUE(theme.ThemeDocument().contains("#fefefe"));

    // Missing file: nothing changes, true. Existing but unusable file: nothing changes, false.
    EXPECT_TRUE(theme.loadThemeConfig(QUrl::fromLocalFile(dir.filePath("absent.xml"))));
    // Three ways to be unusable: XML that is not closed, a root without sections, and no content
    // at all.
    const std::pair<const char*, QByteArray> bad[] = {
        {"broken.xml", "<VMRThemeColorConfig><Light>"}, {"nosection.xml", "<VMRThemeColorConfig/>"}, {"empty.xml", ""}};
    for (const auto& [name, bytes] : bad) {
        WriteText(dir.filePath(name), bytes);
        EXPECT_FALSE(theme.loadThemeConfig(QUrl::fromLocalFile(dir.filePath(name)))) << name;
        // The colour and the kept document must both still be those of the last good load.
        EXPECT_EQ(Color(theme, "window").toStdString(), "#fefefe") << name;
        EXPECT_TRUE(theme.ThemeDocument().contains("#fefefe")) << name;
    }
}

// The shell answers 0 when it finds the tool. Where it is absent, the syntax check below is
// skipped and the test does not fail.
bool HaveXmllint()
{
    return std::system("command -v xmllint >/dev/null 2>&1") == 0;
}

TEST(ColorTheme, SaveRoundTripOverALongerFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("saved.xml");
    // A much longer old file: the new document must not keep its tail.
    WriteText(path, QByteArray(200000, 'x'));
    VMRColorTheme theme;
    theme.setProperty("window", "#010203");
    ASSERT_TRUE(theme.saveThemeConfig(QUrl::fromLocalFile(path)));
    const QByteArray saved = ReadText(path);
    EXPECT_TRUE(saved.startsWith("<?xml version=\"1.0\"?>\n<VMRThemeColorConfig>\n<Light>\n<Color name=\"window\">#010203</Color>\n"))
        << saved.left(200).toStdString();
    EXPECT_FALSE(saved.contains("xxx"));
    // Only the current mode's section carries the change.
    EXPECT_TRUE(saved.contains("<Dark>\n<Color name=\"window\">#ffffff</Color>"));
    if (HaveXmllint()) {
        const std::string command = "xmllint --noout '" + path.toStdString() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    VMRColorTheme reloaded;
    EXPECT_TRUE(reloaded.loadThemeConfig(QUrl::fromLocalFile(path)));
    EXPECT_EQ(Color(reloaded, "window").toStdString(), "#010203");
    // Building the XML again from the reloaded theme gives the same bytes, so the round trip lost
    // nothing in either section.
    EXPECT_EQ(reloaded.BuildThemeXml().toUtf8(), saved);
}

TEST(ColorTheme, SaveFailuresAnswerFalseAndKeepTheOldFile)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("locked");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString path = folder + "/theme.xml";
    WriteText(path, "old");
    // Without write permission on the folder no file can be created in it or renamed into place,
    // although theme.xml itself stays writable. The expected failure thus rules out a save that
    // overwrites the old file directly.
    chmod(folder.toLocal8Bit().constData(), 0500);
    VMRColorTheme theme;
    if (geteuid() != 0) {  // root writes anywhere
        EXPECT_FALSE(theme.saveThemeConfig(QUrl::fromLocalFile(path)));
    }
    // Given back so that the temporary folder can be removed at the end.
    chmod(folder.toLocal8Bit().constData(), 0700);
    EXPECT_EQ(ReadText(path), "old");
    EXPECT_FALSE(theme.saveThemeConfig(QUrl::fromLocalFile(dir.filePath("no/such/folder/theme.xml"))));
    // Nothing to write (the document lacks the section): false, nothing written.
    WriteText(dir.filePath("partial.xml"), "<VMRThemeColorConfig><Light/></VMRThemeColorConfig>");
    ASSERT_TRUE(theme.loadThemeConfig(QUrl::fromLocalFile(dir.filePath("partial.xml"))));
    // The loaded document has a Light section and no Dark one, so the switch leaves the save
    // without the section it needs.
    DarkMode dark(true);
    EXPECT_FALSE(theme.saveThemeConfig(QUrl::fromLocalFile(dir.filePath("nothing.xml"))));
    EXPECT_FALSE(QFile::exists(dir.filePath("nothing.xml")));
}

TEST(UIDefaults, SizesAndApplicationFont)
{
    // Create returns a plain pointer, and the test takes ownership of it.
    std::unique_ptr<VMRAppCommon::VMRUIDefaults> defaults(VMRAppCommon::VMRUIDefaults::Create());
    EXPECT_EQ(defaults->property("normalFontSize").toInt(), 12);
    EXPECT_EQ(defaults->property("smallFontSize").toInt(), 11);
    EXPECT_EQ(defaults->property("headingFontSize").toInt(), 13);
    EXPECT_EQ(defaults->property("subSectionFontSize").toInt(), 14);
    EXPECT_EQ(defaults->property("sectionFontSize").toInt(), 18);
    EXPECT_EQ(defaults->property("cardRadius").toInt(), 6);
    EXPECT_EQ(QGuiApplication::font().pixelSize(), 12);
    QSignalSpy changed(defaults.get(), &VMRAppCommon::VMRUIDefaults::fontChanged);
    // Setting this family counts as no change, so no signal comes. The next, different family is
    // signalled and must also reach the application's font.
    defaults->setProperty("fontFamily", "MS Shell Dlg 2");
    EXPECT_EQ(changed.count(), 0);
    defaults->setProperty("fontFamily", "DejaVu Sans");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(QGuiApplication::font().family().toStdString(), "DejaVu Sans");
}

}  // namespace
