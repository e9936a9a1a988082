/*
 * Holds one sidebar entry with its fixed texts, its nested entries and two atomic flags that other
 * threads may set while the view reads them.
 */
#include "ui/dashboard/SidebarItemData.h"

#include "ui/framework/DVBaseQMLModel.h"
#include "ui/framework/ItemObjectList.h"

SidebarItemData::SidebarItemData(QObject* parent, const std::string& title, const std::string& icon,
                                 const std::vector<SidebarItemDescription>& subItems)
    : QObject(parent), title_(QmlText(title)), icon_(QmlText(icon))
{
    subItems_ = new ItemObjectList(this, nullptr);
    // Recurses to any depth of the description; an entry without children gets an empty list, not
    // null.
    for (const auto& sub : subItems)
        subItems_->AddObject(static_cast<QObject*>(new SidebarItemData(this, sub.title, sub.icon, sub.subItems)));
}

QObject* SidebarItemData::GetSubItemsObject() const
{
    return subItems_;
}

void SidebarItemData::SetSelected(bool selected)
{
    // Stored before the signal, so a slot that reads the flag sees the new value. On the entry's
    // own thread the signal is emitted before this returns.
    selected_.store(selected);
    QMetaObject::invokeMethod(this, [this] { Q_EMIT selectedChanged(); }, Qt::AutoConnection);
}

void SidebarItemData::SetVisible(bool visible)
{
    visible_.store(visible);
    QMetaObject::invokeMethod(this, [this] { Q_EMIT visibleChanged(); }, Qt::AutoConnection);
}

void SidebarItemData::setSelected(bool selected)
{
    // The exchange yields the old value in one atomic step: true over true emits nothing, true
    // over false emits once.
    if (selected_.exchange(selected) != selected)
        Q_EMIT selectedChanged();
}

void SidebarItemData::setVisible(bool visible)
{
    if (visible_.exchange(visible) != visible)
        Q_EMIT visibleChanged();
}
