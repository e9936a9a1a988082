#include "ui/dashboard/LogViewModel.h"

#include "core/log/Logger.h"
#include "core/threads/ThreadHelpers.h"
#include "core/watch/FSWatcher.h"
#include "core/watch/NotificationListener.h"
#include "platform/HostPath.h"
#include "streams/ContainerData.h"
#include "streams/DataStream.h"
#include "streams/LineReader.h"
#include "streams/LockedData.h"
#include "ui/dashboard/TextLineViewModel.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <utility>

using namespace DraveneMIMEEngineCommon;

namespace {

constexpr std::chrono::milliseconds kDelayedPass(250);
constexpr int kAddLinesDelayMs = 100;

}  // namespace

// The watch's view of the model: cleared by the model's destructor before the watch goes, so an
// event that is being delivered meanwhile finds no model.
struct LogViewModel::WatchTarget {
    std::mutex lock;
    LogViewModel* model = nullptr;
};

// Runs one callable for every change of the watched file, on the watch's thread.
class InlineFSListener : public DraveneCommon::NotificationListener {
public:
    explicit InlineFSListener(std::function<void()> changed) : changed_(std::move(changed)) {}
    void OnFileAdded(std::u16string) override { changed_(); }
    void OnFileModified(std::u16string) override { changed_(); }
    // A log replaced, renamed away or deleted is read again by its path.
    void OnFileRemoved(std::u16string) override { changed_(); }
    void OnFileRenamed(std::u16string, std::u16string) override { changed_(); }

private:
    std::function<void()> changed_;
};

LogViewModel::LogViewModel(std::u16string path, std::shared_ptr<DVDataReadable> stream)
    : path_(std::move(path)), stream_(std::move(stream)), watchTarget_(std::make_shared<WatchTarget>())
{
    watchTarget_->model = this;
    lines_ = new TextLineViewModel(
        this, [this] { return static_cast<int64_t>(shown_.size()); },
        [this](int64_t first, int64_t end) { return RangeText(first, end); });
    std::weak_ptr<WatchTarget> weakTarget = watchTarget_;
    auto listener = std::make_shared<InlineFSListener>([weakTarget] {
        auto target = weakTarget.lock();
        if (!target)
            return;
        std::lock_guard<std::mutex> hold(target->lock);
        if (target->model)
            target->model->FileChanged();
    });
    if (!path_.empty())
        watcher_ = std::make_unique<DraveneCommon::FSWatcher>(path_, std::move(listener));
    // Changes reported while the constructor reads are read by one more pass here.
    {
        std::lock_guard<std::mutex> hold(lock_);
        running_ = true;
    }
    for (;;) {
        ReadPass(false);
        processAddLines();
        std::lock_guard<std::mutex> hold(lock_);
        if (!again_) {
            running_ = false;
            break;
        }
        again_ = false;
    }
    MoveToGuiThread();
}

LogViewModel::LogViewModel(const std::shared_ptr<DraveneCommon::ILogger>& logger)
    : LogViewModel(logger ? logger->GetLogPath() : std::u16string(),
                   logger ? std::shared_ptr<DVDataReadable>(logger->GetDataStream()) : nullptr)
{
}

LogViewModel::~LogViewModel()
{
    {
        std::lock_guard<std::mutex> hold(watchTarget_->lock);
        watchTarget_->model = nullptr;
    }
    watcher_.reset();
    {
        std::unique_lock<std::mutex> hold(lock_);
        closing_ = true;
        passChanged_.notify_all();
        passChanged_.wait(hold, [this] { return !running_; });
    }
    // The list's callbacks read this model: it goes first.
    delete lines_;
    lines_ = nullptr;
}

void LogViewModel::SetAction(const std::string& title, std::function<void()> handler)
{
    {
        std::lock_guard<std::mutex> hold(actionLock_);
        actionHandler_ = std::move(handler);
        actionTitle_ = QmlText(title);
    }
    OnModelThread([this] { Q_EMIT actionTitleChanged(); });
}

QString LogViewModel::GetActionTitle() const
{
    std::lock_guard<std::mutex> hold(actionLock_);
    return actionTitle_;
}

void LogViewModel::setActionTitle(const QString& title)
{
    {
        std::lock_guard<std::mutex> hold(actionLock_);
        if (actionTitle_ == title)
            return;
        actionTitle_ = title;
    }
    Q_EMIT actionTitleChanged();
}

QObject* LogViewModel::GetLogLines() const
{
    return lines_;
}

void LogViewModel::handleActionClicked()
{
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> hold(actionLock_);
        handler = actionHandler_;
    }
    if (handler)
        handler();
}

void LogViewModel::ClearLog()
{
    auto self = std::static_pointer_cast<LogViewModel>(shared_from_this());
    DraveneCommon::RunDetached([self] {
        if (auto resetable = std::dynamic_pointer_cast<DVResetable>(self->stream_)) {
            DVDataLock<DVResetable> hold(resetable);
            resetable->Reset_UnLocked();
        }
        std::error_code failed;
        std::filesystem::resize_file(DVPlatform::ToHostPath(self->path_), 0, failed);
        if (failed)
            return;
        {
            std::lock_guard<std::mutex> hold(self->lock_);
            self->clearRequested_ = true;
        }
        self->RequestReload(false, true);
    });
}

bool LogViewModel::IsReading() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return running_;
}

void LogViewModel::FileChanged()
{
    RequestReload(true, false);
}

void LogViewModel::RequestReload(bool delayed, bool onThisThread)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (closing_)
            return;
        if (running_) {
            again_ = true;
            return;
        }
        running_ = true;
    }
    if (onThisThread) {
        RunPasses(delayed);
        return;
    }
    // The destructor waits for the passes, so they may use the model without owning it: a watch
    // event may come before any shared pointer owns the model, and a log that keeps changing
    // does not keep a closed view's model alive.
    DraveneCommon::RunDetached([this, delayed] { RunPasses(delayed); });
}

void LogViewModel::RunPasses(bool delayed)
{
    for (;;) {
        if (delayed) {
            std::unique_lock<std::mutex> hold(lock_);
            passChanged_.wait_for(hold, kDelayedPass, [this] { return closing_; });
        }
        bool closing = false;
        {
            std::lock_guard<std::mutex> hold(lock_);
            closing = closing_;
        }
        if (!closing)
            ReadPass(true);
        std::lock_guard<std::mutex> hold(lock_);
        if (!again_ || closing_) {
            running_ = false;
            passChanged_.notify_all();
            return;
        }
        again_ = false;
    }
}

LogViewModel::FileIdentity LogViewModel::IdentityOfFile() const
{
    struct stat status {};
    if (::stat(DVPlatform::ToHostPath(path_).c_str(), &status) != 0)
        return {};
    return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino), true};
}

void LogViewModel::ReadPass(bool schedule)
{
    passes_.fetch_add(1);
    uint64_t start = 0;
    uint64_t knownEnd = 0;
    bool clear = false;
    FileIdentity knownIdentity;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!pending_.empty())
            start = pending_.back().offset;
        else if (!resetPending_ && !shown_.empty())
            start = shown_.back().offset;
        knownEnd = knownEnd_;
        knownIdentity = knownIdentity_;
        clear = std::exchange(clearRequested_, false);
    }
    if (!stream_)
        return;

    std::vector<LogLineEntry> found;
    bool reset = false;
    uint64_t end = 0;
    const FileIdentity identity = IdentityOfFile();
    {
        auto handle = LockDataStream(std::shared_ptr<DVDataStreamIn>(stream_));
        const uint64_t size = handle->GetSize_UnLocked();
        // Cleared, cut shorter (truncated, trimmed from the front) or replaced by another file:
        // the lines known so far are gone, and the file is read again from its first byte.
        if (clear || size < knownEnd || (knownIdentity.known && identity.known && !(identity == knownIdentity))) {
            reset = true;
            start = 0;
        }
        // A vector is always scanned from its first byte; a file is read from the start offset.
        const bool fromStart = dynamic_cast<DVByteVectorData*>(stream_.get()) != nullptr;
        const uint64_t base = fromStart ? 0 : start;
        stream_->Seek_UnLocked(static_cast<int64_t>(base), DVSeekBegin);
        {
            DVLineReader reader(handle);
            std::string line;
            uint64_t lineStart = base;
            for (;;) {
                line.clear();
                const bool ended = reader.ReadLine(line);
                if (!ended && line.empty())
                    break;
                if (lineStart >= start)
                    found.push_back({lineStart, line.size()});
                if (!ended)
                    break;
                lineStart = base + reader.Consumed();
            }
            end = base + reader.Consumed();
        }
        // The file is let go between passes, so the next one opens whatever file has its path.
        if (auto resetable = CastLockedData<DVResetable>(handle))
            resetable->Reset_UnLocked();
    }

    std::lock_guard<std::mutex> hold(lock_);
    knownEnd_ = end;
    knownIdentity_ = identity;
    if (reset) {
        resetPending_ = true;
        pending_ = std::move(found);
    } else if (!found.empty()) {
        // The first line found is the last one known, read again (it may have grown).
        if (!pending_.empty())
            pending_.pop_back();
        pending_.insert(pending_.end(), found.begin(), found.end());
    }
    if (schedule && (reset || !pending_.empty()))
        ScheduleAddLines();
}

void LogViewModel::ScheduleAddLines()
{
    // Called under the model lock.
    if (addScheduled_)
        return;
    addScheduled_ = true;
    OnModelThread([this] { QTimer::singleShot(kAddLinesDelayMs, this, &LogViewModel::processAddLines); });
}

void LogViewModel::processAddLines()
{
    std::lock_guard<std::mutex> hold(lock_);
    addScheduled_ = false;
    if (resetPending_) {
        resetPending_ = false;
        if (!shown_.empty()) {
            lines_->beginRemoveRows(QModelIndex(), 0, static_cast<int>(shown_.size()) - 1);
            shown_.clear();
            lines_->endRemoveRows();
        }
    } else if (!pending_.empty() && !shown_.empty()) {
        // The first pending line is the last shown one, read again.
        const int last = static_cast<int>(shown_.size()) - 1;
        lines_->beginRemoveRows(QModelIndex(), last, last);
        shown_.pop_back();
        lines_->endRemoveRows();
    }
    if (pending_.empty())
        return;
    const int first = static_cast<int>(shown_.size());
    lines_->beginInsertRows(QModelIndex(), first, first + static_cast<int>(pending_.size()) - 1);
    shown_.insert(shown_.end(), pending_.begin(), pending_.end());
    pending_.clear();
    lines_->endInsertRows();
}

QString LogViewModel::RangeText(int64_t first, int64_t end) const
{
    const int64_t count = static_cast<int64_t>(shown_.size());
    if (first < 0 || first >= end || first >= count || !stream_)
        return QString();
    const LogLineEntry& from = shown_[static_cast<size_t>(first)];
    const LogLineEntry& to = shown_[static_cast<size_t>(std::min(end, count) - 1)];
    const uint64_t length = to.offset + to.length - from.offset;
    QByteArray bytes;
    {
        auto handle = LockDataStream(std::shared_ptr<DVDataStreamIn>(stream_));
        const uint64_t size = handle->GetSize_UnLocked();
        // The file may have shrunk since the rows were read: only what is there is read.
        const uint64_t available = size > from.offset ? size - from.offset : 0;
        bytes.resize(static_cast<qsizetype>(std::min(length, available)));
        stream_->Seek_UnLocked(static_cast<int64_t>(from.offset), DVSeekBegin);
        uint64_t got = 0;
        while (got < static_cast<uint64_t>(bytes.size())) {
            const uint64_t read = handle->Read_UnLocked(bytes.data() + got, static_cast<uint64_t>(bytes.size()) - got);
            if (read == 0)
                break;
            got += read;
        }
        bytes.resize(static_cast<qsizetype>(got));
        if (auto resetable = CastLockedData<DVResetable>(handle))
            resetable->Reset_UnLocked();
    }
    return QString::fromUtf8(bytes);
}
