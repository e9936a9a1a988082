// Fixtures of the vCard, iCalendar and text-note store tests: items whose conversion output and
// answer a test sets, a log sink, a cancel after a number of questions, and file helpers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "assets/AssetBases.h"
#include "assets/AssetFolder.h"
#include "core/log/Logger.h"
#include "core/threads/ICancelable.h"
#include "core/threads/IProgressPresenter.h"
#include "streams/DataStream.h"
#include "tests/support/SystemPath.h"
#include "tests/support/TempDir.h"

namespace VelmoorFileStoreTest {

using namespace DraveneMIMEEngineCommon;
namespace fs = std::filesystem;

// What a scripted item writes and answers when converted.
struct Script {
    // Each scripted class copies this into fileNameStem and appends it to displayName, so one
    // value decides both the file name a folder picks and the name quoted in a refusal log line.
    std::u16string sourcePath;
    std::string output;
    // Returned unchanged by the item's main text conversion. For contacts and events the tests
    // expect 2 to surface as folder status 3 (failed) and 4 as status 6 (stopped).
    int answer = 0;
};

// Writes its scripted output before it returns the answer, so an item that reports failure has
// already put bytes into the stream. That lets a test check that a folder discards partial output.
// The PST and MAPI conversions write nothing and answer 2.
class ScriptedContact : public ContactAssetBase {
public:
    explicit ScriptedContact(Script script) : script_(std::move(script))
    {
        fileNameStem = script_.sourcePath;
        displayName = u"Contact: " + script_.sourcePath;
    }
    // Counts the scripted bytes alone, without any header or closing line a folder adds around
    // them.
    uint64_t GetSize() override { return script_.output.size(); }
    int ConvertToVCF(std::ostream& out, int option, CancelPtr, LoggerPtr) override
    {
        // Kept so that a test can check that the option given to the folder's constructor arrives
        // at the conversion.
        lastOption = option;
        out << script_.output;
        return script_.answer;
    }
    int ConvertToPSTContact(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToMAPIMessage(IMessage*, IMAPISession*, CancelPtr, LoggerPtr) override { return 2; }
    // Stays -1 until ConvertToVCF runs, which tells "never converted" apart from a conversion with
    // option 0.
    int lastOption = -1;

private:
    Script script_;
};

// Supplies just the inner text of a calendar. The tests expect the folder to add the opening and
// closing lines, so a script's output must not hold its own VCALENDAR lines.
class ScriptedEvent : public CalendarAssetBase {
public:
    explicit ScriptedEvent(Script script) : script_(std::move(script))
    {
        fileNameStem = script_.sourcePath;
        displayName = u"Calendar Event: " + script_.sourcePath;
    }
    uint64_t GetSize() override { return script_.output.size(); }
    int ConvertToICS(std::ostream& out, int, bool, CancelPtr, LoggerPtr) override
    {
        out << script_.output;
        return script_.answer;
    }
    int ConvertToPSTAppointment(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToMAPIMessage(IMessage*, IMAPISession*, CancelPtr, LoggerPtr) override { return 2; }

private:
    Script script_;
};

// Behaves like ScriptedEvent but derives from TaskAssetBase, so a calendar folder can be offered
// the wrong one of the two kinds it knows. The MAPI override here is ConvertToMAPITask, not
// ConvertToMAPIMessage.
class ScriptedTask : public TaskAssetBase {
public:
    explicit ScriptedTask(Script script) : script_(std::move(script))
    {
        fileNameStem = script_.sourcePath;
        displayName = u"Task: " + script_.sourcePath;
    }
    uint64_t GetSize() override { return script_.output.size(); }
    int ConvertToICS(std::ostream& out, int, bool, CancelPtr, LoggerPtr) override
    {
        out << script_.output;
        return script_.answer;
    }
    int ConvertToPSTTask(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToMAPITask(IMessage*, IMAPISession*, CancelPtr, LoggerPtr) override { return 2; }

private:
    Script script_;
};

// A note's ConvertToPlainText answers nonzero when written: `answer` 0 is the failure here.
class ScriptedNote : public NoteAssetBase {
public:
    explicit ScriptedNote(Script script) : script_(std::move(script))
    {
        fileNameStem = script_.sourcePath;
        displayName = u"Note: " + script_.sourcePath;
    }
    uint64_t GetSize() override { return script_.output.size(); }
    // Writes nothing, so scripted text found in a note file must have come through
    // ConvertToPlainText.
    int ConvertToXML(std::ostream&, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToPlainText(std::ostream& out, CancelPtr, LoggerPtr) override
    {
        out << script_.output;
        return script_.answer;
    }
    int ConvertToPSTNote(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr) override { return 2; }
    int ConvertToMAPINote(IMessage*, IMAPISession*, CancelPtr, LoggerPtr) override { return 2; }

private:
    Script script_;
};

// Returns the base interface because the folders take IAsset. A test that needs lastOption has to
// cast back to ScriptedContact.
inline std::shared_ptr<IAsset> Contact(std::u16string name, std::string output, int answer = 0)
{
    return std::make_shared<ScriptedContact>(Script {std::move(name), std::move(output), answer});
}
inline std::shared_ptr<IAsset> Event(std::u16string name, std::string output, int answer = 0)
{
    return std::make_shared<ScriptedEvent>(Script {std::move(name), std::move(output), answer});
}
inline std::shared_ptr<IAsset> Task(std::u16string name, std::string output, int answer = 0)
{
    return std::make_shared<ScriptedTask>(Script {std::move(name), std::move(output), answer});
}
// The default answer is 1, unlike the other three helpers, because 0 means failure for a note.
// Passing 0 explicitly scripts a failed note.
inline std::shared_ptr<IAsset> Note(std::u16string name, std::string output, int answer = 1)
{
    return std::make_shared<ScriptedNote>(Script {std::move(name), std::move(output), answer});
}

// Keeps the message texts in call order and drops both flags, so tests can compare whole log
// output but not how a line was flagged.
class RecordingLog : public DraveneCommon::ILogger {
public:
    void Log(const std::u16string& message, bool, bool) override { lines.push_back(message); }
    std::shared_ptr<DVDataReadWrite> GetDataStream() override { return nullptr; }
    std::u16string GetLogPath() override { return {}; }
    std::u16string ReadTail(uint64_t) override { return {}; }
    std::vector<std::u16string> lines;
};

// Answers "cancelled" from the given question on (1 = the first).
class CancelAt : public DraveneCommon::ICancelable {
public:
    explicit CancelAt(int question) : question_(question) {}
    // The count goes up before the comparison: CancelAt(3) answers false, false, true, and stays
    // true afterwards. Each call counts as a question, so an extra check in the code under test
    // shifts the point of cancellation.
    bool IsCancelled() override { return ++asked_ >= question_; }
    // With question_ at 0 every later question is answered true, since asked_ is at least 1 by
    // then.
    void Cancel() override { question_ = 0; }

private:
    int question_;
    int asked_ = 0;
};

// Records detail and status texts in call order and ignores counts, totals and the other texts, so
// a test can assert on those two alone.
class RecordingProgress : public DraveneCommon::IProgressPresenter {
public:
    void BeginProgress() override {}
    void EndProgress() override {}
    void SetItemCount(int64_t) override {}
    void SetTotal(int64_t) override {}
    void AddProgress(int64_t) override {}
    void SetProgressText(std::u16string) override {}
    void SetSecondaryText(std::u16string) override {}
    void SetDetailText(std::u16string text) override { details.push_back(std::move(text)); }
    void SetStatusText(std::u16string text) override { status.push_back(std::move(text)); }
    std::vector<std::u16string> details;
    std::vector<std::u16string> status;
};

// A minimal card with CRLF line ends. Comparisons are made byte for byte, so the line ends matter.
inline const char* const kCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nEND:VCARD\r\n";

inline std::u16string Sys(const fs::path& path)
{
    return VelmoorTest::SystemPath(path);
}

// Replaces an existing file. Binary mode keeps "\r\n" as written, and the temporary stream closes
// at the end of its statement, so a folder opened right afterwards sees the full content.
inline void WriteBytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that does not exist reads as an empty string, so a match with non-empty text also proves
// that the file is there.
inline std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file and directory below `root`, as sorted relative paths ("a/b.vcf").
inline std::vector<std::string> TreeOf(const fs::path& root)
{
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overloads turn a missing root into an empty list instead of an exception.
    // Directories get a trailing "/", which callers use to tell them from files.
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        names.push_back(fs::relative(it->path(), root).string() + (it->is_directory() ? "/" : ""));
    // Directory iteration has no defined order, so the names are sorted to make comparisons with
    // literal lists stable.
    std::sort(names.begin(), names.end());
    return names;
}

// The items a folder's walk yields: each result's status and item.
struct Walked {
    // The three vectors grow together: position i in each belongs to the same step of the walk,
    // including steps whose status is not 0.
    std::vector<std::shared_ptr<IAsset>> items;
    std::vector<int> statuses;
    std::vector<IAssetIterator::AssetMetaInfo> metas;
};

// Walks a folder without cancel, progress or log objects. A folder that hands out no iterator
// yields an empty result rather than a test failure.
inline Walked Walk(const std::shared_ptr<IAssetFolder>& folder)
{
    Walked walked;
    auto iterator = folder->GetAssetIterator(0, nullptr, nullptr, nullptr);
    if (!iterator)
        return walked;
    EXPECT_EQ(iterator->Initialize(), 0);
    // The guard ends the loop after 100000 steps, so an iterator that never becomes invalid cannot
    // hang the test run.
    for (int guard = 0; iterator->IsValid() && guard < 100000; ++guard) {
        // The meta information is read before Dereference, while the iterator still stands on the
        // item, and so is recorded for items that fail to load too.
        walked.metas.push_back(iterator->GetMetaInfo());
        auto result = iterator->Dereference();
        EXPECT_EQ(result->GetResultKind(), 0);
        walked.statuses.push_back(result->GetStatusCode());
        // One progress unit is expected for an item that loaded; for other statuses the units are
        // left unchecked.
        if (result->GetStatusCode() == 0) {
            EXPECT_EQ(result->GetProgressUnits(), 1u);
        }
        walked.items.push_back(result->GetAsset());
        iterator->Increment();
    }
    return walked;
}

// The host path of an item id (the system's narrow path text).
inline fs::path HostOfItemId(const std::string& itemId)
{
    return fs::path(DVPlatform::ToHostPath(DVPlatform::SystemNarrowToWide(itemId)));
}

// Cuts each UTF-16 unit to one char, so only ASCII survives: U+65E5 becomes the single byte E5.
// Good enough for failure messages, not for file names.
inline std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

}  // namespace VelmoorFileStoreTest
