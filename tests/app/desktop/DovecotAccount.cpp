// One account of the loopback Dovecot for the desktop tests, held until SIGTERM or SIGINT.
// Arguments: user and number of messages (every third goes to the folder "Projects"); the
// password comes in DOVECOT_PASSWORD, so that the process list never shows it.
// Prints "DOVECOT <port> <CA file> <passwd file>" once the server listens (the IMAPS port when
// DOVECOT_IMAPS is set, else the IMAP port); a test changes the
// account's password by rewriting the passwd file ("user:{PLAIN}password:..."), which Dovecot
// reads again when it changes.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "tests/support/DovecotServer.h"

namespace {

int g_stop[2] = {-1, -1};

void Stop(int)
{
    const char byte = 1;
    (void)!::write(g_stop[1], &byte, 1);
}

std::string Message(int index)
{
    const std::string name = "message-" + std::to_string(index);
    return "From: Ann <ann@example.org>\r\nTo: Alice <alice@example.org>\r\nSubject: " + name +
           "\r\nDate: Tue, 01 Dec 2026 10:00:00 +0000\r\nMessage-ID: <" + name + "@example.org>\r\n\r\nBody of " + name +
           ".\r\n";
}

}  // namespace

int main(int argc, char** argv)
{
    const char* password = std::getenv("DOVECOT_PASSWORD");
    if (argc != 3 || password == nullptr) {
        std::fprintf(stderr, "usage: DOVECOT_PASSWORD=... %s USER MESSAGES\n", argv[0]);
        return 2;
    }
    if (::pipe(g_stop) != 0)
        return 1;
    std::signal(SIGTERM, Stop);
    std::signal(SIGINT, Stop);
    VelmoorTest::DovecotServer::Options options;
    options.users = {{argv[1], password, ""}};
    VelmoorTest::DovecotServer server(options);
    if (!server.Started()) {
        std::printf("DOVECOT FAILED\n");
        return 1;
    }
    const int messages = std::atoi(argv[2]);
    for (int index = 0; index < messages; ++index)
        server.AddMessage(argv[1], Message(index), index % 3 == 2 ? "Projects" : "");
    const std::filesystem::path passwd = std::filesystem::path(server.ConfigPath()).parent_path() / "passwd";
    // With DOVECOT_IMAPS set the port printed is the TLS one.
    const int port = std::getenv("DOVECOT_IMAPS") != nullptr ? server.ImapsPort() : server.ImapPort();
    std::printf("DOVECOT %d %s %s\n", port, server.CAFile().c_str(), passwd.c_str());
    std::fflush(stdout);
    char byte = 0;
    while (::read(g_stop[0], &byte, 1) < 0) {
    }
    return 0;
}
