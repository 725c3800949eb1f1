/*
 * Opens a file through a descriptor and checks its first bytes against known audio signatures.
 * Only then does it hand the file to libsndfile, whose SF_INFO is turned into an
 * AudioStreamDescription once, at open. The Impl owns both the descriptor and the libsndfile
 * handle. Both read paths share libsndfile's one position: readBytes rewinds to frame 0 and copies
 * stored bytes, for linear PCM only. readFramesPCM16 decodes from wherever the last read or
 * seekFrame left off, so a readBytes call also moves the converting reader back to the start.
 */
#include "host/AudioFile.h"

#include "host/RegularFile.h"

#include <sndfile.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

struct AudioFile::Impl {
    // libsndfile reads through the descriptor opened here and leaves it to be closed after it.
    int fd = -1;
    SNDFILE* file = nullptr;
    SF_INFO info{};
    std::int64_t storedBytes = 0;

    ~Impl()
    {
        // libsndfile is closed before the descriptor it reads through; on any early return from
        // open, the partly filled Impl frees whatever was opened.
        if (file)
            sf_close(file);
        if (fd >= 0)
            close(fd);
    }
};

namespace {

// Known container signatures and the MPEG audio frame sync: anything else is refused before the
// decoders see it, since the MPEG decoder would search noise for a frame header. Read in place, so
// that libsndfile then starts at the beginning.
bool looksLikeAudio(int fd)
{
    unsigned char head[12] = {};
    ssize_t n;
    do
        n = pread(fd, head, sizeof head, 0);
    while (n < 0 && errno == EINTR);
    // A failed read, or one of fewer than four bytes, refuses the file.
    if (n < 4)
        return false;
    static const char* const kMagic[] = {"RIFF", "RIFX", "RF64", "riff", "FORM", "caff", "fLaC", "OggS", ".snd", "ID3"};
    for (const char* magic : kMagic)
        if (memcmp(head, magic, strlen(magic)) == 0)
            return true;
    // MPEG audio frame header: 11 sync bits, a valid version, layer, bitrate and rate.
    return head[0] == 0xFF && (head[1] & 0xE0) == 0xE0 && (head[1] & 0x18) != 0x08 && (head[1] & 0x06) != 0 &&
           (head[2] & 0xF0) != 0xF0 && (head[2] & 0x0C) != 0x0C;
}

// Maps libsndfile's subtype to sample width and kind; a compressed subtype leaves linearPCM false
// and both sizes 0. For example, stereo 16-bit WAV gives 16 bits, signed, 4 bytes a frame.
AudioStreamDescription describe(const SF_INFO& info)
{
    AudioStreamDescription d;
    d.sampleRate = info.samplerate;
    d.channelsPerFrame = info.channels;
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int sub = info.format & SF_FORMAT_SUBMASK;
    const int endian = info.format & SF_FORMAT_ENDMASK;
    switch (sub) {
    case SF_FORMAT_PCM_U8:
        d.bitsPerChannel = 8;
        d.linearPCM = true;
        break;
    case SF_FORMAT_PCM_S8:
        d.bitsPerChannel = 8;
        d.linearPCM = true;
        d.signedInteger = true;
        break;
    case SF_FORMAT_PCM_16:
        d.bitsPerChannel = 16;
        d.linearPCM = true;
        d.signedInteger = true;
        break;
    case SF_FORMAT_PCM_24:
        d.bitsPerChannel = 24;
        d.linearPCM = true;
        d.signedInteger = true;
        break;
    case SF_FORMAT_PCM_32:
        d.bitsPerChannel = 32;
        d.linearPCM = true;
        d.signedInteger = true;
        break;
    case SF_FORMAT_FLOAT:
        d.bitsPerChannel = 32;
        d.isFloat = true;
        break;
    case SF_FORMAT_DOUBLE:
        d.bitsPerChannel = 64;
        d.isFloat = true;
        break;
    default:
        break; // compressed
    }
    if (d.bitsPerChannel)
        d.bytesPerFrame = d.bitsPerChannel / 8 * info.channels;
    // An explicit little-endian format keeps bigEndian false; with the file's own order, only the
    // four RIFF-family containers count as little-endian and every other container is marked
    // big-endian.
    if (endian == SF_ENDIAN_BIG) {
        d.bigEndian = true;
    } else if (endian == SF_ENDIAN_FILE) {
        // The container's own byte order.
        d.bigEndian =
            !(major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_W64 || major == SF_FORMAT_RF64);
    }
    return d;
}

} // namespace

std::unique_ptr<AudioFile> AudioFile::open(const std::string& path, std::string* fault)
{
    std::string ignored;
    std::string& why = fault ? *fault : ignored;
    auto impl = std::make_unique<Impl>();
    impl->fd = openRegularFile(path, O_RDONLY, &why);
    if (impl->fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(impl->fd, &st) != 0) {
        why = errorWords(errno);
        return nullptr;
    }
    if (st.st_size == 0) {
        why = "empty";
        return nullptr;
    }
    impl->storedBytes = static_cast<std::int64_t>(st.st_size);
    // Set before the remaining checks, so that a refused signature, a failed libsndfile open and a
    // nonsensical header all report these words; only success clears them.
    why = "not audio the readers know";
    if (!looksLikeAudio(impl->fd))
        return nullptr;
    // SF_FALSE leaves the descriptor open when libsndfile closes the file, since the Impl closes
    // it itself.
    impl->file = sf_open_fd(impl->fd, SFM_READ, &impl->info, SF_FALSE);
    if (!impl->file)
        return nullptr;
    if (impl->info.channels <= 0 || impl->info.samplerate <= 0 || impl->info.frames < 0)
        return nullptr;
    why.clear();
    std::unique_ptr<AudioFile> file(new AudioFile);
    file->_format = describe(impl->info);
    // Float and double data read as shorts are then scaled to the full 16-bit range, instead of
    // being converted value for value, which would leave samples in -1..1 near silence.
    if (file->_format.isFloat)
        sf_command(impl->file, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
    file->_impl = std::move(impl);
    return file;
}

AudioFile::~AudioFile() = default;

std::int64_t AudioFile::storedBytes() const { return _impl->storedBytes; }

std::int64_t AudioFile::audioDataByteCount() const
{
    // Compressed data has no stored frame size, so it has no byte count.
    if (!_format.linearPCM || _format.bytesPerFrame <= 0)
        return 0;
    // libsndfile has already cut the header's claim to the data present, in whole frames.
    return _impl->info.frames * _format.bytesPerFrame;
}

std::int64_t AudioFile::readBytes(void* into, std::int64_t maxBytes)
{
    if (!_format.linearPCM || _format.bytesPerFrame <= 0)
        return -1;
    // Each call starts from the first frame, which also resets the position that readFramesPCM16
    // continues from.
    if (sf_seek(_impl->file, 0, SEEK_SET) < 0)
        return -1;
    const std::int64_t frame = _format.bytesPerFrame;
    // Rounded down to whole frames: with 6-byte frames and maxBytes 1000, wanted is 996.
    std::int64_t wanted = maxBytes / frame * frame;
    std::int64_t total = 0;
    auto* out = static_cast<unsigned char*>(into);
    while (total < wanted) {
        std::int64_t chunk = wanted - total;
        // Each raw read is capped at about 2^24 bytes, kept to a whole number of frames.
        if (chunk > (std::int64_t(1) << 24))
            chunk = (std::int64_t(1) << 24) / frame * frame;
        sf_count_t got = sf_read_raw(_impl->file, out + total, chunk);
        if (got <= 0)
            break;
        total += got;
    }
    // A short final read may end mid-frame; that partial frame's bytes are left out of the count,
    // although they were copied.
    return total / frame * frame;
}

std::int64_t AudioFile::lengthInFrames() const { return _impl->info.frames; }

std::int64_t AudioFile::readFramesPCM16(std::int16_t* into, std::int64_t frames)
{
    if (frames <= 0)
        return 0;
    sf_count_t got = sf_readf_short(_impl->file, into, frames);
    // A libsndfile error is reported as no frames read.
    return got < 0 ? 0 : got;
}

// True only when libsndfile lands exactly on the requested frame.
bool AudioFile::seekFrame(std::int64_t frame) { return sf_seek(_impl->file, frame, SEEK_SET) == frame; }

} // namespace host
