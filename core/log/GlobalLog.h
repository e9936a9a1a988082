// The process-wide log: one C stream, one level, and a time stamp that opens every line.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

namespace DraveneCommon {

// Severities that log call sites carry.
enum LogSeverity : int32_t {
    LogVerbose = 200,
    LogDiagnostic = 300,
    LogError = 500,
    LogAlways = 600,
};

// Standard error until start-up opens the error-log file.
extern std::atomic<FILE*> GlobalLogStream;
// A line of severity N is written only when LogLevel <= N. Set during start-up; atomic, because
// threads that are still running (a detached worker, the transfer thread) read both while the
// level or the stream is changed.
extern std::atomic<int32_t> LogLevel;

// "%F %r" of the local time in the C locale, in a buffer of the calling thread that stays valid
// until that thread's next call.
const char* GetLogTimestamp();

// Trims, then opens the error log for appending and sends standard error and standard output
// into it. When the file cannot be opened the log stays on standard error.
void OpenGlobalLogFile(const std::u16string& path);

// Cuts the file at a line start to its last `cap` bytes (after a UTF-8 byte-order mark) once it
// has grown past 1.2 x cap. True when the file was rewritten.
bool TrimLogFile(const std::u16string& path, int64_t cap);

}  // namespace DraveneCommon

// Writes one log line: the level test first, so a suppressed line costs one comparison. The
// format's first conversion is "%s" and receives the time stamp.
#define DV_LOG(severity, format, ...)                                                              \
    do {                                                                                           \
        if (::DraveneCommon::LogLevel.load(std::memory_order_relaxed) <= (severity)) {            \
            FILE* dvLogStream = ::DraveneCommon::GlobalLogStream.load();                           \
            std::fprintf(dvLogStream, format,                                                      \
                         ::DraveneCommon::GetLogTimestamp() __VA_OPT__(, ) __VA_ARGS__);           \
            std::fflush(dvLogStream);                                                              \
        }                                                                                          \
    } while (0)
