/*
 * Drives a DVTokenFieldModel through its text operations and compares the label and value pairs
 * from GetTokens with the item objects in GetTokenList. Text is cut at newlines and tabs, the
 * parts are trimmed, blank ones are dropped, and the parser turns each remaining part into a pair.
 * The later tests cover what the pairs alone cannot show: which object stays, which is deleted,
 * what is signalled, and whether a worker can read during an operation.
 */
#include <QPointer>
#include <QSignalSpy>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/framework/UiTestSupport.h"
#include "ui/framework/DVTokenFieldModel.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/framework/ListItems.h"

namespace {

using VelmoorUiTest::UiTest;
using Tokens = std::vector<std::pair<std::string, std::string>>;

// The finder's form: label before the first colon, the rest as value.
std::pair<std::string, std::string> SplitAtColon(const std::string& text)
{
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        return {"", text};
    // A colon at the end is fine: for "from:" colon is 4 and substr(5) starts at the text's end,
    // which gives an empty value instead of throwing. For "a:b:c" the result is "a" and "b:c".
    return {text.substr(0, colon), text.substr(colon + 1)};
}

class TokenFieldModelTest : public UiTest {
protected:
    TokenFieldModelTest() { model_.SetTokenParser(SplitAtColon); }
    DVTokenFieldModel model_;
};

TEST_F(TokenFieldModelTest, OperationsTable)
{
    struct Step {
        const char* what;
        std::function<void(DVTokenFieldModel&)> apply;
        Tokens expected;
    };
    // The steps run in order on one model, so each expected list and each index builds on the step
    // before. "update splits" replaces to:bob at 2 with two tokens and moves cc:eve from 3 to 4;
    // the delete at 0 then moves every token down by one, which is why removing 4 takes z:9. A new
    // step in the middle changes what all later ones expect.
    const std::vector<Step> steps = {
        {"two criteria on two lines", [](auto& m) { m.addToken("from:ann\nto:bob"); },
         {{"from", "ann"}, {"to", "bob"}}},
        {"blank tab-separated parts", [](auto& m) { m.addToken(" \t\t  \n"); }, {{"from", "ann"}, {"to", "bob"}}},
        {"surrounding spaces trimmed", [](auto& m) { m.addToken("  cc:eve  "); },
         {{"from", "ann"}, {"to", "bob"}, {"cc", "eve"}}},
        {"insert at 0", [](auto& m) { m.addTokenAtIndex(0, "a:1"); },
         {{"a", "1"}, {"from", "ann"}, {"to", "bob"}, {"cc", "eve"}}},
        {"insert at count", [](auto& m) { m.addTokenAtIndex(4, "z:9"); },
         {{"a", "1"}, {"from", "ann"}, {"to", "bob"}, {"cc", "eve"}, {"z", "9"}}},
        {"update in place", [](auto& m) { m.updateToken(1, "from:carl"); },
         {{"a", "1"}, {"from", "carl"}, {"to", "bob"}, {"cc", "eve"}, {"z", "9"}}},
        {"update splits", [](auto& m) { m.updateToken(2, "x:1\ty:2"); },
         {{"a", "1"}, {"from", "carl"}, {"x", "1"}, {"y", "2"}, {"cc", "eve"}, {"z", "9"}}},
        {"update with empty text deletes", [](auto& m) { m.updateToken(0, ""); },
         {{"from", "carl"}, {"x", "1"}, {"y", "2"}, {"cc", "eve"}, {"z", "9"}}},
        {"remove one position", [](auto& m) { m.removeToken(4); },
         {{"from", "carl"}, {"x", "1"}, {"y", "2"}, {"cc", "eve"}}},
        {"clear", [](auto& m) { m.clearTokens(); }, {}},
    };
    for (const auto& step : steps) {
        step.apply(model_);
        EXPECT_EQ(model_.GetTokens(), step.expected) << step.what;
        EXPECT_EQ(model_.GetTokenList()->GetCount(), static_cast<qint64>(step.expected.size())) << step.what;
    }
}

TEST_F(TokenFieldModelTest, RemoveTakesThatPositionEvenWithAnEqualTwin)
{
    model_.addToken("a:1\ta:1");
    // The twins have equal text, so only the object's address tells them apart. A removal by value
    // would take the first one and let this one slide down to index 0.
    QObject* second = model_.GetTokenList()->getObjectAtIndex(1);
    model_.removeToken(1);
    ASSERT_EQ(model_.GetTokenList()->GetCount(), 1);
    // Compares addresses without dereferencing second, which may already be deleted.
    EXPECT_NE(model_.GetTokenList()->getObjectAtIndex(0), second);
}

TEST_F(TokenFieldModelTest, UpdateInPlaceSignalsTheToken)
{
    model_.addToken("from:ann");
    auto* token = qobject_cast<LabelValueItem*>(model_.GetTokenList()->getObjectAtIndex(0));
    QSignalSpy changed(token, &LabelValueItem::tokenChanged);
    model_.updateToken(0, "to:bob");
    // Label and value both change, yet one signal is expected, and the item stays the same object,
    // so whoever holds it sees the new text.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model_.GetTokenList()->getObjectAtIndex(0), token);
}

TEST_F(TokenFieldModelTest, TokensThatLeaveAreDeleted)
{
    model_.addToken("a:1\tb:2\tc:3");
    QPointer<QObject> removed(model_.GetTokenList()->getObjectAtIndex(0));
    QPointer<QObject> replaced(model_.GetTokenList()->getObjectAtIndex(1));
    QPointer<QObject> cleared(model_.GetTokenList()->getObjectAtIndex(2));
    model_.removeToken(0);
    // After the removal above, b:2 has moved from index 1 to 0, so this call replaces the token
    // watched by replaced; c:3 stays for clearTokens.
    model_.updateToken(0, "x:1\ty:2");
    // Runs deferred deletions, without which a token handed to deleteLater would still exist at
    // the checks below.
    Drain();
    EXPECT_TRUE(removed.isNull());
    EXPECT_TRUE(replaced.isNull());
    model_.clearTokens();
    Drain();
    EXPECT_TRUE(cleared.isNull());
    EXPECT_TRUE(model_.children().size() == 1) << "only the token list stays";
}

TEST_F(TokenFieldModelTest, GetTokensFromAWorker)
{
    model_.addToken("from:ann\nto:bob");
    Tokens seen;
    std::thread worker([&] { seen = model_.GetTokens(); });
    EXPECT_TRUE(Until([&] { return !seen.empty(); }));
    worker.join();
    EXPECT_EQ(seen, (Tokens{{"from", "ann"}, {"to", "bob"}}));
}

TEST_F(TokenFieldModelTest, WorkerReadsWhileTheGuiThreadIsInsideATokenOperation)
{
    model_.addToken("from:ann");
    // The wait polls this flag instead of seen, which the worker may still be writing; seen is
    // compared only after the join.
    std::atomic<bool> read{false};
    Tokens seen;
    // The parser runs under the token lock on the GUI thread; the worker's read must still end.
    model_.SetTokenParser([&](const std::string& text) {
        std::thread worker([&] {
            seen = model_.GetTokens();
            read = true;
        });
        // Until keeps handling GUI events while it waits, so a read that needs the GUI thread can
        // still finish; joining first would block that thread.
        const bool finished = Until([&] { return read.load(); });
        worker.join();
        EXPECT_TRUE(finished);
        return SplitAtColon(text);
    });
    model_.addToken("to:bob");
    // The read happened while "to:bob" was still being parsed, so it sees the list as it was
    // before the operation; the new token is there once addToken returns.
    EXPECT_EQ(seen, (Tokens{{"from", "ann"}}));
    EXPECT_EQ(model_.GetTokenList()->GetCount(), 2);
}

TEST_F(TokenFieldModelTest, PlaceholderWriteOfTheSameTextIsSilent)
{
    QSignalSpy changed(&model_, &DVTokenFieldModel::placeholderTextChanged);
    model_.setProperty("placeholderText", QStringLiteral("Search"));
    model_.setProperty("placeholderText", QStringLiteral("Search"));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(TokenFieldModelTest, WithoutAParserNothingIsAdded)
{
    // A model of its own, because the fixture's constructor has already given model_ a parser.
    DVTokenFieldModel bare;
    bare.addToken("from:ann");
    EXPECT_TRUE(bare.GetTokens().empty());
}

}  // namespace
