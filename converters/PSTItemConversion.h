// How a PST or OST item is converted to text for the items that ask for it: a converter made for
// the file's string form, told the file's named properties, then run on the item; a failure of the
// file (the PST layer throws) is logged with the item's kind and id and answers 2, with nothing
// written.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>

namespace pstsdk {
class message;
class pst;
}  // namespace pstsdk

namespace DraveneMIMEEngineCommon {

// What `convert` answers; 2 with the error logged when it throws.
int GuardPSTItemConversion(pstsdk::message& message, const char* kind, const std::function<int()>& convert);

// `Converter` is built from (unicode, codePage) and has ResolveNamedProperties(file) and
// Convert(out, message).
template <class Converter>
int ConvertPSTItem(std::ostream& out, pstsdk::message& message, pstsdk::pst& file, bool unicode, int32_t codePage,
                   const char* kind)
{
    return GuardPSTItemConversion(message, kind, [&] {
        Converter converter(unicode, codePage);
        converter.ResolveNamedProperties(file);
        return converter.Convert(out, message);
    });
}

}  // namespace DraveneMIMEEngineCommon
