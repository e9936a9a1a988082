// A screen that asks the user to pick one entry from a short list of large buttons.
#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "ui/framework/DVBaseQMLModel.h"

class ItemObjectList;

class SelectionViewItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString uniqueId MEMBER uniqueId_ NOTIFY itemIdChanged)
    Q_PROPERTY(QString image MEMBER image_ NOTIFY imageChanged)
    Q_PROPERTY(QString title MEMBER title_ NOTIFY titleChanged)
    Q_PROPERTY(QString desc MEMBER desc_ NOTIFY descChanged)
    Q_PROPERTY(bool isHighlighted MEMBER isHighlighted_ NOTIFY itemHighlightChange)
public:
    SelectionViewItem(QObject* parent, const QString& uniqueId, const QString& image, const QString& title,
                      const QString& desc, bool isHighlighted);

    QString GetUniqueId() const { return uniqueId_; }
    bool IsHighlighted() const { return isHighlighted_; }

Q_SIGNALS:
    void itemIdChanged();
    void imageChanged();
    void titleChanged();
    void descChanged();
    void itemHighlightChange();

private:
    QString uniqueId_;
    QString image_;
    QString title_;
    QString desc_;
    bool isHighlighted_;
};

struct SelectionItemInfo {
    std::string uniqueId;
    std::string image;
    std::string title;
    std::string desc;
    bool isHighlighted = false;
};

class SelectionViewModel : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(QString icon MEMBER icon_ CONSTANT)
    Q_PROPERTY(QString title MEMBER title_ NOTIFY titleChanged)
    Q_PROPERTY(int selectionMode MEMBER selectionMode_ NOTIFY selectionModeChanged)
    Q_PROPERTY(bool showDescriptions MEMBER showDescriptions_ NOTIFY showDescriptionsChanged)
    Q_PROPERTY(QString actionTitle MEMBER actionTitle_ NOTIFY actionTitleChanged)
    Q_PROPERTY(QObject* items READ GetItemsObject CONSTANT)
public:
    // Mode 0 plain, 1 single choice, 2 multiple choice.
    explicit SelectionViewModel(int selectionMode = 0, const std::string& title = "", const std::string& icon = "");

    // Replaces every entry; the old entries are deleted once they have left the list.
    void SetItems(std::vector<SelectionItemInfo> items);
    // The caller's item; its Qt parent owns it.
    void AddItem(SelectionViewItem* item);
    void SetSelectionHandler(std::function<void(const std::string&)> handler);
    void SetActionHandler(std::function<void()> handler);
    void SetTitle(const std::string& title);
    void SetShowDescriptions(bool showDescriptions);

    ItemObjectList* GetItems() const { return items_; }
    QObject* GetItemsObject() const;

Q_SIGNALS:
    void titleChanged();
    void selectionModeChanged();
    void showDescriptionsChanged();
    void actionTitleChanged();

public Q_SLOTS:
    void handleAction();

public:
    Q_INVOKABLE void handleItemSelection(const QString& item_id);

private:
    std::function<void(const std::string&)> selectionHandler_;
    std::function<void()> actionHandler_;
    int selectionMode_;
    bool showDescriptions_ = true;
    QString title_;
    QString icon_;
    QString actionTitle_;
    ItemObjectList* items_;
};
