/*
 * Parses BMFont descriptors, text or binary, into a configuration of glyph rectangles, offsets,
 * advances, kerning pairs, padding, line height and page name, and builds a one-page atlas from
 * it. Configurations are cached by file name: loadFntConfig parses on first use and the cache
 * holds one reference, each FontFNT retains its own, and purgeCachedData drops the cache's. Every
 * field is optional, and a line or block that cannot be read leaves earlier values as they were.
 * FontFNT::create loads the page image first, and createFontAtlas turns pixel rectangles into
 * points.
 */
#include "kiln/scene/text/FontFNT.h"

#include "kiln/core/Data.h"
#include "kiln/core/FileUtils.h"
#include "kiln/core/Log.h"
#include "kiln/render/Texture2D.h"
#include "kiln/render/TextureCache.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/text/FontAtlas.h"

#include <cstdio>
#include <cstring>

namespace kiln {

namespace {

// The page image through the director's texture cache; null without one.
Texture2D* addImage(const std::string& path)
{
    TextureCache* cache = Director::getInstance()->getTextureCache();
    return cache ? cache->addImage(path) : nullptr;
}

// Configurations by the file name as given, each retained once. Never destroyed at exit.
std::unordered_map<std::string, BMFontConfiguration*>*& configurationCache()
{
    // The map sits behind a pointer returned by reference so purgeCachedData can delete it and
    // reset it to null; the next load builds a new one.
    static std::unordered_map<std::string, BMFontConfiguration*>* cache = nullptr;
    return cache;
}

// First id in the high 16 bits: 65 and 86 give 0x00410056. Both ids are at most 0xFFFF here, so
// distinct pairs never share a key.
uint32_t kerningKey(uint32_t first, uint32_t second) { return (first << 16) | (second & 0xFFFF); }

uint32_t readU32(const unsigned char* p)
{
    // Little-endian; each caller has already checked that four bytes remain.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t readU16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
// The 16 bits are reinterpreted as signed, so 0xFFFF reads as -1.
int16_t readI16(const unsigned char* p) { return int16_t(readU16(p)); }

// The word of the line that begins where key first occurs, up to the next space; "" without key.
std::string word(const std::string& line, const char* key)
{
    // For "char id=65 x=3 y=4", key "x=" gives "x=3"; without a following space the word runs to
    // the line's end.
    const size_t start = line.find(key);
    if (start == std::string::npos)
        return std::string();
    const size_t end = line.find(' ', start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool startsWith(const std::string& line, const char* prefix)
{
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

} // namespace

// ---- Configuration ------------------------------------------------------------------------------

BMFontConfiguration* BMFontConfiguration::loadFntConfig(const std::string& fntFile)
{
    auto*& cache = configurationCache();
    if (!cache)
        cache = new std::unordered_map<std::string, BMFontConfiguration*>();
    // A cached configuration comes back without a new retain; a caller that keeps it retains it,
    // as the FontFNT constructor does.
    auto found = cache->find(fntFile);
    if (found != cache->end())
        return found->second;
    BMFontConfiguration* configuration = create(fntFile);
    // A failed parse is not stored, so the next call reads the file again.
    if (configuration) {
        // The cache's own reference keeps the autoreleased configuration alive past the current
        // pool.
        configuration->retain();
        (*cache)[fntFile] = configuration;
    }
    return configuration;
}

void BMFontConfiguration::purgeCachedData()
{
    auto*& cache = configurationCache();
    if (!cache)
        return;
    // Only the cache's references go: fonts that retained a configuration keep it until they die.
    for (auto& entry : *cache)
        entry.second->release();
    delete cache;
    cache = nullptr;
}

BMFontConfiguration* BMFontConfiguration::create(const std::string& fntFile)
{
    auto* configuration = new BMFontConfiguration();
    if (!configuration->parseConfigFile(fntFile)) {
        configuration->release();
        return nullptr;
    }
    configuration->autorelease();
    return configuration;
}

const std::set<unsigned int>* BMFontConfiguration::parseConfigFile(const std::string& fntFile)
{
    FileUtils* files = FileUtils::getInstance();
    const Data data = files->getDataFromFile(files->fullPathForFilename(fntFile));
    return parseConfigData(data.getBytes(), size_t(data.getSize()), fntFile);
}

const std::set<unsigned int>* BMFontConfiguration::parseConfigData(const unsigned char* data, size_t size,
                                                                   const std::string& fntFile)
{
    if (!data || size == 0)
        return nullptr;
    // A fresh set on every parse; the definition and kerning maps are not cleared.
    _characterSet = std::make_unique<std::set<unsigned int>>();
    // Descriptors beginning with "BMF" are binary; anything else is read as text.
    if (size >= 3 && std::memcmp(data, "BMF", 3) == 0)
        parseBinary(data, size, fntFile);
    else // a copy: the bytes carry no terminator
        parseText(std::string(reinterpret_cast<const char*>(data), size), fntFile);
    return _characterSet.get();
}

// Page names come from the descriptor: they stay inside the descriptor's folder tree.
void BMFontConfiguration::setAtlasName(const std::string& page, const std::string& fntFile)
{
    if (!FileUtils::isConfinedRelativeName(page)) {
        log("FontFNT: %s names a page outside its folder: %s", fntFile.c_str(), page.c_str());
        return;
    }
    // A page failing the check leaves the previous name, empty when there was none.
    _atlasName = FileUtils::getInstance()->fullPathFromRelativeFile(page, fntFile);
}

void BMFontConfiguration::parseText(const std::string& text, const std::string& fntFile)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();

        // "chars c" is tested before "char" so the count line is not taken for a character.
        if (startsWith(line, "info face")) {
            int top, right, bottom, left;
            // sscanf stops at the first field it cannot read, so "padding=1,2" sets top and right
            // and leaves bottom and left unchanged.
            const int n =
                std::sscanf(word(line, "padding=").c_str(), "padding=%d,%d,%d,%d", &top, &right, &bottom, &left);
            if (n >= 1)
                _padding.top = top;
            if (n >= 2)
                _padding.right = right;
            if (n >= 3)
                _padding.bottom = bottom;
            if (n >= 4)
                _padding.left = left;
        } else if (startsWith(line, "common lineHeight")) {
            int height;
            if (std::sscanf(word(line, "lineHeight=").c_str(), "lineHeight=%d", &height) == 1)
                _commonHeight = height;
        } else if (startsWith(line, "page id")) {
            const size_t open = line.find('"');
            // The name lies between the first two quotes: page id=0 file="a.png" gives a.png.
            const size_t close = open == std::string::npos ? std::string::npos : line.find('"', open + 1);
            if (close != std::string::npos) // a name without both quotes is no name
                setAtlasName(line.substr(open + 1, close - open - 1), fntFile);
        } else if (startsWith(line, "chars c")) {
            // the count of characters: not needed
        } else if (startsWith(line, "char")) {
            BMFontDef def; // fresh for every line: a line without an id adds nothing
            unsigned int id;
            if (std::sscanf(word(line, "id=").c_str(), "id=%u", &id) != 1)
                continue;
            def.charID = id;
            float value;
            int offset; // scanned as an int (%hd of a larger number is undefined), kept in 16 bits
            // Each field is optional and keeps its default when missing.
            if (std::sscanf(word(line, "x=").c_str(), "x=%f", &value) == 1)
                def.rect.origin.x = value;
            if (std::sscanf(word(line, "y=").c_str(), "y=%f", &value) == 1)
                def.rect.origin.y = value;
            if (std::sscanf(word(line, "width=").c_str(), "width=%f", &value) == 1)
                def.rect.size.width = value;
            if (std::sscanf(word(line, "height=").c_str(), "height=%f", &value) == 1)
                def.rect.size.height = value;
            if (std::sscanf(word(line, "xoffset=").c_str(), "xoffset=%d", &offset) == 1)
                def.xOffset = int16_t(offset);
            if (std::sscanf(word(line, "yoffset=").c_str(), "yoffset=%d", &offset) == 1)
                def.yOffset = int16_t(offset);
            if (std::sscanf(word(line, "xadvance=").c_str(), "xadvance=%d", &offset) == 1)
                def.xAdvance = int16_t(offset);
            addFontDef(def);
        } else if (startsWith(line, "kerning first")) {
            int first, second, amount;
            // All three numbers must read and both ids be non-negative; negative amounts are kept.
            if (std::sscanf(word(line, "first=").c_str(), "first=%d", &first) == 1 &&
                std::sscanf(word(line, "second=").c_str(), "second=%d", &second) == 1 &&
                std::sscanf(word(line, "amount=").c_str(), "amount=%d", &amount) == 1 && first >= 0 && second >= 0)
                addKerning(uint32_t(first), uint32_t(second), amount);
        }
    }
}

void BMFontConfiguration::parseBinary(const unsigned char* data, size_t size, const std::string& fntFile)
{
    // Skips the three magic bytes and the byte after them; each block then has a one-byte type and
    // a four-byte size.
    size_t pos = 4;
    while (pos < size && size - pos >= 5) {
        const unsigned type = data[pos];
        const uint32_t blockSize = readU32(data + pos + 1);
        pos += 5;
        // Comparing with the bytes left, not pos + blockSize, keeps a huge size from wrapping.
        if (blockSize > size - pos) // the last block is cut short: stop at the last complete one
            break;
        const unsigned char* block = data + pos;
        switch (type) {
        case 1: // info
            if (blockSize >= 11) {
                // Padding bytes sit at offsets 7 to 10 of the info block: top, right, bottom,
                // left.
                _padding.top = block[7];
                _padding.right = block[8];
                _padding.bottom = block[9];
                _padding.left = block[10];
            }
            break;
        case 2: // common
            if (blockSize >= 2)
                _commonHeight = readU16(block);
            break;
        case 3: { // pages: the first name, which must end inside the block
            const void* end = std::memchr(block, 0, blockSize);
            // A block without a terminator, or with an empty first name, sets no page.
            if (end && end != block)
                setAtlasName(
                    std::string(reinterpret_cast<const char*>(block), static_cast<const unsigned char*>(end) - block),
                    fntFile);
            break;
        }
        case 4: // chars
            // Character records are 20 bytes: id, x, y, width, height, x offset, y offset,
            // advance, then two bytes left unread; a trailing partial record is ignored.
            for (uint32_t i = 0; i < blockSize / 20; ++i) {
                const unsigned char* record = block + size_t(i) * 20;
                BMFontDef def;
                def.charID = readU32(record);
                def.rect = Rect(readU16(record + 4), readU16(record + 6), readU16(record + 8), readU16(record + 10));
                def.xOffset = readI16(record + 12);
                def.yOffset = readI16(record + 14);
                def.xAdvance = readI16(record + 16);
                addFontDef(def);
            }
            break;
        case 5: // kerning pairs
            // Kerning records are 10 bytes: first id, second id, signed amount.
            for (uint32_t i = 0; i < blockSize / 10; ++i) {
                const unsigned char* record = block + size_t(i) * 10;
                addKerning(readU32(record), readU32(record + 4), readI16(record + 8));
            }
            break;
        default:
            break;
        }
        pos += blockSize;
    }
}

void BMFontConfiguration::addFontDef(const BMFontDef& def)
{
    // Larger ids are dropped here, so they reach neither the atlas nor the character set.
    if (def.charID > 0xFFFF)
        return;
    // A repeated id replaces the earlier definition but keeps its first place in the order.
    auto inserted = _fontDefDictionary.emplace(def.charID, def);
    if (inserted.second)
        _fontDefOrder.push_back(def.charID);
    else
        inserted.first->second = def;
    _characterSet->insert(def.charID);
}

void BMFontConfiguration::addKerning(uint32_t first, uint32_t second, int amount)
{
    if (first > 0xFFFF || second > 0xFFFF)
        return;
    _kerningDictionary[kerningKey(first, second)] = amount;
}

const BMFontDef* BMFontConfiguration::getFontDef(uint32_t charID) const
{
    auto found = _fontDefDictionary.find(charID);
    return found == _fontDefDictionary.end() ? nullptr : &found->second;
}

std::vector<const BMFontDef*> BMFontConfiguration::getFontDefs() const
{
    std::vector<const BMFontDef*> defs;
    defs.reserve(_fontDefOrder.size());
    // at cannot throw, since each ordered id was inserted into the map with it; node-based map
    // elements keep their addresses, so the pointers last as long as the configuration.
    for (uint32_t id : _fontDefOrder)
        defs.push_back(&_fontDefDictionary.at(id));
    return defs;
}

bool BMFontConfiguration::getKerningAmount(unsigned short first, unsigned short second, int& amount) const
{
    auto found = _kerningDictionary.find(kerningKey(first, second));
    if (found == _kerningDictionary.end())
        return false;
    amount = found->second;
    return true;
}

// ---- Font ---------------------------------------------------------------------------------------

FontFNT* FontFNT::create(const std::string& fntFilePath, const Vec2& imageOffset)
{
    BMFontConfiguration* configuration = BMFontConfiguration::loadFntConfig(fntFilePath);
    if (!configuration)
        return nullptr;
    // The page image is loaded now so a font exists only when its texture loads; createFontAtlas
    // asks the cache for it again.
    if (!addImage(configuration->getAtlasName()))
        return nullptr;
    const float scale = Director::getInstance()->getContentScaleFactor();
    auto* font = new FontFNT(configuration, Vec2(imageOffset.x / scale, imageOffset.y / scale));
    font->autorelease();
    return font;
}

void FontFNT::purgeCachedData() { BMFontConfiguration::purgeCachedData(); }

FontFNT::FontFNT(BMFontConfiguration* configuration, const Vec2& imageOffset)
    : _configuration(configuration), _imageOffset(imageOffset)
{
    // The font's own reference, released in the destructor, keeps purgeCachedData from freeing a
    // configuration in use.
    _configuration->retain();
}

FontFNT::~FontFNT() { _configuration->release(); }

FontAtlas* FontFNT::createFontAtlas()
{
    const std::set<unsigned int>* characters = _configuration->getCharacterSet();
    const std::vector<const BMFontDef*> defs = _configuration->getFontDefs();
    if (defs.empty() || !characters || characters->empty() || _configuration->getCommonHeight() == 0)
        return nullptr;
    Texture2D* texture = addImage(_configuration->getAtlasName());
    if (!texture)
        return nullptr;

    auto* atlas = new FontAtlas(*this);
    atlas->setCommonLineHeight(float(_configuration->getCommonHeight()));
    const float scale = Director::getInstance()->getContentScaleFactor();
    for (const BMFontDef* def : defs) {
        FontLetterDefinition letter;
        letter.letterCode = static_cast<unsigned short>(def->charID);
        // Rectangles are in page pixels: x 64 at content scale 2 with no offset gives U 32.
        // Offsets and advance are copied unscaled.
        letter.U = def->rect.origin.x / scale + _imageOffset.x;
        letter.V = def->rect.origin.y / scale + _imageOffset.y;
        letter.width = def->rect.size.width / scale;
        letter.height = def->rect.size.height / scale;
        letter.offsetX = def->xOffset;
        letter.offsetY = def->yOffset;
        letter.textureID = 0;
        letter.validDefinition = true;
        letter.xAdvance = def->xAdvance;
        letter.clipBottom = 0;
        atlas->addLetterDefinition(letter);
    }
    atlas->addTexture(texture, 0);
    return atlas;
}

int* FontFNT::getHorizontalKernings(const std::u16string& text, int& outCount) const
{
    outCount = int(text.size());
    if (outCount == 0)
        return nullptr;
    int* kernings = new int[size_t(outCount)]();
    // Entry i is the adjustment between characters i-1 and i; entry 0 stays 0, so "AV" gives {0,
    // kerning of A then V}.
    for (size_t i = 1; i < text.size(); ++i)
        kernings[i] = getHorizontalKerningForChars(text[i - 1], text[i]);
    return kernings;
}

int FontFNT::getHorizontalKerningForChars(unsigned short firstChar, unsigned short secondChar) const
{
    int amount = 0;
    return _configuration->getKerningAmount(firstChar, secondChar, amount) ? amount : 0;
}

} // namespace kiln
