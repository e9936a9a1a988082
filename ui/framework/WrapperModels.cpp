#include "ui/framework/WrapperModels.h"

#include "core/threads/ThreadTargets.h"

namespace {

// A view model handed to QML needs a Qt parent: a parentless one gets the GUI-thread anchor,
// set on the GUI thread (at once when already there).
void AdoptWrappedViewModel(const std::shared_ptr<QObject>& model)
{
    QObject* anchor = DraveneCommon::GetMainThreadObject();
    if (!model || anchor == nullptr)
        return;
    std::weak_ptr<QObject> weak = model;
    QMetaObject::invokeMethod(
        anchor,
        [weak, anchor] {
            if (auto held = weak.lock(); held && held->parent() == nullptr)
                held->setParent(anchor);
        },
        Qt::AutoConnection);
}

}  // namespace

DVPopupWrapperModel::DVPopupWrapperModel(const std::string& baseView, std::shared_ptr<QObject> baseViewModel)
    : baseView_(QmlText(baseView)), baseViewModel_(std::move(baseViewModel))
{
    AdoptWrappedViewModel(baseViewModel_);
    MoveToGuiThread();
}

void DVPopupWrapperModel::ShowPopup(const std::string& popupView, std::shared_ptr<QObject> popupViewModel)
{
    OnModelThread([this, view = QmlText(popupView), model = std::move(popupViewModel)]() mutable {
        popupView_ = view;
        AdoptWrappedViewModel(model);
        popupViewModel_ = std::move(model);
        Q_EMIT popupContentChanged();
    });
}

DVFileDialogWrapperModel::DVFileDialogWrapperModel(const std::string& baseView,
                                                   std::shared_ptr<QObject> baseViewModel)
    : baseView_(QmlText(baseView)), baseViewModel_(std::move(baseViewModel))
{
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
    Q_EMIT closeDialog();
    if (accepted_)
        accepted_(url.toLocalFile().toStdU16String());
}

void DVFileDialogWrapperModel::handleRejected()
{
    Q_EMIT closeDialog();
    if (rejected_)
        rejected_();
}
