// Time functions take an optional ICU zone owned by the caller; null means the process default
// zone unless a function says otherwise. Only the declaration is needed here.
#pragma once

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class TimeZone;
U_NAMESPACE_END
