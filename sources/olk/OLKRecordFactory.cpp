#include "sources/olk/OLKRecordFactory.h"


#include "core/log/GlobalLog.h"
#include "sources/olk/OLKCalendar.h"
#include "sources/olk/OLKContact.h"
#include "sources/olk/OLKMessage.h"
#include "sources/olk/OLKStore.h"

namespace olkintp {

using namespace DraveneMIMEEngineCommon;

namespace {

using OLKRecordMaker = std::shared_ptr<OLKAsset> (*)(const std::shared_ptr<DVDataReadable>&, const std::u16string&);

template <class Record>
std::shared_ptr<OLKAsset> MakeOLKRecord(const std::shared_ptr<DVDataReadable>& stream, const std::u16string& path)
{
    return std::make_shared<Record>(stream, path);
}

struct OLKRecordRow {
    const char* extension;
    OLKRecordMaker make;
};

const OLKRecordRow kOLKRecordRowsV0[] = {
    {".olk14message", &MakeOLKRecord<OLKMessage<0>>}, {".olk14contact", &MakeOLKRecord<OLKContact<0>>},
    {".olk14event", &MakeOLKRecord<OLKCalenderEvent<0>>}, {".olk14task", &MakeOLKRecord<OLKTask<0>>},
    {".olk14note", &MakeOLKRecord<OLKNote<0>>}, {".olk14folder", &MakeOLKRecord<OLKFolder<0>>},
};

const OLKRecordRow kOLKRecordRowsV1[] = {
    {".olk15message", &MakeOLKRecord<OLKMessage<1>>}, {".olk15contact", &MakeOLKRecord<OLKContact<1>>},
    {".olk15event", &MakeOLKRecord<OLKCalenderEvent<1>>}, {".olk15task", &MakeOLKRecord<OLKTask<1>>},
    {".olk15note", &MakeOLKRecord<OLKNote<1>>}, {".olk15folder", &MakeOLKRecord<OLKFolder<1>>},
};

std::u16string OLKFileName(const std::u16string& path)
{
    const size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// The extension from the last "." of the name, lowered; characters beyond ASCII match no row.
std::string OLKLowerExtension(const std::u16string& name)
{
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos)
        return {};
    std::string extension;
    for (size_t i = dot; i < name.size(); ++i) {
        char16_t c = name[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        extension.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return extension;
}

}  // namespace

std::shared_ptr<OLKAsset> CreateOLKRecord(const std::u16string& path)
{
    const std::u16string name = OLKFileName(path);
    if (!name.empty() && name[0] == u'.')
        return nullptr;
    try {
        const std::string extension = OLKLowerExtension(name);
        const bool old = extension.compare(0, 6, ".olk14") == 0;
        OLKRecordMaker make = nullptr;
        const auto& rows = old ? kOLKRecordRowsV0 : kOLKRecordRowsV1;
        for (const auto& row : rows)
            if (extension == row.extension)
                make = row.make;
        if (make == nullptr)
            return nullptr;
        return make(OpenOLKRecordStream(path), path);
    } catch (const std::exception& error) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Unable to construct an object from :%s\nException: %s\n",
               OLKNarrowPath(path).c_str(), error.what() != nullptr ? error.what() : "");
        return nullptr;
    }
}

}  // namespace olkintp
