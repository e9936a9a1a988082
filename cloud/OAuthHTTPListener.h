// The small HTTP/1.0 server that receives the browser's redirect at the end of a sign-in. It
// listens on one loopback address, runs on a thread of its own ("OAuthListener"), reads one
// request per connection and answers with the page its request handler returns.
//
// Every connection is a stranger's until proven otherwise: request heads are capped, live
// connections are capped, and a connection that goes quiet is closed.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <boost/thread/thread.hpp>

#include "cloud/OAuthReply.h"
#include "cloud/OAuthRequestParser.h"

namespace DraveneMIMEEngineCommon {

class OAuthHTTPListener {
public:
    using Header = OAuthHTTPHeader;
    using Request = OAuthHTTPRequest;
    using RequestParser = OAuthRequestParser;
    using Reply = OAuthHTTPReply;

    // Gets the request target as received; returns the page. Runs on the listener thread; an
    // exception it throws becomes the error page.
    using RequestHandler = std::function<std::string(const std::string& target)>;

    struct Limits {
        // A longer request line and headers get 400.
        size_t maxHeadBytes = 16 * 1024;
        // Further connections are closed at once while this many are open.
        size_t maxConnections = 16;
        // A connection that sends nothing for this long is closed.
        std::chrono::milliseconds idleTimeout = std::chrono::seconds(30);
    };

    // Resolves, opens, binds and listens; throws boost::system::system_error naming the failed
    // step ("open", "set_option", "bind", "listen") or the resolver's error.
    OAuthHTTPListener(const std::string& address, const std::string& port, Limits limits);
    OAuthHTTPListener(const std::string& address, const std::string& port);
    // Stops accepting and answering. On another thread it waits for the listener thread; on the
    // listener thread itself (a handler released from its own callback) it stops the loop and
    // lets the thread end on its own.
    ~OAuthHTTPListener();
    OAuthHTTPListener(const OAuthHTTPListener&) = delete;
    OAuthHTTPListener& operator=(const OAuthHTTPListener&) = delete;

    // Once, right after construction. Throws when the thread cannot be made.
    void Start(RequestHandler handler);

    // The bound port (the one asked for, or the system's choice for "0").
    unsigned short Port() const;

    struct Core;

private:
    std::shared_ptr<Core> core_;
    boost::thread thread_;
};

}  // namespace DraveneMIMEEngineCommon
