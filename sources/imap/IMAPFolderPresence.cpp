// Whether a mailbox a run is reading is still on the server, asked once the run could not read
// one of its messages: a mailbox deleted by another client is then named once, not message by
// message.
#include "core/text/StringConversions.h"
#include "sources/imap/IMAPAssetFolder.h"
#include "sources/imap/IMAPAssetStore.h"
#include "sources/imap/IMAPCommandBodies.h"
#include "sources/imap/IMAPRequest.h"

namespace DraveneMIMEEngineCommon {

bool IMAPAssetFolder::IsGoneFromSource(CancelPtr cancel)
{
    auto store = IMAPStore();
    if (!store || (GetAttributes() & IMAPAttributeNoSelect))
        return false;
    const std::string mailbox = EscapeIMAPQuoted(DraveneStringUtilities::WideToUTF8(GetPath()));
    std::string collected;
    const auto list = [&mailbox, &collected](AutoCurlLock& lock) {
        collected.clear();
        lock.Request().customRequest = IMAPCustomRequestText("LIST \"\" \"" + mailbox + "\"");
        return PerformCollecting(lock, &DVIMAP::IMAPRequest::bodySink, collected, kMaxIMAPAnswerLineBytes,
                                 kMaxIMAPListAnswerBytes, IMAPOverlongLine::LeaveOut, "LIST");
    };
    if (store->RunCommand(list, "", cancel, nullptr) != 0)
        return false;
    return collected.find("LIST ") == std::string::npos;
}

}  // namespace DraveneMIMEEngineCommon
