// The colour of a source type, drawn beside its logo wherever a store or profile is listed, so
// that one kind of source has one colour everywhere.
#pragma once

#include <string>

// A colour name or "#" and six hexadecimal digits, for source and store types alike.
std::string GetSourceTypeColor(int sourceType);
