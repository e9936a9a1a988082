// The program's colours: 51 named colour texts that every QML view binds to, read from a theme
// document with a light and a dark section, the section chosen by the desktop's colour scheme.
// Nine of them also become the application palette.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <utility>

namespace VMRAppCommon {

// The colour names in property order, each with the value of the embedded default document.
extern const std::pair<const char*, const char*> kThemeColorDefaults[51];
// The embedded default document: one line, light and dark sections alike.
QString DefaultThemeDocument();

class VMRColorTheme : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isDarkMode READ IsDarkMode NOTIFY colorChanged)
    Q_PROPERTY(QString window MEMBER window_ NOTIFY colorChanged)
    Q_PROPERTY(QString windowText MEMBER windowText_ NOTIFY colorChanged)
    Q_PROPERTY(QString disabledWindowText MEMBER disabledWindowText_ NOTIFY colorChanged)
    Q_PROPERTY(QString text MEMBER text_ NOTIFY colorChanged)
    Q_PROPERTY(QString textSelection MEMBER textSelection_ NOTIFY colorChanged)
    Q_PROPERTY(QString brightText MEMBER brightText_ NOTIFY colorChanged)
    Q_PROPERTY(QString buttonText MEMBER buttonText_ NOTIFY colorChanged)
    Q_PROPERTY(QString disabledButtonText MEMBER disabledButtonText_ NOTIFY colorChanged)
    Q_PROPERTY(QString toolTipBackground MEMBER toolTipBackground_ NOTIFY colorChanged)
    Q_PROPERTY(QString toolTipText MEMBER toolTipText_ NOTIFY colorChanged)
    Q_PROPERTY(QString errorText MEMBER errorText_ NOTIFY colorChanged)
    Q_PROPERTY(QString tagText MEMBER tagText_ NOTIFY colorChanged)
    Q_PROPERTY(QString sidebarBackground MEMBER sidebarBackground_ NOTIFY colorChanged)
    Q_PROPERTY(QString sidebarItem MEMBER sidebarItem_ NOTIFY colorChanged)
    Q_PROPERTY(QString sidebarItemSelected MEMBER sidebarItemSelected_ NOTIFY colorChanged)
    Q_PROPERTY(QString sidebarItemHighlight MEMBER sidebarItemHighlight_ NOTIFY colorChanged)
    Q_PROPERTY(QString sidebarItemForeground MEMBER sidebarItemForeground_ NOTIFY colorChanged)
    Q_PROPERTY(QString sidebarHeaderForeground MEMBER sidebarHeaderForeground_ NOTIFY colorChanged)
    Q_PROPERTY(QString ribbon MEMBER ribbon_ NOTIFY colorChanged)
    Q_PROPERTY(QString ribbonHover MEMBER ribbonHover_ NOTIFY colorChanged)
    Q_PROPERTY(QString ribbonPress MEMBER ribbonPress_ NOTIFY colorChanged)
    Q_PROPERTY(QString dashText MEMBER dashText_ NOTIFY colorChanged)
    Q_PROPERTY(QString dashLightText MEMBER dashLightText_ NOTIFY colorChanged)
    Q_PROPERTY(QString folderHeader MEMBER folderHeader_ NOTIFY colorChanged)
    Q_PROPERTY(QString folderRow MEMBER folderRow_ NOTIFY colorChanged)
    Q_PROPERTY(QString folderRowHover MEMBER folderRowHover_ NOTIFY colorChanged)
    Q_PROPERTY(QString folderRowSelected MEMBER folderRowSelected_ NOTIFY colorChanged)
    Q_PROPERTY(QString dashContentBackground MEMBER dashContentBackground_ NOTIFY colorChanged)
    Q_PROPERTY(QString contentBackground MEMBER contentBackground_ NOTIFY colorChanged)
    Q_PROPERTY(QString lightBorder MEMBER lightBorder_ NOTIFY colorChanged)
    Q_PROPERTY(QString border MEMBER border_ NOTIFY colorChanged)
    Q_PROPERTY(QString shadowBorder MEMBER shadowBorder_ NOTIFY colorChanged)
    Q_PROPERTY(QString infoNotification MEMBER infoNotification_ NOTIFY colorChanged)
    Q_PROPERTY(QString taskNotification MEMBER taskNotification_ NOTIFY colorChanged)
    Q_PROPERTY(QString activityNotification MEMBER activityNotification_ NOTIFY colorChanged)
    Q_PROPERTY(QString notificationRow MEMBER notificationRow_ NOTIFY colorChanged)
    Q_PROPERTY(QString notificationRowHover MEMBER notificationRowHover_ NOTIFY colorChanged)
    Q_PROPERTY(QString barGraphGrid MEMBER barGraphGrid_ NOTIFY colorChanged)
    Q_PROPERTY(QString barGraphLine MEMBER barGraphLine_ NOTIFY colorChanged)
    Q_PROPERTY(QString iconSelectBase MEMBER iconSelectBase_ NOTIFY colorChanged)
    Q_PROPERTY(QString iconSelectRing MEMBER iconSelectRing_ NOTIFY colorChanged)
    Q_PROPERTY(QString iconSelectRingFocus MEMBER iconSelectRingFocus_ NOTIFY colorChanged)
    Q_PROPERTY(QString iconSelectRingHighlight MEMBER iconSelectRingHighlight_ NOTIFY colorChanged)
    Q_PROPERTY(QString listSelectBase MEMBER listSelectBase_ NOTIFY colorChanged)
    Q_PROPERTY(QString listSelectHighlight MEMBER listSelectHighlight_ NOTIFY colorChanged)
    Q_PROPERTY(QString fullListSelectBase MEMBER fullListSelectBase_ NOTIFY colorChanged)
    Q_PROPERTY(QString fullListSelectHover MEMBER fullListSelectHover_ NOTIFY colorChanged)
    Q_PROPERTY(QString tableRow MEMBER tableRow_ NOTIFY colorChanged)
    Q_PROPERTY(QString tableAltRow MEMBER tableAltRow_ NOTIFY colorChanged)
    Q_PROPERTY(QString tableHoverRow MEMBER tableHoverRow_ NOTIFY colorChanged)
    Q_PROPERTY(QString tableSelectedRow MEMBER tableSelectedRow_ NOTIFY colorChanged)
public:
    explicit VMRColorTheme(QObject* parent = nullptr);

    // The desktop asks for dark colours; asked again on every call.
    bool IsDarkMode() const;
    // Applies the current mode's section of the document: false (nothing touched) when it does
    // not parse or lacks that section.
    bool ApplyThemeXml(const QString& document);
    // The current theme document with the current mode's colours written in; empty when the
    // document does not parse or lacks the section.
    QString BuildThemeXml() const;
    QString ThemeDocument() const { return themeDocument_; }

public Q_SLOTS:
    QString lightenColor(const QString& sourceColor, double percent) const;
    // True when the file is missing (nothing changes) or applied; false when it exists but
    // cannot be read or applied (the previous colours and document stay).
    bool loadThemeConfig(const QUrl& filepath);
    // Writes a temporary file beside the target and renames it over: false when nothing or not
    // all was written, and the old file then stays whole.
    bool saveThemeConfig(const QUrl& filepath);

Q_SIGNALS:
    void colorChanged();

private:
    void ApplyPalette();

    QString themeDocument_;
    QString window_;
    QString windowText_;
    QString disabledWindowText_;
    QString text_;
    QString textSelection_;
    QString brightText_;
    QString buttonText_;
    QString disabledButtonText_;
    QString toolTipBackground_;
    QString toolTipText_;
    QString errorText_;
    QString tagText_;
    QString sidebarBackground_;
    QString sidebarItem_;
    QString sidebarItemSelected_;
    QString sidebarItemHighlight_;
    QString sidebarItemForeground_;
    QString sidebarHeaderForeground_;
    QString ribbon_;
    QString ribbonHover_;
    QString ribbonPress_;
    QString dashText_;
    QString dashLightText_;
    QString folderHeader_;
    QString folderRow_;
    QString folderRowHover_;
    QString folderRowSelected_;
    QString dashContentBackground_;
    QString contentBackground_;
    QString lightBorder_;
    QString border_;
    QString shadowBorder_;
    QString infoNotification_;
    QString taskNotification_;
    QString activityNotification_;
    QString notificationRow_;
    QString notificationRowHover_;
    QString barGraphGrid_;
    QString barGraphLine_;
    QString iconSelectBase_;
    QString iconSelectRing_;
    QString iconSelectRingFocus_;
    QString iconSelectRingHighlight_;
    QString listSelectBase_;
    QString listSelectHighlight_;
    QString fullListSelectBase_;
    QString fullListSelectHover_;
    QString tableRow_;
    QString tableAltRow_;
    QString tableHoverRow_;
    QString tableSelectedRow_;
};

}  // namespace VMRAppCommon
