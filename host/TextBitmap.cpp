#include "host/TextBitmap.h"

#include "host/Folders.h"
#include "host/Log.h"
#include "host/RegularFile.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_SIZES_H
#include FT_STROKER_H

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace host {

namespace {

// One rendered glyph: coverage bytes, row by row, placed relative to the pen on the baseline.
struct GlyphImage {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> coverage;
};

struct Advance {
    FT_UInt glyph = 0;
    FT_Pos advance = 0; // 26.6
};

// Rendered glyphs kept per font; a font that collects more than this starts again.
constexpr size_t kMaxCachedGlyphs = 4096;

} // namespace

struct TextFont {
    FT_Face face = nullptr;
    FT_Size size = nullptr;
    double lineHeight = 0.0;
    double ascender = 0.0;
    std::unordered_map<char32_t, Advance> advances;
    // Key: glyph index in the high half, stroke radius (26.6, 0 for a fill) in the low half.
    std::unordered_map<uint64_t, GlyphImage> glyphs;
};

namespace {

// ---- Font files and the bundle's font folder -----------------------------------------------------

constexpr size_t kMaxFontRulesBytes = size_t(1) << 20;

// FreeType reads a face through a descriptor opened here, without blocking, rather than opening the
// path itself, which would block on a FIFO standing in a font's place. Lives as long as the face.
struct FaceStream {
    FaceStream() { stream.descriptor.value = -1; }
    ~FaceStream()
    {
        if (stream.descriptor.value >= 0)
            close(int(stream.descriptor.value));
    }
    FaceStream(const FaceStream&) = delete;
    FaceStream& operator=(const FaceStream&) = delete;

    FT_StreamRec stream{};
};

unsigned long readFaceStream(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count)
{
    if (count == 0) // a seek: 0 when it lands inside the file
        return offset > stream->size ? 1 : 0;
    size_t done = 0;
    while (done < count) {
        const ssize_t n = pread(int(stream->descriptor.value), buffer + done, count - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return done;
}

void closeFaceStream(FT_Stream stream)
{
    close(int(stream->descriptor.value));
    stream->descriptor.value = -1;
}

// Face index of the font file at path, read through holder, which must outlive it. Null when the
// file cannot be used, and *cause then says why.
FT_Face openFace(FT_Library library, const std::string& path, FT_Long index, FaceStream& holder, std::string* cause)
{
    const int fd = openRegularFile(path, O_RDONLY, cause);
    if (fd < 0)
        return nullptr;
    holder.stream.descriptor.value = fd;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *cause = errorWords(errno);
        return nullptr;
    }
    if (st.st_size == 0) {
        *cause = "an empty font";
        return nullptr;
    }
    holder.stream.size = static_cast<unsigned long>(st.st_size);
    holder.stream.read = readFaceStream;
    holder.stream.close = closeFaceStream;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = &holder.stream;
    FT_Face face = nullptr;
    if (!library || FT_Open_Face(library, &args, index, &face) != 0) {
        *cause = "not a font FreeType can read";
        return nullptr;
    }
    return face;
}

std::string lowerCase(const std::string& text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

bool hasFontSuffix(const std::string& name)
{
    const std::string suffix = name.size() > 4 ? lowerCase(name.substr(name.size() - 4)) : "";
    return suffix == ".ttf" || suffix == ".otf" || suffix == ".ttc";
}

// fonts.conf of the folder, parsed into config, without the element by which the bundle's rules
// name their own folder: fontconfig 2.14 resolves <dir prefix="relative">.</dir> by leaking the
// path it builds, so the folder's fonts are added one by one instead (addFontFiles). The rules'
// text, or "" when there are none to use, reported.
std::string loadFontRules(FcConfig* config, const std::string& folder)
{
    const std::string path = folder + "/fonts.conf";
    std::string cause;
    std::string rules;
    const int fd = openRegularFile(path, O_RDONLY, &cause);
    if (fd >= 0) {
        char buffer[65536];
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                cause = errorWords(errno);
            if (n <= 0 || rules.size() > kMaxFontRulesBytes)
                break;
            rules.append(buffer, size_t(n));
        }
        close(fd);
        if (cause.empty() && rules.empty())
            cause = "empty";
        else if (cause.empty() && rules.size() > kMaxFontRulesBytes)
            cause = "larger than 1 MiB";
    }
    if (cause.empty()) {
        static const std::string ownFolder = "<dir prefix=\"relative\">.</dir>";
        for (size_t at = rules.find(ownFolder); at != std::string::npos; at = rules.find(ownFolder, at))
            rules.erase(at, ownFolder.size());
        // Only a parse that complains answers whether the rules parsed (fontconfig then writes a line
        // of its own besides its parser's).
        if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rules.c_str()), FcTrue))
            cause = "not a configuration fontconfig can parse";
    }
    if (cause.empty())
        return rules;
    reportAssetFault(path.c_str(), cause.c_str());
    return std::string();
}

// The font files the rules name: each of their strings that is a plain file name with a font's
// suffix, after the "/" with which a test of a font's path writes it.
std::set<std::string> fontFilesNamed(const std::string& rules)
{
    std::set<std::string> names;
    static const std::string open = "<string>";
    static const std::string close = "</string>";
    for (size_t at = rules.find(open); at != std::string::npos; at = rules.find(open, at)) {
        at += open.size();
        const size_t end = rules.find(close, at);
        if (end == std::string::npos)
            break;
        std::string name = rules.substr(at, end - at);
        if (!name.empty() && name[0] == '/')
            name.erase(0, 1);
        if (name.find('/') == std::string::npos && hasFontSuffix(name))
            names.insert(name);
        at = end + close.size();
    }
    return names;
}

// Each font file the rules name or the folder holds, checked: those FreeType can read join config's
// application fonts, every other is reported with its cause. fontconfig would block on a FIFO as it
// scans a folder, so it is given only files checked here.
void addFontFiles(FcConfig* config, FT_Library library, const std::string& folder, const std::string& rules)
{
    std::set<std::string> names = fontFilesNamed(rules);
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (hasFontSuffix(entry->d_name))
                names.insert(entry->d_name);
        }
        closedir(dir);
    }
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        FaceStream holder;
        std::string cause;
        FT_Face face = openFace(library, path, 0, holder, &cause);
        if (!face) {
            reportAssetFault(path.c_str(), cause.c_str());
            continue;
        }
        FT_Done_Face(face);
        FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str()));
    }
}

} // namespace

void checkFontFolder(const std::string& folder)
{
    FcConfig* config = FcConfigCreate();
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        library = nullptr;
    if (config)
        addFontFiles(config, library, folder, loadFontRules(config, folder));
    if (config)
        FcConfigDestroy(config);
    if (library)
        FT_Done_FreeType(library);
}

namespace {

// ---- The text service ----------------------------------------------------------------------------

struct FontFile {
    std::string path;
    int index = 0;
    bool operator<(const FontFile& other) const { return path != other.path ? path < other.path : index < other.index; }
};

class TextService {
public:
    static TextService& instance()
    {
        // Lives to the end of the process with its faces; the library memory is reclaimed at exit.
        static TextService* service = new TextService();
        return *service;
    }

    // At exit: the fontconfig configuration, whose patterns hold their parts by offsets a leak
    // checker cannot follow, is destroyed so that none of it is taken for a leak. Fonts already
    // resolved keep working; new names resolve to nothing from here on.
    static void releaseFontconfig()
    {
        TextService& service = instance();
        if (service._config)
            FcConfigDestroy(service._config);
        service._config = nullptr;
    }

    const TextFont* font(const std::string& name, float size)
    {
        if (!_library || !(size > 0.0f) || size > kMaxTextFontSize)
            return nullptr;
        const FontFile* file = resolve(name);
        return file ? sized(*file, size) : nullptr;
    }

    const TextFont* systemFont(float size)
    {
        if (!_library || !(size > 0.0f) || size > kMaxTextFontSize)
            return nullptr;
        if (!_systemResolved) {
            _systemResolved = true;
            _hasSystem = match("sans-serif", nullptr, _system);
        }
        return _hasSystem ? sized(_system, size) : nullptr;
    }

    FT_Stroker stroker(FT_Fixed radius)
    {
        if (!_stroker && FT_Stroker_New(_library, &_stroker) != 0)
            return nullptr;
        FT_Stroker_Set(_stroker, radius, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
        return _stroker;
    }

private:
    TextService()
    {
        if (FT_Init_FreeType(&_library) != 0)
            _library = nullptr;
        _config = FcInitLoadConfig();
        if (!_config)
            return;
        std::atexit(releaseFontconfig);
        const std::string fonts = bundleRoot() + "/fonts";
        const std::string rules = loadFontRules(_config, fonts);
        // The rules are in place before any font is scanned, so that their scan-time edits reach the
        // system's fonts and the bundle's alike.
        FcConfigBuildFonts(_config);
        addFontFiles(_config, _library, fonts, rules);
    }

    static std::string lower(const std::string& text) { return lowerCase(text); }

    static bool hasName(FcPattern* pattern, const char* object, const std::string& want)
    {
        FcChar8* value = nullptr;
        for (int i = 0; FcPatternGetString(pattern, object, i, &value) == FcResultMatch; ++i)
            if (lower(reinterpret_cast<const char*>(value)) == want)
                return true;
        return false;
    }

    static bool fileOf(FcPattern* pattern, FontFile& out)
    {
        FcChar8* path = nullptr;
        int index = 0;
        if (FcPatternGetString(pattern, FC_FILE, 0, &path) != FcResultMatch)
            return false;
        if (FcPatternGetInteger(pattern, FC_INDEX, 0, &index) != FcResultMatch)
            index = 0;
        out.path = reinterpret_cast<const char*>(path);
        out.index = index;
        return true;
    }

    // fontconfig's best match for the family. With exactName, the match counts only when one of its
    // families, full names or PostScript names is that name: fontconfig always answers something.
    bool match(const char* family, const std::string* exactName, FontFile& out)
    {
        if (!_config)
            return false;
        FcPattern* want = FcPatternCreate();
        FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
        FcConfigSubstitute(_config, want, FcMatchPattern);
        FcDefaultSubstitute(want);
        FcResult result = FcResultNoMatch;
        FcPattern* got = FcFontMatch(_config, want, &result);
        bool ok = false;
        if (got) {
            ok = (!exactName || hasName(got, FC_FAMILY, *exactName) || hasName(got, FC_FULLNAME, *exactName) ||
                  hasName(got, FC_POSTSCRIPT_NAME, *exactName)) &&
                 fileOf(got, out);
            FcPatternDestroy(got);
        }
        FcPatternDestroy(want);
        return ok;
    }

    // A font listed under the full or PostScript name.
    bool listed(const char* object, const std::string& name, FontFile& out)
    {
        if (!_config)
            return false;
        FcPattern* want = FcPatternCreate();
        FcPatternAddString(want, object, reinterpret_cast<const FcChar8*>(name.c_str()));
        FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
        FcFontSet* set = FcFontList(_config, want, objects);
        bool ok = false;
        if (set) {
            for (int i = 0; i < set->nfont && !ok; ++i)
                ok = fileOf(set->fonts[i], out);
            FcFontSetDestroy(set);
        }
        FcObjectSetDestroy(objects);
        FcPatternDestroy(want);
        return ok;
    }

    const FontFile* resolve(const std::string& name)
    {
        const std::string key = lower(name);
        auto found = _names.find(key);
        if (found == _names.end()) {
            FontFile file;
            const bool ok = !key.empty() && (match(name.c_str(), &key, file) || listed(FC_FULLNAME, name, file) ||
                                             listed(FC_POSTSCRIPT_NAME, name, file));
            found = _names.emplace(key, std::make_pair(ok, file)).first;
        }
        return found->second.first ? &found->second.second : nullptr;
    }

    FT_Face face(const FontFile& file)
    {
        auto found = _faces.find(file);
        if (found != _faces.end())
            return found->second;
        auto holder = std::make_unique<FaceStream>();
        std::string ignored; // the bundle's fonts were named as the service started; the rest are the system's
        FT_Face face = openFace(_library, file.path, file.index, *holder, &ignored);
        if (face) {
            if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 && face->num_charmaps > 0)
                FT_Set_Charmap(face, face->charmaps[0]);
            _streams.push_back(std::move(holder));
        }
        _faces.emplace(file, face); // a file FreeType refuses is not tried again
        return face;
    }

    const TextFont* sized(const FontFile& file, float size)
    {
        FT_Face f = face(file);
        if (!f)
            return nullptr;
        const FT_F26Dot6 size64 = FT_F26Dot6(std::lround(double(size) * 64.0));
        auto key = std::make_pair(f, size64);
        auto found = _fonts.find(key);
        if (found != _fonts.end())
            return found->second.get();
        auto font = std::make_unique<TextFont>();
        font->face = f;
        if (FT_New_Size(f, &font->size) != 0 || FT_Activate_Size(font->size) != 0 ||
            FT_Set_Char_Size(f, 0, size64, 72, 72) != 0) {
            if (font->size)
                FT_Done_Size(font->size);
            return nullptr;
        }
        font->lineHeight = double(font->size->metrics.height) / 64.0;
        font->ascender = double(font->size->metrics.ascender) / 64.0;
        if (font->lineHeight <= 0.0) {
            FT_Done_Size(font->size);
            return nullptr;
        }
        return _fonts.emplace(key, std::move(font)).first->second.get();
    }

    FT_Library _library = nullptr;
    FcConfig* _config = nullptr;
    FT_Stroker _stroker = nullptr;
    std::unordered_map<std::string, std::pair<bool, FontFile>> _names;
    std::map<FontFile, FT_Face> _faces;
    std::vector<std::unique_ptr<FaceStream>> _streams; // one a face, as long as it
    std::map<std::pair<FT_Face, FT_F26Dot6>, std::unique_ptr<TextFont>> _fonts;
    bool _systemResolved = false;
    bool _hasSystem = false;
    FontFile _system;
};

// ---- Text ----------------------------------------------------------------------------------------

// UTF-8 to code points; every malformed, overlong, surrogate or out-of-range sequence becomes U+FFFD.
std::u32string decodeUTF8(const char* text)
{
    std::u32string out;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        const unsigned char b = *s;
        int extra = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if (b < 0x80) {
            out.push_back(b);
            ++s;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1, cp = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, cp = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, cp = b & 0x07, min = 0x10000;
        } else {
            out.push_back(0xFFFD);
            ++s;
            continue;
        }
        int i = 1;
        for (; i <= extra; ++i) {
            if ((s[i] & 0xC0) != 0x80)
                break;
            cp = (cp << 6) | (s[i] & 0x3F);
        }
        if (i <= extra) { // cut short: the bytes read so far are one bad character
            out.push_back(0xFFFD);
            s += i;
            continue;
        }
        s += extra + 1;
        out.push_back(cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? char32_t(0xFFFD) : cp);
    }
    return out;
}

bool isBreakSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }
bool isNewline(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

const Advance& advanceOf(TextFont& font, char32_t c)
{
    auto found = font.advances.find(c);
    if (found != font.advances.end())
        return found->second;
    Advance a;
    a.glyph = FT_Get_Char_Index(font.face, c);
    FT_Activate_Size(font.size);
    if (FT_Load_Glyph(font.face, a.glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0)
        a.advance = font.face->glyph->advance.x;
    return font.advances.emplace(c, a).first->second;
}

FT_Pos kerning(const TextFont& font, FT_UInt left, FT_UInt right)
{
    if (!left || !right || !FT_HAS_KERNING(font.face))
        return 0;
    FT_Activate_Size(font.size);
    FT_Vector k{0, 0};
    return FT_Get_Kerning(font.face, left, right, FT_KERNING_DEFAULT, &k) == 0 ? k.x : 0;
}

struct Line {
    size_t start = 0;
    size_t end = 0;
    FT_Pos width = 0; // 26.6, trailing spaces left out
};

// Lines broken at newlines and wrapped at word boundaries within maxWidth; a word wider than the
// line breaks between characters. Every line holds at least one character, so this always ends.
std::vector<Line> layout(TextFont& font, const std::u32string& text, double maxWidth)
{
    const double limit = std::min(std::max(maxWidth, 0.0), 1e15) * 64.0;
    std::vector<Line> lines;
    size_t i = 0;
    const size_t n = text.size();
    while (true) {
        size_t paragraphEnd = i;
        while (paragraphEnd < n && !isNewline(text[paragraphEnd]))
            ++paragraphEnd;
        size_t lineStart = i;
        do {
            FT_Pos pen = 0;
            FT_Pos inkEnd = 0;        // pen after the last character that is not a space
            FT_Pos inkBeforeWord = 0; // inkEnd where the last word after a space begins
            FT_UInt previous = 0;
            size_t wordStart = lineStart; // where the last word after a space begins
            size_t j = lineStart;
            size_t next = paragraphEnd;
            FT_Pos width = 0;
            for (; j < paragraphEnd; ++j) {
                const Advance& a = advanceOf(font, text[j]);
                const FT_Pos step = kerning(font, previous, a.glyph) + a.advance;
                previous = a.glyph;
                if (isBreakSpace(text[j])) { // spaces hang past the edge
                    pen += step;
                    wordStart = j + 1;
                    inkBeforeWord = inkEnd;
                    continue;
                }
                if (double(pen + step) > limit && j > lineStart) {
                    next = wordStart > lineStart ? wordStart : j;
                    width = wordStart > lineStart ? inkBeforeWord : inkEnd;
                    break;
                }
                pen += step;
                inkEnd = pen;
            }
            if (j == paragraphEnd) {
                next = paragraphEnd;
                width = inkEnd;
            }
            lines.push_back(Line{lineStart, next, width});
            lineStart = next;
        } while (lineStart < paragraphEnd);
        if (paragraphEnd >= n)
            break;
        // "\r\n" is one break.
        i = paragraphEnd +
            ((text[paragraphEnd] == '\r' && paragraphEnd + 1 < n && text[paragraphEnd + 1] == '\n') ? 2 : 1);
    }
    return lines;
}

// How many of count lines fit whole in height (compared as doubles: the height may be huge).
size_t wholeLinesIn(const TextFont& font, size_t count, double height)
{
    const double fit = std::floor(std::max(height, 0.0) / font.lineHeight + 1e-9);
    return fit < double(count) ? size_t(fit) : count;
}

// Coverage of a rendered bitmap, honouring its pitch (padded or bottom-up rows) and its pixel mode.
bool copyCoverage(const FT_Bitmap& bitmap, GlyphImage& out)
{
    out.width = int(bitmap.width);
    out.height = int(bitmap.rows);
    out.coverage.assign(size_t(out.width) * size_t(out.height), 0);
    if (out.width == 0 || out.height == 0)
        return true;
    const int pitch = bitmap.pitch;
    const unsigned char* first = pitch >= 0 ? bitmap.buffer : bitmap.buffer + size_t(-pitch) * (bitmap.rows - 1);
    for (int y = 0; y < out.height; ++y) {
        const unsigned char* row = first + std::ptrdiff_t(y) * pitch;
        unsigned char* dst = out.coverage.data() + size_t(y) * size_t(out.width);
        switch (bitmap.pixel_mode) {
        case FT_PIXEL_MODE_GRAY:
            if (bitmap.num_grays == 256)
                std::memcpy(dst, row, size_t(out.width));
            else
                for (int x = 0; x < out.width; ++x)
                    dst[x] = (unsigned char)(row[x] * 255 / std::max(1, int(bitmap.num_grays) - 1));
            break;
        case FT_PIXEL_MODE_MONO:
            for (int x = 0; x < out.width; ++x)
                dst[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            break;
        default:
            return false;
        }
    }
    return true;
}

const GlyphImage* glyphImage(TextFont& font, FT_UInt glyph, FT_Fixed strokeRadius)
{
    const uint64_t key = (uint64_t(glyph) << 32) | uint64_t(uint32_t(strokeRadius));
    auto found = font.glyphs.find(key);
    if (found != font.glyphs.end())
        return &found->second;
    if (font.glyphs.size() >= kMaxCachedGlyphs)
        font.glyphs.clear();
    GlyphImage image;
    FT_Activate_Size(font.size);
    FT_Glyph g = nullptr;
    bool ok = FT_Load_Glyph(font.face, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0 &&
              FT_Get_Glyph(font.face->glyph, &g) == 0;
    if (ok && strokeRadius > 0) {
        FT_Stroker stroker = TextService::instance().stroker(strokeRadius);
        ok = stroker && g->format == FT_GLYPH_FORMAT_OUTLINE && FT_Glyph_Stroke(&g, stroker, 1) == 0;
    }
    if (ok && FT_Glyph_To_Bitmap(&g, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
        auto* bitmap = reinterpret_cast<FT_BitmapGlyph>(g);
        image.left = bitmap->left;
        image.top = bitmap->top;
        if (!copyCoverage(bitmap->bitmap, image))
            image = GlyphImage();
    }
    if (g)
        FT_Done_Glyph(g);
    return &font.glyphs.emplace(key, std::move(image)).first->second;
}

// Source-over of one colour at the given coverage onto premultiplied RGBA.
void blend(unsigned char* dst, const unsigned char color[3], unsigned cover)
{
    const unsigned rest = 255 - cover;
    for (int c = 0; c < 3; ++c)
        dst[c] = (unsigned char)((color[c] * cover + 127) / 255 + (dst[c] * rest + 127) / 255);
    dst[3] = (unsigned char)(cover + (dst[3] * rest + 127) / 255);
}

unsigned char toByte(float v) { return (unsigned char)std::lround(std::min(std::max(v, 0.0f), 1.0f) * 255.0f); }

} // namespace

const TextFont* fontWithName(const std::string& name, float size) { return TextService::instance().font(name, size); }

const TextFont* systemFontOfSize(float size) { return TextService::instance().systemFont(size); }

std::string fontFamilyName(const TextFont* font)
{
    return font && font->face->family_name ? font->face->family_name : "";
}

double fontLineHeight(const TextFont* font) { return font ? font->lineHeight : 0.0; }

TextExtent sizeWithFont(const char* utf8, const TextFont* font, double maxWidth, double maxHeight)
{
    TextExtent extent;
    if (!utf8 || !font)
        return extent;
    auto& f = const_cast<TextFont&>(*font);
    const std::u32string text = decodeUTF8(utf8);
    const std::vector<Line> lines = layout(f, text, maxWidth);
    const size_t count = std::max<size_t>(1, wholeLinesIn(f, lines.size(), maxHeight));
    FT_Pos widest = 0;
    for (size_t i = 0; i < count; ++i)
        widest = std::max(widest, lines[i].width);
    extent.width = double(widest) / 64.0;
    extent.height = double(count) * f.lineHeight;
    return extent;
}

void drawTextInRect(TextCanvas& canvas, const char* utf8, const TextFont* font, double x, double y, double rectWidth,
                    double rectHeight, TextAlignment alignment, const TextPaint& paint)
{
    if (!utf8 || !font || !canvas.pixels || canvas.width <= 0 || canvas.height <= 0)
        return;
    auto& f = const_cast<TextFont&>(*font);
    const std::u32string text = decodeUTF8(utf8);
    const std::vector<Line> lines = layout(f, text, rectWidth);
    const size_t count = wholeLinesIn(f, lines.size(), rectHeight);
    const FT_Fixed radius = paint.strokeWidth > 0.0f ? FT_Fixed(std::lround(paint.strokeWidth * 32.0)) : 0;
    const unsigned char color[3] = {toByte(paint.red), toByte(paint.green), toByte(paint.blue)};

    for (size_t l = 0; l < count; ++l) {
        const Line& line = lines[l];
        double left = x;
        if (alignment == TextAlignment::Center)
            left += (rectWidth - double(line.width) / 64.0) / 2.0;
        else if (alignment == TextAlignment::Right)
            left += rectWidth - double(line.width) / 64.0;
        const long baseline = std::lround(canvas.originY + y + double(l) * f.lineHeight + f.ascender);
        FT_Pos pen = FT_Pos(std::lround(left * 64.0));
        FT_UInt previous = 0;
        for (size_t i = line.start; i < line.end; ++i) {
            const Advance& a = advanceOf(f, text[i]);
            pen += kerning(f, previous, a.glyph);
            previous = a.glyph;
            if (!isBreakSpace(text[i])) {
                const GlyphImage* g = glyphImage(f, a.glyph, radius);
                const long gx = ((pen + 32) >> 6) + g->left;
                const long gy = baseline - g->top;
                for (int row = 0; row < g->height; ++row) {
                    const long py = gy + row;
                    if (py < 0 || py >= canvas.height)
                        continue;
                    const unsigned char* src = g->coverage.data() + size_t(row) * size_t(g->width);
                    unsigned char* dst = canvas.pixels + size_t(py) * size_t(canvas.width) * 4;
                    const long x0 = std::max(0L, -gx);
                    const long x1 = std::min<long>(g->width, canvas.width - gx);
                    for (long col = x0; col < x1; ++col)
                        if (src[col])
                            blend(dst + size_t(gx + col) * 4, color, src[col]);
                }
            }
            pen += a.advance;
        }
    }
}

} // namespace host
