#include "stores/viewcache/metazip/ViewCacheMetaZipFiles.h"

#include <boost/lexical_cast.hpp>
#include <pugixml.hpp>

#include <cstring>
#include <strings.h>
#include <vector>

namespace DraveneMIMEEngineCommon {

int64_t MetaEntryNumber(const std::string& name)
{
    const std::string number = name.size() >= 4 ? name.substr(0, name.size() - 4) : std::string();
    return boost::lexical_cast<int64_t>(number);
}

bool MetaTextStartsWith(const std::string& text, const char* start)
{
    const size_t length = std::strlen(start);
    return text.size() >= length && ::strncasecmp(text.data(), start, length) == 0;
}

bool ReadMetaZipEntry(zip_t* archive, zip_uint64_t index, size_t piece, std::string& text)
{
    text.clear();
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file)
        return false;
    std::vector<char> buffer(piece);
    zip_int64_t got = 0;
    bool fits = true;
    while ((got = zip_fread(file, buffer.data(), buffer.size())) > 0) {
        if (text.size() + static_cast<uint64_t>(got) > kMetaEntryReadLimit) {
            fits = false;
            break;
        }
        text.append(buffer.data(), static_cast<size_t>(got));
    }
    zip_fclose(file);
    return fits && got == 0;
}

MetaRecordKeys ReadMetaRecordKeys(const std::string& text)
{
    MetaRecordKeys keys;
    pugi::xml_document document;
    if (!document.load_buffer(text.data(), text.size()))
        return keys;
    const pugi::xml_node element = document.first_child();
    keys.rowId = element.attribute("RowID").as_llong();
    keys.folderId = element.attribute("FolderID").as_llong();
    keys.sourceId = element.attribute("SourceID").as_string();
    keys.backupId = element.attribute("BackupID").as_string();
    return keys;
}

}  // namespace DraveneMIMEEngineCommon
