// The model of one top-level window: its id, its title and the view (QML URL and view model)
// that it shows, plus the window events relayed between QML and the program.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "ui/framework/DVBaseQMLModel.h"

class DVBaseWindowModel : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(QString windowId READ GetWindowId CONSTANT)
    Q_PROPERTY(QString activeView READ GetActiveView WRITE setActiveView NOTIFY activeViewChanged)
    Q_PROPERTY(QObject* activeViewModel READ GetActiveViewModel NOTIFY activeViewModelChanged)
    Q_PROPERTY(QString title READ GetTitle WRITE setTitle NOTIFY titleChanged)
public:
    // An empty title takes the application object's "title".
    explicit DVBaseWindowModel(const std::string& windowId = "anonymous", const std::string& title = "");
    ~DVBaseWindowModel() override;

    // Always true. Off the model's thread the whole replacement happens there, so every signal
    // already sees the new view.
    bool SetActiveView(const std::string& viewUrl, std::shared_ptr<QObject> viewModel);
    std::shared_ptr<QObject> ClearActiveView();
    void SetTitle(const std::string& title);
    void RequestClose();
    // Runs each time the window reports that it was hidden.
    void OnVisibilityChanged(std::function<void()> callback);

    QString GetWindowId() const { return windowId_; }
    QString GetActiveView() const;
    QObject* GetActiveViewModel();
    QString GetTitle() const;
    void setActiveView(const QString& view);
    void setTitle(const QString& title);

Q_SIGNALS:
    void activeViewChanged();
    void activeViewModelChanged();
    void windowShouldClose();
    void windowShouldActivate();
    void titleChanged();
    void visibilityChanged(bool visible);
    void closing(QObject* close);

private:
    void ReplaceActiveView(const QString& viewUrl, std::shared_ptr<QObject> viewModel);

    mutable std::recursive_mutex lock_;
    const QString windowId_;
    QString activeView_;
    std::shared_ptr<QObject> activeViewModel_;
    QString title_;
};
