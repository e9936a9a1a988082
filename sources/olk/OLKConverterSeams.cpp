#include "sources/olk/OLKConverterSeams.h"

#include "assets/mime/GMimeMessageConverters.h"
#include "sources/olk/OLKMessageWriter.h"

namespace DraveneMIMEEngineCommon {

namespace {

OLKConverterSeams MakeDefaultSeams()
{
    OLKConverterSeams seams;
    seams.messageToPST = [](GMimeMessage* message, pstsdk::message& target, PSTContextPtr context) {
        return ConvertMIMEToPST(message, target, std::move(context));
    };
    return seams;
}

}  // namespace

OLKConverterSeams& GetOLKConverterSeams()
{
    static OLKConverterSeams seams = MakeDefaultSeams();
    return seams;
}

void ResetOLKConverterSeams()
{
    GetOLKConverterSeams() = MakeDefaultSeams();
    olkintp::RegisteredOLKMessageWriter<0>() = nullptr;
    olkintp::RegisteredOLKMessageWriter<1>() = nullptr;
}

}  // namespace DraveneMIMEEngineCommon

namespace olkintp {

template <int V>
OLKMessageWriterFunction<V>& RegisteredOLKMessageWriter()
{
    static OLKMessageWriterFunction<V> writer;
    return writer;
}

template OLKMessageWriterFunction<0>& RegisteredOLKMessageWriter<0>();
template OLKMessageWriterFunction<1>& RegisteredOLKMessageWriter<1>();

}  // namespace olkintp
