#include "converters/olk/OLKConvertersRegistration.h"

#include "converters/olk/OLKAppointmentToICSConverter.h"
#include "converters/olk/OLKContactToVCF.h"
#include "converters/olk/OLKMessageToRFCConverter.h"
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
void RegisterOLKMessageWriter()
{
    olkintp::RegisteredOLKMessageWriter<V>() = [](const olkintp::OLKMessage<V>& message, const olkintp::OLKStore& store,
                                                  uint32_t startingNumber, std::ostream& out) {
        OLKMessageToRFCConverter<V> converter(startingNumber);
        return converter.Convert(message, store, out);
    };
}

}  // namespace

void RegisterOLKConverters()
{
    RegisterOLKMessageWriter<0>();
    RegisterOLKMessageWriter<1>();
    OLKConverterSeams& seams = GetOLKConverterSeams();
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
}

}  // namespace DraveneMIMEEngineCommon
