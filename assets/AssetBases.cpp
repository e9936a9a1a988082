#include "assets/AssetBases.h"

#include <stdexcept>

#include "core/files/SafeFileNames.h"

namespace DraveneMIMEEngineCommon {

namespace {

// The shared pointers a failing conversion was given are let go before it throws.
[[noreturn]] void Refuse(CancelPtr& cancel, LoggerPtr& logger, const char* text)
{
    cancel.reset();
    logger.reset();
    throw std::runtime_error(text);
}

}  // namespace

std::u16string EmailAssetBase::GetSourcePath()
{
    // Computed once: a later change of subject or date does not rename the item's file.
    if (fileNameCache.empty())
        fileNameCache = Utilities::MakeSafeFileName(GetSubject(), GetSentDate());
    return fileNameCache;
}

int EmailAssetBase::ConvertToXML(std::ostream&, CancelPtr cancel, LoggerPtr logger)
{
    Refuse(cancel, logger, "EmailAssetBase::ConvertToXML : Not Implemented.");
}

int ContactAssetBase::ConvertToXML(std::ostream&, CancelPtr cancel, LoggerPtr logger)
{
    Refuse(cancel, logger, "ContactAssetBase::ConvertToXML : Not Implemented.");
}

int CalendarAssetBase::ConvertToXML(std::ostream&, CancelPtr cancel, LoggerPtr logger)
{
    Refuse(cancel, logger, "CalendarAssetBase::ConvertToXML : Not Implemented.");
}

int TaskAssetBase::ConvertToXML(std::ostream&, CancelPtr cancel, LoggerPtr logger)
{
    Refuse(cancel, logger, "Implement in derived class.");
}

int JournalAssetBase::ConvertToXML(std::ostream&, CancelPtr cancel, LoggerPtr logger)
{
    Refuse(cancel, logger, "Implement in derived class.");
}

}  // namespace DraveneMIMEEngineCommon
