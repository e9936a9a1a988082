// One entry of the main window's sidebar: a section header (no icon), a plain entry, or a group
// whose sub-entries open and close beneath it.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <string>
#include <vector>

class ItemObjectList;

struct SidebarItemDescription {
    std::string title;  // UTF-8
    std::string icon;   // image URL; empty for a section header
    std::vector<SidebarItemDescription> subItems;
};

class SidebarItemData : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ GetTitle CONSTANT)
    Q_PROPERTY(QString icon READ GetIcon CONSTANT)
    Q_PROPERTY(bool selected READ IsSelected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(bool visible READ IsVisible WRITE setVisible NOTIFY visibleChanged)
    Q_PROPERTY(QObject* subItems READ GetSubItemsObject CONSTANT)
public:
    SidebarItemData(QObject* parent, const std::string& title, const std::string& icon,
                    const std::vector<SidebarItemDescription>& subItems);

    QString GetTitle() const { return title_; }
    QString GetIcon() const { return icon_; }
    bool IsSelected() const { return selected_.load(); }
    bool IsVisible() const { return visible_.load(); }
    QObject* GetSubItemsObject() const;
    ItemObjectList* GetSubItems() const { return subItems_; }

    // Any thread: the flag changes at once, the signal follows on the entry's thread, also when
    // the value stayed the same.
    void SetSelected(bool selected);
    void SetVisible(bool visible);

    // Property writes: a signal only on a change.
    void setSelected(bool selected);
    void setVisible(bool visible);

Q_SIGNALS:
    void selectedChanged();
    void visibleChanged();

private:
    const QString title_;
    const QString icon_;
    std::atomic<bool> selected_ {false};
    std::atomic<bool> visible_ {true};
    ItemObjectList* subItems_ = nullptr;
};
