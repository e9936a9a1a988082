#include <algorithm>
#include <stdexcept>

#include "core/files/SafeFileNames.h"
#include "core/time/MailDates.h"
#include "platform/mapi/MAPIMemory.h"
#include "sources/mapi/MAPIAssets.h"
#include "sources/mapi/MAPICardConversions.h"
#include "sources/mapi/MAPIPropValues.h"

namespace DraveneMIMEEngineCommon {

namespace mapiitems {

constexpr ULONG PR_START_DATE = 0x00600040;

uint64_t SizeOf(const MAPIPropValues& values)
{
    return static_cast<uint64_t>(std::max<int32_t>(values.Long(PR_MESSAGE_SIZE).value_or(0), 0));
}

// The shared pointers a refusing conversion was given are let go before it throws.
[[noreturn]] void Refuse(CancelPtr& cancel, LoggerPtr& logger, const char* text)
{
    cancel.reset();
    logger.reset();
    throw std::runtime_error(text);
}

}  // namespace mapiitems

MAPIContactAsset::MAPIContactAsset(IMessage* message, std::weak_ptr<MAPIAssetStore> store)
    : message_(message), store_(std::move(store))
{
    MAPIPropValues values;
    if (!message_ || !values.Read(message_.get(), {PR_DISPLAY_NAME_W, PR_MESSAGE_SIZE}, MAPI_UNICODE))
        return;
    const std::u16string name = values.Text(PR_DISPLAY_NAME_W).value_or(u"");
    displayName = u"\r\nContact\r\nName : " + name;
    fileNameStem = Utilities::MakeSafeFileName(name, 0);
    size_ = mapiitems::SizeOf(values);
}

int MAPIContactAsset::ConvertToVCF(std::ostream& output, int option, CancelPtr cancel, LoggerPtr logger)
{
    MAPIPropValues values;
    if (!values.Read(message_.get(), {PR_ENTRYID}, MAPI_UNICODE))
        return 2;
    const SBinary* entryId = values.Binary(PR_ENTRYID);
    const std::string uid = entryId ? MAPIBytesToHex(*entryId) : std::string();
    const auto& convert = GetMAPICardConverters().contactToVCF;
    return convert ? convert(output, message_.get(), uid, option, std::move(cancel), std::move(logger)) : 2;
}

MAPICalendarAsset::MAPICalendarAsset(IMessage* message, std::weak_ptr<MAPIAssetStore> store)
    : message_(message), store_(std::move(store))
{
    MAPIPropValues values;
    if (!message_ ||
        !values.Read(message_.get(), {mapiitems::PR_START_DATE, PR_SUBJECT_W, PR_MESSAGE_SIZE}, MAPI_UNICODE))
        return;
    std::u16string date;
    if (const auto start = values.FileTime(mapiitems::PR_START_DATE))
        date = Utilities::FormatDisplayDateTime(MAPIFileTimeToUnix(*start), nullptr, false);
    const std::u16string subject = values.Text(PR_SUBJECT_W).value_or(u"");
    displayName = u"Calendar Event\r\nSubject : " + subject + u"\r\nStart Date : " + date;
    fileNameStem = Utilities::MakeSafeFileName(subject, 0);
    size_ = mapiitems::SizeOf(values);
}

int MAPICalendarAsset::ConvertToXML(std::ostream&, CancelPtr cancel, LoggerPtr logger)
{
    mapiitems::Refuse(cancel, logger, "MAPICalendarAsset::ConvertToXML NOT implemented.");
}

int MAPICalendarAsset::ConvertToICS(std::ostream& output, int option, bool, CancelPtr cancel, LoggerPtr logger)
{
    const auto& convert = GetMAPICardConverters().appointmentToICS;
    return convert ? convert(output, message_.get(), option, std::move(cancel), std::move(logger)) : 2;
}

int MAPICalendarAsset::ConvertToPSTAppointment(pstsdk::message&, PSTContextPtr, CancelPtr cancel, LoggerPtr logger)
{
    mapiitems::Refuse(cancel, logger, "MAPICalendarAsset::ConvertToPSTAppointment NOT implemented.");
}

int MAPICalendarAsset::ConvertToMAPIMessage(IMessage* target, IMAPISession*, CancelPtr, LoggerPtr)
{
    if (!message_ || !target)
        return 2;
    DVPlatform::MAPIBufferPtr<SPropProblemArray> problems;
    const HRESULT copied = message_->CopyTo(0, nullptr, nullptr, 0, nullptr, &IID_IMessage, target, 0,
                                            problems.Receive());
    return FAILED(copied) ? 2 : 0;
}

}  // namespace DraveneMIMEEngineCommon
