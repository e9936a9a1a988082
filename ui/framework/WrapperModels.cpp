#include "ui/framework/WrapperModels.h"

#include <QThread>

#include "core/threads/ThreadHelpers.h"
#include "core/threads/ThreadTargets.h"

namespace {

// A view model handed to QML needs a Qt parent; parentless ones get the GUI-thread anchor, set
// on the GUI thread.
void AdoptWrappedViewModel(const std::shared_ptr<QObject>& model)
{
    if (!model || model->parent() != nullptr)
        return;
    QObject* anchor = DraveneCommon::GetMainThreadObject();
    if (anchor == nullptr)
        return;
    QObject* raw = model.get();
    QMetaObject::invokeMethod(
        anchor,
        [raw, anchor] {
            if (raw->parent() == nullptr)
                raw->setParent(anchor);
        },
        Qt::BlockingQueuedConnection);
}

void AdoptOnCurrentThread(const std::shared_ptr<QObject>& model)
{
    if (!model || model->parent() != nullptr)
        return;
    if (QObject* anchor = DraveneCommon::GetMainThreadObject())
        model->setParent(anchor);
}

}  // namespace

DVPopupWrapperModel::DVPopupWrapperModel(const std::string& baseView, std::shared_ptr<QObject> baseViewModel)
    : baseView_(QmlText(baseView)), baseViewModel_(std::move(baseViewModel))
{
    if (QThread::currentThread() == (DraveneCommon::GetMainThreadObject() ? DraveneCommon::GetMainThreadObject()->thread() : nullptr))
        AdoptOnCurrentThread(baseViewModel_);
    else
        AdoptWrappedViewModel(baseViewModel_);
    MoveToGuiThread();
}

void DVPopupWrapperModel::ShowPopup(const std::string& popupView, std::shared_ptr<QObject> popupViewModel)
{
    OnModelThread([this, view = QmlText(popupView), model = std::move(popupViewModel)]() mutable {
        popupView_ = view;
        AdoptOnCurrentThread(model);
        popupViewModel_ = std::move(model);
        Q_EMIT popupContentChanged();
    });
}

DVFileDialogWrapperModel::DVFileDialogWrapperModel(const std::string& baseView,
                                                   std::shared_ptr<QObject> baseViewModel)
    : baseView_(QmlText(baseView)), baseViewModel_(std::move(baseViewModel))
{
    if (QThread::currentThread() == (DraveneCommon::GetMainThreadObject() ? DraveneCommon::GetMainThreadObject()->thread() : nullptr))
        AdoptOnCurrentThread(baseViewModel_);
    else
        AdoptWrappedViewModel(baseViewModel_);
    MoveToGuiThread();
}

void DVFileDialogWrapperModel::SetTitle(const std::string& title)
{
    OnModelThread([this, text = QmlText(title)] {
        title_ = text;
        Q_EMIT titleChanged();
    });
}

void DVFileDialogWrapperModel::SetFilter(const std::string& filter)
{
    OnModelThread([this, text = QmlText(filter)] {
        filter_ = text;
        Q_EMIT filterChanged();
    });
}

void DVFileDialogWrapperModel::SetSelectFolder(bool selectFolder)
{
    OnModelThread([this, selectFolder] {
        selectFolder_ = selectFolder;
        Q_EMIT selectFolderChanged();
    });
}

void DVFileDialogWrapperModel::SetIsSaveDialog(bool isSaveDialog)
{
    OnModelThread([this, isSaveDialog] {
        isSaveDialog_ = isSaveDialog;
        Q_EMIT isSaveChanged();
    });
}

void DVFileDialogWrapperModel::SetAcceptedCallback(AcceptedCallback callback)
{
    OnModelThread([this, callback = std::move(callback)]() mutable { accepted_ = std::move(callback); });
}

void DVFileDialogWrapperModel::SetRejectedCallback(std::function<void()> callback)
{
    OnModelThread([this, callback = std::move(callback)]() mutable { rejected_ = std::move(callback); });
}

void DVFileDialogWrapperModel::OpenDialog()
{
    OnModelThread([this] { Q_EMIT openDialog(); });
}

void DVFileDialogWrapperModel::Reset()
{
    OnModelThread([this] {
        selectFolder_ = false;
        isSaveDialog_ = false;
        title_.clear();
        filter_.clear();
        filename_.clear();
        accepted_ = nullptr;
        rejected_ = nullptr;
        Q_EMIT titleChanged();
        Q_EMIT filterChanged();
        Q_EMIT selectFolderChanged();
        Q_EMIT isSaveChanged();
        Q_EMIT filenameChanged();
    });
}

QUrl DVFileDialogWrapperModel::proposedFileUrl() const
{
    if (filename_.isEmpty())
        return QUrl();
    return QUrl::fromLocalFile(filename_);
}

void DVFileDialogWrapperModel::handleAccepted(const QUrl& url)
{
    if (accepted_)
        accepted_(url.toLocalFile().toStdU16String());
}

void DVFileDialogWrapperModel::handleRejected()
{
    if (rejected_)
        rejected_();
}
