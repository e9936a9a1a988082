// A helper process started by a test (a server on loopback), with its standard output readable
// line by line and ended when the object goes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace VelmoorTest {

// The child of a fork in a threaded test may only make async-signal-safe calls until it execs:
// another thread can hold the allocator's lock at the fork, and a malloc in the child then waits
// for ever (and the test with it). So the argument list is built before the fork.
inline std::vector<char*> ExecArguments(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    return args;
}

inline void QuietStandardError()
{
    const int devNull = ::open("/dev/null", O_WRONLY);
    if (devNull >= 0) {
        ::dup2(devNull, STDERR_FILENO);
        ::close(devNull);
    }
}

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        std::vector<char*> args = ExecArguments(argv);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            // Servers log every request on standard error; the test output stays readable.
            QuietStandardError();
            ::close(fds[0]);
            ::close(fds[1]);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        output_ = ::fdopen(fds[0], "r");
    }

    ~ChildProcess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (output_ != nullptr)
            std::fclose(output_);
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0 && output_ != nullptr; }
    pid_t Pid() const { return pid_; }

    // Sends a signal (SIGKILL for crash tests) and, for a fatal one, reaps the process so the
    // destructor has nothing left to end. True when the process was still there.
    bool Kill(int signal = SIGKILL)
    {
        if (pid_ <= 0)
            return false;
        const bool sent = ::kill(pid_, signal) == 0;
        if (signal == SIGKILL || signal == SIGTERM) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        return sent;
    }

    // The next line of output without its line feed; false when the output ended.
    bool ReadLine(std::string& line)
    {
        line.clear();
        if (output_ == nullptr)
            return false;
        int c;
        while ((c = std::fgetc(output_)) != EOF && c != '\n')
            line.push_back(static_cast<char>(c));
        return c != EOF || !line.empty();
    }

private:
    pid_t pid_ = -1;
    FILE* output_ = nullptr;
};

// Runs a command to its end; true when it exited with 0.
inline bool RunCommand(const std::vector<std::string>& argv)
{
    std::vector<char*> args = ExecArguments(argv);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Quiet: the tools report on standard error.
        QuietStandardError();
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace VelmoorTest
