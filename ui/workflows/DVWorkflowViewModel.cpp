/*
 * Keeps a workflow's pages as a stack under a lock and reports each change to QML by signal. Stack
 * operations change the data first and then hand the emission to the GUI thread. A nested workflow
 * is an ordinary entry whose model is another object of this class; the parent installs the
 * child's completion handler, which pops the child when it ends. Back is passed down to the
 * innermost plain nested workflow, and a workflow whose last page is popped that way ends as
 * cancelled.
 */
#include "ui/workflows/DVWorkflowViewModel.h"

#include <QQmlEngine>

#include "core/log/GlobalLog.h"

#include <algorithm>
#include "core/threads/ThreadTargets.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/workflows/ProgressViewModel.h"

RibbonButtonModel::RibbonButtonModel(QObject* parent, const QString& icon, const QString& text,
                                     std::function<void()> handler)
    : QObject(parent), icon_(icon), text_(text), handler_(std::move(handler))
{
}

void RibbonButtonModel::handleClicked()
{
    // A button without a handler ignores the click.
    if (handler_)
        handler_();
}

DVWorkflowViewModel::DVWorkflowViewModel()
{
    // Registered by name so that the status can also travel as a signal argument through queued
    // connections.
    qRegisterMetaType<DVWorkflowViewModel::WorkflowResultStatus>("DVWorkflowViewModel::WorkflowResultStatus");
    ribbonButtons_ = new ItemObjectList(this, nullptr);
    MoveToGuiThread();
}

DVWorkflowViewModel::~DVWorkflowViewModel() = default;

void DVWorkflowViewModel::EmitOnGui(std::function<void()> emission)
{
    // Runs the emission at once if the caller is on this object's thread, otherwise queues it
    // there, which keeps the order of calls from one worker. Qt drops a queued call when this
    // object is destroyed first; the bare `this` in the lambdas relies on that.
    QMetaObject::invokeMethod(this, std::move(emission), Qt::AutoConnection);
}

// The page's shared pointers own it; QML must not collect it. A Qt parent would also say so, but
// would delete the page a second time if that parent went before the last pointer.
void DVWorkflowViewModel::AdoptOnGui(const std::shared_ptr<QObject>& model)
{
    if (model)
        QQmlEngine::setObjectOwnership(model.get(), QQmlEngine::CppOwnership);
}

bool DVWorkflowViewModel::PushView(const std::string& view, std::shared_ptr<QObject> model)
{
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        stack_.push_back({view, model});
    }
    // The lambda holds the model, so the page outlives a pop that comes before the emission.
    // Ownership is settled before the signal, since QML receives a bare pointer from it.
    EmitOnGui([this, url = QmlText(view), model] {
        AdoptOnGui(model);
        Q_EMIT pushSubView(url, model.get());
    });
    return true;
}

bool DVWorkflowViewModel::PopView(const std::weak_ptr<QObject>& view)
{
    const std::shared_ptr<QObject> model = view.lock();
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        // The caller names the page it means to close, so a late or repeated call cannot take away
        // another one. With A below B, popping A fails and changes nothing; popping B leaves A. An
        // expired pointer gives null and so does not match a real page.
        if (stack_.empty() || stack_.back().model != model) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: DVWorkflowViewModel::PopView - Failed attempt to pop the wrong view.\n");
            return false;
        }
        stack_.pop_back();
    }
    EmitOnGui([this] { Q_EMIT popSubView(); });
    return true;
}

bool DVWorkflowViewModel::ReplaceView(const std::string& view, std::shared_ptr<QObject> model)
{
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        // A plain nested workflow must leave through its own end, which pops it. A decorative view
        // is not held back here and can be replaced.
        if (!stack_.empty() && stack_.back().view == kWorkflowView) {
            DV_LOG(DraveneCommon::LogError,
                   "%s ERROR: DVWorkflowViewModel::ReplaceView - Failed attempt to replace the subWorkflow view.\n");
            return false;
        }
        // PushView takes the lock again while it is held here, which works because the mutex is
        // recursive.
        if (stack_.empty())
            return PushView(view, std::move(model));
        stack_.back() = {view, model};
    }
    EmitOnGui([this, url = QmlText(view), model] {
        AdoptOnGui(model);
        Q_EMIT replaceSubView(url, model.get());
    });
    return true;
}

std::shared_ptr<QObject> DVWorkflowViewModel::GetActiveView() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return stack_.empty() ? nullptr : stack_.back().model;
}

std::vector<ViewStackEntry> DVWorkflowViewModel::GetStack() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return stack_;
}

size_t DVWorkflowViewModel::GetStackSize() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return stack_.size();
}

bool DVWorkflowViewModel::PushWorkflow(const std::shared_ptr<DVWorkflowViewModel>& child, bool decorative, bool popOnEnd)
{
    if (!child)
        return false;
    std::weak_ptr<DVWorkflowViewModel> weakChild = child;
    child->completionHandler = [parent = this, weakChild, popOnEnd](WorkflowResultStatus status) {
        // Without popOnEnd a completed child stays on the stack and keeps this handler, so a later
        // cancel or failure can still pop it. Those two statuses pop the child in either mode.
        if (!popOnEnd && status == WorkflowResultStatus::Completed)
            return;
        if (auto alive = weakChild.lock()) {
            parent->PopView(std::static_pointer_cast<QObject>(std::static_pointer_cast<DVBaseQMLModel>(alive)));
            alive->completionHandler = nullptr;
        }
    };
    return PushView(decorative ? kDecorativeView : kWorkflowView, child);
}

bool DVWorkflowViewModel::PushWorkflowObject(std::shared_ptr<void> workflow,
                                             const std::shared_ptr<DVWorkflowViewModel>& child, bool decorative)
{
    if (!child)
        return false;
    DVWorkflowViewModel* rawChild = child.get();
    // The child's handler owns the workflow, and the workflow holds the child: an intended cycle
    // that keeps both alive without another owner. Clearing the handler at the end breaks it. Here
    // the status makes no difference, a completed workflow is popped too.
    child->completionHandler = [parent = this, workflow, rawChild](WorkflowResultStatus) mutable {
        // Keeps the workflow (and so its view model) alive until this handler is gone.
        std::shared_ptr<void> keep = workflow;
        parent->PopView(std::static_pointer_cast<QObject>(
            std::static_pointer_cast<DVBaseQMLModel>(rawChild->shared_from_this())));
        rawChild->completionHandler = nullptr;
    };
    return PushView(decorative ? kDecorativeView : kWorkflowView, child);
}

void DVWorkflowViewModel::EndWorkflow(WorkflowResultStatus status)
{
    // The completion handler may pop this model and release its last other owner. This pointer
    // keeps it alive until the signal has been emitted.
    std::shared_ptr<DVBaseQMLModel> self = shared_from_this();
    if (completionHandler) {
        // A copy: the handler usually clears itself while it runs.
        auto handler = completionHandler;
        handler(status);
    }
    EmitOnGui([this, self, status] { Q_EMIT workflowEnded(status); });
}

void DVWorkflowViewModel::OnWorkflowEnded(std::function<void(WorkflowResultStatus)> handler)
{
    // Handlers add up, unlike the single completionHandler. The direct connection runs them inside
    // the emission, thus on the GUI thread, and they are disconnected when this model is
    // destroyed.
    connect(this, &DVWorkflowViewModel::workflowEnded, this, std::move(handler), Qt::DirectConnection);
}

void DVWorkflowViewModel::SetTitle(const std::string& title)
{
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        title_ = QmlText(title);
    }
    EmitOnGui([this] { Q_EMIT titleChanged(); });
}

void DVWorkflowViewModel::SetShowRibbon(bool show)
{
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        showRibbon_ = show;
    }
    // The ribbon's title and visibility share this signal, so QML reads both again when either
    // changes.
    EmitOnGui([this] { Q_EMIT ribbonChanged(); });
}

void DVWorkflowViewModel::SetRibbonButtons(const std::vector<RibbonButtonInfo>& buttons)
{
    // The whole exchange runs on the GUI thread, because the buttons become children of this model
    // and Qt wants a child created in its parent's thread.
    EmitOnGui([this, buttons] {
        std::vector<QObject*> models;
        for (const RibbonButtonInfo& info : buttons)
            models.push_back(new RibbonButtonModel(this, QmlText(info.icon), QmlText(info.text), info.handler));
        // The old buttons are children of this model: delete them with the list's rows.
        const QList<RibbonButtonModel*> old = findChildren<RibbonButtonModel*>(Qt::FindDirectChildrenOnly);
        // The list lets go of the old rows before their buttons are deleted.
        ribbonButtons_->Clear();
        for (RibbonButtonModel* button : old) {
            // The new buttons are already children by now, so the search found them as well. With
            // two old buttons and one new, it returns three; the new one is spared here. Deletion
            // is deferred because the call may come from the click handler of an old button that
            // is still running.
            if (std::find(models.begin(), models.end(), button) == models.end())
                button->deleteLater();
        }
        ribbonButtons_->AddObjects(models);
    });
}

QString DVWorkflowViewModel::GetTitle() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return title_;
}

QString DVWorkflowViewModel::GetRibbonTitle() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return ribbonTitle_;
}

QObject* DVWorkflowViewModel::GetRibbonButtons() const
{
    // Needs no lock: the pointer is set in the constructor and not changed afterwards.
    return ribbonButtons_;
}

bool DVWorkflowViewModel::GetShowRibbon() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return showRibbon_;
}

void DVWorkflowViewModel::setTitle(const QString& title)
{
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        // The property's write from QML: an equal value returns without a signal, which keeps
        // two-way bindings from looping. SetTitle, by contrast, signals even when the title is the
        // same.
        if (title == title_)
            return;
        title_ = title;
    }
    Q_EMIT titleChanged();
}

void DVWorkflowViewModel::setRibbonTitle(const QString& title)
{
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (title == ribbonTitle_)
            return;
        ribbonTitle_ = title;
    }
    Q_EMIT ribbonChanged();
}

void DVWorkflowViewModel::setShowRibbon(bool show)
{
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (show == showRibbon_)
            return;
        showRibbon_ = show;
    }
    Q_EMIT ribbonChanged();
}

void DVWorkflowViewModel::handleBackClicked()
{
    std::string topView;
    std::shared_ptr<QObject> top;
    {
        // The top entry is copied so that the steps below, which can run handlers and change the
        // stack, work without the lock.
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (!stack_.empty()) {
            topView = stack_.back().view;
            top = stack_.back().model;
        }
    }
    if (top && topView == kWorkflowView) {
        // The nested workflow decides first, and this one's backHandler is not asked. If its last
        // page goes, it ends as cancelled and its completion handler removes it from this stack.
        if (auto* nested = qobject_cast<DVWorkflowViewModel*>(top.get())) {
            nested->handleBackClicked();
            return;
        }
    }
    if (backHandler) {
        // A copy, as the handler may replace or clear itself while it runs.
        auto handler = backHandler;
        handler();
        return;
    }
    // Back on a progress page asks for a cancel and leaves the page on the stack. On an empty
    // stack the cast gives null and falls through.
    if (auto* progress = qobject_cast<ProgressViewModel*>(top.get())) {
        progress->Cancel();
        return;
    }
    PopView(top);
    // From two pages, the first Back leaves one and the second empties the stack and ends the
    // workflow. With nothing on the stack to begin with, the pop fails and the workflow ends as
    // cancelled too.
    if (!GetActiveView())
        EndWorkflow(WorkflowResultStatus::Cancelled);
}

void DVWorkflowViewModel::handleOnLoaded()
{
    std::vector<ViewStackEntry> entries;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        // Signals emitted before the QML view was connected reached nobody, so the stack is
        // replayed from the bottom up. The copied entries keep the models alive until the last one
        // is sent.
        entries = stack_;
    }
    EmitOnGui([this, entries] {
        for (const ViewStackEntry& entry : entries)
            Q_EMIT pushSubView(QmlText(entry.view), entry.model.get());
    });
}
