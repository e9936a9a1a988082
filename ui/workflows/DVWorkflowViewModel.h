// The view stack of a workflow window: QML view URLs with their view models, the window's title,
// its ribbon (back button, title, extra buttons) and the workflow's end. Changed from any
// thread; every signal is emitted on the GUI thread, in the order of the operations.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ui/framework/DVBaseQMLModel.h"

class ItemObjectList;

struct ViewStackEntry {
    std::string view;
    std::shared_ptr<QObject> model;
};

struct RibbonButtonInfo {
    std::string icon;
    std::string text;
    std::function<void()> handler;
};

class RibbonButtonModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString icon READ GetIcon CONSTANT)
    Q_PROPERTY(QString text READ GetText CONSTANT)
public:
    RibbonButtonModel(QObject* parent, const QString& icon, const QString& text, std::function<void()> handler);
    QString GetIcon() const { return icon_; }
    QString GetText() const { return text_; }

public Q_SLOTS:
    void handleClicked();

private:
    QString icon_;
    QString text_;
    std::function<void()> handler_;
};

class DVWorkflowViewModel : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(QString title READ GetTitle WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString ribbonTitle READ GetRibbonTitle WRITE setRibbonTitle NOTIFY ribbonChanged)
    Q_PROPERTY(QObject* ribbonButtons READ GetRibbonButtons CONSTANT)
    Q_PROPERTY(bool showRibbon READ GetShowRibbon WRITE setShowRibbon NOTIFY ribbonChanged)
public:
    enum class WorkflowResultStatus : int32_t { Completed = 0, Cancelled = 1, Failed = 2 };

    static constexpr const char* kWorkflowView = "qrc:/DVWorkflowView.qml";
    static constexpr const char* kDecorativeView = "qrc:/DVDecorativeView.qml";

    DVWorkflowViewModel();
    ~DVWorkflowViewModel() override;

    bool PushView(const std::string& view, std::shared_ptr<QObject> model);
    // False (with a log line, nothing changed) unless the model is the top entry's.
    bool PopView(const std::weak_ptr<QObject>& view);
    // False while a nested plain workflow is on top; on an empty stack it pushes.
    bool ReplaceView(const std::string& view, std::shared_ptr<QObject> model);
    std::shared_ptr<QObject> GetActiveView() const;
    size_t GetStackSize() const;
    // A copy of the entries, bottom first.
    std::vector<ViewStackEntry> GetStack() const;

    bool PushWorkflow(const std::shared_ptr<DVWorkflowViewModel>& child, bool decorative, bool popOnEnd);
    // A workflow object holding its view model as `viewModel` (shared pointer); it lives while
    // its view is pushed and not yet ended.
    template <class Workflow>
    bool PushWorkflow(const std::shared_ptr<Workflow>& workflow, bool decorative)
    {
        std::shared_ptr<DVWorkflowViewModel> child = workflow->GetWorkflowViewModel();
        return PushWorkflowObject(std::static_pointer_cast<void>(workflow), child, decorative);
    }

    // Runs the completion handler on this thread, then emits workflowEnded on the GUI thread.
    // The model must be owned by a shared pointer (std::bad_weak_ptr otherwise).
    void EndWorkflow(WorkflowResultStatus status);
    void OnWorkflowEnded(std::function<void(WorkflowResultStatus)> handler);

    void SetTitle(const std::string& title);
    void SetShowRibbon(bool show);
    void SetRibbonButtons(const std::vector<RibbonButtonInfo>& buttons);

    std::function<void()> backHandler;
    std::function<void(WorkflowResultStatus)> completionHandler;

    QString GetTitle() const;
    QString GetRibbonTitle() const;
    QObject* GetRibbonButtons() const;
    bool GetShowRibbon() const;
    void setTitle(const QString& title);
    void setRibbonTitle(const QString& title);
    void setShowRibbon(bool show);

public Q_SLOTS:
    void handleBackClicked();
    void handleOnLoaded();

Q_SIGNALS:
    void titleChanged();
    void ribbonChanged();
    void pushSubView(QString view, QObject* model);
    void replaceSubView(QString view, QObject* model);
    void popSubView();
    void workflowEnded(DVWorkflowViewModel::WorkflowResultStatus code);

private:
    bool PushWorkflowObject(std::shared_ptr<void> workflow, const std::shared_ptr<DVWorkflowViewModel>& child,
                            bool decorative);
    void EmitOnGui(std::function<void()> emission);
    void AdoptOnGui(const std::shared_ptr<QObject>& model);

    mutable std::recursive_mutex lock_;
    std::vector<ViewStackEntry> stack_;
    QString title_;
    QString ribbonTitle_;
    bool showRibbon_ = false;
    ItemObjectList* ribbonButtons_ = nullptr;
};

Q_DECLARE_METATYPE(DVWorkflowViewModel::WorkflowResultStatus)
