// Small items shared by many lists: an icon with a description, a label with a value, and a
// 64-bit flag word that QML tests bit by bit.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <string>

class IconInfoItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString icon READ GetIcon CONSTANT)
    Q_PROPERTY(QString desc READ GetDesc CONSTANT)
public:
    IconInfoItem(QObject* parent, const std::string& icon, const std::string& desc);
    QString GetIcon() const { return icon_; }
    QString GetDesc() const { return desc_; }

private:
    QString icon_;
    QString desc_;
};

class LabelValueItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString label READ GetLabel WRITE setLabel NOTIFY tokenChanged)
    Q_PROPERTY(QString value READ GetValue WRITE setValue NOTIFY tokenChanged)
public:
    LabelValueItem(QObject* parent, const std::string& label, const std::string& value);
    QString GetLabel() const { return label_; }
    QString GetValue() const { return value_; }
    // Compare, store, signal: an equal text changes nothing.
    void setLabel(const QString& label);
    void setValue(const QString& value);

Q_SIGNALS:
    void tokenChanged();

private:
    QString label_;
    QString value_;
};

class UInt64Flag : public QObject {
    Q_OBJECT
public:
    UInt64Flag(QObject* parent, uint64_t flags);

public Q_SLOTS:
    // False for an index outside 0 to 63.
    bool checkBit(int index) const;

private:
    uint64_t flags_;
};
