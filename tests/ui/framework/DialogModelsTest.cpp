/*
 * Drives the view models behind message, entry, password, file, popup and selection dialogs
 * through the slots and properties a page would use, without loading a page. The callbacks write
 * into locals of the test, which shows what was passed on and in which order. Handlers must work
 * as soon as they are set, even from a worker, while titles set from a worker may arrive later
 * through the GUI thread's queue. Where the order or number of change signals is part of the
 * contract, a recorder or QSignalSpy is connected before the step under test.
 */
#include <QPointer>
#include <QSignalSpy>
#include <QUrl>

#include <string>
#include <vector>

#include "tests/ui/framework/UiTestSupport.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/PasswordEntryViewModel.h"
#include "ui/framework/SelectionViewModel.h"
#include "ui/framework/WrapperModels.h"

namespace {

using VelmoorUiTest::UiTest;

class DialogModelsTest : public UiTest {};

TEST_F(DialogModelsTest, ButtonSlotsWithoutCallbacksDoNothing)
{
    // None of the models gets a callback here, so every slot below runs with nothing to call.
    // There is no expectation: returning without a crash or an exception is the whole check.
    SingleMessageViewModel message("desc", "");
    SingleEntryViewModel entry("Name", "desc", "[0-9]+");
    PasswordEntryViewModel password("Title", "Message", false);
    SelectionViewModel selection;
    message.handleActionClicked();
    message.handleAuxClicked();
    entry.handleActionClicked();
    password.handleLogin();
    password.handleAuxClicked();
    selection.handleAction();
    selection.handleItemSelection("x");
}

TEST_F(DialogModelsTest, EntryPassesTheCurrentInput)
{
    SingleEntryViewModel entry("Port", "", "[0-9]+");
    std::string received;
    entry.SetAction("Ok", [&received](const std::string& text) { received = text; });
    // The text is set after SetAction, so the handler has to receive the input as it stands at the
    // click and not as it stood when the callback was stored.
    entry.setProperty("input", QStringLiteral("993"));
    entry.handleActionClicked();
    EXPECT_EQ(received, "993");
}

// A worker sets the buttons and puts the page on the stack at once; a click that comes before the
// GUI thread has run its queue (a test, the control socket, a busy thread) finds the handlers.
TEST_F(DialogModelsTest, HandlersSetFromAWorkerAnswerAClickBeforeTheQueueRuns)
{
    SingleMessageViewModel message("desc", "");
    SingleEntryViewModel entry("Name", "desc", "");
    std::vector<std::string> clicked;
    // The event loop does not run between this call and the clicks below, so a handler that
    // travelled through the GUI queue would still be missing when it is clicked.
    OnWorker([&] {
        message.SetAction("Ok", [&clicked] { clicked.push_back("ok"); });
        message.SetAuxAction("Cancel", [&clicked] { clicked.push_back("cancel"); });
        entry.SetAction("Save", [&clicked](const std::string&) { clicked.push_back("save"); });
        entry.SetAuxAction("Back", [&clicked](const std::string&) { clicked.push_back("back"); });
    });
    message.handleActionClicked();
    message.handleAuxClicked();
    entry.handleActionClicked();
    entry.handleAuxClicked();
    EXPECT_EQ(clicked, (std::vector<std::string> {"ok", "cancel", "save", "back"}));
    // The titles follow on the GUI thread.
    ASSERT_TRUE(Until([&] { return message.property("auxButtonTitle").toString() == QStringLiteral("Cancel"); }));
    // These titles are read without a wait of their own; the test counts on them having arrived
    // with the auxiliary title waited for above.
    EXPECT_EQ(message.property("actionTitle").toString(), QStringLiteral("Ok"));
    EXPECT_EQ(entry.property("actionTitle").toString(), QStringLiteral("Save"));
}

TEST_F(DialogModelsTest, FileDialogAcceptsAHostPathAndResetsInOrder)
{
    DVFileDialogWrapperModel dialog("qrc:/Base.qml", nullptr);
    std::u16string chosen;
    dialog.SetAcceptedCallback([&chosen](const std::u16string& path) { chosen = path; });
    // The space matters: the callback must get a plain path, and percent-encoded URL text would
    // hold "My%20Mail" and fail the comparison.
    dialog.handleAccepted(QUrl::fromLocalFile(QStringLiteral("/home/user/My Mail/out.pst")));
    EXPECT_EQ(chosen, u"/home/user/My Mail/out.pst");

    dialog.setProperty("filename", QStringLiteral("/home/user/out.pst"));
    EXPECT_EQ(dialog.proposedFileUrl().toString(), QStringLiteral("file:///home/user/out.pst"));

    std::vector<std::string> order;
    QObject::connect(&dialog, &DVFileDialogWrapperModel::titleChanged, [&] { order.push_back("title"); });
    QObject::connect(&dialog, &DVFileDialogWrapperModel::filterChanged, [&] { order.push_back("filter"); });
    QObject::connect(&dialog, &DVFileDialogWrapperModel::selectFolderChanged, [&] { order.push_back("folder"); });
    QObject::connect(&dialog, &DVFileDialogWrapperModel::isSaveChanged, [&] { order.push_back("save"); });
    QObject::connect(&dialog, &DVFileDialogWrapperModel::filenameChanged, [&] { order.push_back("filename"); });
    // Gives Reset a save flag to turn back. The record is cleared afterwards so that it holds only
    // what Reset itself signals.
    dialog.SetIsSaveDialog(true);
    order.clear();
    dialog.Reset();
    // Title, filter and folder mode were not set in this test, yet Reset signals them as well, in
    // exactly this order.
    EXPECT_EQ(order, (std::vector<std::string>{"title", "filter", "folder", "save", "filename"}));
    EXPECT_FALSE(dialog.property("isSaveDialog").toBool());
    // The variable still holds the first path. Once emptied, it stays empty only if Reset has also
    // dropped the accepted callback.
    chosen.clear();
    dialog.handleAccepted(QUrl::fromLocalFile(QStringLiteral("/x")));
    EXPECT_TRUE(chosen.empty());
}

TEST_F(DialogModelsTest, PopupTakesParentlessModelsUnderTheAnchor)
{
    auto base = std::make_shared<QObject>();
    DVPopupWrapperModel popup("qrc:/Base.qml", base);
    EXPECT_EQ(base->parent(), Anchor());
    QSignalSpy content(&popup, &DVPopupWrapperModel::popupContentChanged);
    auto shown = std::make_shared<QObject>();
    popup.ShowPopup("qrc:/Pop.qml", shown);
    EXPECT_EQ(content.count(), 1);
    EXPECT_EQ(popup.GetPopupViewModel(), shown.get());
    // An empty view with no model takes the popup content away again.
    popup.ShowPopup("", nullptr);
    EXPECT_EQ(popup.property("popupView").toString(), QString());
    // A Qt parent deletes its children, and the shared_ptr deletes the object too. Detaching
    // leaves the shared_ptr as the only owner.
    base->setParent(nullptr);
    shown->setParent(nullptr);
}

TEST_F(DialogModelsTest, SelectionSetItemsReplacesAndDeletesTheOldEntries)
{
    SelectionViewModel selection(1, "Pick", "");
    selection.SetItems({{"1", "", "One", "", false}, {"2", "", "Two", "", false}, {"3", "", "Three", "", true}});
    ASSERT_EQ(selection.GetItems()->GetCount(), 3);
    // QPointer turns null when its object is destroyed, so it can be asked after the replacement
    // without touching freed memory. The check follows Drain, which lets a deletion left to the
    // event loop finish.
    QPointer<QObject> old(selection.GetItems()->getObjectAtIndex(0));
    selection.SetItems({{"4", "", "Four", "", false}, {"5", "", "Five", "", false}});
    Drain();
    EXPECT_TRUE(old.isNull());
    ASSERT_EQ(selection.GetItems()->GetCount(), 2);
    EXPECT_EQ(selection.GetItems()->getObjectAtIndex(1)->property("title").toString(), QStringLiteral("Five"));
    // An empty set leaves a list with no rows, not a null list.
    selection.SetItems({});
    EXPECT_EQ(selection.GetItems()->GetCount(), 0);
    std::string picked;
    selection.SetSelectionHandler([&picked](const std::string& id) { picked = id; });
    // The list is empty by now, so the id reaches the handler without being matched to an entry.
    // The one character U+00E9 must arrive as the two UTF-8 bytes C3 A9.
    selection.handleItemSelection(QStringLiteral("caf\u00e9"));
    EXPECT_EQ(picked, "caf\xc3\xa9");
}

TEST_F(DialogModelsTest, PasswordSettersSignalInOrder)
{
    PasswordEntryViewModel model("Launch", "Enter the password", true);
    std::vector<std::string> seen;
    QObject::connect(&model, &PasswordEntryViewModel::enterConfirmPasswordChanged, [&] { seen.push_back("confirm"); });
    QObject::connect(&model, &PasswordEntryViewModel::showRememberPasswordChanged, [&] { seen.push_back("remember"); });
    QObject::connect(&model, &PasswordEntryViewModel::actionDelayChanged, [&] { seen.push_back("delay"); });
    QObject::connect(&model, &PasswordEntryViewModel::startTimer, [&] { seen.push_back("timer"); });
    // Two calls make four signals: asking for confirmation also turns the remember option off, and
    // setting the delay also starts the timer.
    model.SetEnterConfirmPassword(true);
    model.SetActionDelay(3);
    EXPECT_EQ(seen, (std::vector<std::string>{"confirm", "remember", "delay", "timer"}));
    EXPECT_FALSE(model.property("showRememberPassword").toBool());
    QSignalSpy title(&model, &PasswordEntryViewModel::titleChanged);
    model.setProperty("title", QStringLiteral("Other"));
    // Writing the same title again is no change, so the count stays at 1.
    model.setProperty("title", QStringLiteral("Other"));
    EXPECT_EQ(title.count(), 1);
}

}  // namespace
