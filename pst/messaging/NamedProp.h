// A named property: a property set and either a number or a name.
#pragma once

#include <cstdint>

#include "platform/WideString.h"
#include "pst/messaging/Guid.h"

namespace pstsdk {

struct named_prop {
    named_prop() = default;
    named_prop(const guid& set, uint32_t number) : set_guid(set), id(number) {}
    named_prop(const guid& set, DVWString text) : set_guid(set), is_string(true), name(std::move(text)) {}

    guid set_guid;
    bool is_string = false;
    uint32_t id = 0;  // 0 for a named (string) property
    DVWString name;   // empty for a numeric property

    bool operator==(const named_prop&) const = default;
};

}  // namespace pstsdk
