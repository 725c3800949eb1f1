#pragma once

namespace kiln {

// The engine's version text.
constexpr const char* engineVersion() { return "kiln 3.2"; }

} // namespace kiln
