/*
 * Writes a text report when the process gets a fatal signal, then lets it die by that signal.
 * InstallCrashReporter stores the folder and UTC offset in globals and registers the handlers; at
 * a crash CrashSignalHandler reads those globals and has CrashWriteReport fill the file.
 * std::terminate joins the same path through abort and SIGABRT. Code reached from the handler must
 * not allocate, lock or use stdio, because the crash may have interrupted any of these halfway.
 */
#include "platform/CrashReports.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>

namespace DVPlatform {

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// Includes the terminating zero, so the longest folder accepted has 4095 bytes.
constexpr size_t kCrashPathCap = 4096;
constexpr size_t kAltStackSize = 64 * 1024;

// Written only by InstallCrashReporter, before and outside any crash.
char gCrashFolder[kCrashPathCap];
// Raised only while gCrashFolder holds a complete string; the handler writes no report without it.
std::atomic<bool> gCrashFolderSet {false};
std::atomic<long> gUtcOffsetSeconds {0};
// Never reset: the process writes one report at most, and a different fatal signal raised during
// the report goes straight to dying.
std::atomic<bool> gReporting {false};
std::atomic<bool> gTerminating {false};

// Small async-signal-safe writers.
void CrashPut(int fd, const char* text)
{
    size_t length = std::strlen(text);
    while (length > 0) {
        const ssize_t step = write(fd, text, length);
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0)
            return;
        text += step;
        length -= static_cast<size_t>(step);
    }
}

// Collects the digits from the lowest up, pads with zeros to the width and prints them reversed:
// 255 in base 16 with width 4 gathers f, f, 0, 0 and prints 00ff. Zero prints as one digit because
// the loop runs before its test. A 64-bit value takes at most 20 digits in base 10, well within
// the buffer.
void CrashPutNumber(int fd, unsigned long long value, unsigned base, int width)
{
    char digits[32];
    int count = 0;
    do {
        const unsigned digit = static_cast<unsigned>(value % base);
        digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= base;
    } while (value != 0 && count < 31);
    while (count < width && count < 31)
        digits[count++] = '0';
    char out[33];
    for (int i = 0; i < count; ++i)
        out[i] = digits[count - 1 - i];
    out[count] = '\0';
    CrashPut(fd, out);
}

const char* CrashSignalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// "%Y-%m-%d %H-%M-%S" of local time, from the offset taken at installation (localtime_r takes a
// lock and may read files, neither of which a signal handler may do).
void CrashTimeName(char* out)
{
    long long seconds = static_cast<long long>(time(nullptr)) + gUtcOffsetSeconds.load();
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    // Division rounds toward zero, so a time before 1970 leaves a negative rest. One second before
    // the epoch gives day 0, rest -1, which becomes day -1, rest 86399, or 23:59:59 the day
    // before.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
    days += 719468;
    // An era is 400 years or 146097 days, and years here start on 1 March so that a leap day comes
    // last. 1970-01-01 is day 719468: era 4, day 135080 of the era, year 369, day 306 of the year,
    // month index 10. That gives January 1, and the year is 369 + 1600 + 1 = 1970.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const long long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    const long long fields[] = {year, month, day, rest / 3600, rest / 60 % 60, rest % 60};
    const char separators[] = {'-', '-', ' ', '-', '-', '\0'};
    const int widths[] = {4, 2, 2, 2, 2, 2};
    int at = 0;
    for (int i = 0; i < 6; ++i) {
        long long value = fields[i] < 0 ? 0 : fields[i];
        char digits[8];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0 && count < 7);
        // The digits are still reversed here, so a zero added at the end is printed in front: 7
        // with width 2 becomes 07.
        while (count < widths[i])
            digits[count++] = '0';
        while (count > 0)
            out[at++] = digits[--count];
        if (separators[i])
            out[at++] = separators[i];
    }
    out[at] = '\0';
}

// Copies the executable mappings of /proc/self/maps: addresses, offsets and file names only.
void CrashWriteModules(int fd)
{
    const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0)
        return;
    char line[1024];
    // length and overlong live outside the read loop because a line can begin in one buffer and
    // end in the next.
    size_t length = 0;
    bool overlong = false;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(maps, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        for (ssize_t i = 0; i < got; ++i) {
            const char c = buffer[i];
            if (c != '\n') {
                // Keeps a byte for the terminator. A line that does not fit is dropped whole
                // instead of being printed cut off.
                if (length + 1 < sizeof(line))
                    line[length++] = c;
                else
                    overlong = true;
                continue;
            }
            line[length] = '\0';
            // "start-end perms offset dev inode path": keep executable lines.
            const char* perms = std::strchr(line, ' ');
            // perms points at the space before the permissions, so in " r-xp" index 3 is the
            // execute flag. The length test comes first and keeps that index inside the string.
            if (!overlong && perms && std::strlen(perms) > 4 && perms[3] == 'x') {
                CrashPut(fd, line);
                CrashPut(fd, "\n");
            }
            length = 0;
            overlong = false;
        }
    }
    close(maps);
}

void CrashWriteReport(int signal, const siginfo_t* info)
{
    if (!gCrashFolderSet.load())
        return;
    // Makes only the last folder level. The result is ignored because the folder usually exists,
    // and a real failure shows when the file is opened.
    mkdir(gCrashFolder, 0700);
    // The 64 extra bytes hold the slash, the time name (19 characters for a four-digit year),
    // ".txt" and the terminator.
    char path[kCrashPathCap + 64];
    const size_t folderLength = std::strlen(gCrashFolder);
    std::memcpy(path, gCrashFolder, folderLength);
    path[folderLength] = '/';
    CrashTimeName(path + folderLength + 1);
    std::strcat(path, ".txt");
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    // The mode given to open counts only for a new file; a report left from the same second keeps
    // its old mode until this call.
    fchmod(fd, 0600);
    CrashPut(fd, "Signal: ");
    CrashPutNumber(fd, static_cast<unsigned>(signal), 10, 1);
    CrashPut(fd, " (");
    CrashPut(fd, CrashSignalName(signal));
    CrashPut(fd, ")\n");
    if (gTerminating.load())
        CrashPut(fd, "Reason: std::terminate\n");
    CrashPut(fd, "Fault address: 0x");
    CrashPutNumber(fd, info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0, 16, 1);
    CrashPut(fd, "\nProcess: ");
    CrashPutNumber(fd, static_cast<unsigned long long>(getpid()), 10, 1);
    CrashPut(fd, "\n\nBacktrace:\n");
    void* frames[128];
    const int count = backtrace(frames, 128);
    backtrace_symbols_fd(frames, count, fd);
    CrashPut(fd, "\nModules:\n");
    CrashWriteModules(fd);
    close(fd);
}

void CrashSignalHandler(int signal, siginfo_t* info, void*)
{
    if (!gReporting.exchange(true))
        CrashWriteReport(signal, info);
    // Die by the same signal: the default action, raised again (a fault re-executes anyway).
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // A signal stays blocked while its handler runs, so without unblocking it the raise below
    // would only leave it pending.
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signal);
}

// Sets the flag before aborting, so that the report written for the SIGABRT carries the "Reason"
// line.
void CrashTerminateHandler()
{
    gTerminating.store(true);
    std::abort();
}

}  // namespace

bool InstallCrashReporter(const std::filesystem::path& folder)
{
    const std::string text = folder.string();
    if (text.empty() || text.size() >= kCrashPathCap)
        return false;
    static std::mutex installMutex;
    std::lock_guard<std::mutex> lock(installMutex);
    // The flag is down while the path is being replaced, so a crash in between writes no report
    // instead of using a mixed path.
    gCrashFolderSet.store(false);
    std::memcpy(gCrashFolder, text.c_str(), text.size() + 1);
    const time_t now = time(nullptr);
    tm local {};
    localtime_r(&now, &local);
    gUtcOffsetSeconds.store(local.tm_gmtoff);
    gCrashFolderSet.store(true);

    static bool installed = false;
    // Later calls end here, with the folder and the UTC offset already renewed.
    if (installed)
        return true;
    // backtrace loads its unwinder on first use; do that here, not in the handler.
    void* warmUp[2];
    backtrace(warmUp, 2);
    // A stack overflow needs a stack of its own to report on; keep one that is already set
    // (the sanitizers install theirs and release it themselves when the thread ends).
    stack_t present {};
    sigaltstack(nullptr, &present);
    // Allocated once and never freed, because the handlers may need it until the process ends. If
    // malloc fails, the handlers are still installed. An alternate stack belongs to one thread,
    // here the one making the first call.
    static char* alternateStack =
        (present.ss_flags & SS_DISABLE) ? static_cast<char*>(std::malloc(kAltStackSize)) : nullptr;
    if (alternateStack) {
        stack_t stack {};
        stack.ss_sp = alternateStack;
        stack.ss_size = kAltStackSize;
        sigaltstack(&stack, nullptr);
    }
    for (int signal : kCrashSignals) {
        struct sigaction action {};
        action.sa_sigaction = CrashSignalHandler;
        // SA_SIGINFO hands over the fault address, and SA_ONSTACK moves the handler to the
        // alternate stack, without which a stack overflow could not be reported.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
    std::set_terminate(CrashTerminateHandler);
    installed = true;
    return true;
}

}  // namespace DVPlatform
