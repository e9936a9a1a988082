#include "ui/finder/StoreContentViewModel.h"

#include <QPointer>
#include <QThread>

#include "assets/AssetFolder.h"
#include "assets/AssetStore.h"
#include "assets/AssetStoreBase.h"
#include "core/threads/ThreadHelpers.h"
#include "core/time/UserLocaleDates.h"
#include "profiles/engine/IVMRProfile.h"
#include "ui/finder/StoreFolderInfo.h"
#include "ui/finder/StoreInfo.h"
#include "ui/framework/AppInstance.h"
#include "ui/framework/ItemObjectList.h"

namespace {

constexpr const char* kDefaultReloadText = "Loading folders ...";

std::string ProfileTitle(const std::shared_ptr<VMRAppCommon::IVMRProfile>& profile)
{
    const std::u16string name = profile->GetProfileName();
    return Utf8Text(QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size())));
}

// The date as the application writes short dates, taken at the start of that day.
std::string ShortDateText(const QDate& date)
{
    const QDateTime start = date.startOfDay();
    if (QObject* application = VMRAppCommon::GetAppObject()) {
        QString text;
        if (QMetaObject::invokeMethod(application, "getShortFormatDate", Qt::DirectConnection,
                                      Q_RETURN_ARG(QString, text), Q_ARG(QDateTime, start)))
            return Utf8Text(text);
    }
    return Utilities::FormatUserLocaleDate(start.toSecsSinceEpoch());
}

}  // namespace

// One row as a reload found it: what to build again, and the row the new one replaces.
struct StoreContentViewModel::RowPlan {
    QPointer<StoreInfo> row;
    StorePtr store;
    ProfilePtr profile;
    std::string title;
};

StoreContentViewModel::StoreContentViewModel()
    : storeList_(new ItemObjectList(this, nullptr)),
      dateFilterValueFirst_(QDate::currentDate()),
      dateFilterValueSecond_(QDate::currentDate()),
      reloadText_(QString::fromLatin1(kDefaultReloadText))
{
}

StoreContentViewModel::StoreContentViewModel(const std::string& title, bool showSnapshot) : StoreContentViewModel()
{
    title_ = QmlText(title);
    showSnapshot_ = showSnapshot;
    MoveToGuiThread();
}

StoreContentViewModel::~StoreContentViewModel() = default;

void StoreContentViewModel::RunOnModelThread(const std::function<void()>& step)
{
    if (thread() == QThread::currentThread()) {
        step();
        return;
    }
    DraveneCommon::PostToObjectThread(this, step, DraveneCommon::ObjectThreadConnection::BlockingQueued);
}

template <class Signal>
void StoreContentViewModel::EmitOnModelThread(Signal signal)
{
    if (thread() == QThread::currentThread()) {
        Q_EMIT(this->*signal)();
        return;
    }
    QMetaObject::invokeMethod(this, [this, signal] { Q_EMIT(this->*signal)(); }, Qt::QueuedConnection);
}

void StoreContentViewModel::InsertRow(StoreInfo* row)
{
    row->moveToThread(storeList_->thread());
    RunOnModelThread([this, row] {
        row->setParent(storeList_);
        storeList_->AddObject(row);
        row->FollowChanges();
    });
}

void StoreContentViewModel::AddProfileStores(const ProfilePtr& profile, bool sourceRole)
{
    if (!profile)
        return;
    const auto stores = profile->GetStores(sourceRole ? 0 : 2);
    if (stores.empty())
        return;
    InsertRow(new StoreInfo(nullptr, ProfileTitle(profile), stores.front(), profile, snapshotTime_.load()));
}

void StoreContentViewModel::AddStore(const StorePtr& store, const std::string& title)
{
    InsertRow(new StoreInfo(nullptr, title, store, nullptr, snapshotTime_.load()));
}

void StoreContentViewModel::SetAction(const std::string& title, std::function<void()> handler)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        actionHandler_ = std::move(handler);
        actionTitle_ = QmlText(title);
    }
    EmitOnModelThread(&StoreContentViewModel::actionTitleChanged);
}

void StoreContentViewModel::SetAuxAction(const std::string& title, std::function<void()> handler)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        auxHandler_ = std::move(handler);
        auxButtonTitle_ = QmlText(title);
    }
    EmitOnModelThread(&StoreContentViewModel::auxTitleChanged);
}

void StoreContentViewModel::SetSelectionOption(const std::string& label, bool state)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        selOptionLabel_ = QmlText(label);
        selOptionState_ = state;
    }
    EmitOnModelThread(&StoreContentViewModel::selectionOptionChanged);
}

bool StoreContentViewModel::GetSelectionOptionState() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return selOptionState_;
}

void StoreContentViewModel::SetDateFilterEnabled(bool enabled)
{
    if (!enabled) {
        dateFilterMode_.store(-2);
    } else {
        int hidden = -2;
        dateFilterMode_.compare_exchange_strong(hidden, -1);
    }
    EmitOnModelThread(&StoreContentViewModel::dateFilterChanged);
}

DateFilterTerms StoreContentViewModel::GetDateFilterTerms() const
{
    QDate first;
    QDate second;
    {
        std::lock_guard<std::mutex> hold(lock_);
        first = dateFilterValueFirst_;
        second = dateFilterValueSecond_;
    }
    switch (dateFilterMode_.load()) {
    case 0: return {{"before", ShortDateText(first)}};
    case 1: return {{"after", ShortDateText(first)}};
    case 2:
        if (first > second)
            std::swap(first, second);
        return {{"after", ShortDateText(first)}, {"before", ShortDateText(second)}};
    default: return {};
    }
}

void StoreContentViewModel::SetReloadText(const std::string& text)
{
    std::lock_guard<std::mutex> hold(lock_);
    reloadText_ = QmlText(text);
}

ContentSelection StoreContentViewModel::TakeSelection()
{
    ContentSelection selection;
    RunOnModelThread([this, &selection] {
        selection.snapshotTime = snapshotTime_.load();
        for (qint64 index = 0; index < storeList_->GetCount(); ++index) {
            auto* row = static_cast<StoreInfo*>(storeList_->getObjectAtIndex(index));
            if (row == nullptr)
                continue;
            StoreChoice choice;
            choice.store = row->GetStore();
            choice.profile = row->GetProfile();
            choice.title = row->GetTitle();
            choice.viewMode = row->GetViewMode();
            choice.snapshotTime = row->GetSnapshotTime();
            if (StoreFolderInfo* root = row->GetRootFolder()) {
                root->VisitEntries([&choice](StoreFolderInfo* entry) {
                    if (entry->IsGroup() || !entry->IsSelected() || !entry->GetFolder())
                        return;
                    choice.folders.push_back(ChosenFolder{entry->GetFolder()->GetFolderId(), entry->GetFolder(),
                                                          Utf8Text(entry->GetName()), Utf8Text(entry->GetTag())});
                });
            }
            selection.stores.push_back(std::move(choice));
        }
    });
    selection.selectionOption = GetSelectionOptionState();
    selection.dateFilterTerms = GetDateFilterTerms();
    return selection;
}

void StoreContentViewModel::ForEachStore(const std::function<void(StoreInfo*)>& visit)
{
    for (qint64 index = 0; index < storeList_->GetCount(); ++index) {
        if (auto* row = static_cast<StoreInfo*>(storeList_->getObjectAtIndex(index)))
            visit(row);
    }
}

void StoreContentViewModel::IterateFoldersRecursive(const std::function<void(StoreFolderInfo*)>& visit)
{
    ForEachStore([&visit](StoreInfo* row) {
        if (StoreFolderInfo* root = row->GetRootFolder())
            root->ForEachFolder(visit);
    });
}

void StoreContentViewModel::ReloadContent()
{
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, [this] { ReloadContent(); }, Qt::QueuedConnection);
        return;
    }
    std::vector<RowPlan> plans;
    ForEachStore([&plans](StoreInfo* row) {
        // A row without profile keeps its title.
        plans.push_back(RowPlan{row, row->GetStore(), row->GetProfile(),
                                row->GetProfile() ? ProfileTitle(row->GetProfile()) : row->GetTitle()});
    });
    const int64_t snapshotTime = snapshotTime_.load();
    const unsigned generation = ++reloadGeneration_;
    {
        std::lock_guard<std::mutex> hold(lock_);
        busyText_ = reloadText_;
    }
    Q_EMIT busyChanged();

    QThread* home = thread();
    auto build = [plans, snapshotTime, home] {
        std::vector<StoreInfo*> rows;
        for (const RowPlan& plan : plans) {
            auto* row = new StoreInfo(nullptr, plan.title, plan.store, plan.profile, snapshotTime);
            row->moveToThread(home);
            rows.push_back(row);
        }
        return rows;
    };
    std::shared_ptr<DVBaseQMLModel> self;
    try {
        self = shared_from_this();
    } catch (const std::bad_weak_ptr&) {
    }
    if (!self) {
        // A model nobody shares (a test's own) has no owner to keep it alive for a worker.
        SwapRows(std::move(plans), build(), generation);
        return;
    }
    // Loading a large backup's trees takes long: build them away from the window.
    DraveneCommon::RunDetached([self, plans, build, generation] {
        std::vector<StoreInfo*> rows = build();
        auto* model = static_cast<StoreContentViewModel*>(self.get());
        DraveneCommon::PostToObjectThread(
            model, [self, model, plans, rows, generation] { model->SwapRows(plans, rows, generation); },
            DraveneCommon::ObjectThreadConnection::Queued);
    });
}

void StoreContentViewModel::SwapRows(std::vector<RowPlan> plans, std::vector<StoreInfo*> built, unsigned generation)
{
    if (generation != reloadGeneration_) {
        // A later snapshot change overtook this one: its rows are the ones to show.
        for (StoreInfo* row : built)
            delete row;
        return;
    }
    for (size_t index = 0; index < built.size(); ++index) {
        StoreInfo* fresh = built[index];
        StoreInfo* old = plans[index].row.data();
        if (old == nullptr || old->parent() != storeList_) {
            delete fresh;
            continue;
        }
        fresh->setViewMode(old->GetViewMode());
        if (old->GetRootFolder() && fresh->GetRootFolder()) {
            StoreFolderInfo::MarksById marks;
            old->GetRootFolder()->CollectMarks(marks);
            fresh->GetRootFolder()->ApplyMarks(marks);
        }
        fresh->setParent(storeList_);
        storeList_->RemoveObjects([old](const ItemObjectList::Item& item) { return item.get() == old; });
        old->deleteLater();
        storeList_->AddObject(fresh);
        fresh->FollowChanges();
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        busyText_.clear();
    }
    Q_EMIT busyChanged();
}

QObject* StoreContentViewModel::GetStoreList() const
{
    return storeList_;
}

QString StoreContentViewModel::GetActionTitle() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return actionTitle_;
}

QString StoreContentViewModel::GetAuxButtonTitle() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return auxButtonTitle_;
}

QString StoreContentViewModel::GetSelOptionLabel() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return selOptionLabel_;
}

QDate StoreContentViewModel::GetDateFilterValueFirst() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return dateFilterValueFirst_;
}

QDate StoreContentViewModel::GetDateFilterValueSecond() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return dateFilterValueSecond_;
}

QString StoreContentViewModel::GetBusyText() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return busyText_;
}

void StoreContentViewModel::SetLeftOut(const std::vector<std::string>& lines)
{
    QString text;
    for (const auto& line : lines)
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + QString::fromStdString(line);
    {
        std::lock_guard<std::mutex> hold(lock_);
        leftOutText_ = text;
    }
    EmitOnModelThread(&StoreContentViewModel::leftOutChanged);
}

QString StoreContentViewModel::GetLeftOutText() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return leftOutText_;
}

void StoreContentViewModel::setTitle(const QString& title)
{
    if (title_ == title)
        return;
    title_ = title;
    Q_EMIT titleChanged();
}

// The QML writes: store and signal only when the value differs.
namespace {
template <class Value>
bool StoreChanged(std::mutex& lock, Value& field, const Value& value)
{
    std::lock_guard<std::mutex> hold(lock);
    if (field == value)
        return false;
    field = value;
    return true;
}
}  // namespace

void StoreContentViewModel::setActionTitle(const QString& title)
{
    if (StoreChanged(lock_, actionTitle_, title))
        Q_EMIT actionTitleChanged();
}

void StoreContentViewModel::setAuxButtonTitle(const QString& title)
{
    if (StoreChanged(lock_, auxButtonTitle_, title))
        Q_EMIT auxTitleChanged();
}

void StoreContentViewModel::setSelOptionLabel(const QString& label)
{
    if (StoreChanged(lock_, selOptionLabel_, label))
        Q_EMIT selectionOptionChanged();
}

void StoreContentViewModel::setSelOptionState(bool state)
{
    if (StoreChanged(lock_, selOptionState_, state))
        Q_EMIT selectionOptionChanged();
}

void StoreContentViewModel::setDateFilterMode(int mode)
{
    if (dateFilterMode_.exchange(mode) != mode)
        Q_EMIT dateFilterChanged();
}

void StoreContentViewModel::setDateFilterValueFirst(const QDate& date)
{
    if (StoreChanged(lock_, dateFilterValueFirst_, date))
        Q_EMIT dateFilterChanged();
}

void StoreContentViewModel::setDateFilterValueSecond(const QDate& date)
{
    if (StoreChanged(lock_, dateFilterValueSecond_, date))
        Q_EMIT dateFilterChanged();
}

void StoreContentViewModel::setShowSnapshot(bool show)
{
    if (showSnapshot_ == show)
        return;
    showSnapshot_ = show;
    Q_EMIT showSnapshotChanged();
}

void StoreContentViewModel::handleActionClicked()
{
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> hold(lock_);
        handler = actionHandler_;
    }
    if (handler)
        handler();
}

void StoreContentViewModel::handleAuxClicked()
{
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> hold(lock_);
        handler = auxHandler_;
    }
    if (handler)
        handler();
}

void StoreContentViewModel::handleSnapshotChanged(int snapshotMode, const QDateTime& selectedTime)
{
    if (snapshotMode == 1)
        snapshotTime_.store(selectedTime.toSecsSinceEpoch());
    else if (snapshotMode == 2)
        snapshotTime_.store(0);
    else
        snapshotTime_.store(-1);
    ReloadContent();
}
