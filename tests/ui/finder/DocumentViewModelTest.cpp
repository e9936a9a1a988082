#include "ui/finder/DocumentViewModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "tests/ui/framework/UiTestSupport.h"
#include "ui/dashboard/TextLineViewModel.h"

namespace {

using VelmoorUiTest::UiTest;

TEST(DocumentLines, TerminatorsEndOneLineEach)
{
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\r\nb\nc", {"a", "b", "c"}},
        {"a\n", {"a", ""}},
        {"", {""}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\rb\r", {"a", "b", ""}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const DocumentLine& line : SplitDocumentLines(c.text))
            got.push_back(c.text.substr(line.offset, line.length));
        EXPECT_EQ(got, c.lines) << c.text;
    }
}

class DocumentModel : public UiTest {};

TEST_F(DocumentModel, RangesKeepTheLineBreaksBetweenTheirLines)
{
    auto model = MakeViewModel<DocumentViewModel>("a\r\nb\r\nc", false);
    EXPECT_EQ(model->GetLineCount(), 3u);
    EXPECT_EQ(model->GetLinesText(1, 3).toStdString(), "b\r\nc");
    EXPECT_EQ(model->GetLinesText(0, 1).toStdString(), "a");
    EXPECT_EQ(model->GetLinesText(2, 9).toStdString(), "c");
    EXPECT_EQ(model->GetLinesText(3, 4).toStdString(), "");
    EXPECT_EQ(model->GetLinesText(2, 2).toStdString(), "");
}

TEST_F(DocumentModel, ThePlainLinesAreALineList)
{
    auto model = MakeViewModel<DocumentViewModel>("a\r\nb\rc\n", false);
    auto* lines = qobject_cast<TextLineViewModel*>(model->property("docLines").value<QObject*>());
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->rowCount(), 4);
    std::vector<std::string> rows;
    for (int row = 0; row < lines->rowCount(); ++row)
        rows.push_back(lines->data(lines->index(row), 0).toString().toStdString());
    EXPECT_EQ(rows, std::vector<std::string>({"a", "b", "c", ""}));
    EXPECT_EQ(lines->GetRangeText(0, 3).toStdString(), "a\r\nb\rc");
    EXPECT_EQ(lines->GetRangeText(-1, 2).toStdString(), "");
}

TEST_F(DocumentModel, ActionsAndTheirTitles)
{
    auto model = MakeViewModel<DocumentViewModel>("<b>terms</b>", true);
    EXPECT_TRUE(model->IsRich());
    EXPECT_EQ(model->GetDocText().toStdString(), "<b>terms</b>");
    QSignalSpy changed(model.get(), &DocumentViewModel::actionChanged);
    model->handleActionClicked();  // no handler: nothing happens
    int accepted = 0, declined = 0;
    OnWorker([&] {
        model->SetAction("Accept", [&accepted] { ++accepted; });
        model->SetAuxAction("Decline", [&declined] { ++declined; });
    });
    ASSERT_TRUE(Until([&] { return changed.count() == 2; }));
    model->handleActionClicked();
    model->handleAuxClicked();
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(declined, 1);
    EXPECT_EQ(model->property("actionTitle").toString().toStdString(), "Accept");
    // Writing the same title through the property emits nothing; SetAction always emits.
    model->setProperty("actionTitle", QStringLiteral("Accept"));
    EXPECT_EQ(changed.count(), 2);
    model->SetAction("Accept", nullptr);
    ASSERT_TRUE(Until([&] { return changed.count() == 3; }));
}

}  // namespace
