// An account for the scripted IMAP server whose INBOX holds messages 1 to 3, and one hostile
// answer streamed in place of the usual one, at any size: for the store's tests and for the
// benchmark that sends the same answers at the sizes a hostile server sends.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/sources/imap/ScriptedIMAPServer.h"

namespace VelmoorTest {

// Whether the set of a "UID FETCH <set> ..." command names `uid`.
inline bool FetchAsksFor(const std::string& line, uint32_t uid)
{
    const size_t at = line.find("UID FETCH ");
    if (at == std::string::npos)
        return false;
    std::string set = line.substr(at + 10);
    set = set.substr(0, set.find(' '));
    size_t start = 0;
    while (start <= set.size()) {
        const size_t comma = std::min(set.find(',', start), set.size());
        const std::string range = set.substr(start, comma - start);
        const size_t colon = range.find(':');
        const uint32_t low = static_cast<uint32_t>(std::stoul(range.substr(0, colon)));
        const uint32_t high = colon == std::string::npos ? low : static_cast<uint32_t>(std::stoul(range.substr(colon + 1)));
        if (uid >= std::min(low, high) && uid <= std::max(low, high))
            return true;
        start = comma + 1;
    }
    return false;
}

// Sends `count` bytes of `fill` (or of `lines` over and over, when given) in pieces of about a
// mebibyte; false once the client has gone.
inline bool SendFill(const ScriptedIMAPServer::Send& send, char fill, uint64_t count, const std::string& lines = {})
{
    std::string piece(1 << 20, fill);
    if (!lines.empty()) {
        piece.clear();
        while (piece.size() + lines.size() <= (1 << 20))
            piece += lines;
    }
    for (uint64_t sent = 0; sent < count;) {
        const size_t size = static_cast<size_t>(std::min<uint64_t>(piece.size(), count - sent));
        if (!send(std::string_view(piece).substr(0, size)))
            return false;
        sent += size;
    }
    return true;
}

inline std::string AccountMessage(uint32_t uid)
{
    const std::string n = std::to_string(uid);
    return "From: a@example.org\r\nSubject: message " + n + "\r\n\r\nbody of message " + n + "\r\n";
}

// The account's answers: INBOX alone, UIDVALIDITY 9, UIDs 1 to 3.
inline std::string ThreeMessageAccount(const std::string& line)
{
    const auto has = [&line](const char* part) { return line.find(part) != std::string::npos; };
    if (has(" LOGIN "))
        return "$TAG OK LOGIN done\r\n";
    if (has(" LIST "))
        return "* LIST (\\HasNoChildren) \"/\" INBOX\r\n$TAG OK LIST done\r\n";
    if (has(" STATUS "))
        return "* STATUS \"INBOX\" (UIDNEXT 4 MESSAGES 3 UIDVALIDITY 9)\r\n$TAG OK STATUS done\r\n";
    if (has(" SELECT ") || has(" EXAMINE "))
        return "* 3 EXISTS\r\n* OK [UIDVALIDITY 9] ok\r\n* OK [UIDNEXT 4] ok\r\n$TAG OK [READ-WRITE] done\r\n";
    if (has("UID SEARCH"))
        return "* SEARCH 1 2 3\r\n$TAG OK SEARCH done\r\n";
    return "$TAG OK done\r\n";
}

// The answer to every command that contains `command`: `head`, `count` bytes of `fill`, then
// `end` and the tagged OK, or a hang-up when `end` is kClose. A FETCH answers the messages its
// set names in order, 1 and 3 as usual and 2 this way.
struct HostileAnswer {
    std::string command;
    std::string head;
    char fill = 'A';
    uint64_t count = 0;
    std::string end {};
    std::string lines {};  // when given, the fill is these lines over and over instead
};

// Streams `hostile` for the account; `asked` counts the hostile answers begun.
inline ScriptedIMAPServer::Streamer HostileStreamer(HostileAnswer hostile, std::atomic<int>& asked)
{
    return [hostile = std::move(hostile), &asked](const std::string& line, const std::string& tag,
                                                  const ScriptedIMAPServer::Send& send) {
        if (line.find(hostile.command) == std::string::npos)
            return false;
        // False once the client has gone or the server hung up.
        const auto sendHostile = [&]() {
            ++asked;
            if (!send(hostile.head) || !SendFill(send, hostile.fill, hostile.count, hostile.lines))
                return false;
            if (hostile.end == ScriptedIMAPServer::kClose) {
                send(ScriptedIMAPServer::kClose);
                return false;
            }
            return send(hostile.end);
        };
        if (line.find("UID FETCH ") == std::string::npos) {
            if (sendHostile())
                send(tag + " OK done\r\n");
            return true;
        }
        for (uint32_t uid = 1; uid <= 3; ++uid) {
            if (!FetchAsksFor(line, uid))
                continue;
            if (uid == 2) {
                if (!sendHostile())
                    return true;
                continue;
            }
            const std::string n = std::to_string(uid);
            const std::string message = AccountMessage(uid);
            if (!send("* " + n + " FETCH (UID " + n + " BODY[] {" + std::to_string(message.size()) + "}\r\n" +
                      message + ")\r\n"))
                return true;
        }
        send(tag + " OK FETCH done\r\n");
        return true;
    };
}

}  // namespace VelmoorTest
