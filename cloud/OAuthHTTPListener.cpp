#include "cloud/OAuthHTTPListener.h"

#include <array>
#include <cerrno>
#include <set>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <pthread.h>

#include "cloud/OAuthConstants.h"
#include "cloud/OAuthReply.h"
#include "cloud/OAuthRequestParser.h"
#include "core/log/GlobalLog.h"
#include "platform/ChildInheritance.h"

namespace DraveneMIMEEngineCommon {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace OAuthListenerDetail {

struct ListenerConnection {
    explicit ListenerConnection(tcp::socket socket, asio::io_context& io)
        : socket(std::move(socket)), idle(io) {}

    tcp::socket socket;
    std::array<char, 8192> buffer {};
    OAuthRequestParser parser;
    OAuthHTTPRequest request;
    size_t headBytes = 0;
    asio::steady_timer idle;
};

}  // namespace OAuthListenerDetail

using OAuthListenerDetail::ListenerConnection;

namespace {

void ThrowIfFailed(const boost::system::error_code& error, const char* step)
{
    if (error)
        throw boost::system::system_error(error, step);
}

}  // namespace

struct OAuthHTTPListener::Core : std::enable_shared_from_this<OAuthHTTPListener::Core> {
    explicit Core(Limits limits) : io(1), acceptor(io), limits(limits) {}

    asio::io_context io;
    tcp::acceptor acceptor;
    Limits limits;
    RequestHandler handler;
    std::set<std::shared_ptr<ListenerConnection>> connections;
    unsigned short port = 0;

    void Accept()
    {
        acceptor.async_accept([this](const boost::system::error_code& error, tcp::socket socket) {
            if (error || !acceptor.is_open())
                return;
            if (connections.size() >= limits.maxConnections) {
                boost::system::error_code ignored;
                socket.close(ignored);
            } else {
                DVPlatform::KeepFromChildPrograms(socket.native_handle());
                auto connection = std::make_shared<ListenerConnection>(std::move(socket), io);
                connections.insert(connection);
                Read(connection);
            }
            Accept();
        });
    }

    void ArmIdle(const std::shared_ptr<ListenerConnection>& connection)
    {
        connection->idle.expires_after(limits.idleTimeout);
        std::weak_ptr<ListenerConnection> weak = connection;
        connection->idle.async_wait([this, weak](const boost::system::error_code& error) {
            auto alive = weak.lock();
            if (error || !alive)
                return;
            Drop(alive);
        });
    }

    void Read(const std::shared_ptr<ListenerConnection>& connection)
    {
        ArmIdle(connection);
        std::weak_ptr<ListenerConnection> weak = connection;
        connection->socket.async_read_some(
            asio::buffer(connection->buffer), [this, weak](const boost::system::error_code& error, size_t count) {
                auto alive = weak.lock();
                if (!alive)
                    return;
                if (error) {
                    Drop(alive);
                    return;
                }
                OnBytes(alive, count);
            });
    }

    void OnBytes(const std::shared_ptr<ListenerConnection>& connection, size_t count)
    {
        size_t used = 0;
        const auto result = connection->parser.Feed(connection->request, connection->buffer.data(), count, used);
        connection->headBytes += used;
        if (result == OAuthRequestParser::Bad || connection->headBytes > limits.maxHeadBytes) {
            Answer(connection, OAuthHTTPReply::StockReply(400));
        } else if (result == OAuthRequestParser::Good) {
            Answer(connection, OAuthHTTPReply::Page(CallHandler(connection->request.target)));
        } else {
            Read(connection);
        }
    }

    std::string CallHandler(const std::string& target)
    {
        try {
            return handler ? handler(target) : std::string(kOAuthErrorPage);
        } catch (...) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: OAuthHTTPListener::HandleRequest : the request handler failed\n");
            return kOAuthErrorPage;
        }
    }

    void Answer(const std::shared_ptr<ListenerConnection>& connection, const OAuthHTTPReply& reply)
    {
        boost::system::error_code ignored;
        asio::write(connection->socket, reply.ToBuffers(), ignored);
        Drop(connection);
    }

    void Drop(const std::shared_ptr<ListenerConnection>& connection)
    {
        boost::system::error_code ignored;
        connection->idle.cancel();
        connection->socket.shutdown(tcp::socket::shutdown_both, ignored);
        connection->socket.close(ignored);
        connections.erase(connection);
    }

    void CloseAll()
    {
        boost::system::error_code ignored;
        acceptor.close(ignored);
        for (const auto& connection : connections) {
            connection->idle.cancel();
            connection->socket.close(ignored);
        }
        connections.clear();
    }

    // A fault in a completion must not end the process: the loop goes on with the next one.
    void Run()
    {
        pthread_setname_np(pthread_self(), "OAuthListener");
        while (!io.stopped()) {
            try {
                io.run();
            } catch (...) {
                DV_LOG(DraveneCommon::LogError, "%s ERROR: OAuthHTTPListener::Run : a completion failed\n");
                continue;
            }
            break;
        }
    }
};

OAuthHTTPListener::OAuthHTTPListener(const std::string& address, const std::string& port)
    : OAuthHTTPListener(address, port, Limits())
{
}

OAuthHTTPListener::OAuthHTTPListener(const std::string& address, const std::string& port, Limits limits)
    : core_(std::make_shared<Core>(limits))
{
    tcp::resolver resolver(core_->io);
    const auto results = resolver.resolve(address, port);
    const tcp::endpoint endpoint = results.begin()->endpoint();
    boost::system::error_code error;
    core_->acceptor.open(endpoint.protocol(), error);
    ThrowIfFailed(error, "open");
    // The sign-in opens the browser while this listens: a browser that inherited the socket would
    // keep the port taken after the sign-in, and the next one could not listen.
    if (!DVPlatform::KeepFromChildPrograms(core_->acceptor.native_handle()))
        ThrowIfFailed(boost::system::error_code(errno, boost::system::system_category()), "open");
    core_->acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    ThrowIfFailed(error, "set_option");
    core_->acceptor.bind(endpoint, error);
    ThrowIfFailed(error, "bind");
    core_->acceptor.listen(asio::socket_base::max_listen_connections, error);
    ThrowIfFailed(error, "listen");
    core_->port = core_->acceptor.local_endpoint(error).port();
}

OAuthHTTPListener::~OAuthHTTPListener()
{
    core_->io.stop();
    if (!thread_.joinable()) {
        core_->CloseAll();
        return;
    }
    if (boost::this_thread::get_id() == thread_.get_id()) {
        // The thread keeps its own reference to the core: the loop ends after the running
        // completion returns, and the connections close with the core when the thread ends.
        // The port is given up at once, so that a new sign-in can bind it.
        boost::system::error_code ignored;
        core_->acceptor.close(ignored);
        thread_.detach();
        return;
    }
    thread_.join();
    core_->CloseAll();
}

void OAuthHTTPListener::Start(RequestHandler handler)
{
    core_->handler = std::move(handler);
    core_->Accept();
    auto core = core_;
    thread_ = boost::thread([core] { core->Run(); });
}

unsigned short OAuthHTTPListener::Port() const
{
    return core_->port;
}

}  // namespace DraveneMIMEEngineCommon
