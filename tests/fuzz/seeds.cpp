// Writes a small starting corpus for every fuzz program: one or two valid files of its format,
// made with the same fixture writers the tests use. The whole-image program starts from every
// image program's seeds; programs that read pretended GL extensions from a first byte get seeds
// with each set of extensions in front. Usage: fuzz_seeds <corpus root>.
#include "tests/support/core/PropertyListFixtures.h"
#include "tests/support/render/ImageFixtures.h"
#include "tests/support/scene/FontDescriptors.h"

#include <plist/plist.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using kiln::test::Bytes;
namespace fx = kiln::test;

namespace {

// Creates the corpus root and the program's own folder on every call and ignores what mkdir
// returns, so a folder that already exists is fine; any other failure shows up when fopen returns
// null.
bool writeSeed(const std::string& root, const char* target, const char* name, const Bytes& bytes)
{
    const std::string dir = root + "/" + target;
    mkdir(root.c_str(), 0755);
    mkdir(dir.c_str(), 0755);
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs even after a short write, so the FILE is always released, and its result counts
    // too, since buffered bytes can still fail to reach the file there.
    return std::fclose(f) == 0 && ok;
}

// A zip archive of one stored and one deflated member, laid out by hand.
Bytes zipArchive()
{
    // stored holds the bytes as they sit in the archive and content the bytes they unpack to,
    // which the CRC and the uncompressed size describe; in zip, method 0 means stored and 8 means
    // deflated.
    struct Member {
        std::string name;
        Bytes stored;
        Bytes content;
        uint16_t method;
    };
    const Bytes text(64, 'k');
    // Zip members hold raw deflate data, and -15 is zlib's window-bits value for that form, with
    // no zlib header or checksum.
    Bytes deflated = fx::deflateBytes(text, -15);
    const Member members[] = {{"a.txt", Bytes{'z', 'i', 'p'}, Bytes{'z', 'i', 'p'}, 0},
                              {"dir/b.txt", deflated, text, 8}};
    Bytes out, central;
    // Zip fields are little-endian: put32(b, 0x04034b50) appends the bytes 50 4B 03 04.
    auto put16 = [](Bytes& b, uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); };
    auto put32 = [&](Bytes& b, uint32_t v) { put16(b, v & 0xFFFF), put16(b, v >> 16); };
    for (const Member& m : members) {
        const uint32_t crc = uint32_t(crc32(0, m.content.data(), uInt(m.content.size())));
        // The member's local header starts at the current end of out, and its central directory
        // entry must point back to that offset.
        const uint32_t offset = uint32_t(out.size());
        // These fields appear in the same order in the local header and the central entry: version
        // needed 20, flags 0, method, time and date 0, CRC, compressed size, uncompressed size,
        // name length and extra length 0.
        auto common = [&](Bytes& b) {
            put16(b, 20), put16(b, 0), put16(b, m.method), put32(b, 0), put32(b, crc);
            put32(b, uint32_t(m.stored.size())), put32(b, uint32_t(m.content.size()));
            put16(b, uint16_t(m.name.size())), put16(b, 0);
        };
        put32(out, 0x04034b50);
        common(out);
        out.insert(out.end(), m.name.begin(), m.name.end());
        fx::append(out, m.stored);
        put32(central, 0x02014b50);
        // A central entry starts with an extra "version made by" field ahead of the shared fields.
        put16(central, 20);
        common(central);
        // After the shared fields come comment length, starting disk, internal attributes,
        // external attributes (32 bits) and the local header's offset.
        put16(central, 0), put16(central, 0), put16(central, 0), put32(central, 0), put32(central, offset);
        central.insert(central.end(), m.name.begin(), m.name.end());
    }
    // The end record needs the offset where the central directory begins, which is the end of the
    // last member's data.
    const uint32_t at = uint32_t(out.size());
    fx::append(out, central);
    // End record: signature, both disk numbers as one zero put32, then two entries on this disk
    // and two in all, matching the two members.
    put32(out, 0x06054b50), put32(out, 0), put16(out, 2), put16(out, 2);
    put32(out, uint32_t(central.size())), put32(out, at), put16(out, 0);
    return out;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A sound file written by libsndfile into memory-backed storage.
Bytes sound(int format, int frames)
{
    // libsndfile writes to a path, so mkstemp makes a unique empty file, its descriptor is closed,
    // and sf_open reopens it by name.
    char path[] = "/tmp/kiln-seed-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return {};
    close(fd);
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = format;
    Bytes out;
    if (SNDFILE* f = sf_open(path, SFM_WRITE, &info)) {
        std::vector<short> samples(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i)
            samples[size_t(i)] = short((i * 97) % 4000 - 2000);
        sf_write_short(f, samples.data(), frames);
        sf_close(f);
        // If sf_open fails, out stays empty, and main then treats the seed as unwritable.
        if (FILE* in = std::fopen(path, "rb")) {
            uint8_t chunk[4096];
            size_t n;
            while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
                out.insert(out.end(), chunk, chunk + n);
            std::fclose(in);
        }
    }
    // The temporary file is removed whether or not the write succeeded.
    std::remove(path);
    return out;
}

Bytes binaryPropertyList(const std::string& xml)
{
    // The XML text is parsed with libplist and written back out in binary form; a parse that
    // yields no root returns empty bytes, which main reports as an error.
    plist_t root = nullptr;
    plist_from_xml(xml.data(), uint32_t(xml.size()), &root);
    Bytes out;
    if (!root)
        return out;
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bin, &length);
    if (bin)
        out.assign(bin, bin + length);
    free(bin);
    plist_free(root);
    return out;
}

// A label input: kind, flags, width (two bytes), height, size, then the text.
Bytes labelInput(uint8_t kind, uint8_t flags, const std::string& textOfLabel)
{
    // Header bytes, as the label program reads them: width 120 + 0 × 256 = 120, height 60, and
    // font size 1 + 20 % 64 = 21; for a character map they give cells of 1 + 20 % 32 = 21 by 1 +
    // 60 % 32 = 29.
    Bytes out = {kind, flags, 120, 0, 60, 20};
    if (kind == 4) {
        // The metrics are a 4-byte line height, then eight 16-byte glyphs laid out like
        // InputFont::Glyph (width, advance, offset x, offset y); the offsets stay zero.
        Bytes metrics(4 + 8 * 16, 0);
        const float lineHeight = 20.0f, width = 10.0f;
        const int32_t advance = 11;
        std::memcpy(&metrics[0], &lineHeight, 4);
        for (size_t i = 0; i < 8; ++i) {
            std::memcpy(&metrics[4 + 16 * i], &width, 4);
            std::memcpy(&metrics[8 + 16 * i], &advance, 4);
        }
        fx::append(out, metrics);
    }
    fx::append(out, text(textOfLabel));
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <corpus root>\n");
        return 2;
    }
    const std::string root = argv[1];
    const Bytes rgba = fx::patternBytes(8 * 8 * 4, 1);
    const Bytes rgb = fx::patternBytes(8 * 8 * 3, 2);
    fx::PngOptions palette;
    palette.palette = {{255, 0, 0}, {0, 255, 0}};
    palette.transparency = {128};
    fx::PngOptions interlaced;
    interlaced.interlaced = true;
    // DXT1 takes 8 bytes per 4 × 4 block, so four levels of 8 × 8 (four blocks), 4 × 4, 2 × 2 and
    // 1 × 1 need 32 + 8 + 8 + 8 bytes, matching the four levels passed to ddsFile.
    Bytes dxt1Chain = fx::patternBytes(32 + 8 + 8 + 8, 3);
    // TGA type 2 is uncompressed true-colour, with 24 bits per pixel and descriptor 0x20 for a
    // top-left origin; the raw 8 × 8 × 3 pixels follow the header.
    Bytes tgaRaw = fx::tgaHeader(2, 8, 8, 24, 0x20, 3);
    fx::append(tgaRaw, rgb);
    // Type 10 is run-length true-colour: each 0x8F packet has its high bit set for a run of 0x0F +
    // 1 = 16 copies of one 4-byte pixel, so four packets fill 64 pixels, which is 8 × 8.
    Bytes tgaRle = fx::tgaHeader(10, 8, 8, 32, 0);
    for (int i = 0; i < 4; ++i)
        fx::append(tgaRle, {0x8F, uint8_t(i), 2, 3, 4});

    const std::string sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>frames</key><dict>"
        "<key>a.png</key><dict><key>frame</key><string>{{0,0},{8,8}}</string><key>offset</key><string>{0,0}</string>"
        "<key>rotated</key><true/><key>sourceSize</key><string>{8,8}</string></dict></dict>"
        "<key>metadata</key><dict><key>format</key><integer>2</integer><key>textureFileName</key>"
        "<string>sheet.png</string></dict></dict></plist>\n";
    const std::string aliases =
        "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>metadata</key><dict><key>version</key>"
        "<integer>1</integer></dict><key>filenames</key><dict><key>fuzz.png</key><string>other.png</string></dict>"
        "</dict></plist>\n";
    // Nesting at the reader's bound and just past it, a reference cycle and shared containers, which
    // mutation alone rarely builds. The lists nested far past the bound are the unit tests' and the
    // end-to-end runs': a seed of a megabyte slows every mutation sevenfold.
    const std::string cycle = fx::binaryArrays(2, [](size_t i) { return std::vector<uint64_t>{1 - i}; });
    // Each of 10 arrays holds the next twice: 2,047 arrays once every reference is copied. A chain
    // long enough to pass the bound on values would cost every mutation of it the walk up to it.
    const std::string shared = fx::binaryArrays(11, [](size_t i) {
        // Array i refers to array i + 1 twice, and the last array, number 10, is empty and ends
        // the chain.
        return i < 10 ? std::vector<uint64_t>{i + 1, i + 1} : std::vector<uint64_t>{};
    });
    // BMFont binary blocks: 2 common (15 bytes, byte 0 set to 24, the rest zero), 3 page names
    // each ending in NUL, 4 characters and 5 kerning pairs; the fnt_binary seed drops its first
    // four bytes because that program puts its own four in front.
    fx::Binary binaryFont;
    Bytes common(15, 0);
    common[0] = 24;
    binaryFont.block(2, common).block(3, text(std::string("page.png") + '\0'));
    binaryFont.block(4, fx::charRecord(65, 1, 2, 10, 12, -1, 3, 11)).block(5, fx::kerningRecord(65, 66, -3));

    // target names the corpus subfolder of one fuzz program, and name the file within it.
    struct Seed {
        std::string target;
        std::string name;
        Bytes bytes;
    } seeds[] = {
        {"png", "rgba.png", fx::encodePng(8, 8, PNG_COLOR_TYPE_RGBA, 8, rgba)},
        {"png", "palette.png", fx::encodePng(4, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 0, 1}, palette)},
        {"png", "interlaced.png", fx::encodePng(8, 8, PNG_COLOR_TYPE_RGB, 8, rgb, interlaced)},
        {"jpeg", "colour.jpg", fx::encodeJpeg(8, 8, 3, rgb)},
        {"jpeg", "grey.jpg", fx::encodeJpeg(8, 8, 1, Bytes(rgb.begin(), rgb.begin() + 64))},
        {"tiff", "rgba.tif", fx::encodeTiffRGBA(8, 8, rgba)},
        {"webp", "rgba.webp", fx::encodeWebpLossless(8, 8, rgba)},
        {"pvr", "v3.pvr", fx::pvr3File(fx::kPVR3RGBA8888, 4, 2, 3, fx::patternBytes(44), 2)},
        {"pvr", "v3-pvrtc.pvr", fx::pvr3File(2, 8, 8, 2, fx::patternBytes(64))},
        {"pvr", "v2.pvr", fx::pvr2File(0x10, 4, 4, fx::patternBytes(32 + 8 + 2 + 2))},
        {"etc1", "image.pkm", fx::pkmFile(6, 5, fx::patternBytes(32))},
        {"s3tc", "dxt1.dds", fx::ddsFile("DXT1", 8, 8, 4, dxt1Chain)},
        {"s3tc", "dxt5.dds", fx::ddsFile("DXT5", 6, 5, 1, fx::patternBytes(64))},
        {"atitc", "rgb.ktx", fx::ktxFile(0x8C92, 4, 4, {fx::patternBytes(8)}, Bytes(8, 'k'))},
        {"atitc", "alpha.ktx", fx::ktxFile(0x87EE, 8, 4, {fx::patternBytes(32), fx::patternBytes(16)})},
        {"tga", "raw.tga", tgaRaw},
        {"tga", "rle.tga", tgaRle},
        {"zip", "image.gz", fx::gzipBytes(rgb)},
        {"zip", "image.klz", fx::klzWrap(rgb)},
        {"blocks", "blocks", fx::patternBytes(3 + 16 * 16)},
        {"image", "sheet.pvr.gz", fx::gzipBytes(fx::pvr3File(fx::kPVR3RGBA8888, 8, 8, 1, rgba))},
        {"image", "image.png.klz", fx::klzWrap(fx::encodePng(8, 8, PNG_COLOR_TYPE_RGBA, 8, rgba))},
        {"image", "raw.tga", tgaRaw},
        {"fnt_text", "descriptor.fnt", text(fx::kTextDescriptor)},
        {"fnt_text", "descriptor-crlf.fnt", text(fx::crlf(fx::kTextDescriptor))},
        {"fnt_binary", "descriptor", Bytes(binaryFont.bytes.begin() + 4, binaryFont.bytes.end())},
        {"plist", "sheet.plist", text(sheet)},
        {"plist", "sheet.bplist", binaryPropertyList(sheet)},
        {"plist", "aliases.plist", text(aliases)},
        {"plist", "nested-at-bound.plist", text(fx::nestedXmlArrays(256, "<integer>1</integer>"))},
        {"plist", "nested-past-bound.plist", text(fx::nestedXmlArrays(257))},
        {"plist", "nested-at-bound.bplist", text(fx::nestedBinaryArrays(256))},
        {"plist", "cycle.bplist", text(cycle)},
        {"plist", "shared.bplist", text(shared)},
        {"sound", "pcm.wav", sound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 400)},
        {"sound", "tone.mp3", sound(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2400)},
        {"sound", "tone.ogg", sound(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2400)},
        {"values", "rect", text("{{1.5,-2},{3e2,4}}")},
        {"values", "number", text("3.14159265")},
        {"values", "utf8", text("caf\xC3\xA9 \xE4\xB8\x80 \xF0\x9F\x98\x80")},
        {"values", "base64", text("a2lsbiBmdXp6")},
        {"zip_member", "pack.zip", zipArchive()},
        {"label", "truetype", labelInput(0, 0x25, "Gorbel, level 1\nthe line wraps")},
        {"label", "bitmap", labelInput(1, 0x19, "AV kerning \xE4\xB8\x80")},
        {"label", "charmap", labelInput(2, 0x00, "0123")},
        {"label", "platform", labelInput(3, 0x15, "Platform text")},
        {"label", "metrics", labelInput(4, 0x25, "abc def gh\nabc")},
    };
    // The whole-image program starts from every image program's seeds.
    const std::set<std::string> images = {"png", "jpeg", "tiff", "webp", "pvr", "etc1", "s3tc", "atitc", "tga", "zip"};
    // The copies for the whole-image program get names prefixed with their source target, so
    // "tga-raw.tga" does not overwrite the image program's own "raw.tga".
    std::vector<Seed> all(std::begin(seeds), std::end(seeds));
    for (const Seed& seed : seeds)
        if (images.count(seed.target))
            all.push_back({"image", seed.target + "-" + seed.name, seed.bytes});
    // Programs whose first byte chooses the GL extensions: each seed with none and with all of them.
    const std::set<std::string> extensionByte = {"pvr", "s3tc", "atitc", "image"};
    // The loop runs over all, so the copies made for the whole-image program also get both
    // extension forms.
    for (const Seed& seed : all) {
        std::vector<Bytes> forms{seed.bytes};
        if (extensionByte.count(seed.target)) {
            // Byte 0x00 turns on no extension, and 0x1F sets bits 0 to 4, which turns on all five
            // names in chooseExtensions.
            forms.assign(2, Bytes{0x00});
            forms[1][0] = 0x1F;
            fx::append(forms[0], seed.bytes);
            fx::append(forms[1], seed.bytes);
        }
        for (size_t i = 0; i < forms.size(); ++i) {
            const std::string name = seed.name + (i ? "-all-extensions" : "");
            // An empty seed from a failed sound or property-list writer stops the run with status
            // 1, which is kept apart from the usage error's 2.
            if (seed.bytes.empty() || !writeSeed(root, seed.target.c_str(), name.c_str(), forms[i])) {
                std::fprintf(stderr, "fuzz_seeds: cannot write %s/%s\n", seed.target.c_str(), name.c_str());
                return 1;
            }
        }
    }
    return 0;
}
