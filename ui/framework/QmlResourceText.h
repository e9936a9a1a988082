// Resource URLs ("qrc:/…") given to view models as UTF-8: a handful of constant texts that every
// activity item would otherwise convert and allocate again. Each thread keeps the few it met
// last, and a repeated URL costs a compare and a reference count instead of a conversion.
#pragma once

#include <QString>

#include <string>

// The QString of utf8, shared with earlier calls for the same resource URL on this thread; any
// other text is converted as QmlText converts it.
QString QmlResourceText(const std::string& utf8);
