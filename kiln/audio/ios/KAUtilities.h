// Path lookup in the application bundle and the decoders that turn sound files into PCM for OpenAL.
#pragma once

#include <AL/al.h>

#include <string>

class KAUtilities {
public:
    // A path beginning with "/" comes back unchanged. Otherwise the bundle is searched for the last
    // component in the folder the other components name; the bundle path when anything is there (a
    // folder or a FIFO too, which the open then refuses with its cause), else the path as given.
    // Paths that climb out of the bundle are not looked up.
    static std::string fullPathFromRelativePath(const std::string& relativePath);
};

// Each decoder returns the samples in a block from malloc (the caller frees it) with their size in
// bytes, OpenAL format and rate, or null.

// Chooses by the extension: none, or "wav" in any letter case, reads linear PCM; any other converts.
// A file that gives no samples is named once in the log, with the cause.
void* KADecodeAudioFile(const std::string& path, ALsizei* outDataSize, ALenum* outDataFormat, ALsizei* outSampleRate);
void* KADecodeAudioFileQuietly(const std::string& path, ALsizei* outDataSize, ALenum* outDataFormat,
                               ALsizei* outSampleRate);
// Logs, once for the file, why a sound file cannot be used: missing (a relative path, which no
// lookup found, or nothing at the path), not a regular file, errno's words for an open that failed,
// empty, or the fault given.
void KAReportUnusableAudioFile(const std::string& path, const char* fault);
// Little-endian integer PCM with one or two channels of 8 or 16 bits, as stored in the file. The size
// is what the file really holds, in whole frames.
void* KAReadLinearPCMFile(const std::string& path, ALsizei* outDataSize, ALenum* outDataFormat, ALsizei* outSampleRate);
// Any readable file (MP3, WAV, ...) with one or two channels, converted to signed 16-bit at its own
// rate; the size is what was decoded.
void* KAConvertAudioFileToPCM16(const std::string& path, ALsizei* outDataSize, ALenum* outDataFormat,
                                ALsizei* outSampleRate);
