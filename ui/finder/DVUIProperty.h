// Label/value rows and titled sections of rows, as the contact, event and mail previews list them.
#pragma once

#include <QObject>
#include <QString>

#include <string>

#include "ui/framework/ListItems.h"

class ItemObjectList;

class DVUIProperty : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString type READ GetType CONSTANT)
    Q_PROPERTY(QString desc READ GetDesc CONSTANT)
public:
    // Both texts UTF-8.
    DVUIProperty(QObject* parent, const std::string& type, const std::string& desc);
    QString GetType() const { return type_; }
    QString GetDesc() const { return desc_; }

private:
    QString type_;
    QString desc_;
};

// An icon URL and a title (the base's icon and desc) over a list of rows.
class DVUISection : public IconInfoItem {
    Q_OBJECT
    Q_PROPERTY(QObject* properties READ GetPropertiesObject CONSTANT)
public:
    DVUISection(QObject* parent, const std::string& icon, const std::string& desc);
    QObject* GetPropertiesObject() const;
    ItemObjectList* GetProperties() const { return properties_; }

    static void AddProperty(DVUISection* section, const std::string& type, const std::string& desc);

private:
    ItemObjectList* properties_;
};
