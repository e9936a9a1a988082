/*
 * Fills label/value rows and their sections; each row made by AddProperty is a QObject child of
 * its section and is destroyed with it.
 */
#include "ui/finder/DVUIProperty.h"

#include "ui/framework/DVBaseQMLModel.h"
#include "ui/framework/ItemObjectList.h"

DVUIProperty::DVUIProperty(QObject* parent, const std::string& type, const std::string& desc)
    : QObject(parent), type_(QmlText(type)), desc_(QmlText(desc))
{
}

DVUISection::DVUISection(QObject* parent, const std::string& icon, const std::string& desc)
    : IconInfoItem(parent, icon, desc), properties_(new ItemObjectList(this, nullptr))
{
}

QObject* DVUISection::GetPropertiesObject() const
{
    return properties_;
}

void DVUISection::AddProperty(DVUISection* section, const std::string& type, const std::string& desc)
{
    // AddProperty is static, so the list reached is that of the section passed in.
    section->properties_->AddObject(static_cast<QObject*>(new DVUIProperty(section, type, desc)));
}
