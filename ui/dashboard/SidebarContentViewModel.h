// The main window's sidebar page: the tree of sidebar entries, the view and model of the content
// area, and the selection. What an entry means is the owner's: every selection goes to the
// installed handler, and only when it agrees is the entry marked.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ui/dashboard/SidebarItemData.h"
#include "ui/framework/DVBaseQMLModel.h"

class ItemObjectList;

class SidebarContentViewModel : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(QString contentView READ GetContentView WRITE setContentView NOTIFY contentViewChanged)
    Q_PROPERTY(QObject* contentViewModel READ GetContentViewModel NOTIFY contentViewChanged)
    Q_PROPERTY(QObject* sidebarItems READ GetSidebarItemsObject CONSTANT)
public:
    using SelectionHandler = std::function<bool(std::string)>;

    explicit SidebarContentViewModel(const std::vector<SidebarItemDescription>& items);
    ~SidebarContentViewModel() override;

    void SetSelectionHandler(SelectionHandler handler);
    // Any thread: the view and its model change together on the GUI thread, where the view reads
    // them, and the change is announced there also when both stayed the same.
    void SetContent(const std::string& view, std::shared_ptr<QObject> model);
    // Any thread; top-level entries only, the first whose title is equal.
    void SetSidebarItemVisibile(const QString& title, bool visible);

    QString GetContentView() const { return contentView_; }
    QObject* GetContentViewModel() const { return contentViewModel_.get(); }
    QObject* GetSidebarItemsObject() const;
    ItemObjectList* GetSidebarItems() const { return sidebarItems_; }
    // The top-level entries in order; fixed once constructed, so any thread may read it.
    const std::vector<SidebarItemData*>& GetEntries() const { return entries_; }
    // GUI thread.
    SidebarItemData* GetSelectedItem() const { return selectedItem_; }

    void setContentView(const QString& view);

public Q_SLOTS:
    void handleSelection(QString title);

Q_SIGNALS:
    void contentViewChanged();

private:
    SidebarItemData* FindEntry(const QString& title) const;

    ItemObjectList* sidebarItems_ = nullptr;
    std::vector<SidebarItemData*> entries_;
    SidebarItemData* selectedItem_ = nullptr;
    mutable std::mutex handlerLock_;
    SelectionHandler selectionHandler_;
    QString contentView_;
    std::shared_ptr<QObject> contentViewModel_;
};
