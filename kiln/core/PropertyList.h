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
// text is bounded by the file alone. A sprite sheet builds a few thousand values. Measured at the
// bounds, the parsed tree and the engine's copy of it take at their peak, over the list's own bytes:
// 430 MiB for values of little text (a dictionary of keys to dictionaries of one key the most, an
// array of integers the least at 240 MiB); 560 MiB with strings at the byte bound too (keys of 63
// bytes to empty strings); and the most, 910 MiB, for an XML list of keys of 236 bytes to empty
// strings filling a file of 256 MiB, the largest read.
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
