// Files the baker writes besides the sheets: fonts with their fontconfig file, and the statistics
// characters image embedded into the engine.
#include "tools/bake/Bake.h"
#include "tools/bake/Draw.h"

#include <fontconfig/fontconfig.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace bake {

// Writes to a sibling ".tmp" file and renames it over path only when every byte was written and
// the close succeeded. A failed bake therefore leaves any earlier file at path as it was. On
// failure the temporary file is removed and false is returned after the reason is printed.
bool writeFile(const std::string& path, const void* data, size_t size)
{
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "bake: cannot create %s: %s\n", tmp.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose runs even when fwrite fell short, so the handle is always released. Its result counts
    // too, because buffered data is only flushed there.
    ok = (std::fclose(f) == 0) && ok;
    // The rename is attempted only when both the write and the close succeeded; the &&
    // short-circuits otherwise.
    ok = ok && std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::fprintf(stderr, "bake: cannot write %s\n", path.c_str());
        std::remove(tmp.c_str());
    }
    return ok;
}

// Creates every prefix of path that ends just before a '/', then the whole path, much like mkdir
// -p. For "out/a/b" it makes "out", "out/a" and "out/a/b". A directory that already exists
// (EEXIST) is not an error, so the function can be called again on the same tree.
bool makeDirs(const std::string& path)
{
    // Starting at 1 skips a leading '/', so an absolute path never asks for the empty prefix. When
    // i equals the size, the whole path is taken once, whether or not it ends in a slash.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/')
            continue;
        std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "bake: cannot create %s: %s\n", part.c_str(), std::strerror(errno));
            return false;
        }
    }
    return true;
}

// Appends the whole file to out in 64 KiB reads; out is not cleared first. Returns false when the
// file cannot be opened or a read error occurs.
static bool readFile(const std::string& path, std::vector<unsigned char>& out)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    // fread returns 0 both at end of file and on error, so ferror is what tells the two apart.
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// The installed file of a family's face at exactly `weight`, found through fontconfig; "" when it
// is not installed (fontconfig always answers with some font: the family and weight are compared).
static std::string fontFile(const char* familyName, int weight)
{
    std::string file;
    FcPattern* want =
        FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, familyName, FC_WEIGHT, FcTypeInteger, weight, FC_SLANT,
                       FcTypeInteger, FC_SLANT_ROMAN, FC_WIDTH, FcTypeInteger, FC_WIDTH_NORMAL, nullptr);
    // The request is completed with the configured and the default values before matching, which
    // FcFontMatch expects of its pattern.
    FcConfigSubstitute(nullptr, want, FcMatchPattern);
    FcDefaultSubstitute(want);
    FcResult result;
    FcPattern* got = FcFontMatch(nullptr, want, &result);
    FcChar8* family = nullptr;
    FcChar8* path = nullptr;
    int gotWeight = 0;
    bool named = false;
    // A matched font may carry several family names; it counts as named when any one of them
    // equals familyName exactly (strcmp is case-sensitive).
    for (int i = 0; got && FcPatternGetString(got, FC_FAMILY, i, &family) == FcResultMatch; ++i)
        named = named || std::strcmp(reinterpret_cast<char*>(family), familyName) == 0;
    // Only the first weight and file values are read. A nearby weight, such as semibold found when
    // bold was asked for, yields "".
    if (named && FcPatternGetInteger(got, FC_WEIGHT, 0, &gotWeight) == FcResultMatch && gotWeight == weight &&
        FcPatternGetString(got, FC_FILE, 0, &path) == FcResultMatch)
        file = reinterpret_cast<char*>(path);
    if (got)
        FcPatternDestroy(got);
    FcPatternDestroy(want);
    return file;
}

// The game asks for its two fonts by name. The bundle carries a rounded display face, Quicksand, in
// its medium and bold weights; the fontconfig file gives each copy the game's name as an extra family
// while it is scanned, so a lookup of "ceriph 07_55" finds a font of exactly that family, and adds
// aliases for configurations that see the system's Quicksand only.
bool bakeFonts(const std::string& fontsDir)
{
    // Each face pairs the name the game asks for with the installed family and weight used to find
    // the source file. It also gives the file name of the copy and the fontconfig weight constant
    // written into the alias.
    struct Face {
        const char* game;
        const char* family; // as the installed file names it
        const char* file;
        int weight;
        const char* weightName;
    };
    const Face faces[] = {{"ceriph 07_55", "Quicksand Medium", "Quicksand-Medium.ttf", FC_WEIGHT_MEDIUM, "medium"},
                          {"ceriph 07_65", "Quicksand", "Quicksand-Bold.ttf", FC_WEIGHT_BOLD, "bold"}};
    // With prefix "relative", fontconfig scans the folder that holds this fonts.conf, so the
    // copied files are found wherever that folder ends up.
    std::string conf = "<?xml version=\"1.0\"?>\n"
                       "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                       "<!-- The game's fonts. Load with FcConfigParseAndLoad; font files are in this folder. -->\n"
                       "<fontconfig>\n"
                       "  <dir prefix=\"relative\">.</dir>\n";
    // A missing face stops the bake before fonts.conf is written; a face copied earlier stays in
    // fontsDir.
    for (const Face& face : faces) {
        std::string src = fontFile(face.family, face.weight);
        std::vector<unsigned char> bytes;
        if (src.empty() || !readFile(src, bytes)) {
            std::fprintf(stderr, "bake: %s (weight %d) is not installed (fonts-quicksand)\n", face.family, face.weight);
            return false;
        }
        if (!writeFile(fontsDir + "/" + face.file, bytes.data(), bytes.size()))
            return false;
        // The first match runs at scan time: a file whose path contains "/" plus the file name,
        // and whose family is the installed one, gets the game's name appended as its last family.
        // The second match runs on queries: a request for the game's name also tries the installed
        // family weakly and forces the face's weight.
        conf += std::string("  <match target=\"scan\">\n"
                            "    <test name=\"file\" compare=\"contains\"><string>/") +
                face.file +
                "</string></test>\n"
                "    <test name=\"family\"><string>" +
                face.family +
                "</string></test>\n"
                "    <edit name=\"family\" mode=\"append_last\"><string>" +
                face.game +
                "</string></edit>\n"
                "  </match>\n"
                "  <match target=\"pattern\">\n"
                "    <test name=\"family\"><string>" +
                face.game +
                "</string></test>\n"
                "    <edit name=\"family\" mode=\"append\" binding=\"weak\"><string>" +
                face.family +
                "</string></edit>\n"
                "    <edit name=\"weight\" mode=\"assign\" binding=\"strong\"><const>" +
                face.weightName +
                "</const></edit>\n"
                "  </match>\n";
    }
    conf += "</fontconfig>\n";
    // fonts.conf is written last, only once both font copies exist.
    return writeFile(fontsDir + "/fonts.conf", conf.data(), conf.size());
}

// The PNG encoder's write callback: each chunk is appended to the vector passed as closure, and it
// always reports success.
static cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    auto* out = static_cast<std::vector<unsigned char>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// 12 x 32 cells for '.' to '~' in one row: white DejaVu Sans Mono Bold with a dark edge, transparent
// where a character has no ink.
bool writeStatsImageSource(const std::string& path)
{
    // In ASCII, '.' is 46 and '~' is 126, so count is 81 and the strip is 972 x 32 pixels.
    const int cellW = 12, cellH = 32, first = '.', last = '~';
    const int count = last - first + 1;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cellW * count, cellH);
    cairo_t* cr = cairo_create(s);
    cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 18);
    for (int c = first; c <= last; ++c) {
        char str[2] = {static_cast<char>(c), 0};
        cairo_text_extents_t e;
        // Each character is measured so it can be centred in its 12-pixel cell by its advance. For
        // example, an advance of 11 starts the glyph half a pixel into the cell.
        cairo_text_extents(cr, str, &e);
        double x = (c - first) * cellW + (cellW - e.x_advance) / 2;
        // The clip is set per character inside save/restore. This keeps the outline from spilling
        // into a neighbouring cell, and the clip is dropped before the next character.
        cairo_save(cr);
        cairo_rectangle(cr, (c - first) * cellW, 0, cellW, cellH);
        cairo_clip(cr);
        // 23 is the baseline, measured from the top of the 32-pixel cell.
        cairo_move_to(cr, x, 23);
        cairo_text_path(cr, str);
        cairo_set_line_width(cr, 2);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
        // The 2-pixel outline is stroked first with the path kept, then the white fill covers its
        // inner half. Only the outer pixel of the stroke remains as the dark edge.
        cairo_stroke_preserve(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    std::vector<unsigned char> png;
    // The PNG is encoded into memory so its bytes can be emitted as a C array instead of a file.
    bool ok = cairo_surface_write_to_png_stream(s, appendBytes, &png) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    if (!ok)
        return false;

    // The generated source includes StatsImage.h and defines getStatsDigitsImage and
    // getStatsDigitsImageSize over one byte array.
    std::string src =
        "// Generated by tools/bake: the statistics characters image (PNG, 12 x 32 cells from '.' to '~').\n"
        "#include \"kiln/scene/main/StatsImage.h\"\n\n"
        "namespace kiln {\n\n"
        "static const unsigned char statsDigitsImage[] = {";
    // Eight chars hold the longest entry, " 255,", plus its terminator.
    char num[8];
    // Twenty decimal bytes per line. The comma after the last byte is allowed in a C++ initializer
    // list.
    for (size_t i = 0; i < png.size(); ++i) {
        if (i % 20 == 0)
            src += "\n   ";
        std::snprintf(num, sizeof num, " %u,", png[i]);
        src += num;
    }
    src += "\n};\n\n"
           "const unsigned char* getStatsDigitsImage() { return statsDigitsImage; }\n"
           "size_t getStatsDigitsImageSize() { return sizeof statsDigitsImage; }\n\n"
           "} // namespace kiln\n";
    return writeFile(path, src.data(), src.size());
}

} // namespace bake
