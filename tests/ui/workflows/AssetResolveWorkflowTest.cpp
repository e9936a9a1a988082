// The uncached-items page: its one page and texts, "Continue" and back, for a selection of items,
// an empty one and a profile without stores.
#include <gtest/gtest.h>

#include <optional>

#include "tests/ui/framework/UiTestSupport.h"
#include "ui/framework/MessageModels.h"
#include "ui/workflows/AssetResolveWorkflow.h"
#include "ui/workflows/DVWorkflowViewModel.h"

using VMRAppCommon::AssetResolveWorkflow;
using Status = DVWorkflowViewModel::WorkflowResultStatus;

namespace {

class AssetResolvePage : public VelmoorUiTest::UiTest {
protected:
    // The page as it was pushed, and the status the workflow ends with after the step.
    std::optional<Status> EndAfter(const std::shared_ptr<AssetResolveWorkflow>& workflow,
                                   const std::function<void()>& step)
    {
        std::optional<Status> ended;
        workflow->GetWorkflowViewModel()->OnWorkflowEnded([&](Status status) { ended = status; });
        step();
        Drain();
        return ended;
    }
    void ExpectThePage(const std::shared_ptr<AssetResolveWorkflow>& workflow)
    {
        auto model = workflow->GetWorkflowViewModel();
        EXPECT_EQ(model->GetTitle().toStdString(), "Resolve Uncached Warning");
        EXPECT_TRUE(model->GetShowRibbon());
        const auto stack = model->GetStack();
        ASSERT_EQ(stack.size(), 1U);
        EXPECT_EQ(stack[0].view, "qrc:/SingleMessageView.qml");
        auto* message = qobject_cast<SingleMessageViewModel*>(stack[0].model.get());
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->property("desc").toString().toStdString(),
                  "Mail clients often download email-attachments in case of IMAP accounts only when the mail is "
                  "opened and read to optimise bandwidth utilisation. This causes a part of message data to be "
                  "missing and hence Velmoor alerts you with Uncached-Data warning for such messages.\n"
                  "In order to resolve this, you will have to change the settings in your mail client to download "
                  "entire messages.");
        EXPECT_EQ(message->property("icon").toString().toStdString(), "qrc:/Common/Resources/info_blue_64.png");
        EXPECT_EQ(message->property("actionTitle").toString().toStdString(), "Continue");
    }
};

}  // namespace

TEST_F(AssetResolvePage, EverySourceShowsTheSamePageAndContinueEndsDone)
{
    AssetResolveWorkflow::ItemMap items {{{nullptr, "folder-1"}, {"id-1", "id-2"}}};
    const std::vector<std::pair<const char*, std::shared_ptr<AssetResolveWorkflow>>> sources {
        {"items", AssetResolveWorkflow::Create(items)},
        {"empty map", AssetResolveWorkflow::Create(AssetResolveWorkflow::ItemMap {})},
        {"profile without stores", AssetResolveWorkflow::Create(std::shared_ptr<VMRAppCommon::IVMRProfile>())},
    };
    for (const auto& [name, workflow] : sources) {
        SCOPED_TRACE(name);
        ExpectThePage(workflow);
        auto message = std::dynamic_pointer_cast<SingleMessageViewModel>(workflow->GetWorkflowViewModel()->GetActiveView());
        ASSERT_TRUE(message);
        EXPECT_EQ(EndAfter(workflow, [&] { message->handleActionClicked(); }), Status::Completed);
    }
    // The items are kept as given; nothing else is touched.
    EXPECT_EQ(sources[0].second->GetItems(), items);
    EXPECT_EQ(sources[0].second->GetStores().size(), 1U);
}

TEST_F(AssetResolvePage, BackEndsCancelled)
{
    auto workflow = AssetResolveWorkflow::Create(AssetResolveWorkflow::ItemMap {});
    EXPECT_EQ(EndAfter(workflow, [&] { workflow->GetWorkflowViewModel()->handleBackClicked(); }), Status::Cancelled);
}
