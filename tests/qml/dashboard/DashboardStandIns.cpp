/*
 * Builds sidebar and dashboard models in memory, so that views can be driven without the real
 * program behind them. A sidebar is made once from a list of entry texts; after that,
 * handleSelection moves a single selected entry and logs each request, while entry() lets a test
 * look up an entry by title. The dashboard model holds a chart series of (seconds since epoch,
 * count) pairs, replaced as a whole and read back by index. Objects are tied together through
 * QObject parents, so deleting a model deletes its lists and entries.
 */
#include "tests/qml/dashboard/DashboardStandIns.h"

#include <QMetaObject>

namespace VelmoorViewTest {

SidebarEntryStandIn::SidebarEntryStandIn(QObject* parent, QString title, QString icon)
    : QObject(parent), title_(std::move(title)), icon_(std::move(icon)), subItems_(new ItemObjectList(this, nullptr))
{
}

void SidebarEntryStandIn::setSelected(bool selected)
{
    // An unchanged value emits nothing, so a test that counts selectedChanged sees real changes
    // only.
    if (selected_ == selected)
        return;
    selected_ = selected;
    Q_EMIT selectedChanged();
}

void SidebarEntryStandIn::setVisible(bool visible)
{
    if (visible_ == visible)
        return;
    visible_ = visible;
    Q_EMIT visibleChanged();
}

SidebarStandIn::SidebarStandIn(QObject* parent, const std::vector<SidebarEntryText>& entries)
    : QObject(parent), sidebarItems_(new ItemObjectList(this, nullptr))
{
    for (const auto& text : entries) {
        auto* entry = new SidebarEntryStandIn(this, text.title, text.icon);
        // Each sub-entry has its entry as parent, and the entry has the sidebar, so the lists need
        // not delete what they hold.
        for (const auto& [title, icon] : text.subItems)
            entry->SubList()->AddObject(static_cast<QObject*>(new SidebarEntryStandIn(entry, title, icon)));
        sidebarItems_->AddObject(static_cast<QObject*>(entry));
    }
}

QObject* SidebarStandIn::entry(const QString& title) const
{
    // Looks at an entry, then at its sub-entries, before going on to the next entry. With equal
    // titles the first in that order wins.
    for (qint64 i = 0; i < sidebarItems_->GetCount(); ++i) {
        auto* candidate = qobject_cast<SidebarEntryStandIn*>(sidebarItems_->getObjectAtIndex(i));
        if (candidate->title() == title)
            return candidate;
        for (qint64 k = 0; k < candidate->SubList()->GetCount(); ++k) {
            auto* sub = qobject_cast<SidebarEntryStandIn*>(candidate->SubList()->getObjectAtIndex(k));
            if (sub->title() == title)
                return sub;
        }
    }
    return nullptr;
}

void SidebarStandIn::setContent(const QString& view, QObject* model)
{
    // Both values are stored before the one signal that the two properties share; a binding that
    // runs on it never sees the new view with the old model.
    contentView_ = view;
    contentViewModel_ = model;
    Q_EMIT contentViewChanged();
}

void SidebarStandIn::handleSelection(const QString& title)
{
    // Logged before the refusal check, so selections() also lists refused and unknown titles.
    selections_ << title;
    if (refused.contains(title))
        return;
    // Only top-level entries are searched: the title of a sub-entry is logged but leaves the
    // selection where it was.
    for (qint64 i = 0; i < sidebarItems_->GetCount(); ++i) {
        auto* candidate = qobject_cast<SidebarEntryStandIn*>(sidebarItems_->getObjectAtIndex(i));
        if (candidate->title() != title)
            continue;
        // The old entry is cleared first, so two are never selected at once. Choosing the selected
        // entry again skips this and emits no signal.
        if (selected_ && selected_ != candidate)
            selected_->setSelected(false);
        candidate->setSelected(true);
        selected_ = candidate;
        return;
    }
}

DashStandIn::DashStandIn(QObject* parent)
    : QObject(parent),
      notificationList_(new ItemObjectList(this, nullptr)),
      taskList_(new ItemObjectList(this, nullptr)),
      activityList_(new ItemObjectList(this, nullptr)),
      statsInfoList_(new ItemObjectList(this, nullptr))
{
}

void DashStandIn::AddStat(const QString& icon, const QStringList& lines)
{
    statsInfoList_->AddObject(static_cast<QObject*>(new DashStatStandIn(statsInfoList_, icon, lines)));
}

void DashStandIn::SetChart(const QDateTime& firstDay, const std::vector<int64_t>& counts)
{
    chart_.clear();
    QDateTime day = firstDay;
    for (int64_t count : counts) {
        chart_.emplace_back(day.toSecsSinceEpoch(), count);
        // Steps by calendar day, not by 86400 seconds, so local midnights stay midnights when the
        // clocks change.
        day = day.addDays(1);
    }
    Q_EMIT backupChartStatsChanged();
}

void DashStandIn::setChartCounts(const QDate& firstDay, const QVariantList& counts)
{
    std::vector<int64_t> values;
    // A value that does not convert to a number counts as 0 and still takes up its day.
    for (const QVariant& count : counts)
        values.push_back(count.toLongLong());
    SetChart(firstDay.startOfDay(), values);
}

qint64 DashStandIn::getBackupCountAtIndex(int index) const
{
    // The range is checked before the cast, since a negative index would turn into a huge size_t.
    // Outside the series the count is 0, and the time below is an invalid QDateTime.
    return index >= 0 && index < getChartValueCount() ? chart_[static_cast<size_t>(index)].second : 0;
}

QDateTime DashStandIn::getTimeAtIndex(int index) const
{
    return index >= 0 && index < getChartValueCount()
               ? QDateTime::fromSecsSinceEpoch(chart_[static_cast<size_t>(index)].first)
               : QDateTime();
}

std::vector<SidebarEntryText> ProgramSidebarEntries()
{
    const QString icons = QStringLiteral("qrc:/Common/Resources/");
    return {
        {QStringLiteral("General"), QString(), {}},
        {QStringLiteral("Dashboard"), icons + QStringLiteral("dashboard_white_40.png"), {}},
        {QStringLiteral("Storage Spaces"), icons + QStringLiteral("spaces_white_40.png"), {}},
        {QStringLiteral("My Backups"), QString(), {}},
        {QStringLiteral("My Backup Profiles"), icons + QStringLiteral("local_profiles_white_40.png"), {}},
        {QStringLiteral("Exclusive Tools"), QString(), {}},
        {QStringLiteral("Import"), icons + QStringLiteral("import_header_white_40.png"),
         {{QStringLiteral("Import Data"), icons + QStringLiteral("import_data_white_40.png")},
          {QStringLiteral("Open Backup Archive"), icons + QStringLiteral("open_archive_white_40.png")}}},
        {QStringLiteral("Search"), icons + QStringLiteral("search_data_white_40.png"), {}},
        {QStringLiteral("Convert"), icons + QStringLiteral("convert_data_white_40.png"), {}},
        {QStringLiteral("Preferences"), icons + QStringLiteral("preferences_white_40.png"), {}},
        {QStringLiteral("Help"), icons + QStringLiteral("help_40.png"), {}},
    };
}

}  // namespace VelmoorViewTest
