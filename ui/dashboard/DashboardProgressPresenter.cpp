/*
 * Shows an operation's progress as one entry in the activity centre. The constructor prepares the
 * entry, BeginProgress adds it, and EndProgress or the destructor removes it by its id. Totals and
 * amounts become a percentage on the entry, while a cancel, from the entry or from code, sets a
 * shared flag that the operation must poll through IsCancelled. The centre is looked up for each
 * call and skipped when there is none.
 */
#include "ui/dashboard/DashboardProgressPresenter.h"

#include "core/text/StringConversions.h"
#include "profiles/engine/HeadlessProgressPresenter.h"
#include "ui/framework/DVBaseQMLModel.h"
#include "ui/framework/DVUINotificationItem.h"
#include "ui/workflows/UIActivityHandler.h"

namespace VMRAppCommon {

namespace {

constexpr char kIdPrefix[] = "com.orvane.dashboardprogress.";
constexpr char kResourcePrefix[] = "qrc:/Common/Resources/";
constexpr char kCloseIcon[] = "qrc:/Common/Resources/close_gray_64.png";

std::string IdOf(const void* presenter)
{
    // Unique among the live presenters; an entry leaves with its presenter, so a later presenter
    // at the same address takes over nothing that is still shown.
    return kIdPrefix + std::to_string(static_cast<long long>(reinterpret_cast<intptr_t>(presenter)));
}

}  // namespace

DashboardProgressPresenter::DashboardProgressPresenter(bool cancelable, const std::u16string& icon, int priority,
                                                       std::function<bool()> isCancelled,
                                                       std::function<void(void*)> cancelCallback)
    : id_(IdOf(this)), isCancelled_(std::move(isCancelled)), cancel_(std::make_shared<CancelState>())
{
    cancel_->callback = std::move(cancelCallback);
    item_ = MakeViewModel<DVUINotificationItem>(std::string(id_), DVUINotificationItem::PROGRESS_NOTIFICATION,
                                                priority,
                                                kResourcePrefix + DraveneStringUtilities::UTF16ToUTF8(icon),
                                                std::string(), true);
    if (cancelable) {
        item_->SetAction(kCloseIcon, [] {});
        // The action holds the cancel state, not the presenter, so a late click still finds a live
        // object.
        item_->SetAuxAction([state = cancel_] { state->Cancel(); });
    }
}

DashboardProgressPresenter::~DashboardProgressPresenter()
{
    // Covers an operation that ends without EndProgress, for instance by an exception.
    if (auto centre = UIActivityHandler::GetInstance())
        centre->RemoveItem(id_);
}

void DashboardProgressPresenter::BeginProgress()
{
    if (auto centre = UIActivityHandler::GetInstance())
        centre->AddItem(item_, true, false);
}

void DashboardProgressPresenter::EndProgress()
{
    if (auto centre = UIActivityHandler::GetInstance())
        centre->RemoveItem(id_);
}

void DashboardProgressPresenter::SetTotal(int64_t total)
{
    // A new total starts the count again at 0.
    total_.store(total == 0 ? 1 : total);
    current_.store(0);
}

void DashboardProgressPresenter::AddProgress(int64_t amount)
{
    // fetch_add returns the value before the addition, so the amount is added again to get the new
    // sum. With a total of 200, adding 50 twice shows 25 and then 50 percent.
    const int64_t current = current_.fetch_add(amount) + amount;
    item_->SetProgress(static_cast<double>(current) * 100.0 / static_cast<double>(total_.load()));
}

void DashboardProgressPresenter::SetStatusText(std::u16string text)
{
    item_->SetTitle(DraveneStringUtilities::UTF16ToUTF8(text));
}

bool DashboardProgressPresenter::IsCancelled()
{
    // Either source is enough: the user's cancel or the operation's own test, which may be empty.
    return cancel_->cancelled.load() || (isCancelled_ && isCancelled_());
}

void DashboardProgressPresenter::Cancel()
{
    cancel_->Cancel();
}

void DashboardProgressPresenter::CancelState::Cancel()
{
    // The flag is set first, so a callback that asks IsCancelled already gets true. The callback
    // runs again on each further cancel.
    cancelled.store(true);
    if (callback)
        callback(nullptr);
}

void PublishDashboardProgressPresenters()
{
    SetDashboardPresenterFactory([](const std::string&, bool cancellable, const std::u16string& icon, int priority,
                                    std::function<bool()> isCancelled)
                                     -> std::shared_ptr<DraveneCommon::ICancelableProgressPresenter> {
        // No cancel callback is passed, so these operations learn of a cancel only by asking
        // IsCancelled.
        return std::make_shared<DashboardProgressPresenter>(cancellable, icon, priority, std::move(isCancelled));
    });
}

void UnpublishDashboardProgressPresenters()
{
    SetDashboardPresenterFactory(nullptr);
}

}  // namespace VMRAppCommon
