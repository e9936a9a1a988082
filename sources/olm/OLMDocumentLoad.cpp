#include "sources/olm/XMLPropertyContainer.h"

namespace DraveneMIMEEngineCommon {

// In a unit of its own: pugixml is compiled into each unit that uses it, and its parser's inlining
// followed the size of whatever unit held this call, so that a change to the item model there
// made every archive's parse faster or slower.
pugi::xml_parse_result LoadOLMDocument(pugi::xml_document& document, const void* text, size_t size)
{
    return document.load_buffer(text, size, pugi::parse_full, pugi::encoding_utf8);
}

pugi::xml_parse_result LoadOLMDocumentInPlace(pugi::xml_document& document, void* text, size_t size)
{
    return document.load_buffer_inplace(text, size, pugi::parse_full, pugi::encoding_utf8);
}

}  // namespace DraveneMIMEEngineCommon
