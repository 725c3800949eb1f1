// Audio file readers standing in for the platform's: a reader that hands out the sample bytes of a
// linear-PCM file as they are stored, and a converting reader that decodes any supported file (WAV,
// MP3, FLAC, Ogg Vorbis and the rest) to interleaved signed 16-bit samples. The format is found from
// the content, never from the file name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace host {

// What a file's samples look like (the fields of the platform's 40-byte stream description that the
// readers' callers look at).
struct AudioStreamDescription {
    double sampleRate = 0;
    bool linearPCM = false; // integer PCM samples, stored as such
    bool bigEndian = false;
    bool signedInteger = false;
    bool isFloat = false;
    int channelsPerFrame = 0;
    int bitsPerChannel = 0; // 0 when the samples are compressed
    int bytesPerFrame = 0;  // 0 when the samples are compressed
};

// Largest sample block either reader hands out.
constexpr std::int64_t kMaxAudioBytes = INT32_MAX;

class AudioFile {
public:
    // Null when the file is missing, not a regular file, cannot be opened, is empty or is not audio
    // the readers know; *fault, when given, then says which in words (errno's own where the open
    // failed), and is "" on success. Opened without blocking: a FIFO in the file's place is refused.
    static std::unique_ptr<AudioFile> open(const std::string& path, std::string* fault = nullptr);
    ~AudioFile();
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    const AudioStreamDescription& dataFormat() const { return _format; }
    // The size of the file as it was opened, in bytes.
    std::int64_t storedBytes() const;
    // Bytes of sample data in the file: what its header claims, cut to what the file really holds,
    // in whole frames. 0 for compressed data.
    std::int64_t audioDataByteCount() const;
    // Reads up to maxBytes of stored sample bytes from the start (whole frames only); returns the
    // number read, or -1 for a file that is not linear PCM.
    std::int64_t readBytes(void* into, std::int64_t maxBytes);

    // Converting reader: the length in frames (exact for WAV and for MP3, whose frames are counted
    // when the file is opened; other formats report what their header claims), and interleaved signed
    // 16-bit frames from the current position.
    std::int64_t lengthInFrames() const;
    std::int64_t readFramesPCM16(std::int16_t* into, std::int64_t frames);
    // Back to a frame (for streaming players); false when the file cannot seek.
    bool seekFrame(std::int64_t frame);

private:
    AudioFile() = default;
    struct Impl;
    std::unique_ptr<Impl> _impl;
    AudioStreamDescription _format;
};

} // namespace host
