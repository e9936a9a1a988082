// The property writers every converter into PST items shares: typed writes by full tag, and
// writes of named properties whose id is resolved in (and added to) the file's named-property
// map first. Each write goes through message::write_prop, so the folder's contents-table row
// follows.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/WideString.h"
#include "pst/messaging/Guid.h"

namespace pstsdk {
class message;
class pst;
}  // namespace pstsdk

namespace DraveneMIMEEngineCommon {

// A tag whose type is not the writer's own is std::invalid_argument, with nothing written.
void WritePSTBoolProp(std::shared_ptr<pstsdk::message> message, uint32_t tag, bool value);
void WritePSTShortProp(std::shared_ptr<pstsdk::message> message, uint32_t tag, int16_t value);
void WritePSTLongProp(std::shared_ptr<pstsdk::message> message, uint32_t tag, int32_t value);
// PT_I8, or PT_SYSTIME given as Unix seconds.
void WritePSTInt64Prop(std::shared_ptr<pstsdk::message> message, uint32_t tag, int64_t value);
// Nothing at all for an empty string or list. A PT_STRING8 tag gets the text in the file's code page.
void WritePSTStringProp(std::shared_ptr<pstsdk::message> message, uint32_t tag, DVWString value);
void WritePSTMultiStringProp(std::shared_ptr<pstsdk::message> message, uint32_t tag, const std::vector<DVWString>& values);

// The named property (set, number) of `file`, added to its map when absent. False, with nothing
// written, when the map refuses the addition (damaged, or out of ids): the caller's item goes on
// without that property.
bool WritePSTNamedBoolProp(std::shared_ptr<pstsdk::message> message, pstsdk::pst& file, uint16_t id,
                           const pstsdk::guid& set, bool value);
bool WritePSTNamedLongProp(std::shared_ptr<pstsdk::message> message, pstsdk::pst& file, uint16_t id,
                           const pstsdk::guid& set, int32_t value);
// Unix seconds, stored as PT_SYSTIME.
bool WritePSTNamedTimeProp(std::shared_ptr<pstsdk::message> message, pstsdk::pst& file, uint16_t id,
                           const pstsdk::guid& set, int64_t value);
// An empty value still resolves the id and empties the row's cell.
bool WritePSTNamedBinaryProp(std::shared_ptr<pstsdk::message> message, pstsdk::pst& file, uint16_t id,
                             const pstsdk::guid& set, std::vector<uint8_t> value);
// An empty string does nothing: the id is not resolved and the map is left as it is.
bool WritePSTNamedStringProp(std::shared_ptr<pstsdk::message> message, pstsdk::pst& file, uint16_t id,
                             const pstsdk::guid& set, DVWString value);

}  // namespace DraveneMIMEEngineCommon
