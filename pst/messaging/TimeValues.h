// Time values of PST properties as signed 64-bit Unix seconds.
#pragma once

#include <cstdint>
#include <vector>

#include "core/text/TextEncodingInfo.h"
#include "platform/WideString.h"

namespace pstsdk {

class const_property_object;

// FILETIME (100 ns since 1601) to Unix seconds, truncating toward zero: sub-second parts are lost
// and instants just before 1970 read as 0.
int64_t filetime_to_time_t(uint64_t filetime);
// Unix seconds to FILETIME; times the 64 bits cannot hold wrap as unsigned arithmetic does.
uint64_t time_t_to_filetime(int64_t unixSeconds);

// An OLE automation date (days since 1899-12-30, the fraction the time of day) to Unix seconds,
// rounded to the second; not_implemented "vt_date_to_time_t" outside the years 100 to 9999.
int64_t vt_date_to_time_t(double date);

// A time property: PT_APPTIME as an OLE date, any other type as a FILETIME. The property must exist.
int64_t ReadPSTTimeAsUnixSeconds(const const_property_object& object, uint32_t tag);

// The bytes of an 8-bit string in the given encoding (code page 1252 when none is given).
DVWString decode_string8(const std::vector<uint8_t>& bytes, const DraveneStringUtilities::TextEncodingRef& encoding);

}  // namespace pstsdk
