#include "sources/olk/OLKConverterSeams.h"

#include "assets/mime/GMimeMessageConverters.h"

namespace DraveneMIMEEngineCommon {

namespace {

OLKConverterSeams MakeDefaultSeams()
{
    OLKConverterSeams seams;
    seams.messageToPST = [](GMimeMessage* message, pstsdk::message& target, PSTContextPtr context) {
        GMimeToPSTMessageConverter converter(target);
        return converter.Convert(message, std::move(context), true);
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
}

}  // namespace DraveneMIMEEngineCommon
