#include "stores/archive/ArchiveSourceRecord.h"

#include <pugixml.hpp>

#include <cerrno>
#include <cstdlib>

#include "assets/XMLBytesWriter.h"

namespace DraveneMIMEEngineCommon {

std::shared_ptr<std::vector<uint8_t>> MakeSourceRecord(const std::string& trackId, int64_t creationTime,
                                                       int64_t arrivalTime)
{
    pugi::xml_document document;
    pugi::xml_node source = document.append_child("Source");
    source.append_child("AssetTrackID").text().set(trackId.c_str());
    source.append_child("CreationTime").text().set(std::to_string(creationTime).c_str());
    if (arrivalTime != 0)
        source.append_child("ArrivalTime").text().set(std::to_string(arrivalTime).c_str());
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    XMLBytesWriter writer(bytes);
    document.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return bytes;
}

bool SourceRecordParses(const std::vector<uint8_t>& record)
{
    pugi::xml_document document;
    return !record.empty() && document.load_buffer(record.data(), record.size()) && document.child("Source");
}

int64_t SourceRecordArrivalTime(const std::vector<uint8_t>& record)
{
    if (record.empty())
        return 0;
    pugi::xml_document document;
    if (!document.load_buffer(record.data(), record.size()))
        return 0;
    const std::string text = document.child("Source").child("ArrivalTime").text().as_string();
    if (text.empty())
        return 0;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno == ERANGE || end == nullptr || *end != '\0')
        return 0;
    return static_cast<int64_t>(value);
}

}  // namespace DraveneMIMEEngineCommon
