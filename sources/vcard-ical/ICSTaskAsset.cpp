/*
 * Loads one iCalendar file into memory on construction and keeps it as a task item; three of the
 * converters answer OperationFailed without touching their target, and the MAPI one throws
 * instead.
 */
#include "sources/vcard-ical/ICSTaskAsset.h"

#include "assets/NotImplemented.h"
#include "assets/cards/CardFileText.h"
#include "core/types/OperationResultCode.h"

namespace DraveneMIMEEngineCommon {

ICSTaskAsset::ICSTaskAsset(const std::u16string& path, int)
{
    // Opened for reading only: a read-only file is still a task, never an empty one.
    std::string bytes;
    if (ReadCardFile(path, bytes)) {
        // Taken before the move, because the length of a moved-from string is unspecified.
        size_ = bytes.size();
        content_.str(std::move(bytes));
    } else {
        // Size and content stay as for a file of zero bytes, so only this code tells the two
        // apart.
        readResult_ = DraveneCommon::OperationFailed;
    }
}

int ICSTaskAsset::ConvertToICS(std::ostream&, int, bool, CancelPtr, LoggerPtr)
{
    return DraveneCommon::OperationFailed;
}

int ICSTaskAsset::ConvertToPSTTask(pstsdk::message&, PSTContextPtr, CancelPtr, LoggerPtr)
{
    return DraveneCommon::OperationFailed;
}

int ICSTaskAsset::ConvertToXML(std::ostream&, CancelPtr, LoggerPtr)
{
    return DraveneCommon::OperationFailed;
}

int ICSTaskAsset::ConvertToMAPITask(IMessage*, IMAPISession*, CancelPtr, LoggerPtr)
{
    ThrowNotImplemented("ICSTaskAsset::ConvertToMAPITask");
}

}  // namespace DraveneMIMEEngineCommon
