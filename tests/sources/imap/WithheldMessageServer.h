// The scripted server's account of three messages (INBOX, UIDs 1 to 3) where the server cannot
// give one of them, in the ways servers fail a message they cannot read: a tagged NO, a BYE and a
// hang-up, a hang-up without a word; or, reading ahead, a BYE for every FETCH of several messages
// while each message alone comes. Healed, it gives every message.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "tests/sources/imap/HostileIMAPAnswers.h"
#include "tests/sources/imap/ScriptedIMAPServer.h"

namespace VelmoorTest {

enum class Withholding { Refused, Bye, Drop, ByeAhead };

struct WithheldMessage {
    Withholding how = Withholding::Refused;
    uint32_t uid = 2;
    std::string refusal = "NO [SERVERBUG] Internal error occurred.";
    std::string farewell = "BYE FETCH failed: Internal error occurred.";
    // The FETCH commands that met the failure.
    std::atomic<int> asked{0};
    std::atomic<bool> healed{false};
};

inline ScriptedIMAPServer::Streamer WithholdingStreamer(WithheldMessage& withheld)
{
    return [&withheld](const std::string& line, const std::string& tag, const ScriptedIMAPServer::Send& send) {
        if (line.find("UID FETCH ") == std::string::npos)
            return false;
        int askedFor = 0;
        for (uint32_t uid = 1; uid <= 3; ++uid)
            askedFor += FetchAsksFor(line, uid) ? 1 : 0;
        const bool failing = !withheld.healed.load();
        if (failing && withheld.how == Withholding::ByeAhead && askedFor > 1) {
            ++withheld.asked;
            send("* " + withheld.farewell + "\r\n");
            send(ScriptedIMAPServer::kClose);
            return true;
        }
        bool refused = false;
        for (uint32_t uid = 1; uid <= 3; ++uid) {
            if (!FetchAsksFor(line, uid))
                continue;
            const std::string n = std::to_string(uid);
            if (failing && uid == withheld.uid && withheld.how != Withholding::ByeAhead) {
                ++withheld.asked;
                if (withheld.how == Withholding::Refused) {
                    refused = true;
                    continue;
                }
                if (withheld.how == Withholding::Bye)
                    send("* " + n + " FETCH (UID " + n + " INTERNALDATE \"01-Dec-2026 10:00:00 +0000\")\r\n* " +
                         withheld.farewell + "\r\n");
                send(ScriptedIMAPServer::kClose);
                return true;
            }
            const std::string message = AccountMessage(uid);
            if (!send("* " + n + " FETCH (UID " + n + " BODY[] {" + std::to_string(message.size()) + "}\r\n" + message +
                      ")\r\n"))
                return true;
        }
        send(tag + (refused ? " " + withheld.refusal : std::string(" OK FETCH done")) + "\r\n");
        return true;
    };
}

}  // namespace VelmoorTest
