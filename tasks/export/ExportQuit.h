// What a quit does to the exports under way: each is stopped and waited for, so that it ends its
// log with a line saying it was cut short and what it wrote, and is kept for the next start to
// show as interrupted.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace DraveneMIMEEngineCommon {

// Held by an export for its whole run: `stop` asks it to end (the run answers at its next item).
class RunningExport {
public:
    explicit RunningExport(std::function<void()> stop);
    ~RunningExport();
    RunningExport(const RunningExport&) = delete;
    RunningExport& operator=(const RunningExport&) = delete;

private:
    uint64_t number_;
};

bool AnyExportRunning();
// Stops every running export because the program quits, and waits until each has ended or the
// limit has passed; true when none runs any more. Exports that start afterwards are stopped too.
bool StopRunningExportsForQuit(std::chrono::milliseconds limit);
// Whether the program quits: an export stopped now was cut short by the quit, not by the user.
bool ExportsStoppedByQuit();
// For a process that goes on after a quit was played through (tests): later exports run again.
void ForgetExportQuit();

// An export a quit cut short, as the next start shows it.
struct InterruptedExport {
    std::u16string title;
    std::u16string outputFolder;
    int64_t exported = 0;
    int64_t total = 0;
};
// Kept in the application's preferences until the next start takes it.
void RememberInterruptedExport(const InterruptedExport& export_);
// The exports kept, oldest first; they are forgotten once taken.
std::vector<InterruptedExport> TakeInterruptedExports();

}  // namespace DraveneMIMEEngineCommon
