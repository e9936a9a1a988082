/*
 * Tracks running exports in one process-wide registry and keeps interrupted ones as text in the
 * preferences. A RunningExport enters its stop callback when built and removes it when destroyed,
 * which wakes a quit waiting for the map to empty. One mutex guards the map, the counter and the
 * quitting flag; the callbacks run with it released. The flag stays set until ForgetExportQuit
 * clears it.
 */
#include "tasks/export/ExportQuit.h"

#include <condition_variable>
#include <map>
#include <mutex>

#include "core/sqlite/AppPreferences.h"
#include "core/text/StringConversions.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr char kInterruptedExportsKey[] = "com.orvane.export.interrupted";

struct Exports {
    std::mutex lock;
    std::condition_variable ended;
    std::map<uint64_t, std::function<void()>> running;
    uint64_t next = 1;
    bool quitting = false;
};

Exports& Registry()
{
    // Allocated once and never deleted, so an export ending during static destruction still finds
    // a live mutex and condition variable.
    static Exports* exports = new Exports();
    return *exports;
}

// One record per line, its fields apart by tabs: a tab, a line break or a '%' inside a field is
// written as '%' and two hexadecimal digits.
std::string Escaped(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        if (c == '\t' || c == '\n' || c == '\r' || c == '%') {
            out += '%';
            out += digits[(static_cast<unsigned char>(c) >> 4) & 0xF];
            out += digits[static_cast<unsigned char>(c) & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

// Reverses Escaped in one pass: "%25" gives 2 * 16 + 5 = 37, a '%'. Decoded output is not read
// again, so "%2509" yields "%09", not a tab. A '%' without two uppercase hexadecimal digits after
// it stays as it is.
std::string Unescaped(const std::string& text)
{
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::string out;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '%' && at + 2 < text.size() && digit(text[at + 1]) >= 0 && digit(text[at + 2]) >= 0) {
            out += static_cast<char>(digit(text[at + 1]) * 16 + digit(text[at + 2]));
            at += 2;
            continue;
        }
        out += text[at];
    }
    return out;
}

// Keeps empty parts, so the field count is the number of separators plus one; empty text gives one
// empty part.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return parts;
        from = at + 1;
    }
}

// Text that is no number, or one out of range, counts as 0 instead of throwing.
int64_t Count(const std::string& text)
{
    try {
        return std::stoll(text);
    } catch (...) {
        return 0;
    }
}

}  // namespace

RunningExport::RunningExport(std::function<void()> stop)
{
    Exports& exports = Registry();
    bool stopNow = false;
    {
        std::lock_guard<std::mutex> hold(exports.lock);
        number_ = exports.next++;
        exports.running.emplace(number_, stop);
        // Read under the same lock as the registration: a run entered before the quit is in the
        // list the quit copies, and one entered after it sees the flag and stops itself.
        stopNow = exports.quitting;
    }
    if (stopNow && stop)
        stop();
}

RunningExport::~RunningExport()
{
    Exports& exports = Registry();
    {
        std::lock_guard<std::mutex> hold(exports.lock);
        exports.running.erase(number_);
    }
    exports.ended.notify_all();
}

bool AnyExportRunning()
{
    Exports& exports = Registry();
    std::lock_guard<std::mutex> hold(exports.lock);
    return !exports.running.empty();
}

bool StopRunningExportsForQuit(std::chrono::milliseconds limit)
{
    Exports& exports = Registry();
    std::vector<std::function<void()>> stops;
    {
        std::lock_guard<std::mutex> hold(exports.lock);
        exports.quitting = true;
        // Copies are called once the lock is released, so a callback must stay callable even after
        // its run has left the registry.
        for (const auto& [number, stop] : exports.running)
            stops.push_back(stop);
    }
    // Outside the lock: a stop may end its run at once, and the run then leaves the registry.
    for (const auto& stop : stops) {
        if (stop)
            stop();
    }
    std::unique_lock<std::mutex> hold(exports.lock);
    // The condition is tested before waiting, so an empty registry returns true at once; on a
    // timeout the result tells whether runs remain.
    return exports.ended.wait_for(hold, limit, [&exports] { return exports.running.empty(); });
}

bool ExportsStoppedByQuit()
{
    Exports& exports = Registry();
    std::lock_guard<std::mutex> hold(exports.lock);
    return exports.quitting;
}

void ForgetExportQuit()
{
    Exports& exports = Registry();
    std::lock_guard<std::mutex> hold(exports.lock);
    exports.quitting = false;
}

void RememberInterruptedExport(const InterruptedExport& export_)
{
    DraveneCommon::AppPreferences* preferences = DraveneCommon::GetAppPreferences();
    if (!preferences)
        return;
    static std::mutex writing;
    // The kept text is read, extended and written back; two exports ending together must take
    // turns, or one record would be lost.
    std::lock_guard<std::mutex> hold(writing);
    std::string kept;
    preferences->GetString(kInterruptedExportsKey, kept);
    if (!kept.empty())
        kept += '\n';
    kept += std::to_string(export_.exported) + '\t' + std::to_string(export_.total) + '\t' +
            Escaped(DraveneStringUtilities::UTF16ToUTF8(export_.outputFolder)) + '\t' +
            Escaped(DraveneStringUtilities::UTF16ToUTF8(export_.title));
    preferences->SetString(kInterruptedExportsKey, kept);
}

std::vector<InterruptedExport> TakeInterruptedExports()
{
    std::vector<InterruptedExport> taken;
    DraveneCommon::AppPreferences* preferences = DraveneCommon::GetAppPreferences();
    std::string kept;
    if (!preferences || preferences->GetString(kInterruptedExportsKey, kept) != 0)
        return taken;
    // Removed before parsing, so a malformed record is dropped once and does not come back at each
    // start.
    preferences->Remove(kInterruptedExportsKey);
    for (const auto& line : Split(kept, '\n')) {
        const auto fields = Split(line, '\t');
        if (fields.size() != 4)
            continue;
        // The record holds the counts, folder and title in that order, while the struct begins
        // with title and folder.
        taken.push_back({DraveneStringUtilities::UTF8ToUTF16(Unescaped(fields[3])),
                         DraveneStringUtilities::UTF8ToUTF16(Unescaped(fields[2])), Count(fields[0]),
                         Count(fields[1])});
    }
    return taken;
}

}  // namespace DraveneMIMEEngineCommon
