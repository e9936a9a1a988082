// The UID of an archive item that carries none of its own: made from the item's content, so that
// converting the same item again, in any run, gives the same card or event.
#pragma once

#include <string>

#include <pugixml.hpp>

namespace DraveneMIMEEngineCommon {

// UUID-shaped text of a 128-bit hash over the element's tree: element and attribute names and
// values and text, each with its length, in document order. Any change of content changes it.
std::string OLMItemUID(pugi::xml_node item);

}  // namespace DraveneMIMEEngineCommon
