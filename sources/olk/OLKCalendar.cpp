#include "sources/olk/OLKCalendar.h"

#include "sources/olk/OLKLists.h"
#include "sources/olk/OLKTime.h"

namespace olkintp {

using namespace DraveneMIMEEngineCommon;

namespace {

// The 2011 task and note dates: the first 4 bytes as minutes since 1601.
template <int V>
bool ReadOLKItemDate(const OLKWrappedDataPtr& value, int64_t& time)
{
    if (!value)
        return false;
    if constexpr (V == 1)
        return OLKReadDoubleTime(*value, time);
    else
        return OLKReadMinutesTime(*value, time);
}

}  // namespace

template <int V>
OLKCalenderEvent<V>::OLKCalenderEvent(const std::shared_ptr<DVDataReadable>& stream, const std::u16string& path)
    : OLKFileAsset<V>(stream, path)
{
    this->RequireSignature(OLKSignatureEvent);
    if (const OLKWrappedDataPtr second = this->FindProperty(OLKId<V>(0x0D000009, 0x0D09)))
        secondTable_ = std::make_shared<OLKPropertyData>(second, false);
}

template <int V>
bool OLKCalenderEvent<V>::GetSubject(std::u16string& out) const
{
    return OLKReadPresentWideText(this->file_, OLKId<V>(0x1F000002, 0x1F02), out);
}

template <int V>
bool OLKCalenderEvent<V>::GetDescription(std::u16string& out) const
{
    return OLKReadPresentWideText(this->file_, OLKId<V>(0x1F000001, 0x1F01), out);
}

template <int V>
bool OLKCalenderEvent<V>::GetLocation(std::u16string& out) const
{
    return OLKReadPresentWideText(this->file_, OLKId<V>(0x1F000004, 0x1F04), out);
}

template <int V>
bool OLKCalenderEvent<V>::GetUID(std::string& out) const
{
    out.clear();
    const OLKWrappedDataPtr value = this->FindProperty(OLKId<V>(0x1E000004, 0x1E04));
    return value && OLKReadNarrowText(*value, out);
}

template <int V>
bool OLKCalenderEvent<V>::ReadMinutes(uint32_t idV1, uint32_t idV0, int64_t& time) const
{
    const OLKWrappedDataPtr value = this->FindProperty(OLKId<V>(idV1, idV0));
    return value && OLKReadMinutesTime(*value, time);
}

template <int V>
bool OLKCalenderEvent<V>::GetStartTime(int64_t& time) const
{
    return ReadMinutes(0x03000013, 0x0313, time);
}

template <int V>
bool OLKCalenderEvent<V>::GetEndTime(int64_t& time) const
{
    return ReadMinutes(0x03000014, 0x0314, time);
}

template <int V>
bool OLKCalenderEvent<V>::GetDisplayStartTime(int64_t& time) const
{
    return ReadMinutes(0x03000017, 0x0317, time);
}

template <int V>
bool OLKCalenderEvent<V>::GetCreationTime(int64_t& time) const
{
    return OLKReadDateTime<V>(this->FindProperty(OLKId<V>(0x4D000011, 0x0703)), false, time);
}

template <int V>
bool OLKCalenderEvent<V>::GetLastModifiedTime(int64_t& time) const
{
    return OLKReadDateTime<V>(this->FindProperty(OLKId<V>(0x4D000004, 0x0702)), false, time);
}

template <int V>
bool OLKCalenderEvent<V>::GetReminderMinutes(uint32_t& minutes) const
{
    return this->file_.GetUInt32Property(OLKId<V>(0x03000006, 0x0306), minutes);
}

template <int V>
bool OLKCalenderEvent<V>::GetBusyStatus(uint32_t& status) const
{
    return this->file_.GetUInt32Property(OLKId<V>(0x0300001D, 0x031D), status);
}

template <int V>
bool OLKCalenderEvent<V>::ReadFlag(uint32_t idV1, uint32_t idV0, bool& present) const
{
    const OLKWrappedDataPtr value = this->FindProperty(OLKId<V>(idV1, idV0));
    present = value != nullptr;
    if (!value)
        return false;
    value->Seek(0, DVSeekBegin);
    uint8_t flag = 0;
    return OLKStreamReadUInt8(*value, flag) && flag != 0;
}

template <int V>
bool OLKCalenderEvent<V>::IsRecurring() const
{
    bool present = false;
    return ReadFlag(0x0B000003, 0x0B03, present);
}

template <int V>
bool OLKCalenderEvent<V>::IsAllDayEvent() const
{
    bool present = false;
    return ReadFlag(0x0B000007, 0x0B07, present);
}

template <int V>
bool OLKCalenderEvent<V>::IsResponseRequested() const
{
    bool present = false;
    return !ReadFlag(0x0B00000D, 0x0B0D, present);
}

template <int V>
std::vector<std::shared_ptr<typename OLKCalenderEvent<V>::OLKAttendee>> OLKCalenderEvent<V>::GetAttendees() const
{
    return ReadOLKRecordList<OLKAttendee>(this->FindProperty(OLKId<V>(0x0D00000B, 0x0D0B)));
}

template <int V>
bool OLKCalenderEvent<V>::GetTimeZoneName(std::string& out) const
{
    if (!secondTable_)
        return false;
    const OLKWrappedDataPtr value = secondTable_->FindProperty(kOLKTimeZoneNameId);
    if (!value)
        return false;
    std::string text;
    OLKReadNarrowText(*value, text);
    out = std::move(text);
    return true;
}

template <int V>
std::shared_ptr<OLKRecurrenceRule> OLKCalenderEvent<V>::GetRecurrence() const
{
    const OLKWrappedDataPtr value = this->FindProperty(OLKId<V>(0x0D000002, 0x0D02));
    if (!value)
        return nullptr;
    std::string timeZone;
    GetTimeZoneName(timeZone);
    return std::make_shared<OLKRecurrenceRule>(value, 0, std::move(timeZone));
}

template <int V>
std::string OLKAttendeeGetAddress(const typename OLKCalenderEvent<V>::OLKAttendee& attendee)
{
    std::string text;
    if (const OLKWrappedDataPtr value = attendee.GetTable().FindProperty(OLKId<V>(0x1E000001, 0x1E01)))
        OLKReadNarrowText(*value, text);
    return text;
}

template <int V>
std::u16string OLKAttendeeGetName(const typename OLKCalenderEvent<V>::OLKAttendee& attendee)
{
    std::u16string text;
    if (const OLKWrappedDataPtr value = attendee.GetTable().FindProperty(OLKId<V>(0x1F000001, 0x1F01)))
        OLKReadWideText(*value, text);
    return text;
}

template <int V>
uint32_t OLKAttendeeGetType(const typename OLKCalenderEvent<V>::OLKAttendee& attendee)
{
    const OLKWrappedDataPtr value = attendee.GetTable().FindProperty(OLKId<V>(0x03000001, 0x0301));
    if (!value)
        return 1;
    uint32_t type = 0;
    value->Seek(0, DVSeekBegin);
    OLKStreamReadUInt32(*value, type);
    return type;
}

template <int V>
OLKTask<V>::OLKTask(const std::shared_ptr<DVDataReadable>& stream, const std::u16string& path)
    : OLKFileAsset<V>(stream, path)
{
    this->RequireSignature(OLKSignatureTask);
}

template <int V>
bool OLKTask<V>::GetSubject(std::u16string& out) const
{
    return OLKReadPresentWideText(this->file_, OLKId<V>(0x1F000001, 0x1F01), out);
}

template <int V>
bool OLKTask<V>::GetStartTime(int64_t& time) const
{
    return ReadOLKItemDate<V>(this->FindProperty(OLKId<V>(0x4D000009, 0x070C)), time);
}

template <int V>
OLKNote<V>::OLKNote(const std::shared_ptr<DVDataReadable>& stream, const std::u16string& path)
    : OLKFileAsset<V>(stream, path)
{
    this->RequireSignature(OLKSignatureNote);
}

template <int V>
bool OLKNote<V>::GetSubject(std::u16string& out) const
{
    return OLKReadPresentWideText(this->file_, OLKId<V>(0x1F000137, 0x1F01), out);
}

template <int V>
bool OLKNote<V>::GetStartTime(int64_t& time) const
{
    return ReadOLKItemDate<V>(this->FindProperty(OLKId<V>(0x4D000131, 0x0703)), time);
}

template class OLKCalenderEvent<0>;
template class OLKCalenderEvent<1>;
template class OLKTask<0>;
template class OLKTask<1>;
template class OLKNote<0>;
template class OLKNote<1>;
template std::string OLKAttendeeGetAddress<0>(const OLKCalenderEvent<0>::OLKAttendee&);
template std::string OLKAttendeeGetAddress<1>(const OLKCalenderEvent<1>::OLKAttendee&);
template std::u16string OLKAttendeeGetName<0>(const OLKCalenderEvent<0>::OLKAttendee&);
template std::u16string OLKAttendeeGetName<1>(const OLKCalenderEvent<1>::OLKAttendee&);
template uint32_t OLKAttendeeGetType<0>(const OLKCalenderEvent<0>::OLKAttendee&);
template uint32_t OLKAttendeeGetType<1>(const OLKCalenderEvent<1>::OLKAttendee&);

}  // namespace olkintp
