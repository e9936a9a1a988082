#include "streams/log/DraveneLogger.h"

#include <limits>

#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "core/threads/TestFaults.h"
#include "platform/SharedFile.h"
#include "streams/FileData.h"
#include "streams/LineReader.h"
#include "streams/LockedData.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// Every entry reaches the system before Log returns (the file stream keeps no buffer of its own),
// so an application crash loses none. Committing it to the disk as well, per entry, made a task
// that logs one line per item (a restore of 10,000 messages) wait for 10,000 disk syncs, more
// than all its other work. The log reports outcomes; the items and the task's own state are
// made durable where they are written. So entries are committed at most once per interval and
// when the logger goes: a power loss or system crash can cost at most the last second of lines.
constexpr std::chrono::milliseconds kCommitInterval(1000);

// Entries kept while the file cannot be written, at most; later ones are given up. The first lines
// of a run name what it was given, so they are the ones kept.
constexpr size_t kHeldLimit = size_t(4) << 20;

// The file's lines end with CR LF; a message of several lines ("...:\nSubject: ...") would
// otherwise put bare LF lines among them, which readers of the file show as one run-on line.
template <typename Text>
void AppendWithCRLF(Text& out, const Text& message)
{
    out.reserve(out.size() + message.size());
    for (size_t at = 0; at < message.size(); ++at) {
        if (message[at] == '\n' && (at == 0 || message[at - 1] != '\r'))
            out.push_back('\r');
        out.push_back(message[at]);
    }
}

}  // namespace

DraveneLogger::DraveneLogger(std::u16string path, bool timeStamps, int64_t cap)
    : path_(std::move(path)), stream_(std::make_shared<DVFileData>(path_, 1)), timeStamps_(timeStamps), cap_(cap)
{
    DVDataLock<DVFileData> lock(stream_);
    // The mark alone is not synced: every profile's start would wait for the disk for it, and a
    // file that lost it in a crash is empty, so its first entry writes it again.
    if (stream_->GetSize_UnLocked() == 0)
        stream_->Write_UnLocked(kByteOrderMark, 3);
    // The file is held exclusively only while an entry is written.
    stream_->Reset_UnLocked();
}

DraveneLogger::~DraveneLogger()
{
    if (!uncommitted_)
        return;
    // The stream may outlive this logger in a view that reads the log, and after a large run the
    // commit can take a while: a share lock taken for it would refuse the view's reads meanwhile
    // (and be refused by one), so it is made through a descriptor that takes none.
    DVPlatform::SharedFile file;
    if (!file.OpenToCommit(path_))
        return;
    // Tests hold a commit here, until they arm "log commit release", to read the log meanwhile.
    DraveneCommon::HoldIfTestFaultArmed("log commit hold", [] {
        return DraveneCommon::HoldIfTestFaultArmed("log commit release", nullptr);
    });
    file.Commit();
}

void DraveneLogger::Log(const std::u16string& message, bool keepInMemory, bool writeToFile)
{
    if (!keepInMemory && !writeToFile)
        return;
    std::string stamp;
    if (timeStamps_) {
        stamp = DraveneCommon::GetLogTimestamp();
        stamp += '\t';
    }
    // One lock keeps entries whole in the file and in memory.
    DVDataLock<DVFileData> lock(stream_);
    if (keepInMemory) {
        memoryText_ += DraveneStringUtilities::UTF8ToWide(stamp);
        AppendWithCRLF(memoryText_, message);
        memoryText_ += u"\r\n";
    }
    if (!writeToFile)
        return;
    // Closed, the file can be replaced by the trim even though this stream holds it exclusively.
    stream_->Reset_UnLocked();
    DraveneCommon::TrimLogFile(path_, cap_);
    stream_->Seek_UnLocked(0, DVSeekEnd);
    // The entry goes out in one write.
    std::string entry = std::move(stamp);
    if (!message.empty())
        AppendWithCRLF(entry, DraveneStringUtilities::WideToUTF8(message));
    entry += "\r\n";
    WriteHeldAndEntry_UnLocked(entry);
    const auto now = std::chrono::steady_clock::now();
    if (lastCommit_ == std::chrono::steady_clock::time_point {} || now - lastCommit_ >= kCommitInterval) {
        stream_->Flush_UnLocked();
        lastCommit_ = now;
        uncommitted_ = false;
    } else {
        uncommitted_ = true;
    }
    stream_->Reset_UnLocked();
}

void DraveneLogger::WriteHeldAndEntry_UnLocked(const std::string& entry)
{
    if (held_.empty() || held_.size() + entry.size() <= kHeldLimit)
        held_ += entry;
    // A file that is new now (its folder was made after the logger began) starts with its mark.
    const bool fresh = stream_->GetSize_UnLocked() == 0;
    if (fresh)
        held_.insert(0, kByteOrderMark);
    const uint64_t written = stream_->Write_UnLocked(held_.data(), held_.size());
    // A mark that did not go out is put in again by the write that finds the file new.
    held_.erase(0, fresh && written == 0 ? 3 : static_cast<size_t>(written));
}

std::shared_ptr<DVDataReadWrite> DraveneLogger::GetDataStream()
{
    return stream_;
}

std::u16string DraveneLogger::ReadTail(uint64_t count)
{
    std::u16string result;
    if (!stream_)
        return result;
    {
        auto handle = LockDataStream(std::shared_ptr<DVDataStreamIn>(stream_));
        constexpr uint64_t kMaxBack = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
        stream_->Seek_UnLocked(-static_cast<int64_t>(count < kMaxBack ? count : kMaxBack), DVSeekEnd);
        DVLineReader reader(handle);
        std::string line;
        // The first line is normally the tail of a line the seek cut.
        if (reader.ReadLine(line)) {
            line.clear();
            while (reader.ReadLine(line)) {
                result += DraveneStringUtilities::UTF8ToWide(line);
                result += u"\r\n";
                line.clear();
            }
        }
        stream_->Reset_UnLocked();
    }
    return result;
}

std::u16string DraveneLogger::MemoryText()
{
    DVDataLock<DVFileData> lock(stream_);
    return memoryText_;
}

}  // namespace DraveneMIMEEngineCommon
