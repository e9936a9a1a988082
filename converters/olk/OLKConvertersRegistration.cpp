#include "converters/olk/OLKConvertersRegistration.h"

#include "converters/olk/OLKAppointmentToICSConverter.h"
#include "sources/olk/OLKAssets.h"
#include "sources/olk/OLKConverterSeams.h"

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

}  // namespace

void RegisterOLKConverters()
{
    OLKConverterSeams& seams = GetOLKConverterSeams();
    seams.eventToICS = [](std::ostream& output, int, const std::shared_ptr<olkintp::OLKAsset>& asset,
                          const olkintp::OLKStore&) {
        if (const int result = EventToICS<1>(output, asset); result != -1)
            return result;
        const int result = EventToICS<0>(output, asset);
        return result == -1 ? 2 : result;
    };
}

}  // namespace DraveneMIMEEngineCommon
