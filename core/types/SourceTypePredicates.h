// Groups of source types. Numbers outside the known range belong to no group.
#pragma once

namespace DraveneCommon {

bool IsServerSourceType(int sourceType);
bool IsIMAPSourceType(int sourceType);
bool IsEWSSourceType(int sourceType);
bool IsPOPSourceType(int sourceType);

}  // namespace DraveneCommon
