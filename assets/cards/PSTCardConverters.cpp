#include "assets/cards/PSTCardConverters.h"

#include "core/types/OperationResultCode.h"

namespace DraveneMIMEEngineCommon {

int VCFToPSTContactConverter::Convert(std::istream&, pstsdk::message&)
{
    return DraveneCommon::OperationFailed;
}

int ICSToPSTAppointmentConverter::Convert(std::istream&, pstsdk::message&)
{
    return DraveneCommon::OperationFailed;
}

}  // namespace DraveneMIMEEngineCommon
