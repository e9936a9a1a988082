/*
 * Keeps the theme document as text and the current colours as Qt properties, and moves values
 * between the two by property name. Applying a document writes its colours through the
 * meta-object; each one that changes emits colorChanged, which also rebuilds the application
 * palette. Saving goes the other way: the properties are written into a fresh parse of the kept
 * document, so the other mode's section survives. Loading replaces the kept document only after it
 * has been applied.
 */
#include "app/VMRColorTheme.h"

#include "core/log/GlobalLog.h"
#include "platform/DesktopColorScheme.h"

#include <pugixml.hpp>

#include <QFile>
#include <QGuiApplication>
#include <QMetaProperty>
#include <QPalette>
#include <QSaveFile>

#include <cmath>
#include <sstream>

namespace VMRAppCommon {

// The names must equal the property names of VMRColorTheme, since ApplyThemeXml finds each colour
// by that name. Eight-digit values carry the alpha first: "#70d3d3d3" is d3d3d3 with alpha 70.
const std::pair<const char*, const char*> kThemeColorDefaults[51] = {
    {"window", "#ffffff"},
    {"windowText", "#484848"},
    {"disabledWindowText", "#7A7A7A"},
    {"text", "#484848"},
    {"textSelection", "#4fc1e9"},
    {"brightText", "#ffffff"},
    {"buttonText", "#484848"},
    {"disabledButtonText", "#7A7A7A"},
    {"toolTipBackground", "#484848"},
    {"toolTipText", "#ffffff"},
    {"errorText", "#ee4c45"},
    {"tagText", "#016e8d"},
    {"sidebarBackground", "#131923"},
    {"sidebarItem", "Transparent"},
    {"sidebarItemSelected", "#162031"},
    {"sidebarItemHighlight", "#1d8bca"},
    {"sidebarItemForeground", "#ffffff"},
    {"sidebarHeaderForeground", "#add8e6"},
    {"ribbon", "#f5fbfb"},
    {"ribbonHover", "#d3d3d3"},
    {"ribbonPress", "#E5EAEA"},
    {"dashText", "#5b6378"},
    {"dashLightText", "#707070"},
    {"folderHeader", "#ebeff2"},
    {"folderRow", "Transparent"},
    {"folderRowHover", "#f5f7f9"},
    {"folderRowSelected", "#DDEAF1"},
    {"dashContentBackground", "#fbfcfd"},
    {"contentBackground", "#f4f6f8"},
    {"lightBorder", "#f0f0f0"},
    {"border", "#d3d3d3"},
    {"shadowBorder", "#70d3d3d3"},
    {"infoNotification", "#0078b4"},
    {"taskNotification", "#2f7e78"},
    {"activityNotification", "#a26300"},
    {"notificationRow", "Transparent"},
    {"notificationRowHover", "#ebeff2"},
    {"barGraphGrid", "#f2f2f2"},
    {"barGraphLine", "#016e8d"},
    {"iconSelectBase", "#f6fafb"},
    {"iconSelectRing", "#e0e0e2"},
    {"iconSelectRingFocus", "#89BBD2"},
    {"iconSelectRingHighlight", "#3196c2"},
    {"listSelectBase", "#cccccc"},
    {"listSelectHighlight", "#4fc1e9"},
    {"fullListSelectBase", "#ebeff2"},
    {"fullListSelectHover", "#cfd2d5"},
    {"tableRow", "#FAFBFC"},
    {"tableAltRow", "#F5F7F9"},
    {"tableHoverRow", "#D9E6ED"},
    {"tableSelectedRow", "#B4D4E4"}};

// Names and values go into the XML unescaped, so the table must hold no characters that are
// special in XML.
QString DefaultThemeDocument()
{
    QString section;
    for (const auto& [name, value] : kThemeColorDefaults)
        section += QStringLiteral("<Color name=\"%1\">%2</Color>").arg(QLatin1String(name), QLatin1String(value));
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><VMRThemeColorConfig><Light>") + section +
           QStringLiteral("</Light><Dark>") + section + QStringLiteral("</Dark></VMRThemeColorConfig>");
}

namespace {

// The mode element of a parsed theme document; empty when the document lacks it.
pugi::xml_node ThemeModeSection(const pugi::xml_document& document, bool dark)
{
    return document.child("VMRThemeColorConfig").child(dark ? "Dark" : "Light");
}

// A theme file larger than this is no theme document.
constexpr qint64 kThemeFileCap = 4 * 1024 * 1024;

}  // namespace

VMRColorTheme::VMRColorTheme(QObject* parent) : QObject(parent), themeDocument_(DefaultThemeDocument())
{
    // Connected before the first document is applied, so that the initial colours reach the
    // palette too.
    connect(this, &VMRColorTheme::colorChanged, this, &VMRColorTheme::ApplyPalette);
    ApplyThemeXml(themeDocument_);
}

bool VMRColorTheme::IsDarkMode() const
{
    return DVPlatform::DesktopPrefersDark();
}

bool VMRColorTheme::ApplyThemeXml(const QString& document)
{
    const QByteArray bytes = document.toUtf8();
    pugi::xml_document parsed;
    if (!parsed.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size())))
        return false;
    // The mode is asked anew here, so a change of the desktop's scheme takes effect the next time
    // a document is applied.
    const pugi::xml_node section = ThemeModeSection(parsed, IsDarkMode());
    if (!section)
        return false;
    const QMetaObject* meta = metaObject();
    // A colour the section leaves out keeps its former value, and a name given twice ends with the
    // later value. Unknown names are logged and skipped, so the document still counts as applied.
    for (pugi::xml_node color = section.child("Color"); color; color = color.next_sibling("Color")) {
        const char* name = color.attribute("name").value();
        const QString value = QString::fromUtf8(color.text().get());
        const int index = meta->indexOfProperty(name);
        if (index < 0) {
            DV_LOG(DraveneCommon::LogDiagnostic, "%s Color property '%s' not found in theme\n", name);
            continue;
        }
        const QMetaProperty property = meta->property(index);
        // Leaves out properties that are not writable texts, such as isDarkMode.
        if (property.isWritable() && property.metaType().id() == QMetaType::QString)
            property.write(this, value);
    }
    return true;
}

// Works on a parsed copy; themeDocument_ itself stays as it was.
QString VMRColorTheme::BuildThemeXml() const
{
    const QByteArray bytes = themeDocument_.toUtf8();
    pugi::xml_document parsed;
    if (!parsed.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size())))
        return {};
    pugi::xml_node section = ThemeModeSection(parsed, IsDarkMode());
    if (!section)
        return {};
    const QMetaObject* meta = metaObject();
    for (int index = 0; index < meta->propertyCount(); ++index) {
        const QMetaProperty property = meta->property(index);
        pugi::xml_node element = section.find_child_by_attribute("name", property.name());
        // Only colours already listed in the section are updated; none are added. This also passes
        // over properties that are no colours, such as the inherited objectName.
        if (!element)
            continue;
        // The old content goes first, otherwise the new text would be appended after it.
        while (element.first_child())
            element.remove_child(element.first_child());
        const QByteArray value = property.read(this).toString().toUtf8();
        element.append_child(pugi::node_pcdata).set_value(value.constData());
    }
    std::ostringstream out;
    parsed.save(out, "", pugi::format_default, pugi::encoding_utf8);
    return QString::fromStdString(out.str());
}

// Moves each channel towards white, or towards black when percent is negative, by that fraction: 1
// gives white, -1 black. "#484848" with 0.5 gives (255 - 72) * 0.5 + 72 = 163.5, rounded to 164,
// so "#a4a4a4"; with -0.5 it gives 36, so "#242424".
QString VMRColorTheme::lightenColor(const QString& sourceColor, double percent) const
{
    bool ok = false;
    const qulonglong parsed = sourceColor.mid(1).toULongLong(&ok, 16);
    // The mask drops an alpha part, so "#70d3d3d3" counts as d3d3d3. A text that is not
    // hexadecimal after its first character, such as "Transparent", counts as black.
    const uint32_t color = ok ? static_cast<uint32_t>(parsed & 0xffffff) : 0;
    const double target = percent < 0 ? 0.0 : 255.0;
    const double fraction = std::fabs(percent);
    auto channel = [&](int shift) {
        const double x = static_cast<double>((color >> shift) & 0xff);
        return static_cast<uint32_t>(std::llround((target - x) * fraction + x)) & 0xff;
    };
    const uint32_t result = channel(16) << 16 | channel(8) << 8 | channel(0);
    // Padded with zeros to six digits, as a dark result would otherwise come out too short for a
    // colour text.
    return QStringLiteral("#%1").arg(result, 6, 16, QLatin1Char('0'));
}

bool VMRColorTheme::loadThemeConfig(const QUrl& filepath)
{
    QFile file(filepath.toLocalFile());
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly) || file.size() > kThemeFileCap)
        return false;
    const QString document = QString::fromUtf8(file.readAll());
    if (!ApplyThemeXml(document))
        return false;
    // Stored only now, so that a rejected file never becomes the base of a later BuildThemeXml.
    themeDocument_ = document;
    return true;
}

bool VMRColorTheme::saveThemeConfig(const QUrl& filepath)
{
    const QByteArray bytes = BuildThemeXml().toUtf8();
    // Checked before the target is opened: a document that could not be built must not replace the
    // existing file.
    if (bytes.isEmpty())
        return false;
    QSaveFile file(filepath.toLocalFile());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    // The target is replaced only here, so the result of the commit is the result of the save.
    return file.commit();
}

// Runs once per changed colour, so while a document is being applied the palette is rebuilt
// several times and is complete only after the last change. Does nothing without a GUI application
// object.
void VMRColorTheme::ApplyPalette()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application)
        return;
    // Starts from the present palette, so roles not set below keep their brushes.
    QPalette palette = QGuiApplication::palette();
    auto all = [&palette](QPalette::ColorRole role, const QString& color) {
        palette.setBrush(QPalette::All, role, QBrush(QColor(color)));
    };
    all(QPalette::Window, window_);
    all(QPalette::WindowText, windowText_);
    // Must follow the WindowText line above, which sets every colour group, the disabled one
    // included; in the other order the disabled colour would be lost. The same holds for
    // ButtonText below.
    palette.setBrush(QPalette::Disabled, QPalette::WindowText, QBrush(QColor(disabledWindowText_)));
    all(QPalette::Text, text_);
    all(QPalette::BrightText, brightText_);
    all(QPalette::ButtonText, buttonText_);
    palette.setBrush(QPalette::Disabled, QPalette::ButtonText, QBrush(QColor(disabledButtonText_)));
    all(QPalette::ToolTipBase, toolTipBackground_);
    all(QPalette::ToolTipText, toolTipText_);
    QGuiApplication::setPalette(palette);
}

}  // namespace VMRAppCommon
