// Resource URLs ("qrc:/…") given to view models as UTF-8: a handful of constant texts that every
// activity item would otherwise convert and allocate again. The first conversion of each is kept
// for the life of the process and later ones hand out a QString over that kept text, as
// QStringLiteral does: no allocation, no conversion, and no reference count to keep on copies.
#pragma once

#include <QString>

#include <string>

// The QString of utf8: for a resource URL met before (on any thread) a view of the kept
// conversion; any other text, or a URL past the first few dozen, converted as QmlText converts.
QString QmlResourceText(const std::string& utf8);
