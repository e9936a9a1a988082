#include "ui/workflows/PlaceholderViews.h"

#include "ui/workflows/DVWorkflowViewModel.h"

namespace VMRAppCommon {

PlaceholderViewModel::PlaceholderViewModel(const std::string& heading, const std::string& text)
    : heading_(QmlText(heading)), text_(QmlText(text))
{
    MoveToGuiThread();
}

void PlaceholderViewModel::ClearText()
{
    OnModelThread([this] {
        if (text_.isEmpty())
            return;
        text_.clear();
        Q_EMIT textChanged();
    });
}

void PlaceholderViewModel::handleBackClicked()
{
    if (backAction) {
        const std::function<void()> run = backAction;
        run();
    }
}

PlaceholderWorkflow::PlaceholderWorkflow(const std::string& title, const std::string& text)
    : workflow_(MakeViewModel<DVWorkflowViewModel>())
{
    workflow_->SetTitle(title);
    auto page = MakeViewModel<PlaceholderViewModel>(title, text);
    std::weak_ptr<DVWorkflowViewModel> weak = workflow_;
    page->backAction = [weak] {
        if (auto workflow = weak.lock())
            workflow->EndWorkflow(DVWorkflowViewModel::WorkflowResultStatus::Cancelled);
    };
    workflow_->PushView(PlaceholderViewModel::kView, page);
}

}  // namespace VMRAppCommon
