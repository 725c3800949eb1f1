// Image files decoded into pixels in memory, ready for a texture upload.
//
// Formats: PNG, JPEG, TIFF and WebP through their libraries; PVR (versions 2 and 3), ETC1 in PKM
// files, S3TC in DDS files, ATC in KTX files and TGA by the engine's own code. A gzip or "KLZ!"
// wrapper around any of them is taken off first. Every size and offset a file states is checked
// against the bytes present and against getMaxDimension before memory is taken for it; a file that
// is cut short, too large or malformed leaves the image empty and its init returns false.
#pragma once

#include "kiln/core/Ref.h"
#include "kiln/render/Texture2D.h"

#include <cstdint>
#include <string>

namespace kiln {

class Data;

struct TGAImageInfo;

class Image : public Ref {
public:
    enum class Format : int32_t {
        JPG = 0,
        PNG = 1,
        TIFF = 2,
        WEBP = 3,
        PVR = 4,
        ETC = 5,
        S3TC = 6,
        ATITC = 7,
        TGA = 8,
        RAW_DATA = 9,
        UNKNOWN = 10,
    };

    // The most levels an image holds; a file with more is refused.
    static constexpr int MIPMAP_MAX = 16;
    // The largest side any decoder accepts while no other limit is known.
    static constexpr int kDefaultMaxDimension = 16384;

    struct PVR2Format {
        uint32_t code;
        Texture2D::PixelFormat format;
    };
    struct PVR3Format {
        uint64_t id;
        Texture2D::PixelFormat format;
    };
    static const PVR2Format PVR2_PIXEL_FORMATS[11];
    static const PVR3Format PVR3_PIXEL_FORMATS[13];

    Image();
    ~Image() override;

    // Resolves the name through FileUtils, remembers the full path, reads the file and decodes it.
    bool initWithImageFile(const std::string& path);
    // The same for a full path, without the path lookup: safe off the main thread.
    bool initWithImageFileThreadSafe(const std::string& fullPath);
    // Decodes an image file held in memory (the bytes are copied, not kept).
    bool initWithImageData(const unsigned char* data, std::int64_t dataLen);
    // Copies width x height RGBA8888 pixels; false when dataLen holds fewer bytes than that, or a
    // size is below 1 or above getMaxDimension. bitsPerComponent is not used.
    bool initWithRawData(const unsigned char* data, std::int64_t dataLen, int width, int height, int bitsPerComponent,
                         bool premultiplied = false);

    unsigned char* getData() const { return _data; }
    std::int64_t getDataLen() const { return _dataLen; }
    Format getFileType() const { return _fileType; }
    Texture2D::PixelFormat getRenderFormat() const { return _renderFormat; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    // 0 for images decoded as one plain pixel buffer; otherwise the levels, largest first.
    int getNumberOfMipmaps() const { return _numberOfMipmaps; }
    const MipmapInfo* getMipmaps() const { return _mipmaps; }
    bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
    // False when the file cannot tell whether its colours are premultiplied (PVR version 2).
    bool isPremultipliedAlphaKnown() const { return _premultipliedAlphaKnown; }
    const std::string& getFilePath() const { return _filePath; }
    // Whether the render format is a compressed one.
    bool isCompressed() const;
    // Why the last decode of bytes failed ("truncated or damaged ..."), null after a success. The
    // file inits log it once for the file, as every damaged asset is.
    const char* getFault() const { return _fault; }

    // The format the leading bytes announce; UNKNOWN when none does (such data is tried as TGA).
    static Format detectFormat(const unsigned char* data, std::int64_t dataLen);

    // The largest width or height a decoder accepts: the limit set here, else the configuration's
    // maximum texture size once it is known, never above kDefaultMaxDimension. 0 clears the limit.
    static void setMaxDimension(int pixels);
    static int getMaxDimension();

protected:
    bool initWithJpgData(const unsigned char* data, std::int64_t dataLen);
    bool initWithPngData(const unsigned char* data, std::int64_t dataLen);
    bool initWithTiffData(const unsigned char* data, std::int64_t dataLen);
    bool initWithWebpData(const unsigned char* data, std::int64_t dataLen);
    bool initWithPVRData(const unsigned char* data, std::int64_t dataLen);
    bool initWithPVRv2Data(const unsigned char* data, std::int64_t dataLen);
    bool initWithPVRv3Data(const unsigned char* data, std::int64_t dataLen);
    bool initWithETCData(const unsigned char* data, std::int64_t dataLen);
    bool initWithS3TCData(const unsigned char* data, std::int64_t dataLen);
    bool initWithATITCData(const unsigned char* data, std::int64_t dataLen);
    // Takes the loader's pixels when their type and depth are ones a texture can show.
    bool initWithTGAData(TGAImageInfo* tgaData);

    // R, G, B = R, G, B x (A + 1) >> 8 over RGBA8888 data; marks the image premultiplied.
    void premultipliedAlpha();

private:
    // Frees the pixels and forgets every decoded fact (not the file path).
    void clear();
    // Decodes a file's bytes, logging the fault against the file when they do not decode.
    bool initWithFileData(const Data& data);
    // Copies the listed byte ranges of a level chain into one buffer and points the levels at it; takes
    // base over instead when it is the inflated file being decoded and the ranges follow each other.
    bool adoptLevels(const unsigned char* base, const std::int64_t* offsets, const int* lengths, int count);
    // Walks and decodes (or keeps) the block-compressed levels of a DDS or KTX file.
    bool initWithBlockLevels(const unsigned char* data, std::int64_t dataLen, std::int64_t offset, int width,
                             int height, int levelCount, int kind, bool s3tc, bool sizeFieldBeforeLevels);

    unsigned char* _data = nullptr;
    // When set, the malloc'd block _data lies inside (an inflated file whose levels are used in
    // place), freed instead of _data.
    unsigned char* _allocation = nullptr;
    // While a file is decoded: the inflated copy of it, which adoptLevels may take over.
    unsigned char* _adoptableInput = nullptr;
    std::int64_t _dataLen = 0;
    int _width = 0;
    int _height = 0;
    Format _fileType = Format::UNKNOWN;
    Texture2D::PixelFormat _renderFormat = Texture2D::PixelFormat::NONE;
    bool _hasPremultipliedAlpha = false;
    MipmapInfo _mipmaps[MIPMAP_MAX];
    int _numberOfMipmaps = 0;
    bool _premultipliedAlphaKnown = true;
    std::string _filePath;
    const char* _fault = nullptr;
};

} // namespace kiln
