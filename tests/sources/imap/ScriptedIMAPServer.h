// A scripted IMAP server on 127.0.0.1 for what a real server never does: odd greetings,
// unexpected continuations, silence, dropped connections, absurd literal sizes. It sends the
// greeting, answers CAPABILITY itself, and hands every other client line to the script, whose
// answer is sent with "$TAG" replaced by the line's tag.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace VelmoorTest {

class ScriptedIMAPServer {
public:
    static constexpr const char* kClose = "<close>";
    using Script = std::function<std::string(const std::string& line)>;
    // Sends bytes to the client; false once the client has gone.
    using Send = std::function<bool(std::string_view bytes)>;
    // An answer made while it is sent, for answers too large to build first: true when the line
    // was answered here ("$TAG" is not replaced: the tag comes as an argument). Sending kClose
    // hangs up.
    using Streamer = std::function<bool(const std::string& line, const std::string& tag, const Send& send)>;

    // `capability`: the words the server's CAPABILITY answer lists.
    ScriptedIMAPServer(std::string greeting, Script script, std::string capability = "IMAP4rev1 IDLE",
                       Streamer streamer = nullptr)
        : greeting_(std::move(greeting)), script_(std::move(script)), capability_(std::move(capability)),
          streamer_(std::move(streamer))
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        ::listen(listen_, 8);
        thread_ = std::thread([this] { Serve(); });
    }

    ~ScriptedIMAPServer()
    {
        stop_ = true;
        thread_.join();
        for (auto& client : clients_)
            client.join();
        ::close(listen_);
    }

    // From now on each client is served on a thread of its own, as a real server serves several
    // connections of one account at once (a program that keeps a connection idle while it opens
    // another).
    void ServeConcurrently() { concurrent_ = true; }

    std::string Url(const std::string& path = "") const
    {
        return "imap://127.0.0.1:" + std::to_string(port_) + "/" + path;
    }

    // Ends the session of the connected client as a server does after an idle time: `farewell`
    // is sent unasked, then the connection is closed. True once that is done (within ten
    // seconds), false when no client was connected.
    bool DropIdleClient(const std::string& farewell)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            farewell_ = farewell;
            dropped_ = false;
        }
        drop_ = true;
        for (int i = 0; i < 1000 && drop_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        drop_ = false;
        std::lock_guard<std::mutex> lock(mutex_);
        return dropped_;
    }

    // Every client line seen so far, without line ends.
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    bool WaitReadable(int fd, bool client = false)
    {
        while (!stop_ && !(client && drop_)) {
            pollfd descriptor{fd, POLLIN, 0};
            if (::poll(&descriptor, 1, 50) > 0)
                return true;
        }
        return false;
    }

    static bool SendAll(int fd, std::string_view bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    void Serve()
    {
        while (WaitReadable(listen_)) {
            const int client = ::accept(listen_, nullptr, nullptr);
            if (client < 0)
                continue;
            if (concurrent_) {
                clients_.emplace_back([this, client] {
                    ServeClient(client, false);
                    ::close(client);
                });
                continue;
            }
            ServeClient(client, true);
            if (drop_) {
                std::string farewell;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    farewell = farewell_;
                }
                SendAll(client, farewell);
                ::close(client);
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    dropped_ = true;
                }
                drop_ = false;
                continue;
            }
            ::close(client);
        }
        drop_ = false;
    }

    // Answers one client until it or the script ends the session; with `droppable` also until
    // DropIdleClient asks for it.
    void ServeClient(int client, bool droppable)
    {
        SendAll(client, greeting_);
        std::string buffer;
        bool open = true;
        while (open && WaitReadable(client, droppable)) {
            char chunk[4096];
            const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            buffer.append(chunk, static_cast<size_t>(n));
            size_t feed;
            while (open && (feed = buffer.find('\n')) != std::string::npos) {
                std::string line = buffer.substr(0, feed);
                buffer.erase(0, feed + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    lines_.push_back(line);
                }
                const std::string tag = line.substr(0, line.find(' '));
                if (streamer_ && streamer_(line, tag, [this, client, &open](std::string_view bytes) {
                        if (bytes == kClose) {
                            open = false;
                            return false;
                        }
                        return !stop_ && SendAll(client, bytes);
                    }))
                    continue;
                std::string reply;
                if (line.size() > tag.size() && line.substr(tag.size() + 1) == "CAPABILITY")
                    reply = "* CAPABILITY " + capability_ + "\r\n$TAG OK done\r\n";
                else if (line.size() > tag.size() && line.substr(tag.size() + 1) == "LOGOUT")
                    reply = "* BYE bye\r\n$TAG OK bye\r\n";
                else
                    reply = script_(line);
                if (reply == kClose) {
                    open = false;
                    break;
                }
                for (size_t at; (at = reply.find("$TAG")) != std::string::npos;)
                    reply.replace(at, 4, tag);
                SendAll(client, reply);
            }
        }
    }

    std::string greeting_;
    Script script_;
    std::string capability_;
    Streamer streamer_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
    std::atomic<bool> drop_{false};
    std::atomic<bool> concurrent_{false};
    std::vector<std::thread> clients_;
    std::string farewell_;
    bool dropped_ = false;
};

}  // namespace VelmoorTest
