// Runs the shell probe as a child: its standard output (and error) read line by line with a bound,
// its standard input held open until Finish, its end reported as exit code or signal.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace VelmoorTest {

class ProbeProcess {
public:
    explicit ProbeProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {})
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        // Everything the child needs is built before the fork: in a threaded test the child may
        // only make async-signal-safe calls (a malloc can wait for ever on a lock another thread
        // held at the fork).
        std::vector<char*> args;
        for (const auto& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        std::vector<std::string> names;
        for (const auto& setting : env)
            names.push_back(setting.substr(0, setting.find('=') + 1));
        std::vector<char*> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            bool replaced = false;
            for (const auto& name : names)
                replaced = replaced || std::string_view(*entry).substr(0, name.size()) == name;
            if (!replaced)
                environment.push_back(*entry);
        }
        for (const auto& setting : env)
            environment.push_back(const_cast<char*>(setting.c_str()));
        environment.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            dup2(out[1], STDERR_FILENO);
            close(in[0]);
            close(in[1]);
            close(out[0]);
            close(out[1]);
            execve(args[0], args.data(), environment.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~ProbeProcess()
    {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
        }
        if (input_ >= 0)
            close(input_);
        if (output_ >= 0)
            close(output_);
    }
    ProbeProcess(const ProbeProcess&) = delete;
    ProbeProcess& operator=(const ProbeProcess&) = delete;

    pid_t Pid() const { return pid_; }

    // The next line of output; empty after 20 s without one, or at its end.
    std::string ReadLine()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            if (const size_t newline = buffered_.find('\n'); newline != std::string::npos) {
                std::string line = buffered_.substr(0, newline);
                buffered_.erase(0, newline + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return {};
            pollfd waitFor {output_, POLLIN, 0};
            if (poll(&waitFor, 1, static_cast<int>(left.count())) <= 0)
                return {};
            char chunk[4096];
            const ssize_t got = read(output_, chunk, sizeof(chunk));
            if (got <= 0)
                return std::exchange(buffered_, std::string());
            buffered_.append(chunk, static_cast<size_t>(got));
        }
    }

    // Closes standard input and waits for the end; the wait status.
    int Finish()
    {
        if (input_ >= 0) {
            close(input_);
            input_ = -1;
        }
        if (!reaped_ && pid_ > 0) {
            waitpid(pid_, &status_, 0);
            reaped_ = true;
        }
        return status_;
    }

    void Kill()
    {
        if (!reaped_ && pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
            reaped_ = true;
        }
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int status_ = 0;
    bool reaped_ = false;
    std::string buffered_;
};

}  // namespace VelmoorTest
