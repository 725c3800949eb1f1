// Sprite sheets: packing, drawing into the page, the gzip-wrapped PVR v3 texture, the frame list
// and the contact sheet a person reviews.
#include "tools/bake/Bake.h"
#include "tools/bake/Draw.h"

#include <plist/plist.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>

namespace bake {

// Appends one frame; frames are later placed on the page in packing order, but the frame list and
// the contact sheet keep this insertion order.
void Sheet::add(const std::string& frameName, int w, int h, Painter paint)
{
    frames.push_back({frameName, w, h, std::move(paint)});
}

// Expands an animation into count frames named stem0001.png, stem0002.png and so on. The numbering
// starts at 1, so a count of 3 with stem "run" yields run0001.png to run0003.png.
void Sheet::addSeq(const std::string& stem, int count, int w, int h, SeqPainter paint)
{
    for (int i = 0; i < count; ++i) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%04d.png", i + 1);
        // The lambda copies paint and captures i and count by value, so each frame later calls the
        // same sequence painter with its own zero-based index and the total.
        frames.push_back({stem + suffix, w, h,
                          [paint, i, count](cairo_t* cr, double fw, double fh) { paint(cr, fw, fh, i, count); }});
    }
}

// Returns the sheet with this name, creating an empty one at the end when none exists. Repeated
// calls with one name therefore add to the same sheet.
Sheet& Catalog::sheet(const std::string& name)
{
    for (Sheet& s : sheets)
        if (s.name == name)
            return s;
    sheets.push_back({name, {}});
    return sheets.back();
}

// Skyline packing, tallest first: each frame goes where its top edge ends lowest (then leftmost),
// resting on the highest part of the skyline beneath it.
static bool packInto(const std::vector<Frame>& frames, const std::vector<size_t>& order, int pad, int pageW, int pageH,
                     std::vector<Placement>& out)
{
    // A skyline segment is a horizontal run starting at x, w pixels wide, whose lowest free row is
    // y. Segments are kept in increasing x and together span the page width.
    struct Segment {
        int x, y, w;
    };
    std::vector<Segment> sky{{0, 0, pageW}};
    for (size_t i : order) {
        // The padding is added only on the right and bottom, so frames keep at least pad pixels
        // between them without a border at the page origin.
        const int w = frames[i].w + pad, h = frames[i].h + pad;
        int bestTop = INT32_MAX, bestX = 0, bestY = 0;
        size_t bestSeg = 0;
        for (size_t s = 0; s < sky.size(); ++s) {
            const int x = sky[s].x;
            // Segments are ordered by x, so once a frame starting here overruns the right edge,
            // every later start would too.
            if (x + w > pageW)
                break;
            int y = 0;
            // The frame rests on the highest segment it spans. For example, segments at y 0 and y
            // 10 under a 120-wide frame put its top at y 10.
            for (size_t k = s; k < sky.size() && sky[k].x < x + w; ++k)
                y = std::max(y, sky[k].y);
            // The strict less-than keeps the earlier, leftmost segment when two candidates give
            // the same top edge.
            if (y + h <= pageH && y + h < bestTop) {
                bestTop = y + h;
                bestX = x;
                bestY = y;
                bestSeg = s;
            }
        }
        // No start position fits within pageH, so this page size is rejected and the caller tries
        // the next one.
        if (bestTop == INT32_MAX)
            return false;
        out[i] = {bestX, bestY};
        // Replace the covered part of the skyline by the new top edge.
        size_t end = bestSeg;
        // Skips segments that end inside the new frame's span. With sky {0,0,100},{100,10,50} and
        // a 120-wide frame at x 0, end stops at 1, because the second segment ends at 150.
        while (end < sky.size() && sky[end].x + sky[end].w <= bestX + w)
            ++end;
        std::vector<Segment> next(sky.begin(), sky.begin() + long(bestSeg));
        next.push_back({bestX, bestTop, w});
        if (end < sky.size()) {
            Segment rest = sky[end];
            // A partly covered segment is cut back to start after the frame. In the example above
            // it becomes {120,10,30}.
            if (rest.x < bestX + w) {
                rest.w -= bestX + w - rest.x;
                rest.x = bestX + w;
            }
            next.push_back(rest);
            next.insert(next.end(), sky.begin() + long(end) + 1, sky.end());
        }
        // Merge neighbours of equal height.
        sky.clear();
        // Merging equal heights keeps the segment list short and lets a later wide frame span what
        // would otherwise be separate steps.
        for (const Segment& g : next) {
            if (!sky.empty() && sky.back().y == g.y)
                sky.back().w += g.w;
            else
                sky.push_back(g);
        }
    }
    return true;
}

bool packFrames(const std::vector<Frame>& frames, int pad, int maxSide, int& pageW, int& pageH,
                std::vector<Placement>& out)
{
    std::vector<size_t> order(frames.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts tallest first, then widest, which is what the skyline packer relies on. The stable
    // sort keeps catalog order among equal sizes, so repeated bakes give the same layout.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (frames[a].h != frames[b].h)
            return frames[a].h > frames[b].h;
        return frames[a].w > frames[b].w;
    });
    // Each packInto attempt writes out[i] for every index in order, so a failed, partial attempt
    // is fully overwritten by the next page tried.
    out.assign(frames.size(), {});
    // Pages by growing area; of equal areas the wider first.
    for (int area = 64 * 64; area <= maxSide * maxSide; area *= 2) {
        // Only pages at least as wide as tall are tried. For area 8192 and maxSide 2048, 128x64 is
        // accepted and 64x128 is skipped because w < h.
        for (int w = maxSide; w >= 64; w /= 2) {
            int h = area / w;
            if (h < 64 || h > maxSide || w < h)
                continue;
            if (packInto(frames, order, pad, w, h, out)) {
                // The page ends below its lowest frame (rows of four): every game start inflates and
                // uploads each sheet whole, so empty rows cost load time for nothing.
                int used = 0;
                for (size_t i = 0; i < frames.size(); ++i)
                    used = std::max(used, out[i].y + frames[i].h + pad);
                pageW = w;
                // Rounds the used height up to a multiple of four without exceeding the packed
                // height. For example, used 70 gives a page height of 72.
                pageH = std::min(h, (used + 3) / 4 * 4);
                return true;
            }
        }
    }
    return false;
}

bool gzipBytes(const unsigned char* data, size_t size, std::vector<unsigned char>& out)
{
    // One deflate call with Z_FINISH into a buffer sized by deflateBound plus slack for the gzip
    // header and trailer normally completes the stream. Anything other than Z_STREAM_END returns
    // false.
    z_stream z{};
    // Window bits 15 + 16: a gzip header and trailer around the deflate stream.
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    out.resize(deflateBound(&z, size) + 32);
    z.next_in = const_cast<unsigned char*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END;
}

// Writes v little-endian, least significant byte first, regardless of host byte order.
static void put32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// PVR v3, one RGBA8888 level, colours premultiplied (cairo draws premultiplied).
static std::vector<unsigned char> pvrFromSurface(cairo_surface_t* s)
{
    // The surface must be flushed before its data is read here; bakeSheet does this before
    // calling.
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* src = cairo_image_surface_get_data(s);
    // A 52-byte header, thirteen 32-bit fields, followed by four bytes per pixel with no row
    // padding, unlike cairo's stride.
    std::vector<unsigned char> out(52 + size_t(w) * h * 4);
    unsigned char* p = out.data();
    put32(p + 0, 0x03525650);  // version
    put32(p + 4, 2);           // flags: premultiplied
    put32(p + 8, 0x61626772);  // "rgba"
    put32(p + 12, 0x08080808); // 8 bits each
    put32(p + 16, 0);          // linear colour space
    put32(p + 20, 0);          // unsigned normalised bytes
    put32(p + 24, h);
    put32(p + 28, w);
    put32(p + 32, 1); // depth
    put32(p + 36, 1); // surfaces
    put32(p + 40, 1); // faces
    put32(p + 44, 1); // mipmap levels
    put32(p + 48, 0); // metadata bytes
    unsigned char* d = p + 52;
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(src + size_t(y) * stride);
        for (int x = 0; x < w; ++x, d += 4) {
            // Reading the pixel as a uint32 and shifting extracts A, R, G and B correctly on
            // either byte order. The bytes are then written in R, G, B, A order.
            uint32_t v = row[x]; // native-endian premultiplied ARGB
            d[0] = static_cast<unsigned char>(v >> 16);
            d[1] = static_cast<unsigned char>(v >> 8);
            d[2] = static_cast<unsigned char>(v);
            d[3] = static_cast<unsigned char>(v >> 24);
        }
    }
    return out;
}

static std::string geometry(int x, int y, int w, int h)
{
    char b[96];
    std::snprintf(b, sizeof b, "{{%d,%d},{%d,%d}}", x, y, w, h);
    return b;
}

static std::string pair(int a, int b)
{
    char s[48];
    std::snprintf(s, sizeof s, "{%d,%d}", a, b);
    return s;
}

// Frame list in format 2: frame, offset, rotated, sourceSize (frames are neither trimmed nor rotated).
static bool writePlist(const Sheet& sheet, const std::vector<Placement>& at, int pageW, int pageH,
                       const std::string& path)
{
    // Each frame is keyed by its name, and its rectangle is taken from the placement with the same
    // index.
    plist_t root = plist_new_dict();
    plist_t frames = plist_new_dict();
    for (size_t i = 0; i < sheet.frames.size(); ++i) {
        const Frame& f = sheet.frames[i];
        plist_t d = plist_new_dict();
        plist_dict_set_item(d, "frame", plist_new_string(geometry(at[i].x, at[i].y, f.w, f.h).c_str()));
        plist_dict_set_item(d, "offset", plist_new_string("{0,0}"));
        plist_dict_set_item(d, "rotated", plist_new_bool(0));
        plist_dict_set_item(d, "sourceSize", plist_new_string(pair(f.w, f.h).c_str()));
        plist_dict_set_item(frames, f.name.c_str(), d);
    }
    plist_dict_set_item(root, "frames", frames);
    plist_t meta = plist_new_dict();
    plist_dict_set_item(meta, "format", plist_new_uint(2));
    plist_dict_set_item(meta, "size", plist_new_string(pair(pageW, pageH).c_str()));
    // The texture name matches the .pvr.gz file that bakeSheet writes next to this plist.
    plist_dict_set_item(meta, "textureFileName", plist_new_string((sheet.name + ".pvr.gz").c_str()));
    plist_dict_set_item(meta, "realTextureFileName", plist_new_string((sheet.name + ".pvr.gz").c_str()));
    plist_dict_set_item(root, "metadata", meta);
    char* xml = nullptr;
    uint32_t len = 0;
    plist_to_xml(root, &xml, &len);
    // A failed XML conversion leaves xml null and counts as failure without writing.
    bool ok = xml && writeFile(path, xml, len);
    plist_to_xml_free(xml);
    plist_free(root);
    return ok;
}

// "stem0001.png" -> stem and 1; false for names that are not numbered.
static bool splitNumbered(const std::string& name, std::string& stem, int& number)
{
    // The name needs at least one stem character, four digits and ".png". For example,
    // "walk0012.png" gives digits = 4, stem "walk" and number 12.
    if (name.size() < 9 || name.compare(name.size() - 4, 4, ".png") != 0)
        return false;
    size_t digits = name.size() - 8;
    for (size_t i = digits; i < digits + 4; ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    stem = name.substr(0, digits);
    // atoi stops at the '.', so only the four digits are read.
    number = std::atoi(name.c_str() + digits);
    return true;
}

// The contact sheet: every single frame with its name beneath, then one labelled strip per animation.
static bool writeContactSheet(const Sheet& sheet, cairo_surface_t* page, const std::vector<Placement>& at,
                              const std::string& path)
{
    struct Strip {
        std::string stem;
        std::vector<size_t> frames;
    };
    std::vector<size_t> singles;
    std::vector<Strip> strips;
    // Maps a stem to its index in strips, so strips appear in the order their first frame was
    // added.
    std::map<std::string, size_t> stripIndex;
    for (size_t i = 0; i < sheet.frames.size(); ++i) {
        std::string stem;
        int n = 0;
        if (!splitNumbered(sheet.frames[i].name, stem, n)) {
            singles.push_back(i);
            continue;
        }
        auto it = stripIndex.find(stem);
        if (it == stripIndex.end()) {
            it = stripIndex.emplace(stem, strips.size()).first;
            strips.push_back({stem, {}});
        }
        strips[it->second].frames.push_back(i);
    }

    const int width = 1600, margin = 12, label = 16;
    const double maxSingle = 240, stripH = 110;
    // The scale factor never enlarges a frame. A 480x120 frame limited to 240x240 gets min(1, 0.5,
    // 2) = 0.5 and is shown at 240x60.
    auto fit = [](const Frame& f, double maxW, double maxH) { return std::min(1.0, std::min(maxW / f.w, maxH / f.h)); };
    // Lay out first to know the height, then draw.
    struct Cell {
        size_t frame;
        double x, y, scale;
        std::string caption;
    };
    struct Heading {
        std::string text;
        double y;
    };
    std::vector<Cell> cells;
    std::vector<Heading> headings;
    // Captions are measured so that a long name never runs into its neighbour.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* measure = cairo_create(scratch);
    cairo_select_font_face(measure, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(measure, 11);
    auto captionWidth = [measure](const std::string& s) {
        cairo_text_extents_t e;
        cairo_text_extents(measure, s.c_str(), &e);
        return e.x_advance;
    };
    double x = margin, y = margin + 28, row = 0;
    for (size_t i : singles) {
        const Frame& f = sheet.frames[i];
        double s = fit(f, maxSingle, maxSingle);
        // A cell is as wide as the larger of the scaled frame and its caption, so captions do not
        // overlap.
        double cw = std::max(f.w * s, captionWidth(f.name));
        if (x + cw > width - margin) {
            x = margin;
            y += row + label + margin;
            row = 0;
        }
        cells.push_back({i, x, y, s, f.name});
        x += cw + margin;
        row = std::max(row, f.h * s);
    }
    // Closes the last row of singles so the strips start below it.
    y += row + label + margin;
    for (const Strip& strip : strips) {
        char heading[160];
        // The heading shows the range from 0001 to the frame count, padded to four digits.
        std::snprintf(heading, sizeof heading, "%s0001..%04zu.png  (%zu frames)", strip.stem.c_str(),
                      strip.frames.size(), strip.frames.size());
        headings.push_back({heading, y + 14});
        y += 24;
        x = margin;
        row = 0;
        for (size_t i : strip.frames) {
            const Frame& f = sheet.frames[i];
            double s = fit(f, 200, stripH);
            if (x + f.w * s > width - margin) {
                x = margin;
                y += row + label + 4;
                row = 0;
            }
            std::string stem;
            int n = 0;
            splitNumbered(f.name, stem, n);
            cells.push_back({i, x, y, s, std::to_string(n)});
            // Each strip cell is at least 26 pixels wide so its number caption has room beside
            // tiny frames.
            x += std::max(f.w * s, 26.0) + 4;
            row = std::max(row, f.h * s);
        }
        y += row + label + margin;
    }
    // The height comes from the finished layout, so the image grows with the number of frames and
    // strips.
    const int height = static_cast<int>(y + margin);
    cairo_destroy(measure);
    cairo_surface_destroy(scratch);

    // RGB24 output has no alpha channel; transparency is shown instead by the checkerboard drawn
    // under each frame.
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(out);
    setColor(cr, hex(0x2b2f36));
    cairo_paint(cr);
    text(cr, sheet.name + "  (" + std::to_string(sheet.frames.size()) + " frames)", width / 2.0, margin + 10, 18, true,
         pal::white, pal::black, 0);
    for (const Heading& h : headings) {
        cairo_save(cr);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, 13);
        cairo_move_to(cr, margin, h.y);
        setColor(cr, hex(0xffd866));
        cairo_show_text(cr, h.text.c_str());
        cairo_restore(cr);
    }
    for (const Cell& c : cells) {
        const Frame& f = sheet.frames[c.frame];
        double w = f.w * c.scale, h = f.h * c.scale;
        // Checkerboard under the frame shows its transparency.
        cairo_save(cr);
        cairo_rectangle(cr, c.x, c.y, w, h);
        cairo_clip(cr);
        setColor(cr, hex(0x9aa0a8));
        cairo_paint(cr);
        setColor(cr, hex(0x7d838c));
        // Checker squares are 8 pixels, and each row is offset by 8 from the previous one so the
        // squares alternate.
        for (double yy = c.y; yy < c.y + h; yy += 8)
            for (double xx = c.x + (int((yy - c.y) / 8) % 2) * 8; xx < c.x + w; xx += 16)
                cairo_rectangle(cr, xx, yy, 8, 8);
        cairo_fill(cr);
        cairo_translate(cr, c.x, c.y);
        cairo_scale(cr, c.scale, c.scale);
        // The whole page is the source, offset so that this frame's rectangle lands at the origin.
        // The rectangle filled next limits the draw to that frame.
        cairo_set_source_surface(cr, page, -at[c.frame].x, -at[c.frame].y);
        cairo_rectangle(cr, 0, 0, f.w, f.h);
        cairo_fill(cr);
        cairo_restore(cr);
        cairo_save(cr);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 11);
        cairo_move_to(cr, c.x, c.y + h + 12);
        setColor(cr, pal::white);
        cairo_show_text(cr, c.caption.c_str());
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    bool ok = cairo_surface_write_to_png(out, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(out);
    if (!ok)
        std::fprintf(stderr, "bake: cannot write %s\n", path.c_str());
    return ok;
}

bool bakeSheet(const Sheet& sheet, const std::string& dir, const std::string& contactDir)
{
    int pageW = 0, pageH = 0;
    std::vector<Placement> at;
    // Two pixels of padding and a 2048 limit per side. The placements are needed for drawing, for
    // the plist and for the contact sheet.
    if (!packFrames(sheet.frames, 2, 2048, pageW, pageH, at)) {
        std::fprintf(stderr, "bake: the frames of sheet %s do not fit a 2048 x 2048 page\n", sheet.name.c_str());
        return false;
    }
    cairo_surface_t* page = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pageW, pageH);
    cairo_t* cr = cairo_create(page);
    for (size_t i = 0; i < sheet.frames.size(); ++i) {
        const Frame& f = sheet.frames[i];
        cairo_save(cr);
        cairo_translate(cr, at[i].x, at[i].y);
        cairo_rectangle(cr, 0, 0, f.w, f.h);
        // Clipping to the frame's rectangle stops a painter from drawing into its neighbours.
        cairo_clip(cr);
        cairo_new_path(cr);
        f.paint(cr, f.w, f.h);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    // Flushes cairo's drawing into the surface memory before pvrFromSurface reads the raw pixels.
    cairo_surface_flush(page);

    std::vector<unsigned char> gz;
    std::vector<unsigned char> pvr = pvrFromSurface(page);
    // The outputs are written in order, and the chain stops at the first failure, so later files
    // are not written.
    bool ok =
        gzipBytes(pvr.data(), pvr.size(), gz) && writeFile(dir + "/" + sheet.name + ".pvr.gz", gz.data(), gz.size());
    ok = ok && writePlist(sheet, at, pageW, pageH, dir + "/" + sheet.name + ".plist");
    ok = ok && writeContactSheet(sheet, page, at, contactDir + "/" + sheet.name + ".png");
    // The page is destroyed only after the contact sheet, which uses it as a source.
    cairo_surface_destroy(page);
    if (!ok)
        std::fprintf(stderr, "bake: sheet %s failed\n", sheet.name.c_str());
    return ok;
}

bool bakePicture(const Picture& picture, const std::string& dir)
{
    // Pictures are drawn at their own size and saved as PNG directly, without packing or PVR
    // conversion.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.w, picture.h);
    cairo_t* cr = cairo_create(s);
    picture.paint(cr, picture.w, picture.h);
    cairo_destroy(cr);
    std::string path = dir + "/" + picture.file;
    bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    if (!ok)
        std::fprintf(stderr, "bake: cannot write %s\n", path.c_str());
    return ok;
}

} // namespace bake
