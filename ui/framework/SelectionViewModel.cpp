#include "ui/framework/SelectionViewModel.h"

#include "ui/framework/ItemObjectList.h"

SelectionViewItem::SelectionViewItem(QObject* parent, const QString& uniqueId, const QString& image,
                                     const QString& title, const QString& desc, bool isHighlighted)
    : QObject(parent), uniqueId_(uniqueId), image_(image), title_(title), desc_(desc), isHighlighted_(isHighlighted)
{
}

SelectionViewModel::SelectionViewModel(int selectionMode, const std::string& title, const std::string& icon)
    : selectionMode_(selectionMode), title_(QmlText(title)), icon_(QmlText(icon)),
      items_(new ItemObjectList(this, nullptr))
{
    MoveToGuiThread();
}

QObject* SelectionViewModel::GetItemsObject() const
{
    return items_;
}

void SelectionViewModel::SetItems(std::vector<SelectionItemInfo> items)
{
    OnModelThread([this, items = std::move(items)] {
        std::vector<QObject*> previous;
        for (qint64 row = 0; row < items_->GetCount(); ++row)
            previous.push_back(items_->getObjectAtIndex(row));
        items_->Clear();
        // Replaced entries would otherwise live as long as the model does.
        for (QObject* old : previous) {
            if (old->parent() == this)
                old->deleteLater();
        }
        for (const auto& info : items) {
            items_->AddObject(static_cast<QObject*>(new SelectionViewItem(
                this, QmlText(info.uniqueId), QmlText(info.image), QmlText(info.title), QmlText(info.desc),
                info.isHighlighted)));
        }
    });
}

void SelectionViewModel::AddItem(SelectionViewItem* item)
{
    items_->AddObject(static_cast<QObject*>(item));
}

void SelectionViewModel::SetSelectionHandler(std::function<void(const std::string&)> handler)
{
    selectionHandler_ = std::move(handler);
}

void SelectionViewModel::SetActionHandler(std::function<void()> handler)
{
    actionHandler_ = std::move(handler);
}

void SelectionViewModel::SetTitle(const std::string& title)
{
    OnModelThread([this, text = QmlText(title)] {
        title_ = text;
        Q_EMIT titleChanged();
    });
}

void SelectionViewModel::SetShowDescriptions(bool showDescriptions)
{
    OnModelThread([this, showDescriptions] {
        showDescriptions_ = showDescriptions;
        Q_EMIT showDescriptionsChanged();
    });
}

void SelectionViewModel::handleAction()
{
    if (actionHandler_)
        actionHandler_();
}

void SelectionViewModel::handleItemSelection(const QString& item_id)
{
    if (selectionHandler_)
        selectionHandler_(Utf8Text(item_id));
}
