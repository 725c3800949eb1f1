// One OpenGL 2D texture, and the pixel formats shared by images, textures, font atlases and the
// configuration.
#pragma once

#include "kiln/core/Data.h"
#include "kiln/core/Geometry.h"
#include "kiln/core/Ref.h"
#include "kiln/render/FontDefinition.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <map>
#include <string>

namespace kiln {

// One level of pixels: where its bytes are and how many there are.
struct MipmapInfo {
    unsigned char* address = nullptr;
    int len = 0;
};

class GLProgram;
class Image;

class Texture2D : public Ref {
public:
    // ---- Pixel formats and their table -------------------------------------------------------

    enum class PixelFormat : int32_t {
        NONE = -1,
        AUTO = 0,
        BGRA8888 = 1,
        RGBA8888 = 2,
        RGB888 = 3,
        RGB565 = 4,
        A8 = 5,
        I8 = 6,
        AI88 = 7,
        RGBA4444 = 8,
        RGB5A1 = 9,
        PVRTC4 = 10,
        PVRTC4A = 11,
        PVRTC2 = 12,
        PVRTC2A = 13,
        ETC = 14,
        S3TC_DXT1 = 15,
        S3TC_DXT3 = 16,
        S3TC_DXT5 = 17,
        ATC_RGB = 18,
        ATC_EXPLICIT_ALPHA = 19,
        ATC_INTERPOLATED_ALPHA = 20,
    };

    // How a format is handed to GL. Compressed rows have no format or type (both kNoGLEnum).
    struct PixelFormatInfo {
        GLenum internalFormat;
        GLenum format;
        GLenum type;
        int bpp;
        bool compressed;
        bool alpha;
    };
    static constexpr GLenum kNoGLEnum = 0xFFFFFFFFu;

    using PixelFormatInfoMap = std::map<PixelFormat, PixelFormatInfo>;

    // The formats a texture can be made in. ETC, S3TC and ATC have no row: their images are decoded
    // to plain pixels first. Built on first use; safe from any thread.
    static const PixelFormatInfoMap& getPixelFormatInfoMap();
    // The format's row, or null when it has none.
    static const PixelFormatInfo* findPixelFormatInfo(PixelFormat format);
    // Bits per pixel from the table; 0 for NONE and for formats without a row.
    static int getBitsPerPixelForFormat(PixelFormat format);

    // ---- The texture object ------------------------------------------------------------------

    struct TexParams {
        GLenum minFilter;
        GLenum magFilter;
        GLenum wrapS;
        GLenum wrapT;
    };

    // The platform's text service: RGBA8888 pixels (R, G, B, A bytes) of text drawn as definition
    // asks, with the alignment code (vertical nibble high, horizontal low: 1 top/left, 2
    // bottom/right, 3 centre). Sets width, height and whether the colours are premultiplied; an
    // empty result means failure. Installed by the platform layer.
    using TextRenderer = Data (*)(const char* text, const FontDefinition& definition, int alignment, int& width,
                                  int& height, bool& premultiplied);
    static void setTextRenderer(TextRenderer renderer);
    static TextRenderer getTextRenderer();

    // The format initWithImage converts to when given none; AUTO keeps each image's own.
    static void setDefaultAlphaPixelFormat(PixelFormat format);
    static PixelFormat getDefaultAlphaPixelFormat();
    // Whether PVR images whose files do not say count as premultiplied.
    static void setPVRImagesPremultipliedDefault(bool premultiplied);

    // Converts pixels of width x height (dataLen bytes) from one format to another, by the fixed
    // truncating formulas. Returns the format produced and sets outData / outDataLen: a new buffer
    // (free it with std::free) for a conversion, or data itself when the pair is not converted
    // (same format, AUTO, or a pair without a formula). NONE when dataLen is short of the pixels.
    static PixelFormat convertDataToFormat(const unsigned char* data, int64_t dataLen, int width, int height,
                                           PixelFormat originFormat, PixelFormat format, unsigned char** outData,
                                           int64_t* outDataLen);

    Texture2D();
    ~Texture2D() override;

    // Uploads the levels, largest first. False when a level is short of its pixels, the format
    // has no row or is compressed without driver support, or GL refuses a level; the texture is
    // then not usable (getName() may be a fresh, empty name).
    bool initWithMipmaps(const MipmapInfo* mipmaps, int mipmapsNum, PixelFormat pixelFormat, int pixelsWide,
                         int pixelsHigh);
    // One level; the content size becomes the pixel size.
    bool initWithData(const void* data, int64_t dataLen, PixelFormat pixelFormat, int pixelsWide, int pixelsHigh,
                      const Size& contentSize);
    bool initWithImage(Image* image);
    // format NONE or AUTO keeps the image's own format.
    bool initWithImage(Image* image, PixelFormat format);
    // Text drawn by the installed text service; false without one.
    bool initWithString(const char* text, const FontDefinition& definition);

    // Replaces a rectangle of level 0; false when it leaves the texture, the texture has no
    // name or GL refuses it.
    bool updateWithData(const void* data, int offsetX, int offsetY, int width, int height);

    void setTexParameters(const TexParams& params);
    void setAliasTexParameters();
    void setAntiAliasTexParameters();

    PixelFormat getPixelFormat() const { return _pixelFormat; }
    int getPixelsWide() const { return _pixelsWide; }
    int getPixelsHigh() const { return _pixelsHigh; }
    GLuint getName() const { return _name; }
    float getMaxS() const { return _maxS; }
    float getMaxT() const { return _maxT; }
    const Size& getContentSizeInPixels() const { return _contentSize; }
    // In points: pixels divided by the content scale factor.
    Size getContentSize() const;
    bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
    bool hasMipmaps() const { return _hasMipmaps; }
    GLProgram* getGLProgram() const { return _shaderProgram; }
    void setGLProgram(GLProgram* program);
    int getBitsPerPixelForFormat() const { return getBitsPerPixelForFormat(_pixelFormat); }

    virtual std::string getDescription() const;

private:
    PixelFormat _pixelFormat = PixelFormat::AUTO;
    int _pixelsWide = 0;
    int _pixelsHigh = 0;
    GLuint _name = 0;
    float _maxS = 0.0f;
    float _maxT = 0.0f;
    Size _contentSize;
    bool _hasPremultipliedAlpha = false;
    bool _hasMipmaps = false;
    GLProgram* _shaderProgram = nullptr;
    bool _antialiasEnabled = true;
};

} // namespace kiln
