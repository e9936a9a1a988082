#include "ui/framework/ListItems.h"

#include "ui/framework/DVBaseQMLModel.h"

IconInfoItem::IconInfoItem(QObject* parent, const std::string& icon, const std::string& desc)
    : QObject(parent), icon_(QmlText(icon)), desc_(QmlText(desc))
{
}

LabelValueItem::LabelValueItem(QObject* parent, const std::string& label, const std::string& value)
    : QObject(parent), label_(QmlText(label)), value_(QmlText(value))
{
}

void LabelValueItem::setLabel(const QString& label)
{
    if (label_ == label)
        return;
    label_ = label;
    Q_EMIT tokenChanged();
}

void LabelValueItem::setValue(const QString& value)
{
    if (value_ == value)
        return;
    value_ = value;
    Q_EMIT tokenChanged();
}

UInt64Flag::UInt64Flag(QObject* parent, uint64_t flags) : QObject(parent), flags_(flags) {}

bool UInt64Flag::checkBit(int index) const
{
    if (index < 0 || index > 63)
        return false;
    return ((flags_ >> index) & 1u) != 0;
}
