/*
 * Finds sound files in the application bundle and decodes them into sample blocks for OpenAL.
 * KADecodeAudioFile goes through the quiet decoder, which picks by extension between the
 * linear-PCM reader and the 16-bit converter. Only when no samples come back does it call
 * KAReportUnusableAudioFile, which opens the file again to log a concrete cause. A decoder that
 * fails writes none of its out parameters; on success the caller owns the block and frees it.
 */
#include "kiln/audio/ios/KAUtilities.h"

#include "host/AudioFile.h"
#include "host/Folders.h"
#include "host/RegularFile.h"
#include "kiln/core/Log.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Decoded bytes one stored byte of a compressed file gives, generously (low-rate MP3 and Vorbis come to
// about 30).
constexpr std::int64_t kMaxDecodedBytesPerStoredByte = 64;

} // namespace

std::string KAUtilities::fullPathFromRelativePath(const std::string& relativePath)
{
    // An absolute path is used as it is, with no bundle lookup.
    if (!relativePath.empty() && relativePath[0] == '/')
        return relativePath;
    // An empty normalized path is not looked up, so the name comes back as given.
    const std::string inside = host::normalizePath(relativePath);
    if (inside.empty())
        return relativePath;
    const std::string candidate = host::bundleRoot() + "/" + inside;
    // Anything at the name, a file or not: the open that follows names what is wrong with it.
    struct stat st;
    // A stat that fails for a reason other than ENOENT or ENOTDIR (EACCES, for example) still
    // means something is at the name. Returning the bundle path lets the open report that cause
    // instead of "missing".
    if (stat(candidate.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR))
        return candidate;
    // The relative path comes back and is later logged as missing.
    return relativePath;
}

void KAReportUnusableAudioFile(const std::string& path, const char* fault)
{
    // A relative path is one the lookups did not find: never looked for in the working directory.
    if (path.empty() || path[0] != '/') {
        kiln::logAssetFault(path.c_str(), "missing");
        return;
    }
    std::string cause;
    // On failure, openRegularFile fills cause with the reason.
    const int fd = host::openRegularFile(path, O_RDONLY, &cause);
    struct stat st;
    // A file that opens and has size 0 is reported as "empty" rather than as a decode fault.
    if (fd >= 0 && fstat(fd, &st) == 0 && st.st_size == 0)
        cause = "empty";
    if (fd >= 0)
        close(fd);
    // An empty cause means the file opened with content, so the caller's fault is what gets
    // logged.
    kiln::logAssetFault(path.c_str(), cause.empty() ? fault : cause.c_str());
}

void* KADecodeAudioFile(const std::string& path, ALsizei* outDataSize, ALenum* outDataFormat, ALsizei* outSampleRate)
{
    void* data = KADecodeAudioFileQuietly(path, outDataSize, outDataFormat, outSampleRate);
    if (!data)
        KAReportUnusableAudioFile(path, "not a sound the engine can decode");
    return data;
}

void* KADecodeAudioFileQuietly(const std::string& path, ALsizei* outDataSize, ALenum* outDataFormat,
                               ALsizei* outSampleRate)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    std::string extension;
    // A dot counts only when it comes after the last slash. For "sfx.v2/beep" the dot is before
    // the slash, so there is no extension and the PCM reader is used.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        extension = path.substr(dot + 1);
    // Lowercased, so "BEEP.WAV" matches "wav".
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension.empty() || extension == "wav")
        return KAReadLinearPCMFile(path, outDataSize, outDataFormat, outSampleRate);
    return KAConvertAudioFileToPCM16(path, outDataSize, outDataFormat, outSampleRate);
}

void* KAReadLinearPCMFile(const std::string& path, ALsizei* outDataSize, ALenum* outDataFormat, ALsizei* outSampleRate)
{
    auto file = host::AudioFile::open(path);
    if (!file)
        return nullptr;
    const host::AudioStreamDescription& format = file->dataFormat();
    // Non-PCM, big-endian, and channel counts outside 1..2 are refused before anything is
    // allocated.
    if (!format.linearPCM || format.bigEndian || format.channelsPerFrame < 1 || format.channelsPerFrame > 2)
        return nullptr;
    // OpenAL takes unsigned 8-bit and signed 16-bit samples.
    if (!(format.bitsPerChannel == 8 && !format.signedInteger) &&
        !(format.bitsPerChannel == 16 && format.signedInteger))
        return nullptr;
    const std::int64_t claimed = file->audioDataByteCount();
    // The header's byte count is bounded by kMaxAudioBytes before it sizes the allocation.
    if (claimed <= 0 || claimed > host::kMaxAudioBytes)
        return nullptr;
    void* data = calloc(static_cast<size_t>(claimed), 1);
    if (!data)
        return nullptr;
    // The read may return fewer bytes than claimed; the reported size is the count actually read.
    const std::int64_t read = file->readBytes(data, claimed);
    if (read <= 0) {
        free(data);
        return nullptr;
    }
    *outDataSize = static_cast<ALsizei>(read);
    *outDataFormat = AL_FORMAT_MONO8 + (format.bitsPerChannel == 16 ? 1 : 0) + (format.channelsPerFrame == 2 ? 2 : 0);
    *outSampleRate = static_cast<ALsizei>(format.sampleRate);
    // The format above counts up from AL_FORMAT_MONO8: +1 for 16 bits and +2 for stereo. For
    // 16-bit stereo that gives MONO8 + 3, which is STEREO16 in OpenAL's enum order.
    return data;
}

void* KAConvertAudioFileToPCM16(const std::string& path, ALsizei* outDataSize, ALenum* outDataFormat,
                                ALsizei* outSampleRate)
{
    auto file = host::AudioFile::open(path);
    if (!file)
        return nullptr;
    const int channels = file->dataFormat().channelsPerFrame;
    if (channels < 1 || channels > 2)
        return nullptr;
    // Output is always 16-bit, so a frame is 2 bytes per channel: 4 for stereo.
    const std::int64_t bytesPerFrame = 2 * channels;
    const std::int64_t maxFrames = host::kMaxAudioBytes / bytesPerFrame;
    // The length comes from the file's header (a FLAC header may claim any length): it is believed
    // only as far as the file's size makes it plausible. Beyond that, and when the length is short,
    // the buffer grows as samples really arrive, never past the cap.
    const std::int64_t fileBytes = file->storedBytes();
    // The file size is divided before it is multiplied. A 100,000-byte stereo file allows 100000 /
    // 4 × 64 = 1,600,000 frames, and tiny files still get 65536.
    const std::int64_t plausibleFrames =
        std::max<std::int64_t>(65536, fileBytes / bytesPerFrame * kMaxDecodedBytesPerStoredByte);
    std::int64_t capacity = std::min({file->lengthInFrames(), maxFrames, plausibleFrames});
    // A length of zero or less (unknown) starts the buffer at 65536 frames.
    if (capacity <= 0)
        capacity = 65536;
    auto* samples = static_cast<std::int16_t*>(malloc(static_cast<size_t>(capacity * bytesPerFrame)));
    if (!samples)
        return nullptr;
    std::int64_t frames = 0;
    // 4096 samples is 2048 stereo frames or 4096 mono frames per probe.
    std::int16_t probe[4096];
    for (;;) {
        if (frames < capacity) {
            std::int64_t got = file->readFramesPCM16(samples + frames * channels, capacity - frames);
            // Zero or a negative count ends the decode with whatever frames are already held.
            if (got <= 0)
                break;
            frames += got;
            continue;
        }
        // Full: is there more than the length said?
        if (capacity >= maxFrames)
            break;
        // The buffer is full at the length the header gave; one more chunk is read to learn
        // whether the file goes on.
        std::int64_t extra =
            file->readFramesPCM16(probe, static_cast<std::int64_t>(sizeof probe / sizeof probe[0]) / channels);
        if (extra <= 0)
            break;
        // The new capacity doubles, but is at least enough for the probed frames and at most the
        // cap. With capacity and frames both 65536 and 2048 extra, it grows to 131072.
        std::int64_t grown = std::min<std::int64_t>(std::max<std::int64_t>(capacity * 2, frames + extra), maxFrames);
        // When the cap cannot hold the probed frames, decoding stops with the frames already
        // stored.
        if (grown < frames + extra)
            break;
        auto* bigger = static_cast<std::int16_t*>(realloc(samples, static_cast<size_t>(grown * bytesPerFrame)));
        // A failed realloc leaves the old block allocated, so it is freed here.
        if (!bigger) {
            free(samples);
            return nullptr;
        }
        samples = bigger;
        capacity = grown;
        memcpy(samples + frames * channels, probe, static_cast<size_t>(extra * bytesPerFrame));
        frames += extra;
    }
    // A file that decoded to nothing is a failure, not an empty sound.
    if (frames == 0) {
        free(samples);
        return nullptr;
    }
    *outDataSize = static_cast<ALsizei>(frames * bytesPerFrame);
    *outDataFormat = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    *outSampleRate = static_cast<ALsizei>(file->dataFormat().sampleRate);
    return samples;
}
