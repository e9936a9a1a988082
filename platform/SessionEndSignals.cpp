#include "platform/SessionEndSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

namespace DVPlatform {

namespace {

constexpr int kSessionEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end the handler reports through; the handler may only make async-signal-safe calls.
int reportPipe = -1;
volatile sig_atomic_t requested = 0;

void SessionEndSignalHandler(int signal)
{
    if (requested)
        return;
    requested = 1;
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = write(reportPipe, &number, 1);
    errno = saved;
}

}  // namespace

bool InstallSessionEndHandler(std::function<void(int signal)> request)
{
    static std::mutex lock;
    static bool installed = false;
    std::lock_guard<std::mutex> hold(lock);
    if (installed)
        return true;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    reportPipe = ends[1];
    // Lives as long as the process, blocked in its read until the one request comes.
    std::thread([readEnd = ends[0], request = std::move(request)] {
        unsigned char number = 0;
        ssize_t got;
        do {
            got = read(readEnd, &number, 1);
        } while (got < 0 && errno == EINTR);
        if (got == 1 && request)
            request(number);
    }).detach();
    for (int signal : kSessionEndSignals) {
        struct sigaction action {};
        action.sa_handler = SessionEndSignalHandler;
        // Interrupted system calls go on: the program carries on until its own shutdown.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (int other : kSessionEndSignals)
            sigaddset(&action.sa_mask, other);
        sigaction(signal, &action, nullptr);
    }
    installed = true;
    return true;
}

}  // namespace DVPlatform
