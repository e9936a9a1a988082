// The UID of an archive item that carries none of its own: made from the item's content, so that
// converting the same item again, in any run, gives the same card or event.
#pragma once

#include <string>

#include "sources/olm/XMLPropertyContainer.h"

namespace DraveneStringUtilities {
class TextWriter;
}

namespace DraveneMIMEEngineCommon {

// UUID-shaped text of a 128-bit hash over the item element's tree: element and attribute names
// and values and text, each with its length, in document order. Any change of content changes
// it. The item's children are filed for many reads on the way (PrepareForManyReads), in the same
// walk.
std::string OLMItemUID(IXMLPropertyContainer& item);
// The same text appended to `out`.
void AppendOLMItemUID(std::string& out, IXMLPropertyContainer& item);
void AppendOLMItemUID(DraveneStringUtilities::TextWriter& out, IXMLPropertyContainer& item);

}  // namespace DraveneMIMEEngineCommon
