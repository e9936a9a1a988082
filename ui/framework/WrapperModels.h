// Views laid over a base view: a modal pop-up, and the platform's file or folder dialog.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>

#include "ui/framework/DVBaseQMLModel.h"

class DVPopupWrapperModel : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(QString baseView MEMBER baseView_ CONSTANT)
    Q_PROPERTY(QObject* baseViewModel READ GetBaseViewModel CONSTANT)
    Q_PROPERTY(QString popupView MEMBER popupView_ NOTIFY popupContentChanged)
    Q_PROPERTY(QObject* popupViewModel READ GetPopupViewModel NOTIFY popupContentChanged)
public:
    DVPopupWrapperModel(const std::string& baseView, std::shared_ptr<QObject> baseViewModel);

    // An empty URL removes the pop-up.
    void ShowPopup(const std::string& popupView, std::shared_ptr<QObject> popupViewModel);

    QObject* GetBaseViewModel() const { return baseViewModel_.get(); }
    QObject* GetPopupViewModel() const { return popupViewModel_.get(); }

Q_SIGNALS:
    void popupContentChanged();

private:
    QString baseView_;
    std::shared_ptr<QObject> baseViewModel_;
    QString popupView_;
    std::shared_ptr<QObject> popupViewModel_;
};

class DVFileDialogWrapperModel : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(QString baseView MEMBER baseView_ CONSTANT)
    Q_PROPERTY(QObject* baseViewModel READ GetBaseViewModel CONSTANT)
    Q_PROPERTY(QString title MEMBER title_ NOTIFY titleChanged)
    Q_PROPERTY(QString filter MEMBER filter_ NOTIFY filterChanged)
    Q_PROPERTY(QString filename MEMBER filename_ NOTIFY filenameChanged)
    Q_PROPERTY(bool selectFolder MEMBER selectFolder_ NOTIFY selectFolderChanged)
    Q_PROPERTY(bool isSaveDialog MEMBER isSaveDialog_ NOTIFY isSaveChanged)
public:
    using AcceptedCallback = std::function<void(const std::u16string&)>;

    DVFileDialogWrapperModel(const std::string& baseView, std::shared_ptr<QObject> baseViewModel);

    void SetTitle(const std::string& title);
    // One name filter: a description followed by patterns in parentheses.
    void SetFilter(const std::string& filter);
    void SetSelectFolder(bool selectFolder);
    void SetIsSaveDialog(bool isSaveDialog);
    void SetAcceptedCallback(AcceptedCallback callback);
    void SetRejectedCallback(std::function<void()> callback);
    void OpenDialog();
    void Reset();

    QObject* GetBaseViewModel() const { return baseViewModel_.get(); }

    // The proposed file as the dialog takes it: a file URL of the host path.
    Q_INVOKABLE QUrl proposedFileUrl() const;

Q_SIGNALS:
    void titleChanged();
    void filterChanged();
    void selectFolderChanged();
    void isSaveChanged();
    void filenameChanged();
    void openDialog();
    // An answer reached the model (also one given without the dialog): the dialog goes.
    void closeDialog();

public Q_SLOTS:
    void handleAccepted(const QUrl& url);
    void handleRejected();

private:
    QString baseView_;
    std::shared_ptr<QObject> baseViewModel_;
    QString title_;
    QString filter_;
    QString filename_;
    bool selectFolder_ = false;
    bool isSaveDialog_ = false;
    AcceptedCallback accepted_;
    std::function<void()> rejected_;
};
