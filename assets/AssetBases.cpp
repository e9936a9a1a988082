#include "assets/AssetBases.h"

#include <stdexcept>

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
