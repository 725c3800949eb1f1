// libFuzzer entry points for the parsers of outside data other than images and font descriptions,
// one program per define: KILN_FUZZ_PLIST (property lists through the file utilities into value
// maps, sprite-sheet frame lists and the alias file), KILN_FUZZ_SOUND (sound files through the host's
// readers), KILN_FUZZ_VALUES (text turned into numbers, geometry and UTF-16) and KILN_FUZZ_ZIP_MEMBER
// (members of zip archives). Any crash, sanitizer report or leak is a find.
#include "kiln/core/Data.h"
#include "kiln/core/FileUtils.h"
#include "kiln/core/Geometry.h"
#include "kiln/core/PropertyList.h"
#include "kiln/core/StringUtils.h"
#include "kiln/core/Value.h"

#if defined(KILN_FUZZ_PLIST)
#include "kiln/platform/ios/Platform.h"
#include "kiln/render/Texture2D.h"
#include "kiln/scene/sprites/SpriteFrameCache.h"
#endif
#if defined(KILN_FUZZ_SOUND)
#include "host/AudioFile.h"
#endif
#if defined(KILN_FUZZ_ZIP_MEMBER)
#include <unzip.h>
#endif

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Where inputs that must be files are written: a folder of this process, removed at exit.
std::string scratchFolder;

void removeScratch()
{
    if (scratchFolder.empty())
        return;
    const std::string command = "rm -rf '" + scratchFolder + "'";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "fuzz: could not remove %s\n", scratchFolder.c_str());
}

[[maybe_unused]] std::string writeInput(const char* name, const uint8_t* data, size_t size)
{
    const std::string path = scratchFolder + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
    return path;
}

// Reads every value of a tree, so that a broken one is touched.
[[maybe_unused]] size_t visit(const kiln::Value& value, int depth = 0)
{
    size_t n = value.asString().size();
    if (depth > 64)
        return n;
    if (value.getType() == kiln::Value::Type::MAP)
        for (const auto& [key, item] : value.asValueMap())
            n += key.size() + visit(item, depth + 1);
    else if (value.getType() == kiln::Value::Type::VECTOR)
        for (const kiln::Value& item : value.asValueVector())
            n += visit(item, depth + 1);
    return n;
}

#if defined(KILN_FUZZ_PLIST)
void fuzzPropertyList(const uint8_t* data, size_t size)
{
    kiln::Data bytes;
    bytes.copy(data, static_cast<std::int64_t>(size));
    volatile size_t touched = visit(kiln::Value(kiln::valueVectorFromPropertyList(bytes)));

    kiln::FileUtils* files = kiln::FileUtils::getInstance();
    const std::string path = writeInput("fuzz.plist", data, size);
    const kiln::ValueMap map = files->getValueMapFromFile(path);
    touched = touched + visit(kiln::Value(map));

    // The same map as a sprite sheet's frame list, over a texture that is never uploaded.
    auto* texture = new kiln::Texture2D();
    kiln::SpriteFrameCache::getInstance()->addSpriteFramesWithDictionary(map, texture);
    texture->release();
    kiln::SpriteFrameCache::destroyInstance();

    // And as the alias file.
    files->loadFilenameLookupFromFile(path);
    touched = touched + files->fullPathForFilename("fuzz.png").size();
    files->setFilenameLookup(kiln::ValueMap());
    (void)touched;
}
#endif

#if defined(KILN_FUZZ_SOUND)
void fuzzSound(const uint8_t* data, size_t size)
{
    const std::string path = writeInput("fuzz.sound", data, size);
    std::unique_ptr<host::AudioFile> file = host::AudioFile::open(path);
    if (!file)
        return;
    // Both readers, over at most a few seconds of samples.
    std::vector<uint8_t> stored(1 << 16);
    file->readBytes(stored.data(), static_cast<std::int64_t>(stored.size()));
    file->seekFrame(0);
    // A frame holds one sample of every channel.
    const int channels = file->dataFormat().channelsPerFrame;
    if (channels < 1)
        return;
    std::vector<std::int16_t> frames(4096 * size_t(channels));
    for (int i = 0; i < 16; ++i)
        if (file->readFramesPCM16(frames.data(), 4096) <= 0)
            break;
}
#endif

#if defined(KILN_FUZZ_VALUES)
void fuzzValues(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const kiln::Value value(text);
    volatile double sum = value.asInt() + value.asFloat() + value.asDouble() + (value.asBool() ? 1 : 0);
    sum = sum + kiln::StringUtils::parseDouble(text.c_str());
    const kiln::Rect rect = kiln::rectFromString(text);
    const kiln::Size sz = kiln::sizeFromString(text);
    const kiln::Vec2 point = kiln::vec2FromString(text);
    sum = sum + rect.size.width + sz.height + point.x;

    sum = sum + kiln::StringUtils::toFloat(value.asDouble());
    std::vector<std::string> parts;
    kiln::splitBracedList(text, parts);

    std::u16string utf16;
    if (kiln::StringUtils::UTF8ToUTF16(text, utf16) && text.find('\0') == std::string::npos &&
        (utf16.empty() || (utf16[0] != 0xFEFF && utf16[0] != 0xFFFE))) {
        // Valid UTF-8 comes back unchanged, unless a U+0000 ends it early or it opens with what the
        // way back reads as a byte-order mark.
        std::string back;
        if (!kiln::StringUtils::UTF16ToUTF8(utf16, back) || back != text)
            std::abort();
    }
    for (unsigned width : {1u, 2u, 4u}) {
        std::vector<char> wide(size * width + 1);
        char* cursor = wide.data();
        const char* error = nullptr;
        kiln::convertUTF8ToWide(width, text, cursor, error);
        if (cursor < wide.data() || cursor > wide.data() + size * width)
            std::abort(); // never past the room the source's length promises
    }
    // The input read as UTF-16 code units too.
    std::u16string units(size / 2, u'\0');
    if (!units.empty())
        std::memcpy(&units[0], data, units.size() * 2);
    std::string utf8;
    kiln::StringUtils::UTF16ToUTF8(units, utf8);
    kiln::convertUTF16ToUTF8String(units, utf8);

    unsigned char* decoded = nullptr;
    const int length = kiln::base64Decode(data, size, &decoded);
    if ((length > 0) && !decoded)
        std::abort();
    std::free(decoded);
    (void)sum;
}
#endif

#if defined(KILN_FUZZ_ZIP_MEMBER)
void fuzzZipMember(const uint8_t* data, size_t size)
{
    const std::string path = writeInput("fuzz.zip", data, size);
    // Every member the archive lists, by the name it gives, and one it does not have.
    std::vector<std::string> names{"missing"};
    if (unzFile zip = unzOpen64(path.c_str())) {
        for (int status = unzGoToFirstFile(zip); status == UNZ_OK && names.size() < 8; status = unzGoToNextFile(zip)) {
            char name[260];
            if (unzGetCurrentFileInfo64(zip, nullptr, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK)
                names.emplace_back(name);
        }
        unzClose(zip);
    }
    for (const std::string& name : names) {
        std::int64_t length = -1;
        unsigned char* bytes = kiln::FileUtils::getInstance()->getFileDataFromZip(path, name, &length);
        if ((bytes == nullptr) != (length == 0))
            std::abort();
        volatile uint8_t sum = 0;
        for (std::int64_t i = 0; i < length; ++i)
            sum = uint8_t(sum + bytes[i]);
        std::free(bytes);
    }
}
#endif

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/kiln-fuzz-XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    scratchFolder = pattern;
    std::atexit(removeScratch);
#if defined(KILN_FUZZ_PLIST)
    kiln::installPlatform();
#endif
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
#if defined(KILN_FUZZ_PLIST)
    fuzzPropertyList(data, size);
#elif defined(KILN_FUZZ_SOUND)
    fuzzSound(data, size);
#elif defined(KILN_FUZZ_VALUES)
    fuzzValues(data, size);
#elif defined(KILN_FUZZ_ZIP_MEMBER)
    fuzzZipMember(data, size);
#endif
    return 0;
}

#if defined(KILN_FUZZ_SOUND)
// libsndfile leaks libvorbis's set-up on a failed open of a broken Ogg Vorbis file (a library fault);
// only allocations made by that function are hidden.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_info_init\n"; }
#endif
