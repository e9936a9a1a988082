// A text log file (a profile's log, an export or task log) as a followed list of lines with an
// optional action button and clearing. The lines are not kept: each row is the offset and length
// of its line, and its text is read from the file when the list asks for it. A watch on the file
// starts a background reload that reads from the start of the last known line to the end.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ui/framework/DVBaseQMLModel.h"

namespace DraveneCommon {
class FSWatcher;
class ILogger;
}  // namespace DraveneCommon
namespace DraveneMIMEEngineCommon {
class DVDataReadable;
}  // namespace DraveneMIMEEngineCommon

class TextLineViewModel;

// One line of the file: where its first byte is and its length without the line end.
struct LogLineEntry {
    uint64_t offset = 0;
    uint64_t length = 0;
    bool operator==(const LogLineEntry&) const = default;
};

class LogViewModel : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(QString actionTitle READ GetActionTitle WRITE setActionTitle NOTIFY actionTitleChanged)
    Q_PROPERTY(QObject* logLines READ GetLogLines CONSTANT)
public:
    static constexpr const char* kView = "qrc:/LogView.qml";

    // Reads the file once and shows its lines before it returns. The path is in the system's form;
    // the stream reads that file (the logger's own stream when a logger writes it).
    LogViewModel(std::u16string path, std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> stream);
    explicit LogViewModel(const std::shared_ptr<DraveneCommon::ILogger>& logger);
    ~LogViewModel() override;

    // An empty title hides the button.
    void SetAction(const std::string& title, std::function<void()> handler);
    // Empties the file and the list on a worker; lines logged afterwards become the first rows.
    // The model must be owned by a shared pointer (std::bad_weak_ptr otherwise).
    void ClearLog();

    QString GetActionTitle() const;
    void setActionTitle(const QString& title);
    QObject* GetLogLines() const;
    TextLineViewModel* GetLineModel() const { return lines_; }

    // The rows shown (GUI thread) and how many reading passes were made so far.
    std::vector<LogLineEntry> GetShownEntries() const { return shown_; }
    int GetReloadPassCount() const { return passes_.load(); }
    // Whether a reading pass runs or is due.
    bool IsReading() const;

    // From the watch: a change of the file (added, modified, removed, renamed).
    void FileChanged();

public Q_SLOTS:
    void handleActionClicked();
    void processAddLines();

Q_SIGNALS:
    void actionTitleChanged();

private:
    struct FileIdentity {
        uint64_t device = 0;
        uint64_t inode = 0;
        bool known = false;
        bool operator==(const FileIdentity&) const = default;
    };
    struct WatchTarget;

    // Starts reading passes unless one is running, in which case that one makes one more pass.
    void RequestReload(bool delayed, bool onThisThread);
    void RunPasses(bool delayed);
    // One pass: reads from the last known line on (from 0 when the file shrank, was replaced or
    // cleared) and adds what it found to the pending lines.
    void ReadPass(bool schedule);
    void ScheduleAddLines();
    QString RangeText(int64_t first, int64_t end) const;
    FileIdentity IdentityOfFile() const;

    const std::u16string path_;
    const std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> stream_;
    // Guards the pending lines, the flags and, for the reload threads, the last shown line.
    mutable std::mutex lock_;
    bool running_ = false;
    bool again_ = false;
    // Set by the destructor, which waits until no pass runs: passes use the model without owning it.
    bool closing_ = false;
    std::condition_variable passChanged_;
    bool addScheduled_ = false;
    // The pending lines replace every shown row (the file shrank, was replaced or cleared).
    bool resetPending_ = false;
    bool clearRequested_ = false;
    uint64_t knownEnd_ = 0;
    FileIdentity knownIdentity_;
    // Changed only on the GUI thread (and in the constructor).
    std::vector<LogLineEntry> shown_;
    std::vector<LogLineEntry> pending_;
    std::atomic<int> passes_ {0};

    mutable std::mutex actionLock_;
    QString actionTitle_;
    std::function<void()> actionHandler_;

    TextLineViewModel* lines_ = nullptr;
    std::shared_ptr<WatchTarget> watchTarget_;
    std::unique_ptr<DraveneCommon::FSWatcher> watcher_;
};
