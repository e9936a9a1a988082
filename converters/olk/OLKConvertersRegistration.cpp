#include "converters/olk/OLKConvertersRegistration.h"

#include "converters/olk/OLKAppointmentToICSConverter.h"
#include "converters/olk/OLKContactToVCF.h"
#include "converters/olk/OLKMessageToRFCConverter.h"
#include "converters/olk/OLKToPSTConverters.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/Guid.h"
#include "pst/messaging/Message.h"
#include "pst/messaging/NameIdMap.h"
#include "sources/olk/OLKAssets.h"
#include "sources/olk/OLKConverterSeams.h"
#include "sources/olk/OLKMessageWriter.h"

namespace DraveneMIMEEngineCommon {

namespace {

template <int V>
int EventToICS(std::ostream& output, const std::shared_ptr<olkintp::OLKAsset>& asset)
{
    auto event = std::dynamic_pointer_cast<olkintp::OLKCalenderEvent<V>>(asset);
    if (!event)
        return -1;
    OLKAppointmentToICSConverter<V> converter;
    return converter.Convert(output, event, OLKItemKey(*event));
}

template <int V>
int ContactToVCF(std::ostream& output, int flavour, const std::shared_ptr<olkintp::OLKAsset>& asset,
                 const olkintp::OLKStore& store)
{
    auto contact = std::dynamic_pointer_cast<olkintp::OLKContact<V>>(asset);
    if (!contact)
        return -1;
    return OLKContactToVCF<V>(flavour, output, *contact, store, OLKItemKey(*contact));
}

template <int V>
int ContactToPST(pstsdk::message& target, PSTContextPtr file, const std::shared_ptr<olkintp::OLKAsset>& asset,
                 const olkintp::OLKStore& store)
{
    auto contact = std::dynamic_pointer_cast<olkintp::OLKContact<V>>(asset);
    if (!contact)
        return -1;
    return OLKContactToPST<V>(std::move(file), store).Convert(*contact, target, OLKItemKey(*contact));
}

template <int V>
int EventToPST(pstsdk::message& target, PSTContextPtr file, const std::shared_ptr<olkintp::OLKAsset>& asset)
{
    auto event = std::dynamic_pointer_cast<olkintp::OLKCalenderEvent<V>>(asset);
    if (!event)
        return -1;
    return OLKtoPSTCalendarConverter<V>(std::move(file)).Convert(event, target, OLKItemKey(*event));
}

template <int V>
void RegisterOLKMessageWriter()
{
    olkintp::RegisteredOLKMessageWriter<V>() = [](const olkintp::OLKMessage<V>& message, const olkintp::OLKStore& store,
                                                  uint32_t startingNumber, std::ostream& out) {
        OLKMessageToRFCConverter<V> converter(startingNumber);
        return converter.Convert(message, store, out);
    };
}

// The read mark and categories of a message that went through the MIME-to-PST conversion,
// which knows neither. "Keywords" is added to the file's map when the file has no such name yet
// (a new export file has not).
int WriteMessageProperties(pstsdk::message& target, const PSTContextPtr& file, bool read,
                           const std::vector<std::u16string>& keywords)
{
    constexpr uint32_t kMessageFlags = 0x0E070003;
    if (read) {
        int32_t flags = 0;
        if (target.get_property_bag().prop_exists(kMessageFlags))
            flags = int32_t(target.get_property_bag().read_4byte_value(kMessageFlags));
        flags |= 1;
        target.write_prop(kMessageFlags, &flags);
    }
    if (keywords.empty())
        return 0;
    if (!file)
        return 2;
    const uint16_t id =
        file->get_name_id_map()->lookup_or_add_string_named_prop(pstsdk::ps_public_strings, u"Keywords", true);
    const std::vector<DVWString> names(keywords.begin(), keywords.end());
    const std::vector<DVWString>* pointer = &names;
    target.write_prop(uint32_t(id) << 16 | 0x101F, &pointer);
    return 0;
}

}  // namespace

void RegisterOLKConverters()
{
    RegisterOLKMessageWriter<0>();
    RegisterOLKMessageWriter<1>();
    OLKConverterSeams& seams = GetOLKConverterSeams();
    seams.messageProperties = [](pstsdk::message& target, PSTContextPtr file, bool read,
                                 const std::vector<std::u16string>& keywords) {
        return WriteMessageProperties(target, file, read, keywords);
    };
    seams.contactToVCF = [](std::ostream& output, int flavour, const std::shared_ptr<olkintp::OLKAsset>& asset,
                            const olkintp::OLKStore& store) {
        if (const int result = ContactToVCF<1>(output, flavour, asset, store); result != -1)
            return result;
        const int result = ContactToVCF<0>(output, flavour, asset, store);
        return result == -1 ? 2 : result;
    };
    seams.eventToICS = [](std::ostream& output, int, const std::shared_ptr<olkintp::OLKAsset>& asset,
                          const olkintp::OLKStore&) {
        if (const int result = EventToICS<1>(output, asset); result != -1)
            return result;
        const int result = EventToICS<0>(output, asset);
        return result == -1 ? 2 : result;
    };
    seams.contactToPST = [](pstsdk::message& target, PSTContextPtr file, const std::shared_ptr<olkintp::OLKAsset>& asset,
                            const olkintp::OLKStore& store) {
        if (const int result = ContactToPST<1>(target, file, asset, store); result != -1)
            return result;
        const int result = ContactToPST<0>(target, file, asset, store);
        return result == -1 ? 2 : result;
    };
    seams.eventToPST = [](pstsdk::message& target, PSTContextPtr file, const std::shared_ptr<olkintp::OLKAsset>& asset,
                          const olkintp::OLKStore&) {
        if (const int result = EventToPST<1>(target, file, asset); result != -1)
            return result;
        const int result = EventToPST<0>(target, file, asset);
        return result == -1 ? 2 : result;
    };
}

}  // namespace DraveneMIMEEngineCommon
