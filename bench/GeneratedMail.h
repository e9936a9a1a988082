// Mail-like messages of mixed sizes (1.5 KB to 30 KB), the same every run, for the IMAP
// benchmarks. Extra headers (a Received line, say) go before the generated ones.
#pragma once

#include <string>

namespace VelmoorBench {

inline std::string GeneratedMessage(int index, const std::string& extraHeaders = {})
{
    static const int kSizes[] = {1500, 3000, 4000, 6000, 10000, 16000, 30000};
    static const char* const kWords[] = {"archive", "backup", "meeting", "invoice", "quarterly", "the",
                                         "report", "attached", "please", "review", "thanks", "regards"};
    std::string message = extraHeaders + "From: Sender " + std::to_string(index % 97) + " <sender" +
                          std::to_string(index % 97) + "@example.com>\r\nTo: user@example.com\r\nSubject: Message " +
                          std::to_string(index) + "\r\nDate: Mon, 1 Mar 2021 10:00:00 +0000\r\nMessage-ID: <" +
                          std::to_string(index) + "@bench.example.com>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
    const size_t size = static_cast<size_t>(kSizes[index % 7]) + extraHeaders.size();
    unsigned seed = static_cast<unsigned>(index) * 2654435761u;
    size_t column = 0;
    while (message.size() < size) {
        seed = seed * 1103515245u + 12345u;
        const std::string word = kWords[(seed >> 16) % 12];
        message += word;
        column += word.size() + 1;
        if (column > 70) {
            message += "\r\n";
            column = 0;
        } else {
            message += ' ';
        }
    }
    return message + "\r\n";
}

}  // namespace VelmoorBench
