// libFuzzer entry points for the bitmap-font descriptor parsers: KILN_FUZZ_FNT_TEXT feeds the text
// form, KILN_FUZZ_FNT_BINARY the block form (the input follows the "BMF" magic and version byte).
// Any crash, sanitizer report or leak is a find.
#include "kiln/scene/text/FontFNT.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
#if defined(KILN_FUZZ_FNT_BINARY)
    std::vector<uint8_t> bytes{'B', 'M', 'F', 3};
    bytes.insert(bytes.end(), data, data + size);
#else
    if (size >= 3 && std::memcmp(data, "BMF", 3) == 0)
        return 0; // the binary program's input
    std::vector<uint8_t> bytes(data, data + size);
#endif
    bytes.shrink_to_fit(); // reads past the input land outside the allocation
    auto* config = new kiln::BMFontConfiguration();
    if (const auto* chars =
            config->parseConfigData(bytes.empty() ? nullptr : bytes.data(), bytes.size(), "fonts/fuzz.fnt")) {
        volatile int sum = config->getCommonHeight() + int(config->getAtlasName().size());
        for (const kiln::BMFontDef* def : config->getFontDefs())
            sum = sum + def->xAdvance;
        int amount = 0;
        for (unsigned id : *chars)
            config->getKerningAmount(static_cast<unsigned short>(id), static_cast<unsigned short>(id), amount);
        (void)sum;
    }
    config->release();
    return 0;
}
