// pyftpdlib on loopback for the FTP client tests (ftp_standin.py in this folder): user "alice"
// with password "secret" and anonymous log-in over one temporary root folder, and the raw command
// lines the server received, gathered by a reader thread.
#pragma once

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "streams/transfer/CurlMultiW.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace VelmoorTest {

class FTPStandIn {
public:
    explicit FTPStandIn(std::vector<std::string> extra = {})
    {
        std::vector<std::string> argv = {"/usr/bin/python3", std::string(VELMOOR_FTP_TEST_DIR) + "/ftp_standin.py",
                                         "--root", root_.Path().string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        process_ = std::make_unique<ChildProcess>(argv);
        std::string line;
        if (process_->Started() && process_->ReadLine(line) && line.rfind("PORT ", 0) == 0)
            port_ = std::stoi(line.substr(5));
        if (port_ > 0)
            reader_ = std::thread([this] { ReadCommands(); });
    }
    ~FTPStandIn()
    {
        // The reader sees the end of the output once the server is gone.
        if (process_)
            process_->Kill(SIGTERM);
        if (reader_.joinable())
            reader_.join();
        process_.reset();
    }

    static bool Available() { return std::filesystem::exists("/usr/lib/python3/dist-packages/pyftpdlib"); }
    int Port() const { return port_; }
    const TempDir& Root() const { return root_; }

    // The position after everything the server has received so far. The server logs commands in
    // the order it handles them, so a NOOP of a connection of our own, once logged, comes after
    // every command the client sent before; without it the reader thread might still lag.
    size_t Mark()
    {
        size_t noops = 0;
        {
            std::lock_guard<std::mutex> hold(lock_);
            for (const auto& command : commands_)
                noops += command == "NOOP" ? 1 : 0;
        }
        SendNoop();
        std::unique_lock<std::mutex> hold(lock_);
        size_t position = commands_.size();
        arrived_.wait_for(hold, std::chrono::seconds(5), [&] {
            size_t seen = 0;
            for (size_t i = 0; i < commands_.size(); ++i) {
                if (commands_[i] == "NOOP" && ++seen == noops + 1) {
                    position = i + 1;
                    return true;
                }
            }
            return false;
        });
        return position;
    }
    // The commands received since `mark`, after waiting (bounded) until `times` of them begin with
    // `last`.
    std::vector<std::string> CommandsSince(size_t mark, const std::string& last = {}, size_t times = 1)
    {
        std::unique_lock<std::mutex> hold(lock_);
        if (!last.empty()) {
            arrived_.wait_for(hold, std::chrono::seconds(5), [&] {
                size_t seen = 0;
                for (size_t i = mark; i < commands_.size(); ++i)
                    if (commands_[i].rfind(last, 0) == 0)
                        ++seen;
                return seen >= times;
            });
        }
        return std::vector<std::string>(commands_.begin() + static_cast<std::ptrdiff_t>(std::min(mark, commands_.size())),
                                        commands_.end());
    }
    // Only the commands whose verb is one of `verbs`.
    static std::vector<std::string> Only(const std::vector<std::string>& commands, const std::vector<std::string>& verbs)
    {
        std::vector<std::string> kept;
        for (const auto& command : commands)
            for (const auto& verb : verbs)
                if (command.rfind(verb + " ", 0) == 0 || command == verb) {
                    kept.push_back(command);
                    break;
                }
        return kept;
    }

private:
    void SendNoop() const
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            char reply[512];
            (void)::recv(s, reply, sizeof reply, 0);  // the greeting
            (void)::send(s, "NOOP\r\n", 6, MSG_NOSIGNAL);
            (void)::recv(s, reply, sizeof reply, 0);
            (void)::send(s, "QUIT\r\n", 6, MSG_NOSIGNAL);
        }
        ::close(s);
    }

    void ReadCommands()
    {
        std::string line;
        while (process_ && process_->ReadLine(line)) {
            if (line.rfind("CMD ", 0) != 0)
                continue;
            std::lock_guard<std::mutex> hold(lock_);
            commands_.push_back(line.substr(4));
            arrived_.notify_all();
        }
    }

    TempDir root_;
    std::unique_ptr<ChildProcess> process_;
    int port_ = 0;
    std::thread reader_;
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<std::string> commands_;
};

}  // namespace VelmoorTest
