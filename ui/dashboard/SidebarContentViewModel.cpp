/*
 * Holds the sidebar's entries, the content area's view and model, and the current selection. The
 * constructor builds the entries once, and later lookups go by title over that fixed top level. A
 * selection is first put to the installed handler, and the mark moves only if it agrees. Content
 * changes are carried out on the model's thread, while the handler has its own lock.
 */
#include "ui/dashboard/SidebarContentViewModel.h"

#include "core/threads/ThreadTargets.h"
#include "ui/framework/ItemObjectList.h"

SidebarContentViewModel::SidebarContentViewModel(const std::vector<SidebarItemDescription>& items)
{
    sidebarItems_ = new ItemObjectList(this, nullptr);
    // Built before the move, so the entries exist when the constructor returns.
    for (const auto& description : items) {
        auto* entry = new SidebarItemData(this, description.title, description.icon, description.subItems);
        entries_.push_back(entry);
        sidebarItems_->AddObject(static_cast<QObject*>(entry));
    }
    MoveToGuiThread();
}

SidebarContentViewModel::~SidebarContentViewModel() = default;

QObject* SidebarContentViewModel::GetSidebarItemsObject() const
{
    return sidebarItems_;
}

void SidebarContentViewModel::SetSelectionHandler(SelectionHandler handler)
{
    // Guards only the handler; handleSelection copies it under the same lock.
    std::lock_guard<std::mutex> hold(handlerLock_);
    selectionHandler_ = std::move(handler);
}

void SidebarContentViewModel::SetContent(const std::string& view, std::shared_ptr<QObject> model)
{
    // Assigned where the view reads them: a view reloading on the previous signal must never see
    // the new URL with the old model.
    OnModelThread([this, view = QmlText(view), model = std::move(model)]() mutable {
        // A model that already has a parent keeps it.
        if (model && model->parent() == nullptr) {
            if (QObject* anchor = DraveneCommon::GetMainThreadObject())
                model->setParent(anchor);
        }
        contentView_ = std::move(view);
        contentViewModel_ = std::move(model);
        // Both properties share this signal, so it follows the two assignments.
        Q_EMIT contentViewChanged();
    });
}

// Changes the view and leaves the model as it is. Unlike SetContent it stays silent when the view
// is equal.
void SidebarContentViewModel::setContentView(const QString& view)
{
    if (view == contentView_)
        return;
    contentView_ = view;
    Q_EMIT contentViewChanged();
}

// Sub-entries are not searched, and null means that no title matched.
SidebarItemData* SidebarContentViewModel::FindEntry(const QString& title) const
{
    for (auto* entry : entries_) {
        if (entry->GetTitle() == title)
            return entry;
    }
    return nullptr;
}

void SidebarContentViewModel::SetSidebarItemVisibile(const QString& title, bool visible)
{
    if (auto* entry = FindEntry(title))
        entry->SetVisible(visible);
}

void SidebarContentViewModel::handleSelection(QString title)
{
    SelectionHandler handler;
    {
        std::lock_guard<std::mutex> hold(handlerLock_);
        // Called from a copy outside the lock, so the handler may itself install another one
        // without deadlock.
        handler = selectionHandler_;
    }
    if (!handler || !handler(Utf8Text(title)))
        return;
    // The handler has already acted by now; a title that is not on the top level just leaves the
    // mark unmoved.
    auto* found = FindEntry(title);
    if (!found)
        return;
    found->SetSelected(true);
    // Selecting the same entry again must not clear the mark just set.
    if (selectedItem_ && selectedItem_ != found)
        selectedItem_->SetSelected(false);
    selectedItem_ = found;
}
