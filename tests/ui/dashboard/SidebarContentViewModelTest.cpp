/*
 * Builds a small sidebar and checks its entries, the marking of a selection, visibility and the
 * shown content. A selection goes by title to a handler, whose answer decides whether a top-level
 * entry is marked. The entry setters assign on the calling thread but announce on the GUI thread,
 * so after a call from a worker the tests drain before they count signals. They announce even an
 * unchanged value, whereas a property write announces a change only. SetContent is different: its
 * values too are taken over on the GUI thread.
 */
#include "ui/dashboard/SidebarContentViewModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <thread>

#include "tests/ui/framework/UiTestSupport.h"
#include "ui/framework/ItemObjectList.h"

namespace {

using VelmoorUiTest::UiTest;

class Sidebar : public UiTest {
protected:
    // A header, a group of two and two entries.
    std::shared_ptr<SidebarContentViewModel> Make()
    {
        // The braces give title, icon and sub-entries. The tests address entries by position, 0
        // for "Section" up to 3 for "Beta", so a new entry in between would shift them.
        return MakeViewModel<SidebarContentViewModel>(std::vector<SidebarItemDescription> {
            {"Section", "", {}},
            {"Group", "group.png", {{"Sub One", "one.png", {}}, {"Sub Two", "two.png", {}}}},
            {"Alpha", "alpha.png", {}},
            {"Beta", "beta.png", {}},
        });
    }
    // Gives null both for a missing object and for one of another class, so one check by the
    // caller covers the two.
    static SidebarItemData* At(ItemObjectList* list, qint64 at)
    {
        return qobject_cast<SidebarItemData*>(list->getObjectAtIndex(at));
    }
    // An empty string means that nothing is selected; no entry built by Make has an empty title.
    static std::string Selected(SidebarContentViewModel& model)
    {
        return model.GetSelectedItem() ? model.GetSelectedItem()->GetTitle().toStdString() : std::string();
    }
};

TEST_F(Sidebar, EntriesAreBuiltInOrderWithTheirSubEntriesOnTheGuiThread)
{
    std::shared_ptr<SidebarContentViewModel> model;
    // Built on another thread, as the activity centre builds it; there when the constructor returns.
    OnWorker([&] { model = Make(); });
    ItemObjectList* items = model->GetSidebarItems();
    ASSERT_EQ(items->GetCount(), 4);
    const char* titles[] = {"Section", "Group", "Alpha", "Beta"};
    for (qint64 at = 0; at < 4; ++at) {
        auto* entry = At(items, at);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->GetTitle().toStdString(), titles[at]);
        EXPECT_FALSE(entry->IsSelected());
        EXPECT_TRUE(entry->IsVisible());
        // Qt requires parent and child to live in the same thread, so the model as well has to
        // belong to the GUI thread although a worker built it.
        EXPECT_EQ(entry->parent(), model.get());
        EXPECT_EQ(entry->thread(), Anchor()->thread());
    }
    auto* group = At(items, 1);
    ASSERT_EQ(group->GetSubItems()->GetCount(), 2);
    EXPECT_EQ(At(group->GetSubItems(), 0)->GetTitle().toStdString(), "Sub One");
    EXPECT_EQ(At(group->GetSubItems(), 1)->GetIcon().toStdString(), "two.png");
    // A sub-entry belongs to its group and not to the model, and goes away with the group.
    EXPECT_EQ(At(group->GetSubItems(), 1)->parent(), group);
    EXPECT_EQ(At(items, 0)->GetSubItems()->GetCount(), 0);
    // The property must give the same object as the getter, since a view reaches the list by its
    // name.
    EXPECT_EQ(model->property("sidebarItems").value<QObject*>(), items);
    EXPECT_EQ(group->property("subItems").value<QObject*>(), group->GetSubItems());
}

TEST_F(Sidebar, TheHandlerDecidesWhatIsMarked)
{
    auto model = Make();
    std::vector<std::string> asked;
    // Records each title before it answers, so the list compared at the end also shows the calls
    // that were refused or changed nothing.
    model->SetSelectionHandler([&asked](std::string title) {
        asked.push_back(title);
        return title == "Alpha" || title == "Beta" || title == "Sub One";
    });
    struct Step {
        const char* title;
        const char* selected;  // afterwards
    };
    // The steps build on each other, as the expected title is what the earlier ones left. For "Sub
    // One" the handler says yes and "Alpha" still stays marked; "Missing" is passed to the handler
    // although no entry has that title.
    const Step steps[] = {
        {"Alpha", "Alpha"},
        {"Alpha", "Alpha"},    // the selected entry again stays selected
        {"Section", "Alpha"},  // the handler says no
        {"Sub One", "Alpha"},  // sub-entries are never marked
        {"Missing", "Alpha"},
        {"Beta", "Beta"},
    };
    for (const Step& step : steps) {
        model->handleSelection(QString::fromUtf8(step.title));
        Drain();
        EXPECT_EQ(Selected(*model), step.selected) << step.title;
        // Looks at all top-level entries, so an old mark left behind beside the new one would be
        // found as well.
        for (auto* entry : model->GetEntries())
            EXPECT_EQ(entry->IsSelected(), entry->GetTitle().toStdString() == step.selected) << step.title;
        EXPECT_FALSE(At(model->GetEntries()[1]->GetSubItems(), 0)->IsSelected());
    }
    EXPECT_EQ(asked, (std::vector<std::string> {"Alpha", "Alpha", "Section", "Sub One", "Missing", "Beta"}));
    // Without a handler nothing happens.
    model->SetSelectionHandler(nullptr);
    model->handleSelection(QStringLiteral("Alpha"));
    EXPECT_EQ(Selected(*model), "Beta");
}

TEST_F(Sidebar, ARefusedSelectionLeavesTheContent)
{
    auto model = Make();
    auto page = MakeViewModel<SidebarContentViewModel>(std::vector<SidebarItemDescription> {});
    // Captures the model by reference. A copy of the shared pointer, kept in a handler that the
    // model itself holds, would be a cycle and keep the model alive.
    model->SetSelectionHandler([&](std::string title) {
        if (title != "Alpha")
            return false;
        model->SetContent("qrc:/Alpha.qml", page);
        return true;
    });
    model->handleSelection(QStringLiteral("Alpha"));
    // The handler returns before SetContent here, so page, model and mark must all remain those of
    // "Alpha".
    model->handleSelection(QStringLiteral("Beta"));
    Drain();
    EXPECT_EQ(model->GetContentView().toStdString(), "qrc:/Alpha.qml");
    EXPECT_EQ(model->GetContentViewModel(), page.get());
    EXPECT_EQ(Selected(*model), "Alpha");
}

TEST_F(Sidebar, VisibilityIsForTopLevelEntriesAndAlwaysAnnounced)
{
    auto model = Make();
    auto* section = model->GetEntries()[0];
    auto* sub = At(model->GetEntries()[1]->GetSubItems(), 0);
    QSignalSpy sectionSpy(section, &SidebarItemData::visibleChanged);
    QSignalSpy subSpy(sub, &SidebarItemData::visibleChanged);
    OnWorker([&] { model->SetSidebarItemVisibile(QStringLiteral("Section"), false); });
    // Read before Drain: the value is assigned inside the call, and just the signal waits for the
    // GUI thread.
    EXPECT_FALSE(section->IsVisible()) << "assigned at once";
    Drain();
    EXPECT_EQ(sectionSpy.count(), 1);
    // Called on the GUI thread this time, so the signal is out when the call returns and needs no
    // Drain. The count goes 1, 2, stays 2 for the property write of the same value, then 3 for the
    // real change.
    model->SetSidebarItemVisibile(QStringLiteral("Section"), false);
    EXPECT_EQ(sectionSpy.count(), 2) << "also when it did not change";
    // The lookup covers top-level titles only, so a sub-entry's title has no more effect than an
    // unknown one.
    model->SetSidebarItemVisibile(QStringLiteral("Sub One"), false);
    model->SetSidebarItemVisibile(QStringLiteral("Nothing"), false);
    Drain();
    EXPECT_TRUE(sub->IsVisible());
    EXPECT_EQ(subSpy.count(), 0);
    // A property write announces a change only.
    section->setProperty("visible", false);
    EXPECT_EQ(sectionSpy.count(), 2);
    section->setProperty("visible", true);
    EXPECT_EQ(sectionSpy.count(), 3);
    EXPECT_TRUE(section->IsVisible());
}

TEST_F(Sidebar, SetContentChangesViewAndModelTogetherOnTheGuiThread)
{
    auto model = Make();
    auto first = MakeViewModel<SidebarContentViewModel>(std::vector<SidebarItemDescription> {});
    auto second = MakeViewModel<SidebarContentViewModel>(std::vector<SidebarItemDescription> {});
    std::vector<std::pair<std::string, QObject*>> seen;
    // Connected without a context object, so the lambda runs in whichever thread emits the signal;
    // that is what makes the thread check inside it meaningful. URL and model are noted together
    // at that moment, to show that neither changes without the other.
    QObject::connect(model.get(), &SidebarContentViewModel::contentViewChanged, [&] {
        EXPECT_EQ(QThread::currentThread(), Anchor()->thread());
        seen.emplace_back(model->GetContentView().toStdString(), model->GetContentViewModel());
    });
    OnWorker([&] {
        model->SetContent("qrc:/Page.qml", first);
        // Not before the GUI thread has taken it: the view never sees the URL without its model.
        EXPECT_EQ(model->GetContentView().toStdString(), "");
    });
    Drain();
    // The same view with another model reloads too.
    model->SetContent("qrc:/Page.qml", second);
    Drain();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(std::string("qrc:/Page.qml"), static_cast<QObject*>(first.get())));
    EXPECT_EQ(seen[1], std::make_pair(std::string("qrc:/Page.qml"), static_cast<QObject*>(second.get())));
    EXPECT_EQ(first->parent(), Anchor()) << "a shown model gets the main-thread object as parent";
    // The property writes a change only.
    model->setProperty("contentView", QStringLiteral("qrc:/Page.qml"));
    EXPECT_EQ(seen.size(), 2u);
    model->setProperty("contentView", QStringLiteral("qrc:/Other.qml"));
    EXPECT_EQ(seen.size(), 3u);
    // Taken from the anchor again, because a QObject parent deletes its children and these two are
    // held by shared pointers.
    first->setParent(nullptr);
    second->setParent(nullptr);
}

TEST_F(Sidebar, SetSelectedAnnouncesOnTheEntrysThreadEveryTime)
{
    auto model = Make();
    auto* entry = model->GetEntries()[2];
    QSignalSpy spy(entry, &SidebarItemData::selectedChanged);
    // Assigned on the worker and announced on the entry's own thread: the value can be read at
    // once, the signal after Drain.
    OnWorker([&] { entry->SetSelected(true); });
    EXPECT_TRUE(entry->IsSelected());
    Drain();
    EXPECT_EQ(spy.count(), 1);
    entry->SetSelected(true);
    EXPECT_EQ(spy.count(), 2);
    // Writes the value the entry already has, so the count stays at 2, while the setter above
    // raised it for the same value.
    entry->setProperty("selected", true);
    EXPECT_EQ(spy.count(), 2);
}

}  // namespace
