/*
 * Turns pixels into GL textures. A table maps each pixel format to its GL upload enums, bit depth
 * and compression, and convertDataToFormat rewrites uncompressed pixels into another format on the
 * CPU. The init methods check sizes against the configuration and upload one or more levels; they
 * record size, format and shader program only once every level is accepted. Image and text sources
 * go through initWithData, which wraps one level for initWithMipmaps. A default alpha format, a
 * PVR premultiplication default and a text-rendering callback are process-wide and shared by every
 * texture.
 */
#include "kiln/render/Texture2D.h"

#include "kiln/core/Configuration.h"
#include "kiln/render/GLProgram.h"
#include "kiln/render/GLProgramCache.h"
#include "kiln/render/GLStateCache.h"
#include "kiln/render/Image.h"
#include "kiln/render/RenderDirector.h"

#include <GLES2/gl2ext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kiln {

// ---- Pixel-format table ------------------------------------------------------------------------

const Texture2D::PixelFormatInfoMap& Texture2D::getPixelFormatInfoMap()
{
    using F = PixelFormat;
    // Built once, on first use. Compressed rows carry kNoGLEnum for format and type because
    // glCompressedTexImage2D takes only the internal format; their bit counts, 2 or 4, are the
    // bits per pixel of the compressed data.
    static const PixelFormatInfoMap table = {
        {F::BGRA8888, {GL_BGRA_EXT, GL_BGRA_EXT, GL_UNSIGNED_BYTE, 32, false, true}},
        {F::RGBA8888, {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 32, false, true}},
        {F::RGBA4444, {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 16, false, true}},
        {F::RGB5A1, {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 16, false, true}},
        {F::RGB565, {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 16, false, false}},
        {F::RGB888, {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 24, false, false}},
        {F::A8, {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 8, false, false}},
        {F::I8, {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 8, false, false}},
        {F::AI88, {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 16, false, true}},
        {F::PVRTC2, {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, kNoGLEnum, kNoGLEnum, 2, true, false}},
        {F::PVRTC2A, {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, kNoGLEnum, kNoGLEnum, 2, true, true}},
        {F::PVRTC4, {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, kNoGLEnum, kNoGLEnum, 4, true, false}},
        {F::PVRTC4A, {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, kNoGLEnum, kNoGLEnum, 4, true, true}},
    };
    return table;
}

const Texture2D::PixelFormatInfo* Texture2D::findPixelFormatInfo(PixelFormat format)
{
    const PixelFormatInfoMap& table = getPixelFormatInfoMap();
    auto it = table.find(format);
    // Formats without a row, such as AUTO and NONE, give null, and getBitsPerPixelForFormat turns
    // that into 0.
    return it == table.end() ? nullptr : &it->second;
}

int Texture2D::getBitsPerPixelForFormat(PixelFormat format)
{
    const PixelFormatInfo* info = findPixelFormatInfo(format);
    return info ? info->bpp : 0;
}

// ---- The texture object ------------------------------------------------------------------------

namespace {

// Process-wide settings read by every texture: the format that initWithImage and initWithString
// convert to, whether PVR files that do not say are premultiplied, and the callback initWithString
// draws text with.
Texture2D::PixelFormat defaultAlphaPixelFormat = Texture2D::PixelFormat::AUTO;
bool pvrImagesPremultipliedDefault = false;
Texture2D::TextRenderer textRenderer = nullptr;

using PF = Texture2D::PixelFormat;

inline uint8_t grey(const uint8_t* p)
{
    // The weights sum to 1000, and adding 500 rounds to nearest: pure red 255 gives (76245 + 500)
    // / 1000 = 76.
    return static_cast<uint8_t>((299u * p[0] + 587u * p[1] + 114u * p[2] + 500u) / 1000u);
}

inline void store16(uint8_t* d, unsigned value)
{
    // Stored in native byte order, as GL reads the packed 16-bit types.
    const auto word = static_cast<uint16_t>(value);
    std::memcpy(d, &word, 2);
}

inline unsigned rgb565(unsigned r, unsigned g, unsigned b)
{
    // The top 5, 6 and 5 bits go into bits 11-15, 5-10 and 0-4; white gives 0xF800 | 0x07E0 | 0x1F
    // = 0xFFFF.
    return ((r & 0xF8u) << 8) | ((g & 0xFCu) << 3) | (b >> 3);
}
inline unsigned rgba4444(unsigned r, unsigned g, unsigned b, unsigned a)
{
    return ((r >> 4) << 12) | ((g >> 4) << 8) | ((b >> 4) << 4) | (a >> 4);
}
inline unsigned rgb5a1(unsigned r, unsigned g, unsigned b, unsigned a)
{
    // Alpha keeps only its top bit, so any alpha of 128 or more becomes opaque and 127 or less
    // fully clear.
    return ((r & 0xF8u) << 8) | ((g & 0xF8u) << 3) | ((b & 0xF8u) >> 2) | (a >> 7);
}

// Source and target strides are template arguments, so each pair's lambda only reads and writes
// one pixel.
template <int SourceBytes, int TargetBytes, class Convert>
void convertPixels(const uint8_t* source, uint8_t* target, size_t pixels, Convert convert)
{
    for (size_t i = 0; i < pixels; ++i, source += SourceBytes, target += TargetBytes)
        convert(source, target);
}

// Writes the converted pixels when the pair has a formula; false otherwise.
bool convertPair(PF from, PF to, const uint8_t* s, uint8_t* t, size_t n)
{
    // Only RGBA8888, RGB888, AI88 and I8 sources have formulas, and only to the targets listed
    // under them. Any other pair returns false with nothing written, which the caller treats as no
    // conversion.
    switch (from) {
    case PF::I8:
        switch (to) {
        case PF::RGBA8888:
            convertPixels<1, 4>(s, t, n, [](const uint8_t* p, uint8_t* d) {
                d[0] = d[1] = d[2] = p[0];
                d[3] = 255;
            });
            return true;
        case PF::RGB888:
            convertPixels<1, 3>(s, t, n, [](const uint8_t* p, uint8_t* d) { d[0] = d[1] = d[2] = p[0]; });
            return true;
        case PF::RGB565:
            convertPixels<1, 2>(s, t, n, [](const uint8_t* p, uint8_t* d) {
                // Grey into 5:6:5: its top 5 bits go to red and blue, and its top 6 bits to green.
                store16(d, ((p[0] & 0xF8u) << 8) | ((p[0] >> 2u) << 5) | (p[0] >> 3u));
            });
            return true;
        case PF::AI88:
            convertPixels<1, 2>(s, t, n, [](const uint8_t* p, uint8_t* d) {
                d[0] = p[0];
                d[1] = 255;
            });
            return true;
        case PF::RGBA4444:
            convertPixels<1, 2>(s, t, n,
                                [](const uint8_t* p, uint8_t* d) { store16(d, rgba4444(p[0], p[0], p[0], 0xFF)); });
            return true;
        case PF::RGB5A1:
            convertPixels<1, 2>(s, t, n,
                                [](const uint8_t* p, uint8_t* d) { store16(d, rgb5a1(p[0], p[0], p[0], 0xFF)); });
            return true;
        default:
            return false;
        }
    case PF::AI88:
        switch (to) {
        case PF::RGBA8888:
            convertPixels<2, 4>(s, t, n, [](const uint8_t* p, uint8_t* d) {
                d[0] = d[1] = d[2] = p[0];
                d[3] = p[1];
            });
            return true;
        case PF::RGB888:
            convertPixels<2, 3>(s, t, n, [](const uint8_t* p, uint8_t* d) { d[0] = d[1] = d[2] = p[0]; });
            return true;
        case PF::RGB565:
            convertPixels<2, 2>(s, t, n, [](const uint8_t* p, uint8_t* d) {
                store16(d, ((p[0] & 0xF8u) << 8) | ((p[0] >> 2u) << 5) | (p[0] >> 3u));
            });
            return true;
        case PF::A8:
            // A8 keeps byte 1, the alpha, while I8 below keeps byte 0, the grey.
            convertPixels<2, 1>(s, t, n, [](const uint8_t* p, uint8_t* d) { d[0] = p[1]; });
            return true;
        case PF::I8:
            convertPixels<2, 1>(s, t, n, [](const uint8_t* p, uint8_t* d) { d[0] = p[0]; });
            return true;
        case PF::RGBA4444:
            convertPixels<2, 2>(s, t, n,
                                [](const uint8_t* p, uint8_t* d) { store16(d, rgba4444(p[0], p[0], p[0], p[1])); });
            return true;
        case PF::RGB5A1:
            convertPixels<2, 2>(s, t, n,
                                [](const uint8_t* p, uint8_t* d) { store16(d, rgb5a1(p[0], p[0], p[0], p[1])); });
            return true;
        default:
            return false;
        }
    case PF::RGB888:
        switch (to) {
        case PF::RGBA8888:
            convertPixels<3, 4>(s, t, n, [](const uint8_t* p, uint8_t* d) {
                d[0] = p[0];
                d[1] = p[1];
                d[2] = p[2];
                d[3] = 255;
            });
            return true;
        case PF::RGB565:
            convertPixels<3, 2>(s, t, n, [](const uint8_t* p, uint8_t* d) { store16(d, rgb565(p[0], p[1], p[2])); });
            return true;
        case PF::I8:
            // Colour sources become grey through the weighted sum, and targets with alpha get 255
            // when the source has none.
            convertPixels<3, 1>(s, t, n, [](const uint8_t* p, uint8_t* d) { d[0] = grey(p); });
            return true;
        case PF::AI88:
            convertPixels<3, 2>(s, t, n, [](const uint8_t* p, uint8_t* d) {
                d[0] = grey(p);
                d[1] = 255;
            });
            return true;
        case PF::RGBA4444:
            convertPixels<3, 2>(s, t, n,
                                [](const uint8_t* p, uint8_t* d) { store16(d, rgba4444(p[0], p[1], p[2], 0xFF)); });
            return true;
        case PF::RGB5A1:
            convertPixels<3, 2>(s, t, n,
                                [](const uint8_t* p, uint8_t* d) { store16(d, rgb5a1(p[0], p[1], p[2], 0xFF)); });
            return true;
        default:
            return false;
        }
    case PF::RGBA8888:
        switch (to) {
        case PF::RGB888:
            convertPixels<4, 3>(s, t, n, [](const uint8_t* p, uint8_t* d) {
                d[0] = p[0];
                d[1] = p[1];
                d[2] = p[2];
            });
            return true;
        case PF::RGB565:
            convertPixels<4, 2>(s, t, n, [](const uint8_t* p, uint8_t* d) { store16(d, rgb565(p[0], p[1], p[2])); });
            return true;
        case PF::A8:
            convertPixels<4, 1>(s, t, n, [](const uint8_t* p, uint8_t* d) { d[0] = p[3]; });
            return true;
        case PF::I8:
            convertPixels<4, 1>(s, t, n, [](const uint8_t* p, uint8_t* d) { d[0] = grey(p); });
            return true;
        case PF::AI88:
            convertPixels<4, 2>(s, t, n, [](const uint8_t* p, uint8_t* d) {
                d[0] = grey(p);
                d[1] = p[3];
            });
            return true;
        case PF::RGBA4444:
            convertPixels<4, 2>(s, t, n,
                                [](const uint8_t* p, uint8_t* d) { store16(d, rgba4444(p[0], p[1], p[2], p[3])); });
            return true;
        case PF::RGB5A1:
            convertPixels<4, 2>(s, t, n,
                                [](const uint8_t* p, uint8_t* d) { store16(d, rgb5a1(p[0], p[1], p[2], p[3])); });
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

// Bytes of an uncompressed level, 64-bit so that no size wraps.
int64_t levelBytes(int width, int height, int bpp) { return (static_cast<int64_t>(width) * height * bpp + 7) / 8; }

// glGetError reports and clears one error flag per call, so it is called until it returns none.
void drainGLErrors()
{
    while (glGetError() != GL_NO_ERROR) {
    }
}

} // namespace

void Texture2D::setTextRenderer(TextRenderer renderer) { textRenderer = renderer; }

Texture2D::TextRenderer Texture2D::getTextRenderer() { return textRenderer; }
void Texture2D::setDefaultAlphaPixelFormat(PixelFormat format) { defaultAlphaPixelFormat = format; }
Texture2D::PixelFormat Texture2D::getDefaultAlphaPixelFormat() { return defaultAlphaPixelFormat; }
void Texture2D::setPVRImagesPremultipliedDefault(bool premultiplied) { pvrImagesPremultipliedDefault = premultiplied; }

// The out parameters start as the input, so a caller that finds *outData unchanged owns nothing
// new; a new buffer comes from malloc and is freed with std::free. Returns the format the out data
// is in: originFormat when nothing was converted, NONE when the input is shorter than its size
// needs or memory runs out.
Texture2D::PixelFormat Texture2D::convertDataToFormat(const unsigned char* data, int64_t dataLen, int width, int height,
                                                      PixelFormat originFormat, PixelFormat format,
                                                      unsigned char** outData, int64_t* outDataLen)
{
    *outData = const_cast<unsigned char*>(data);
    *outDataLen = dataLen;
    // AUTO means keep the source's own format.
    if (format == originFormat || format == PixelFormat::AUTO)
        return originFormat;
    // Every other source, compressed or not, passes through unchanged.
    if (originFormat != PixelFormat::RGBA8888 && originFormat != PixelFormat::RGB888 &&
        originFormat != PixelFormat::I8 && originFormat != PixelFormat::AI88)
        return originFormat;
    // The length must cover the whole source level: 4 x 4 RGB888 needs (384 + 7) / 8 = 48 bytes.
    if (width < 0 || height < 0 || levelBytes(width, height, getBitsPerPixelForFormat(originFormat)) > dataLen)
        return PixelFormat::NONE;
    const int targetBits = getBitsPerPixelForFormat(format);
    // A target outside the table, such as NONE, leaves the data as it is.
    if (targetBits == 0)
        return originFormat;
    const auto pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    const int64_t targetLen = levelBytes(width, height, targetBits);
    // A zero-pixel level still gets one byte, so a null return always means the allocation failed.
    auto* target = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(targetLen > 0 ? targetLen : 1)));
    if (!target)
        return PixelFormat::NONE;
    // For a pair with no formula (BGRA8888 as target, for example), the new buffer is freed and
    // the source is kept.
    if (!convertPair(originFormat, format, data, target, pixels)) {
        std::free(target);
        return originFormat;
    }
    *outData = target;
    *outDataLen = targetLen;
    return format;
}

Texture2D::Texture2D() = default;

Texture2D::~Texture2D()
{
    if (_shaderProgram)
        _shaderProgram->release();
    if (_name)
        GLStateCache::deleteTexture(_name);
}

bool Texture2D::initWithMipmaps(const MipmapInfo* mipmaps, int mipmapsNum, PixelFormat pixelFormat, int pixelsWide,
                                int pixelsHigh)
{
    // Checks run in order: arguments, a known format, a size within the driver's maximum, PVRTC
    // support, then every uncompressed level's length. No GL state changes until all of them pass.
    if (!mipmaps || mipmapsNum < 1 || pixelsWide < 1 || pixelsHigh < 1)
        return false;
    const PixelFormatInfo* info = findPixelFormatInfo(pixelFormat);
    if (!info)
        return false;
    Configuration* configuration = Configuration::getInstance();
    if (pixelsWide > configuration->getMaxTextureSize() || pixelsHigh > configuration->getMaxTextureSize())
        return false;
    // The only compressed rows are PVRTC: refuse them before GL does when the driver lacks them.
    if (info->compressed && !configuration->supportsPVRTC())
        return false;
    if (!info->compressed) {
        int width = pixelsWide, height = pixelsHigh;
        for (int i = 0; i < mipmapsNum; ++i) {
            // Each level must hold its own rounded-up size. Levels halve with a floor of 1, so 5 x
            // 3 goes to 2 x 1 and then 1 x 1. Compressed lengths are left to
            // glCompressedTexImage2D.
            if (!mipmaps[i].address || mipmaps[i].len < levelBytes(width, height, info->bpp))
                return false;
            width = width / 2 > 1 ? width / 2 : 1;
            height = height / 2 > 1 ? height / 2 : 1;
        }
    }

    GLint alignment = 1;
    // A single uncompressed level takes the largest of 8, 4, 2 and 1 that divides its row bytes: 5
    // RGB888 pixels make 15 bytes and get 1, and 6 RGBA4444 pixels make 12 bytes and get 4.
    // Mipmapped and compressed data stay at 1.
    if (mipmapsNum == 1 && !info->compressed) {
        const int64_t rowBytes = static_cast<int64_t>(pixelsWide) * info->bpp / 8;
        alignment = rowBytes % 8 == 0 ? 8 : rowBytes % 4 == 0 ? 4 : rowBytes % 2 == 0 ? 2 : 1;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);

    // The old texture is deleted before the new one is made. A failed upload from here on
    // therefore leaves _name on the new texture, while the size, format and mipmap fields keep
    // their earlier values.
    if (_name) {
        GLStateCache::deleteTexture(_name);
        _name = 0;
    }
    glGenTextures(1, &_name);
    GLStateCache::bindTexture2D(_name);

    const bool mipmapped = mipmapsNum > 1;
    // Filters follow _antialiasEnabled, which setAliasTexParameters and setAntiAliasTexParameters
    // change even before a texture exists; mipmapped textures sample the nearest level.
    GLenum minFilter = mipmapped ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
    if (_antialiasEnabled)
        minFilter = mipmapped ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, _antialiasEnabled ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    // An error left by unrelated code must not fail this upload.
    drainGLErrors();
    int width = pixelsWide, height = pixelsHigh;
    for (int i = 0; i < mipmapsNum; ++i) {
        if (info->compressed) {
            glCompressedTexImage2D(GL_TEXTURE_2D, i, info->internalFormat, width, height, 0, mipmaps[i].len,
                                   mipmaps[i].address);
        } else {
            glTexImage2D(GL_TEXTURE_2D, i, static_cast<GLint>(info->internalFormat), width, height, 0, info->format,
                         info->type, mipmaps[i].address);
        }
        // Each level is checked straight after its upload; the first error ends the loop and the
        // method fails.
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR)
            return false;
        width = width / 2 > 1 ? width / 2 : 1;
        height = height / 2 > 1 ? height / 2 : 1;
    }

    _contentSize = Size(static_cast<float>(pixelsWide), static_cast<float>(pixelsHigh));
    _pixelsWide = pixelsWide;
    _pixelsHigh = pixelsHigh;
    _pixelFormat = pixelFormat;
    _maxS = 1.0f;
    _maxT = 1.0f;
    // Premultiplication is reset here; initWithImage and initWithString set it after a successful
    // upload.
    _hasPremultipliedAlpha = false;
    _hasMipmaps = mipmapped;
    // Each successful init gives the texture the position-texture program from the cache.
    setGLProgram(
        GLProgramCache::getInstance()->getGLProgram(GLProgramCache::KEYS[GLProgramCache::TYPE_POSITION_TEXTURE]));
    return true;
}

bool Texture2D::initWithData(const void* data, int64_t dataLen, PixelFormat pixelFormat, int pixelsWide, int pixelsHigh,
                             const Size&)
{
    // MipmapInfo's length is an int, so a negative length or one past INT32_MAX is refused rather
    // than truncated. The trailing size argument is not used.
    if (dataLen < 0 || dataLen > INT32_MAX)
        return false;
    MipmapInfo level;
    level.address = static_cast<unsigned char*>(const_cast<void*>(data));
    level.len = static_cast<int>(dataLen);
    return initWithMipmaps(&level, 1, pixelFormat, pixelsWide, pixelsHigh);
}

bool Texture2D::initWithImage(Image* image) { return initWithImage(image, defaultAlphaPixelFormat); }

bool Texture2D::initWithImage(Image* image, PixelFormat format)
{
    if (!image || !image->getData())
        return false;
    const int maxSize = Configuration::getInstance()->getMaxTextureSize();
    const int width = image->getWidth();
    const int height = image->getHeight();
    if (width > maxSize || height > maxSize)
        return false;

    const PixelFormat renderFormat = image->getRenderFormat();
    // NONE and AUTO both mean the image's own render format.
    const PixelFormat wanted = (format == PixelFormat::NONE || format == PixelFormat::AUTO) ? renderFormat : format;
    // The file's word on premultiplication wherever it has one; PVR files that do not say follow
    // the process default.
    const bool premultiplied = image->isPremultipliedAlphaKnown()           ? image->hasPremultipliedAlpha()
                               : image->getFileType() == Image::Format::PVR ? pvrImagesPremultipliedDefault
                                                                            : false;

    bool ok = false;
    // Mipmapped and compressed images are uploaded in their render format without the wanted
    // format being applied; only single uncompressed levels are converted.
    if (image->getNumberOfMipmaps() > 1) {
        ok = initWithMipmaps(image->getMipmaps(), image->getNumberOfMipmaps(), renderFormat, width, height);
    } else if (image->isCompressed()) {
        ok = initWithData(image->getData(), image->getDataLen(), renderFormat, width, height, Size());
    } else {
        unsigned char* converted = nullptr;
        int64_t convertedLen = 0;
        // Short data gives NONE and fails; a pair without a formula uploads the original pixels in
        // their own format.
        const PixelFormat produced = convertDataToFormat(image->getData(), image->getDataLen(), width, height,
                                                         renderFormat, wanted, &converted, &convertedLen);
        if (produced == PixelFormat::NONE)
            return false;
        ok = initWithData(converted, convertedLen, produced, width, height, Size());
        // convertDataToFormat hands back the image's own buffer when it converted nothing, so only
        // a new buffer is freed.
        if (converted != image->getData())
            std::free(converted);
    }
    // The premultiplication found above is kept only after the upload succeeds.
    if (ok)
        _hasPremultipliedAlpha = premultiplied;
    return ok;
}

bool Texture2D::initWithString(const char* text, const FontDefinition& definition)
{
    if (!text || !*text || !textRenderer)
        return false;
    // Each alignment enum's value indexes its table. Vertical goes in the high nibble and
    // horizontal in the low one, so CENTER vertical with LEFT horizontal gives 3 << 4 | 1 = 0x31.
    static const int verticalCodes[] = {1, 3, 2};   // TOP, CENTER, BOTTOM
    static const int horizontalCodes[] = {1, 3, 2}; // LEFT, CENTER, RIGHT
    const auto vertical = static_cast<int>(definition.vertAlignment);
    const auto horizontal = static_cast<int>(definition.alignment);
    // Enum values outside 0..2 are refused rather than read past the tables.
    if (vertical < 0 || vertical > 2 || horizontal < 0 || horizontal > 2)
        return false;
    const int alignment = (verticalCodes[vertical] << 4) | horizontalCodes[horizontal];

    // Sizes are scaled into pixels by the content scale factor, so a font size of 12 at scale 2
    // becomes 24. The shadow is always turned off for the callback.
    const float scale = getRenderDirector()->getContentScaleFactor();
    FontDefinition scaled = definition;
    scaled.fontSize = static_cast<int>(scale * static_cast<float>(definition.fontSize));
    scaled.dimensions = Size(definition.dimensions.width * scale, definition.dimensions.height * scale);
    scaled.stroke.strokeSize = definition.stroke.strokeSize * scale;
    scaled.shadow.shadowEnabled = false;

    int width = 0, height = 0;
    bool premultiplied = false;
    Data pixels = textRenderer(text, scaled, alignment, width, height, premultiplied);
    // The callback must return exactly width x height RGBA8888 pixels; any other size, or an empty
    // result, fails.
    if (pixels.isNull() || width < 1 || height < 1 ||
        pixels.getSize() != static_cast<int64_t>(width) * static_cast<int64_t>(height) * 4)
        return false;

    unsigned char* data = pixels.getBytes();
    int64_t dataLen = pixels.getSize();
    PixelFormat format = PixelFormat::RGBA8888;
    // AUTO and RGBA8888 keep the callback's pixels as they are. Any other default format converts
    // them, and a pair without a formula leaves them RGBA8888.
    if (defaultAlphaPixelFormat != PixelFormat::AUTO && defaultAlphaPixelFormat != PixelFormat::RGBA8888) {
        format = convertDataToFormat(pixels.getBytes(), pixels.getSize(), width, height, PixelFormat::RGBA8888,
                                     defaultAlphaPixelFormat, &data, &dataLen);
        if (format == PixelFormat::NONE)
            return false;
    }
    const bool ok = initWithData(data, dataLen, format, width, height, Size());
    // pixels owns the callback's buffer; only a converted copy is freed here.
    if (data != pixels.getBytes())
        std::free(data);
    if (ok)
        _hasPremultipliedAlpha = premultiplied;
    return ok;
}

bool Texture2D::updateWithData(const void* data, int offsetX, int offsetY, int width, int height)
{
    // Offsets and sizes are summed in 64 bits, so a large offset plus a width cannot wrap; the
    // region must lie wholly inside the texture.
    if (!_name || !data || offsetX < 0 || offsetY < 0 || width < 1 || height < 1 ||
        static_cast<int64_t>(offsetX) + width > _pixelsWide || static_cast<int64_t>(offsetY) + height > _pixelsHigh)
        return false;
    const PixelFormatInfo* info = findPixelFormatInfo(_pixelFormat);
    // Compressed textures are refused, since this path only uploads uncompressed sub-images.
    if (!info || info->compressed)
        return false;
    const int64_t rowBytes = static_cast<int64_t>(width) * info->bpp / 8;
    // Alignment follows the row bytes of the updated region, chosen the same way as in
    // initWithMipmaps.
    glPixelStorei(GL_UNPACK_ALIGNMENT, rowBytes % 8 == 0 ? 8 : rowBytes % 4 == 0 ? 4 : rowBytes % 2 == 0 ? 2 : 1);
    GLStateCache::bindTexture2D(_name);
    drainGLErrors();
    glTexSubImage2D(GL_TEXTURE_2D, 0, offsetX, offsetY, width, height, info->format, info->type, data);
    // Earlier errors were drained before the call, so any error now comes from glTexSubImage2D.
    return glGetError() == GL_NO_ERROR;
}

void Texture2D::setTexParameters(const TexParams& params)
{
    // Binds first, because glTexParameteri acts on the bound texture. _antialiasEnabled and
    // _hasMipmaps are left as they were, so the two setters below still compare against the
    // earlier flag.
    GLStateCache::bindTexture2D(_name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(params.minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(params.magFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(params.wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(params.wrapT));
}

void Texture2D::setAliasTexParameters()
{
    // Returns early when already aliased. The flag changes even without a texture, so the next
    // initWithMipmaps picks it up.
    if (!_antialiasEnabled)
        return;
    _antialiasEnabled = false;
    if (!_name)
        return;
    GLStateCache::bindTexture2D(_name);
    // Mipmapped textures keep mipmap sampling from the nearest level, as initWithMipmaps chooses.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, _hasMipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

void Texture2D::setAntiAliasTexParameters()
{
    if (_antialiasEnabled)
        return;
    _antialiasEnabled = true;
    if (!_name)
        return;
    GLStateCache::bindTexture2D(_name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, _hasMipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

Size Texture2D::getContentSize() const
{
    // Pixels divided by the content scale factor give points: 128 pixels at scale 2 are 64.
    const float scale = getRenderDirector()->getContentScaleFactor();
    return Size(_contentSize.width / scale, _contentSize.height / scale);
}

void Texture2D::setGLProgram(GLProgram* program) { setRetained(_shaderProgram, program); }

std::string Texture2D::getDescription() const
{
    // snprintf cuts the text at 159 characters and keeps it terminated.
    char text[160];
    std::snprintf(text, sizeof(text), "<Texture2D | Name = %u | Dimensions = %ld x %ld | Coordinates = (%.2f, %.2f)>",
                  _name, static_cast<long>(_pixelsWide), static_cast<long>(_pixelsHigh), static_cast<double>(_maxS),
                  static_cast<double>(_maxT));
    return text;
}

} // namespace kiln
