// Stand-ins for the windows that the activity items open and whose own views come later: the
// profile settings, the profile log, the task details and the set-up workflows. Each shows its
// title and a short text in "qrc:/PlaceholderView.qml" and goes back like the real one.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "ui/framework/DVBaseQMLModel.h"

class DVWorkflowViewModel;

namespace VMRAppCommon {

class PlaceholderViewModel : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(QString heading READ GetHeading CONSTANT)
    Q_PROPERTY(QString text READ GetText NOTIFY textChanged)
public:
    static constexpr const char* kView = "qrc:/PlaceholderView.qml";

    PlaceholderViewModel(const std::string& heading, const std::string& text);
    QString GetHeading() const { return heading_; }
    QString GetText() const { return text_; }
    // Empties the text shown (the log view's "Clear Log").
    void ClearText();

    std::function<void()> backAction;

public Q_SLOTS:
    void handleBackClicked();

Q_SIGNALS:
    void textChanged();

private:
    QString heading_;
    QString text_;
};

// A set-up workflow that is not built yet: its window with the placeholder page.
class PlaceholderWorkflow {
public:
    PlaceholderWorkflow(const std::string& title, const std::string& text);
    std::shared_ptr<DVWorkflowViewModel> GetWorkflowViewModel() const { return workflow_; }

private:
    std::shared_ptr<DVWorkflowViewModel> workflow_;
};

}  // namespace VMRAppCommon
