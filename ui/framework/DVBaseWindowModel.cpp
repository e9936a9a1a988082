#include "ui/framework/DVBaseWindowModel.h"

#include <QPointer>
#include <QThread>
#include <QVariant>

#include "core/threads/ThreadTargets.h"
#include "ui/framework/AppInstance.h"

DVBaseWindowModel::DVBaseWindowModel(const std::string& windowId, const std::string& title)
    : windowId_(QmlText(windowId)), title_(QmlText(title))
{
    if (title_.isEmpty()) {
        if (QObject* application = VMRAppCommon::GetAppObject())
            title_ = application->property("title").toString();
    }
    MoveToGuiThread();
}

DVBaseWindowModel::~DVBaseWindowModel()
{
    // A window still bound to the model unloads its view before the model goes.
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        activeView_.clear();
    }
    Q_EMIT activeViewChanged();
    std::shared_ptr<QObject> released;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        released = std::move(activeViewModel_);
    }
}

QString DVBaseWindowModel::GetActiveView() const
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return activeView_;
}

QObject* DVBaseWindowModel::GetActiveViewModel()
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    QObject* model = activeViewModel_.get();
    if (model != nullptr && model->parent() == nullptr) {
        if (QObject* anchor = DraveneCommon::GetMainThreadObject())
            model->setParent(anchor);
    }
    return model;
}

QString DVBaseWindowModel::GetTitle() const
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return title_;
}

void DVBaseWindowModel::setActiveView(const QString& view)
{
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (activeView_ == view)
            return;
        activeView_ = view;
    }
    Q_EMIT activeViewChanged();
}

void DVBaseWindowModel::setTitle(const QString& title)
{
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (title_ == title)
            return;
        title_ = title;
    }
    Q_EMIT titleChanged();
}

std::shared_ptr<QObject> DVBaseWindowModel::ClearActiveView()
{
    std::shared_ptr<QObject> previous;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        activeView_.clear();
        previous = std::move(activeViewModel_);
        activeViewModel_.reset();
    }
    QPointer<DVBaseWindowModel> guard(this);
    OnModelThread([this, guard] {
        if (guard)
            Q_EMIT activeViewChanged();
    });
    return previous;
}

bool DVBaseWindowModel::SetActiveView(const std::string& viewUrl, std::shared_ptr<QObject> viewModel)
{
    QString url = QmlText(viewUrl);
    if (thread() == QThread::currentThread()) {
        ReplaceActiveView(url, std::move(viewModel));
        return true;
    }
    OnModelThread([this, url, viewModel = std::move(viewModel)]() mutable {
        {
            std::lock_guard<std::recursive_mutex> hold(lock_);
            activeView_ = url;
            activeViewModel_ = std::move(viewModel);
        }
        Q_EMIT activeViewChanged();
        Q_EMIT activeViewModelChanged();
        Q_EMIT activeViewChanged();
    });
    return true;
}

void DVBaseWindowModel::ReplaceActiveView(const QString& viewUrl, std::shared_ptr<QObject> viewModel)
{
    // The window first unloads the old view, then loads the new one with its model.
    ClearActiveView().reset();
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        activeViewModel_ = std::move(viewModel);
    }
    Q_EMIT activeViewModelChanged();
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        activeView_ = viewUrl;
    }
    Q_EMIT activeViewChanged();
}

void DVBaseWindowModel::SetTitle(const std::string& title)
{
    QString text = QmlText(title);
    OnModelThread([this, text] {
        {
            std::lock_guard<std::recursive_mutex> hold(lock_);
            title_ = text;
        }
        Q_EMIT titleChanged();
    });
}

void DVBaseWindowModel::RequestClose()
{
    QPointer<DVBaseWindowModel> guard(this);
    OnModelThread([this, guard] {
        if (guard)
            Q_EMIT windowShouldClose();
    });
}

void DVBaseWindowModel::OnVisibilityChanged(std::function<void()> callback)
{
    connect(
        this, &DVBaseWindowModel::visibilityChanged, this,
        [callback = std::move(callback)](bool visible) {
            if (!visible && callback)
                callback();
        },
        Qt::DirectConnection);
}
