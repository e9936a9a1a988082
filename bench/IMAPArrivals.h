// The received instants the IMAP restore benchmarks give their messages, and the check of what a
// mailbox kept of them and of the \Seen flag, read back through doveadm.
#pragma once

#include <ctime>
#include <set>
#include <string>

#include "tests/support/DovecotServer.h"

namespace VelmoorBench {

constexpr time_t kFirstArrival = 1614556800;  // 2021-03-01 00:00:00 UTC

inline time_t ArrivalOf(int index)
{
    return kFirstArrival + static_cast<time_t>(index) * 3607;
}

inline std::string FormatUTC(time_t when, const char* format)
{
    std::tm parts {};
    gmtime_r(&when, &parts);
    char text[64];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

// The arrival as doveadm prints a received date.
inline std::string ArrivalText(int index)
{
    return FormatUTC(ArrivalOf(index), "%Y-%m-%d %H:%M:%S");
}

// The arrival written one hour east of UTC, so the date's own offset has to survive.
inline std::string ReceivedHeader(int index)
{
    return "Received: from mx.example.com by bench.example.com; " +
           FormatUTC(ArrivalOf(index) + 3600, "%a, %d %b %Y %H:%M:%S") + " +0100\r\n";
}

struct MailboxFidelity {
    int kept = 0;      // expected instants found among the mailbox's received dates
    int seen = 0;      // messages flagged \Seen
    int messages = 0;  // messages with a received date
};

inline MailboxFidelity ReadMailboxFidelity(VelmoorTest::DovecotServer& server, const std::string& user,
                                           const std::string& mailbox, const std::set<std::string>& expected)
{
    std::string output;
    server.Doveadm({"-f", "flow", "fetch", "-u", user, "date.received flags", "mailbox", mailbox, "all"}, &output);
    std::multiset<std::string> dates;
    MailboxFidelity fidelity;
    size_t at = 0;
    while (at < output.size()) {
        size_t end = output.find('\n', at);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(at, end - at);
        at = end + 1;
        const size_t date = line.find("date.received=");
        if (date != std::string::npos)
            dates.insert(line.substr(date + 14, 19));
        if (line.find("\\Seen") != std::string::npos)
            ++fidelity.seen;
    }
    for (const auto& date : expected)
        fidelity.kept += dates.count(date) > 0 ? 1 : 0;
    fidelity.messages = static_cast<int>(dates.size());
    return fidelity;
}

}  // namespace VelmoorBench
