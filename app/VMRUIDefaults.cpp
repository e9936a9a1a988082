/*
 * Keeps a font family and a base size of 12 pixels, and turns each change into a fontChanged
 * signal that an object made by Create answers by setting the application font.
 */
#include "app/VMRUIDefaults.h"

#include <QFont>
#include <QGuiApplication>

namespace VMRAppCommon {

VMRUIDefaults::VMRUIDefaults(QObject* parent) : QObject(parent), fontFamily_(QStringLiteral("MS Shell Dlg 2")) {}

VMRUIDefaults* VMRUIDefaults::Create()
{
    auto* defaults = new VMRUIDefaults(nullptr);
    // Connected before SetBaseFontSize runs, so its signal already sets the font; on the same
    // thread AutoConnection calls directly, before Create returns.
    connect(defaults, &VMRUIDefaults::fontChanged, defaults, &VMRUIDefaults::ApplyApplicationFont);
    QMetaObject::invokeMethod(defaults, "SetBaseFontSize", Qt::AutoConnection);
    return defaults;
}

void VMRUIDefaults::SetFontFamily(const QString& family)
{
    if (family == fontFamily_)
        return;
    fontFamily_ = family;
    Q_EMIT fontChanged();
}

void VMRUIDefaults::SetBaseFontSize()
{
    baseFontSize_ = 12;
    Q_EMIT fontChanged();
}

void VMRUIDefaults::ApplyApplicationFont()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    QFont font = QGuiApplication::font();
    font.setFamily(fontFamily_);
    font.setPixelSize(baseFontSize_);
    QGuiApplication::setFont(font);
}

}  // namespace VMRAppCommon
