// Property lists, XML or binary, to and from the value model. Reals read back as DOUBLE, integers
// are cut to 32 bits, dates and data are left out; a list nested deeper than the bound is refused
// whole, before it is parsed.
#pragma once

#include "kiln/core/Data.h"
#include "kiln/core/Value.h"

#include <string>

namespace kiln {

// Containers in a row, the root's included (in XML, a value may stand inside the deepest one). A
// sheet nests three deep; at this bound libplist's recursive parse and free stay far from the stack's
// end.
constexpr int kMaxPropertyListDepth = 256;

// The root dictionary (or array) of the bytes; empty when they don't parse, are nested deeper than
// the bound, are a binary list whose shared containers would be copied many times over, or their
// root is of the other kind, and then *fault (when given) says which ("nested deeper than 256",
// ...); null on success.
ValueMap valueMapFromPropertyList(const Data& data, const char** fault = nullptr);
ValueVector valueVectorFromPropertyList(const Data& data, const char** fault = nullptr);

// Writes an XML property list at fullPath through a temporary file beside it and a rename, so a
// reader sees the old file or the new one. NONE, BYTE and integer-keyed maps are left out. False
// when the file cannot be written.
bool writePropertyList(const ValueMap& dict, const std::string& fullPath);

} // namespace kiln
