// Decoding sound files into the PCM layouts OpenAL takes, and what is said of a sound file that
// cannot be decoded.
#include "tests/support/audio/AudioFixtures.h"

#include "host/AudioFile.h"
#include "host/Folders.h"
#include "kiln/audio/ios/KAUtilities.h"
#include "kiln/core/Log.h"
#include "tests/support/core/WithoutPrivilege.h"

#include <cstring>
#include <malloc.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace audiotest;

namespace {

using kiln::test::WithoutPrivilege;

struct Decoded {
    void* data = nullptr;
    ALsizei size = -1;
    ALenum format = 0;
    ALsizei rate = 0;
    ~Decoded() { free(data); }
};

void decode(const std::string& path, Decoded& out)
{
    out.data = KADecodeAudioFile(path, &out.size, &out.format, &out.rate);
}

// Offset of the data chunk's size field in a WAV file written by libsndfile.
size_t dataSizeOffset(const std::string& bytes)
{
    size_t at = bytes.find("data");
    return at == std::string::npos ? 0 : at + 4;
}

} // namespace

TEST(AudioFile, LinearPcmLayouts)
{
    TempFolder dir;
    struct Case {
        const char* name;
        int format;
        int channels;
        int rate;
        long frames;
        ALenum expectedFormat;
        int expectedSize;
    } cases[] = {
        {"mono16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 44100, AL_FORMAT_MONO16, 88200},
        {"stereo8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, 44100, 44100, AL_FORMAT_STEREO8, 88200},
        {"mono8.WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 22050, 1000, AL_FORMAT_MONO8, 1000},
        {"stereo16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 22050, 1000, AL_FORMAT_STEREO16, 4000},
        {"extensible.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 1, 44100, 500, AL_FORMAT_MONO16, 1000},
        {"no_extension", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 300, AL_FORMAT_MONO16, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeSound(dir.path(c.name), c.format, c.channels, c.rate, c.frames, sine(440)));
        Decoded d;
        decode(dir.path(c.name), d);
        ASSERT_NE(d.data, nullptr);
        EXPECT_EQ(d.format, c.expectedFormat);
        EXPECT_EQ(d.size, c.expectedSize);
        EXPECT_EQ(d.rate, c.rate);
    }
}

TEST(AudioFile, SamplesComeThroughAsStored)
{
    TempFolder dir;
    const std::string path = dir.path("ramp.wav");
    ASSERT_TRUE(writeWav16(path, 1, 8000, 4, [](long i, int) { return (i + 1) * 1000 / 32768.0; }));
    Decoded d;
    decode(path, d);
    ASSERT_NE(d.data, nullptr);
    ASSERT_EQ(d.size, 8);
    const auto* samples = static_cast<const int16_t*>(d.data);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(samples[i], (i + 1) * 1000);
}

TEST(AudioFile, LinearPcmRefusesWhatOpenALCannotTake)
{
    TempFolder dir;
    struct Case {
        const char* name;
        int format;
        int channels;
    } cases[] = {
        {"rifx.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG, 1},
        {"three.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3},
        {"pcm24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1},
        {"aiff.wav", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeSound(dir.path(c.name), c.format, c.channels, 44100, 100, sine(440)));
        Decoded d;
        decode(dir.path(c.name), d);
        EXPECT_EQ(d.data, nullptr);
    }
}

TEST(AudioFile, HeaderSizesAreNotTrusted)
{
    TempFolder dir;
    // A data chunk that claims 4 GiB in a file of a few hundred bytes: only what is there is read.
    const std::string huge = dir.path("huge.wav");
    ASSERT_TRUE(writeWav16(huge, 1, 44100, 200, sine(440)));
    std::string bytes = readBytes(huge);
    size_t at = dataSizeOffset(bytes);
    ASSERT_GT(at, 0u);
    memset(&bytes[at], 0xFF, 4);
    ASSERT_TRUE(writeBytes(huge, bytes));
    Decoded d;
    decode(huge, d);
    ASSERT_NE(d.data, nullptr);
    EXPECT_EQ(d.size, 400);

    // Cut inside a frame of stereo 16-bit data: whole frames only, so OpenAL takes it.
    const std::string cut = dir.path("cut.wav");
    ASSERT_TRUE(writeSound(cut, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 100, sine(440)));
    bytes = readBytes(cut);
    ASSERT_TRUE(writeBytes(cut, bytes.substr(0, bytes.size() - 3)));
    Decoded c;
    decode(cut, c);
    ASSERT_NE(c.data, nullptr);
    EXPECT_EQ(c.size % 4, 0);
    EXPECT_EQ(c.size, 99 * 4);

    // No samples at all is a failure, not an empty buffer.
    const std::string empty = dir.path("empty.wav");
    ASSERT_TRUE(writeWav16(empty, 1, 44100, 0, sine(440)));
    Decoded e;
    decode(empty, e);
    EXPECT_EQ(e.data, nullptr);
}

TEST(AudioFile, ClaimedLengthDoesNotSizeTheConversionBuffer)
{
    TempFolder dir;
    // A FLAC file of 2205 frames whose header claims 2^36 - 1 frames: the converter reads what is
    // there, into a block sized by what the file can hold rather than by the claim (2 GiB).
    const std::string flac = dir.path("claims.flac");
    ASSERT_TRUE(writeSound(flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 22050, 2205, sine(441)));
    std::string bytes = readBytes(flac);
    ASSERT_GT(bytes.size(), 26u);
    ASSERT_EQ(bytes.compare(0, 4, "fLaC"), 0);
    // The total-samples field of the stream information: 36 bits from the low nibble of byte 21.
    bytes[21] = char(bytes[21] | 0x0F);
    memset(&bytes[22], 0xFF, 4);
    ASSERT_TRUE(writeBytes(flac, bytes));
    auto file = host::AudioFile::open(flac);
    ASSERT_NE(file, nullptr);
    ASSERT_GT(file->lengthInFrames(), std::int64_t(1) << 35) << "the header's claim is what the reader reports";
    file.reset();

    ALsizei size = -1;
    ALenum format = 0;
    ALsizei rate = 0;
    void* data = KAConvertAudioFileToPCM16(flac, &size, &format, &rate);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 2205 * 2);
    EXPECT_EQ(format, AL_FORMAT_MONO16);
    EXPECT_EQ(rate, 22050);
    EXPECT_LT(malloc_usable_size(data), size_t(16) << 20);
    free(data);
}

TEST(AudioFile, Mp3ConvertsToPcm16AtItsOwnRate)
{
    TempFolder dir;
    struct Case {
        int channels;
        int rate;
        ALenum format;
    } cases[] = {{1, 22050, AL_FORMAT_MONO16}, {2, 44100, AL_FORMAT_STEREO16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::string path = dir.path("tone" + std::to_string(c.channels) + ".mp3");
        ASSERT_TRUE(writeMp3(path, c.channels, c.rate, c.rate, sine(440, 0.5, c.rate)));
        Decoded d;
        decode(path, d);
        ASSERT_NE(d.data, nullptr);
        EXPECT_EQ(d.format, c.format);
        EXPECT_EQ(d.rate, c.rate);
        // One second, give or take an MP3 frame of padding.
        const int frames = d.size / (2 * c.channels);
        EXPECT_NEAR(frames, c.rate, 1152);
        // Really decoded: a 0.5 sine has an RMS near 0.35 of full scale.
        const auto* s = static_cast<const int16_t*>(d.data);
        double sum = 0;
        for (int i = 0; i < frames * c.channels; ++i)
            sum += double(s[i]) * s[i];
        EXPECT_NEAR(std::sqrt(sum / (frames * c.channels)) / 32768.0, 0.3536, 0.03);
    }
}

TEST(AudioFile, FormatIsFoundFromTheContent)
{
    TempFolder dir;
    // A WAV named .mp3 converts; an MP3 named .wav is not linear PCM; garbage named .mp3 is refused.
    ASSERT_TRUE(writeWav16(dir.path("wave.mp3"), 1, 44100, 100, sine(440)));
    ASSERT_TRUE(writeMp3(dir.path("mpeg.wav"), 1, 44100, 4410, sine(440)));
    ASSERT_TRUE(writeBytes(dir.path("garbage.mp3"), std::string(2000, '\x55')));
    ASSERT_TRUE(writeBytes(dir.path("text.mp3"), "this is not a sound file, only some words"));

    Decoded wave;
    decode(dir.path("wave.mp3"), wave);
    ASSERT_NE(wave.data, nullptr);
    EXPECT_EQ(wave.format, AL_FORMAT_MONO16);
    EXPECT_EQ(wave.size, 200);

    for (const char* name : {"mpeg.wav", "garbage.mp3", "text.mp3", "missing.mp3"}) {
        SCOPED_TRACE(name);
        Decoded d;
        decode(dir.path(name), d);
        EXPECT_EQ(d.data, nullptr);
    }
    // A folder opens like a file on Linux; it must fail like a missing one.
    EXPECT_EQ(host::AudioFile::open(dir.root()), nullptr);
}

TEST(AudioFile, WhatIsNotASoundFileIsRefusedAtOnceAndNamedWithItsCause)
{
    TempFolder dir;
    ASSERT_EQ(chmod(dir.root().c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir.path("pipe.mp3").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.path("folder.mp3").c_str(), 0700), 0);
    ASSERT_EQ(symlink("loop.mp3", dir.path("loop.mp3").c_str()), 0);
    ASSERT_TRUE(writeBytes(dir.path("empty.mp3"), ""));
    ASSERT_TRUE(writeBytes(dir.path("garbage.mp3"), std::string(2000, '\x55')));
    ASSERT_TRUE(writeWav16(dir.path("locked.wav"), 1, 44100, 100, sine(440)));
    ASSERT_EQ(chmod(dir.path("locked.wav").c_str(), 0), 0);
    struct Case {
        std::string name;
        const char* fault; // what opening it says
        const char* cause; // what the log says of it
        bool unprivileged; // opened as a user who may not read the file
    };
    const Case cases[] = {
        {"pipe.mp3", "not a regular file", "not a regular file", false},
        {"folder.mp3", "not a regular file", "not a regular file", false},
        {"loop.mp3", "Too many levels of symbolic links", "Too many levels of symbolic links", false},
        {std::string(300, 'n') + ".mp3", "File name too long", "File name too long", false},
        {"absent.mp3", "missing", "missing", false},
        {"locked.wav", "Permission denied", "Permission denied", true},
        {"empty.mp3", "empty", "empty", false},
        {"garbage.mp3", "not audio the readers know", "not a sound the engine can decode", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path(c.name);
        kiln::resetAssetFaults();
        std::string fault;
        bool opened = false;
        Decoded d;
        testing::internal::CaptureStdout();
        {
            std::unique_ptr<WithoutPrivilege> user(c.unprivileged ? new WithoutPrivilege : nullptr);
            // The FIFO has no writer: a blocking open would never return.
            opened = host::AudioFile::open(path, &fault) != nullptr;
            decode(path, d);
        }
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(opened);
        EXPECT_EQ(fault, c.fault);
        EXPECT_EQ(d.data, nullptr);
        EXPECT_EQ(log, "kiln: Asset: " + path + ": " + c.cause + "\n");
    }
    kiln::resetAssetFaults();
}

// An Ogg Vorbis file cut inside its headers fails to open. libsndfile then leaks the Vorbis codec
// set-up it made (libvorbis's vorbis_info_init, 5,784 bytes): the library's fault, suppressed by
// that function alone in the leak checker's list.
TEST(AudioFile, BrokenOggVorbisFailsToOpen)
{
    TempFolder dir;
    const std::string ogg = dir.path("whole.ogg");
    ASSERT_TRUE(writeSound(ogg, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 22050, 4410, sine(440)));
    const std::string bytes = readBytes(ogg);
    ASSERT_GT(bytes.size(), 400u);
    ASSERT_TRUE(writeBytes(dir.path("cut.ogg"), bytes.substr(0, 400)));
    EXPECT_NE(host::AudioFile::open(ogg), nullptr);
    EXPECT_EQ(host::AudioFile::open(dir.path("cut.ogg")), nullptr);
}

TEST(AudioFile, BundleLookupStaysInsideTheBundle)
{
    TempFolder dir;
    host::setBundleRoot(dir.root());
    ASSERT_EQ(system(("mkdir -p " + dir.path("audio")).c_str()), 0);
    ASSERT_TRUE(writeWav16(dir.path("audio/tap.wav"), 1, 44100, 10, sine(440)));
    EXPECT_EQ(KAUtilities::fullPathFromRelativePath("audio/tap.wav"), dir.path("audio/tap.wav"));
    EXPECT_EQ(KAUtilities::fullPathFromRelativePath("/abs/none.wav"), "/abs/none.wav");
    EXPECT_EQ(KAUtilities::fullPathFromRelativePath("audio/none.wav"), "audio/none.wav");
    EXPECT_EQ(KAUtilities::fullPathFromRelativePath("../outside.wav"), "../outside.wav");
    // Something else at the name is handed on, so that the open names what it is.
    ASSERT_EQ(mkdir(dir.path("audio/folder.wav").c_str(), 0700), 0);
    EXPECT_EQ(KAUtilities::fullPathFromRelativePath("audio/folder.wav"), dir.path("audio/folder.wav"));
}
