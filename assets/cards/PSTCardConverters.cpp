/*
 * Passes vCard conversions to a function stored by SetVCFToPSTContactConversion, answering
 * OperationFailed while none is set; the appointment converter answers OperationFailed to every
 * call.
 */
#include "assets/cards/PSTCardConverters.h"

#include "core/types/OperationResultCode.h"

namespace DraveneMIMEEngineCommon {

namespace {

VCFToPSTContactConversion& ContactConversion()
{
    // Built on first use, so it can be set even while other static objects are being initialised.
    static VCFToPSTContactConversion conversion;
    return conversion;
}

}  // namespace

void SetVCFToPSTContactConversion(VCFToPSTContactConversion conversion)
{
    ContactConversion() = std::move(conversion);
}

int ConvertVCFToPSTContact(std::istream& text, pstsdk::message& target, PSTContextPtr file)
{
    const auto& conversion = ContactConversion();
    return conversion ? conversion(text, target, std::move(file)) : DraveneCommon::OperationFailed;
}

int ICSToPSTAppointmentConverter::Convert(std::istream&, pstsdk::message&)
{
    return DraveneCommon::OperationFailed;
}

}  // namespace DraveneMIMEEngineCommon
