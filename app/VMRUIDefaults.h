// The program's font family and sizes, derived from one base size, and the application font.
#pragma once

#include <QObject>
#include <QString>

namespace VMRAppCommon {

class VMRUIDefaults : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString fontFamily READ GetFontFamily WRITE SetFontFamily NOTIFY fontChanged)
    Q_PROPERTY(int cardRadius READ GetCardRadius CONSTANT)
    Q_PROPERTY(int smallFontSize READ GetSmallFontSize NOTIFY fontChanged)
    Q_PROPERTY(int normalFontSize READ GetNormalFontSize NOTIFY fontChanged)
    Q_PROPERTY(int headingFontSize READ GetHeadingFontSize NOTIFY fontChanged)
    Q_PROPERTY(int subSectionFontSize READ GetSubSectionFontSize NOTIFY fontChanged)
    Q_PROPERTY(int sectionFontSize READ GetSectionFontSize NOTIFY fontChanged)
public:
    explicit VMRUIDefaults(QObject* parent = nullptr);

    // What the QML engine's singleton provider makes: the object with the base size set and the
    // application font applied.
    static VMRUIDefaults* Create();

    QString GetFontFamily() const { return fontFamily_; }
    void SetFontFamily(const QString& family);
    int GetCardRadius() const { return 6; }
    int GetSmallFontSize() const { return baseFontSize_ - 1; }
    int GetNormalFontSize() const { return baseFontSize_; }
    int GetHeadingFontSize() const { return baseFontSize_ + 1; }
    int GetSubSectionFontSize() const { return baseFontSize_ + 2; }
    int GetSectionFontSize() const { return baseFontSize_ + 6; }

public Q_SLOTS:
    void SetBaseFontSize();

Q_SIGNALS:
    void fontChanged();

private:
    void ApplyApplicationFont();

    QString fontFamily_;
    int baseFontSize_ = 12;
};

}  // namespace VMRAppCommon
