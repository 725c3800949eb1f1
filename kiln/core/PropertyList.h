// Property lists, XML or binary, to and from the value model. Reals read back as DOUBLE, integers
// are cut to 32 bits, dates and data are left out; a list nested deeper than the bound, or one that
// would build more than the bounds below, is refused whole, before it is parsed.
#pragma once

#include "kiln/core/Data.h"
#include "kiln/core/Value.h"

#include <cstdint>
#include <string>

namespace kiln {

// Containers in a row, the root's included (in XML, a value may stand inside the deepest one). A
// sheet nests three deep; at this bound libplist's recursive parse and free stay far from the stack's
// end.
constexpr int kMaxPropertyListDepth = 256;

// What a list may build: its values, XML or binary (the top and every dictionary key included), and
// the bytes of a binary list's strings and data. A binary object referenced from several places is
// built again at each, so a small file could otherwise ask for far more than it holds; an XML list's
// text is bounded by the file alone. A sprite sheet builds a few thousand values; at the value bound
// the parsed tree and the engine's copy of it take some 250 MiB, at the byte bound the text twice.
constexpr uint64_t kMaxPropertyListValues = uint64_t(1) << 21;
constexpr uint64_t kMaxPropertyListBytes = uint64_t(64) << 20;

// The root dictionary (or array) of the bytes; empty when they don't parse, pass a bound, or their
// root is of the other kind, and then *fault (when given) says which ("nested deeper than 256",
// ...); null on success.
ValueMap valueMapFromPropertyList(const Data& data, const char** fault = nullptr);
ValueVector valueVectorFromPropertyList(const Data& data, const char** fault = nullptr);

// Writes an XML property list at fullPath through a temporary file beside it and a rename, so a
// reader sees the old file or the new one. NONE, BYTE and integer-keyed maps are left out. False
// when the file cannot be written.
bool writePropertyList(const ValueMap& dict, const std::string& fullPath);

} // namespace kiln
