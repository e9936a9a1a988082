#include "pst/store/PSTConverterSeams.h"

namespace DraveneMIMEEngineCommon {

PSTConverterSeams& GetPSTConverterSeams()
{
    static PSTConverterSeams seams;
    return seams;
}

void ResetPSTConverterSeams()
{
    GetPSTConverterSeams() = PSTConverterSeams();
}

}  // namespace DraveneMIMEEngineCommon
