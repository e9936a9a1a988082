#include "ui/dashboard/LogViewModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/HostPath.h"
#include "streams/FileData.h"
#include "streams/LockedData.h"
#include "tests/support/TempDir.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/dashboard/TextLineViewModel.h"

namespace {

using namespace std::chrono_literals;
using VelmoorUiTest::UiTest;
namespace fs = std::filesystem;

// The lines of a text as a reader sees them: CR, LF and CR LF each end one; an unterminated last
// part is a line when it is not empty.
std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\r' || text[at] == '\n') {
            if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
                ++at;
            lines.push_back(line);
            line.clear();
        } else {
            line += text[at];
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

std::string FileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const fs::path& path, const std::string& bytes, std::ios::openmode mode)
{
    std::ofstream out(path, std::ios::binary | mode);
    out << bytes;
}

std::vector<std::string> ShownLines(const LogViewModel& model)
{
    std::vector<std::string> lines;
    TextLineViewModel* list = model.GetLineModel();
    for (int row = 0; row < list->rowCount(); ++row)
        lines.push_back(list->data(list->index(row), 0).toString().toStdString());
    return lines;
}

class LogModel : public UiTest {
protected:
    // A model over the log, reading it through the given stream or one of its own.
    std::shared_ptr<LogViewModel> Open(std::shared_ptr<DraveneMIMEEngineCommon::DVFileData> stream = nullptr)
    {
        const std::u16string path = DVPlatform::FromHostPath(log_.string());
        if (!stream)
            stream = std::make_shared<DraveneMIMEEngineCommon::DVFileData>(path, 0);
        return MakeViewModel<LogViewModel>(path, std::move(stream));
    }
    // Waits until the rows are the file's lines and stay so for a moment.
    bool ShowsTheFile(const LogViewModel& model)
    {
        return Until([&] { return ShownLines(model) == LinesOf(FileText(log_)); });
    }

    VelmoorTest::TempDir folder_;
    fs::path log_ = folder_ / "profile.log";
};

TEST_F(LogModel, TheRowsFollowTheFileThroughEveryKindOfChange)
{
    Write(log_, "one\r\ntwo\nthree\r", std::ios::trunc);
    auto model = Open();
    // Shown before the constructor returns.
    EXPECT_EQ(ShownLines(*model), LinesOf(FileText(log_)));

    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const std::string longLine(2500, 'x');
    const std::vector<Step> steps = {
        {"the LF of a CR LF written later", [&] { Write(log_, "\nfour", std::ios::app); }},
        {"a line written in pieces", [&] { Write(log_, "-more", std::ios::app); }},
        {"a line over a block, then two empty lines",
         [&] { Write(log_, "\r\n" + longLine + "\n\r\n\n", std::ios::app); }},
        {"a CR at the end of the data with its LF later", [&] { Write(log_, "five\r", std::ios::app); }},
        {"...", [&] { Write(log_, "\nsix\n", std::ios::app); }},
        {"truncation", [&] { Write(log_, "fresh\r\n", std::ios::trunc); }},
        {"growth after truncation", [&] { Write(log_, "seven\r\neight\r\n", std::ios::app); }},
        {"a trim of the front", [&] {
             const std::string text = FileText(log_);
             Write(log_, text.substr(text.find('\n') + 1), std::ios::trunc);
         }},
        {"renamed away", [&] { fs::rename(log_, folder_ / "profile.log.1"); }},
        {"written anew", [&] { Write(log_, "nine\nten\n", std::ios::app); }},
        {"deleted", [&] { fs::remove(log_); }},
        {"made again", [&] { Write(log_, "eleven", std::ios::app); }},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_TRUE(ShowsTheFile(*model)) << step.what;
    }
    // The rows keep their text's bytes: a row over a block is whole.
    EXPECT_EQ(ShownLines(*model), std::vector<std::string>({"eleven"}));
}

TEST_F(LogModel, AFileIsShownAsItsLines)
{
    struct Case {
        std::string text;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\n\r\n\nb", {"a", "", "", "b"}},
        {"\xc3\xa9t\xc3\xa9\r", {"\xc3\xa9t\xc3\xa9"}},
    };
    for (const Case& c : cases) {
        Write(log_, c.text, std::ios::trunc);
        auto model = Open();
        EXPECT_EQ(ShownLines(*model), c.rows) << c.text;
    }
}

TEST_F(LogModel, RangesKeepTheFilesOwnLineEnds)
{
    Write(log_, "one\ntwo\r\nthree\rfour\nfive", std::ios::trunc);
    auto model = Open();
    TextLineViewModel* list = model->GetLineModel();
    EXPECT_EQ(list->roleNames(), (QHash<int, QByteArray> {{0, "line"}}));
    // Any role gives the row's text.
    EXPECT_EQ(list->data(list->index(1), 7).toString().toStdString(), "two");
    struct Case {
        int64_t first;
        int64_t end;
        std::string text;
    };
    const Case cases[] = {
        {1, 4, "two\r\nthree\rfour"},
        {0, 1, "one"},
        {3, 99, "four\nfive"},
        {5, 6, ""},
        {2, 2, ""},
        {3, 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list->GetRangeText(c.first, c.end).toStdString(), c.text) << c.first << "-" << c.end;
}

TEST_F(LogModel, ClearingEmptiesTheFileAndTheList)
{
    for (const std::string& text : {std::string("only line"), std::string("only line\r\n"), std::string("a\nb\nc\n")}) {
        Write(log_, text, std::ios::trunc);
        auto model = Open();
        ASSERT_FALSE(ShownLines(*model).empty());
        model->ClearLog();
        EXPECT_TRUE(Until([&] { return ShownLines(*model).empty() && fs::file_size(log_) == 0; })) << text;
        // Lines written afterwards are the first rows.
        Write(log_, "after\n", std::ios::app);
        EXPECT_TRUE(ShowsTheFile(*model)) << text;
        EXPECT_EQ(ShownLines(*model), std::vector<std::string>({"after"}));
    }
}

// However many change reports come while a pass reads, and however long they take, one more pass
// reads after it. The pass is held at the file while the reports come; the lines are written
// through a second name of the file in another folder, which the model's watch does not see, so
// every report is one the test made.
TEST_F(LogModel, ABurstOfChangesIsReadByOneReloadAndOneMorePass)
{
    Write(log_, "start\n", std::ios::trunc);
    VelmoorTest::TempDir elsewhere;
    const fs::path sameFile = elsewhere / "same.log";
    fs::create_hard_link(log_, sameFile);
    auto stream = std::make_shared<DraveneMIMEEngineCommon::DVFileData>(DVPlatform::FromHostPath(log_.string()), 0);
    auto model = Open(stream);
    const int before = model->GetReloadPassCount();
    {
        auto held = DraveneMIMEEngineCommon::LockDataStream(stream);
        std::ofstream out(sameFile, std::ios::binary | std::ios::app);
        for (int i = 0; i < 500; ++i) {
            out << "line " << i << "\n" << std::flush;
            model->FileChanged();
        }
        EXPECT_TRUE(Until([&] { return model->GetReloadPassCount() == before + 1; }));
    }
    EXPECT_TRUE(Until([&] { return !model->IsReading(); }));
    EXPECT_EQ(model->GetReloadPassCount() - before, 2);
    EXPECT_TRUE(ShowsTheFile(*model));
    EXPECT_EQ(ShownLines(*model).size(), 501u);
}

TEST_F(LogModel, LinesAtAThousandASecondAreFollowed)
{
    Write(log_, "", std::ios::trunc);
    auto model = Open();
    std::thread writer([&] {
        std::ofstream out(log_, std::ios::binary | std::ios::app);
        for (int i = 0; i < 1000; ++i) {
            out << "entry " << i << (i % 3 == 0 ? "\r\n" : "\n") << std::flush;
            std::this_thread::sleep_for(1ms);
        }
    });
    // The GUI keeps running (and reading rows) while the lines come.
    Until([&] { return ShownLines(*model).size() >= 1000; });
    writer.join();
    EXPECT_TRUE(ShowsTheFile(*model));
}

TEST_F(LogModel, TheActionButtonRunsItsHandler)
{
    Write(log_, "x\n", std::ios::trunc);
    auto model = Open();
    QSignalSpy titled(model.get(), &LogViewModel::actionTitleChanged);
    model->handleActionClicked();  // none set
    int runs = 0;
    OnWorker([&] { model->SetAction("Done", [&runs] { ++runs; }); });
    ASSERT_TRUE(Until([&] { return titled.count() == 1; }));
    EXPECT_EQ(model->property("actionTitle").toString().toStdString(), "Done");
    model->handleActionClicked();
    EXPECT_EQ(runs, 1);
    model->setProperty("actionTitle", QStringLiteral("Done"));
    EXPECT_EQ(titled.count(), 1);
    EXPECT_TRUE(model->property("logLines").value<QObject*>() == model->GetLineModel());
}

TEST_F(LogModel, DestroyingTheModelWhileChangesArriveIsClean)
{
    std::atomic<bool> stop {false};
    Write(log_, "", std::ios::trunc);
    std::thread writer([&] {
        std::ofstream out(log_, std::ios::binary | std::ios::app);
        while (!stop.load()) {
            out << "busy\n" << std::flush;
            std::this_thread::sleep_for(200us);
        }
    });
    for (int i = 0; i < 10; ++i) {
        auto model = Open();
        Until([&] { return !ShownLines(*model).empty(); });
        std::weak_ptr<LogViewModel> weak = model;
        model.reset();
        // A reload that still runs holds the model until its pass is done.
        EXPECT_TRUE(Until([&] { return weak.expired(); }));
    }
    stop.store(true);
    writer.join();
}

}  // namespace
