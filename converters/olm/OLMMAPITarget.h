// The MAPI side of the archive items' copy helpers: named ids resolved (and created) in the
// item's name map, one SetProps call per value through the program's property setters.
//
// A value the provider refuses in its problem array (MAPI_W_ERRORS_RETURNED) is logged with its
// tag and the conversion goes on; a failed call, or a name MAPI cannot map, is logged and kept as
// the target's failure, which the converter checks before it reports the item converted. The
// object is neither referenced nor released here, and never saved.
#pragma once

#include <cstdint>

#include "assets/Asset.h"
#include "platform/mapi/MAPIInterfaces.h"
#include "sources/olm/XMLPropertyContainer.h"

namespace DraveneMIMEEngineCommon {

class OLMMAPITarget : public IOLMMAPITarget {
public:
    OLMMAPITarget(IMAPIProp* object, LoggerPtr logger);

    uint16_t GetNamedPropId(uint16_t lid, const OLMPropertySet& propertySet) override;
    int32_t SetProp(const OLMMAPIValue& value) override;

    // Records a failed call made beside the target (attachments, recipients, streams): the first
    // failure is kept.
    void NoteResult(HRESULT result, const char* call);
    // The same for a call that sets `tag`: a refusal with a warning is logged and counted. False
    // when the call failed.
    bool Check(HRESULT result, uint32_t tag, const char* call);

    // The first failure of a call, S_OK while there was none.
    HRESULT Failure() const { return failure_; }
    // How many values the provider refused with a warning.
    int Refused() const { return refused_; }

private:
    void Log(const std::string& line) const;

    IMAPIProp* object_;
    LoggerPtr logger_;
    HRESULT failure_ = S_OK;
    int refused_ = 0;
};

// The GUID of a property set given as its stored bytes (Data1..Data3 little-endian, then Data4).
GUID OLMPropertySetGuid(const OLMPropertySet& propertySet);

}  // namespace DraveneMIMEEngineCommon
