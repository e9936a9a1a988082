/*
 * Reads a body part as UTF-8 through GetPartTextUTF8 and, if the charset had to be guessed,
 * reports that to the program's log and the run's logger.
 */
#include "converters/mail/BodyText.h"

#include <optional>

#include "assets/mime/PartContent.h"
#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"

namespace DraveneMIMEEngineCommon {

std::string ReadBodyText(GMimePart* part, bool crlf, const char* which,
                         const std::shared_ptr<DraveneCommon::ILogger>& logger)
{
    // Stays empty when no guess was needed, and then nothing is logged. The text is returned
    // either way, so the warning does not stop the conversion.
    std::optional<CharsetGuess> guess;
    std::string text = GetPartTextUTF8(part, crlf, guess);
    if (guess) {
        const std::string line = std::string("The ") + which + " body names the charset \"" + guess->label +
                                 "\", which is not known: it was read as " + guess->readAs +
                                 " and may not read as it was written";
        DV_LOG(DraveneCommon::LogError, "%s WARNING: MIME : %s\n", line.c_str());
        if (logger)
            logger->Log(u"[Info] " + DraveneStringUtilities::UTF8ToWide(line), true, true);
    }
    return text;
}

}  // namespace DraveneMIMEEngineCommon
