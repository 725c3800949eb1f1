// The statistics characters image the director shows its figures with: a PNG of 12 x 32-pixel cells
// for the characters from '.' to '~' in one row. The build generates it (tools/bake).
#pragma once

#include <cstddef>

namespace kiln {

const unsigned char* getStatsDigitsImage();
size_t getStatsDigitsImageSize();

} // namespace kiln
