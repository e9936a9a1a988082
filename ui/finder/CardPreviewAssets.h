// The previews of a contact and of a calendar event: a header of three texts and titled sections
// of label/value rows, read once from the backed-up item through its vCard or iCalendar text.
#pragma once

#include <QObject>
#include <QString>

#include <string>

#include "search/FinderRows.h"

class ItemObjectList;

class ContactPreviewAsset : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loaded READ IsLoaded CONSTANT)
    Q_PROPERTY(QString image READ GetImage CONSTANT)
    Q_PROPERTY(QString name READ GetName CONSTANT)
    Q_PROPERTY(QString title READ GetTitle CONSTANT)
    Q_PROPERTY(QString org READ GetOrg CONSTANT)
    Q_PROPERTY(QObject* sections READ GetSectionsObject CONSTANT)
public:
    // Reads the item; an item that cannot be read leaves the object unloaded (null sections).
    ContactPreviewAsset(QObject* parent, DraveneMIMEEngineCommon::DataFinderAssetInfoPtr row);
    // From the contact's vCard text.
    ContactPreviewAsset(QObject* parent, const std::string& vcard);

    bool IsLoaded() const { return sections_ != nullptr; }
    QString GetImage() const { return image_; }
    QString GetName() const { return name_; }
    QString GetTitle() const { return title_; }
    QString GetOrg() const { return org_; }
    QObject* GetSectionsObject() const;
    ItemObjectList* GetSections() const { return sections_; }

private:
    void Read(const std::string& vcard);

    QString image_;
    QString name_;
    QString title_;
    QString org_;
    ItemObjectList* sections_ = nullptr;
};

class CalendarPreviewAsset : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loaded READ IsLoaded CONSTANT)
    Q_PROPERTY(QString image READ GetImage CONSTANT)
    Q_PROPERTY(QString subject READ GetSubject CONSTANT)
    Q_PROPERTY(QString location READ GetLocation CONSTANT)
    Q_PROPERTY(QString org READ GetOrg CONSTANT)
    Q_PROPERTY(QObject* sections READ GetSectionsObject CONSTANT)
public:
    CalendarPreviewAsset(QObject* parent, DraveneMIMEEngineCommon::DataFinderAssetInfoPtr row);
    // From the event's iCalendar text.
    CalendarPreviewAsset(QObject* parent, const std::string& ics);

    bool IsLoaded() const { return sections_ != nullptr; }
    QString GetImage() const { return image_; }
    QString GetSubject() const { return subject_; }
    QString GetLocation() const { return location_; }
    QString GetOrg() const { return org_; }
    QObject* GetSectionsObject() const;
    ItemObjectList* GetSections() const { return sections_; }

private:
    void Read(const std::string& ics);

    QString image_;
    QString subject_;
    QString location_;
    QString org_;
    ItemObjectList* sections_ = nullptr;
};
