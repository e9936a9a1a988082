// Models with the property names, signals and calls of the sidebar page's and the dashboard's view
// models, for the views' tests and pictures: entries that select themselves as the page's handler
// allows, and a chart series set from the test.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "ui/framework/ItemObjectList.h"

namespace VelmoorViewTest {

class SidebarEntryStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString icon READ icon CONSTANT)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY visibleChanged)
    Q_PROPERTY(QObject* subItems READ subItems CONSTANT)
public:
    SidebarEntryStandIn(QObject* parent, QString title, QString icon);

    QString title() const { return title_; }
    QString icon() const { return icon_; }
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    bool visible() const { return visible_; }
    void setVisible(bool visible);
    QObject* subItems() const { return subItems_; }
    ItemObjectList* SubList() const { return subItems_; }

Q_SIGNALS:
    void selectedChanged();
    void visibleChanged();

private:
    QString title_;
    QString icon_;
    bool selected_ = false;
    bool visible_ = true;
    ItemObjectList* subItems_;
};

// One entry of the list the page is built from: title, icon (empty for a header), sub-entries.
struct SidebarEntryText {
    QString title;
    QString icon;
    std::vector<std::pair<QString, QString>> subItems;
};

class SidebarStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString contentView READ contentView NOTIFY contentViewChanged)
    Q_PROPERTY(QObject* contentViewModel READ contentViewModel NOTIFY contentViewChanged)
    Q_PROPERTY(QObject* sidebarItems READ sidebarItems CONSTANT)
public:
    SidebarStandIn(QObject* parent, const std::vector<SidebarEntryText>& entries);

    QString contentView() const { return contentView_; }
    QObject* contentViewModel() const { return contentViewModel_; }
    QObject* sidebarItems() const { return sidebarItems_; }

    // Titles the handler answers with false: the selection then stays.
    QStringList refused;

    Q_INVOKABLE QObject* entry(const QString& title) const;
    Q_INVOKABLE QStringList selections() const { return selections_; }
    Q_INVOKABLE void setContent(const QString& view, QObject* model);
    Q_INVOKABLE void refuse(const QString& title) { refused << title; }

public Q_SLOTS:
    void handleSelection(const QString& title);

Q_SIGNALS:
    void contentViewChanged();

private:
    ItemObjectList* sidebarItems_;
    SidebarEntryStandIn* selected_ = nullptr;
    QStringList selections_;
    QString contentView_;
    QObject* contentViewModel_ = nullptr;
};

class DashStatStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString icon MEMBER icon_ CONSTANT)
    Q_PROPERTY(QStringList lines MEMBER lines_ CONSTANT)
public:
    DashStatStandIn(QObject* parent, QString icon, QStringList lines)
        : QObject(parent), icon_(std::move(icon)), lines_(std::move(lines))
    {
    }

private:
    QString icon_;
    QStringList lines_;
};

class DashStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* notificationList READ notificationList CONSTANT)
    Q_PROPERTY(QObject* taskList READ taskList CONSTANT)
    Q_PROPERTY(QObject* activityList READ activityList CONSTANT)
    Q_PROPERTY(QObject* statsInfoList READ statsInfoList CONSTANT)
public:
    explicit DashStandIn(QObject* parent);

    QObject* notificationList() const { return notificationList_; }
    QObject* taskList() const { return taskList_; }
    QObject* activityList() const { return activityList_; }
    QObject* statsInfoList() const { return statsInfoList_; }

    void AddStat(const QString& icon, const QStringList& lines);
    // Consecutive days from the given local midnight, one count each.
    void SetChart(const QDateTime& firstDay, const std::vector<int64_t>& counts);

    // From QML: the counts of consecutive days from the given day's local midnight.
    Q_INVOKABLE void setChartCounts(const QDate& firstDay, const QVariantList& counts);
    Q_INVOKABLE void addStatLines(const QString& icon, const QStringList& lines) { AddStat(icon, lines); }

    Q_INVOKABLE int getChartValueCount() const { return static_cast<int>(chart_.size()); }
    Q_INVOKABLE qint64 getBackupCountAtIndex(int index) const;
    Q_INVOKABLE QDateTime getTimeAtIndex(int index) const;

Q_SIGNALS:
    void backupChartStatsChanged();

private:
    ItemObjectList* notificationList_;
    ItemObjectList* taskList_;
    ItemObjectList* activityList_;
    ItemObjectList* statsInfoList_;
    std::vector<std::pair<int64_t, int64_t>> chart_;
};

// The entries of the program's sidebar, in its order.
std::vector<SidebarEntryText> ProgramSidebarEntries();

}  // namespace VelmoorViewTest
