// The baked bundle, read the way the engine and the game read it: every sheet's frame list and
// texture, the single pictures, the sounds and the fonts.
#include "kiln/core/PropertyList.h"
#include "tests/tools/AssetNames.h"

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>
#include <sndfile.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string kBundle = KILN_BAKED_BUNDLE;
const std::string kIpad = kBundle + "/ipad/";

std::vector<unsigned char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using bundle::expectedFrames;
using bundle::kSheets;

struct Rect {
    int x, y, w, h;
};

bool parseRect(const std::string& s, Rect& r)
{
    return std::sscanf(s.c_str(), "{{%d,%d},{%d,%d}}", &r.x, &r.y, &r.w, &r.h) == 4;
}

// The string under key, or "" when the map has none there.
std::string stringAt(const kiln::ValueMap& map, const char* key)
{
    const auto found = map.find(key);
    return found != map.end() && found->second.getType() == kiln::Value::Type::STRING ? found->second.asString() : "";
}

// The value's map, or an empty one when it holds none.
const kiln::ValueMap& mapOf(const kiln::Value& value)
{
    static const kiln::ValueMap none;
    return value.getType() == kiln::Value::Type::MAP ? value.asValueMap() : none;
}

const kiln::ValueMap& mapAt(const kiln::ValueMap& map, const char* key)
{
    const auto found = map.find(key);
    return found != map.end() ? mapOf(found->second) : mapOf(kiln::Value());
}

struct SheetData {
    int format = -1;
    std::string texture;
    std::map<std::string, Rect> frames;
    std::map<std::string, std::string> sourceSize;
    // Decoded texture.
    uint32_t header[13] = {};
    uint64_t pixelFormat = 0;
    std::vector<unsigned char> pixels; // RGBA
    size_t pvrLength = 0;
};

SheetData loadSheet(const std::string& name)
{
    SheetData d;
    // Through the engine's reader, which refuses a list nested past its bound before libplist sees it.
    std::vector<unsigned char> xml = readFile(kIpad + name + ".plist");
    kiln::Data bytes;
    bytes.copy(xml.data(), std::int64_t(xml.size()));
    const char* fault = nullptr;
    const kiln::ValueMap root = kiln::valueMapFromPropertyList(bytes, &fault);
    EXPECT_EQ(fault, nullptr) << name << ": " << fault;
    const kiln::ValueMap& meta = mapAt(root, "metadata");
    const auto format = meta.find("format");
    if (format != meta.end() && format->second.getType() == kiln::Value::Type::INTEGER)
        d.format = format->second.asInt();
    d.texture = stringAt(meta, "textureFileName");
    for (const auto& [key, value] : mapAt(root, "frames")) {
        const kiln::ValueMap& frame = mapOf(value);
        Rect r{};
        EXPECT_TRUE(parseRect(stringAt(frame, "frame"), r)) << name << ": " << key;
        d.frames[key] = r;
        d.sourceSize[key] = stringAt(frame, "sourceSize");
        const auto rotated = frame.find("rotated");
        EXPECT_TRUE(rotated != frame.end() && rotated->second.getType() == kiln::Value::Type::BOOLEAN &&
                    !rotated->second.asBool())
            << name << ": " << key << " must say rotated false";
    }

    // The texture: gzip around a PVR v3 file.
    std::vector<unsigned char> gz = readFile(kIpad + name + ".pvr.gz");
    if (gz.size() < 2 || gz[0] != 0x1F || gz[1] != 0x8B)
        return d;
    std::vector<unsigned char> pvr(1 << 20);
    z_stream z{};
    inflateInit2(&z, 47);
    z.next_in = gz.data();
    z.avail_in = uInt(gz.size());
    int rc;
    do {
        if (z.total_out == pvr.size())
            pvr.resize(pvr.size() * 2);
        z.next_out = pvr.data() + z.total_out;
        z.avail_out = uInt(pvr.size() - z.total_out);
        rc = inflate(&z, Z_NO_FLUSH);
    } while (rc == Z_OK);
    size_t length = z.total_out;
    inflateEnd(&z);
    if (rc != Z_STREAM_END || length < 52)
        return d;
    d.pvrLength = length;
    for (int i = 0; i < 13; ++i)
        d.header[i] = uint32_t(pvr[4 * i]) | uint32_t(pvr[4 * i + 1]) << 8 | uint32_t(pvr[4 * i + 2]) << 16 |
                      uint32_t(pvr[4 * i + 3]) << 24;
    d.pixelFormat = uint64_t(d.header[2]) | uint64_t(d.header[3]) << 32;
    if (52 + size_t(d.header[12]) > length)
        return d;
    d.pixels.assign(pvr.begin() + 52 + d.header[12], pvr.begin() + length);
    return d;
}

bool powerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }

class Sheets : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sheets = new std::map<std::string, SheetData>;
        for (const char* s : kSheets)
            (*sheets)[s] = loadSheet(s);
    }
    static void TearDownTestSuite()
    {
        delete sheets;
        sheets = nullptr;
    }
    static std::map<std::string, SheetData>* sheets;
};
std::map<std::string, SheetData>* Sheets::sheets = nullptr;

TEST_F(Sheets, EveryFrameNameIsInExactlyOneSheet)
{
    std::map<std::string, std::vector<std::string>> where;
    for (const auto& [sheet, data] : *sheets)
        for (const auto& [frame, rect] : data.frames)
            where[frame].push_back(sheet);
    std::vector<std::string> expected = expectedFrames();
    EXPECT_EQ(std::set<std::string>(expected.begin(), expected.end()).size(), 911u);
    for (const std::string& name : expected) {
        auto it = where.find(name);
        ASSERT_NE(it, where.end()) << name << " is in no sheet";
        EXPECT_EQ(it->second.size(), 1u) << name << " is in " << it->second.size() << " sheets";
    }
    // Nothing unasked for either: a stray name usually means a misspelt one.
    std::set<std::string> wanted(expected.begin(), expected.end());
    for (const auto& [frame, in] : where)
        EXPECT_TRUE(wanted.count(frame)) << "unexpected frame " << frame << " in " << in[0];
    // The frames the menu and the game share live in "common", which both load first.
    for (const char* shared : {"trunko_music_on.png", "trunko_sound_on.png", "trunko_lever.png"})
        EXPECT_EQ(where[shared], std::vector<std::string>{"common"}) << shared;
}

TEST_F(Sheets, FrameListsNameTheirGzippedTextureInFormat2)
{
    for (const auto& [sheet, data] : *sheets) {
        EXPECT_TRUE(data.format == 2 || data.format == 3) << sheet << " format " << data.format;
        EXPECT_EQ(data.texture, sheet + ".pvr.gz");
        EXPECT_FALSE(data.frames.empty()) << sheet;
    }
    // The menu's "%s.pvr" copies are not shipped: the frames come from the .pvr.gz sheets.
    for (const char* s : {"common", "main0", "main1"})
        EXPECT_FALSE(std::ifstream(kIpad + s + ".pvr").good()) << s;
}

TEST_F(Sheets, TexturesArePvr3Rgba8888PremultipliedPagesCutBelowTheirFrames)
{
    for (const auto& [sheet, d] : *sheets) {
        SCOPED_TRACE(sheet);
        ASSERT_GE(d.pvrLength, 52u) << "the .pvr.gz does not inflate";
        EXPECT_EQ(d.header[0], 0x03525650u);             // version
        EXPECT_EQ(d.header[1], 2u);                      // premultiplied colours
        EXPECT_EQ(d.pixelFormat, 0x0808080861626772ull); // "rgba" 8888
        const uint32_t height = d.header[6], width = d.header[7];
        EXPECT_TRUE(powerOfTwo(width) && width <= 2048) << width;
        // Pages end in rows of four below their lowest frame (GL ES 2.0 takes any height without
        // mipmaps or repeat, which sheets never use).
        EXPECT_TRUE(height % 4 == 0 && height > 0 && height <= 2048) << height;
        EXPECT_EQ(d.header[8], 1u);  // depth
        EXPECT_EQ(d.header[9], 1u);  // surfaces
        EXPECT_EQ(d.header[10], 1u); // faces
        EXPECT_EQ(d.header[11], 1u); // one level
        EXPECT_EQ(d.header[12], 0u); // no metadata
        EXPECT_EQ(d.pixels.size(), size_t(width) * height * 4);
        // Premultiplied: no colour exceeds its alpha.
        size_t bad = 0;
        for (size_t i = 0; i + 3 < d.pixels.size(); i += 4)
            bad +=
                d.pixels[i] > d.pixels[i + 3] || d.pixels[i + 1] > d.pixels[i + 3] || d.pixels[i + 2] > d.pixels[i + 3];
        EXPECT_EQ(bad, 0u);
    }
}

TEST_F(Sheets, FramesLieInsideTheirPageWithoutOverlapAndShowSomething)
{
    for (const auto& [sheet, d] : *sheets) {
        SCOPED_TRACE(sheet);
        const int width = int(d.header[7]), height = int(d.header[6]);
        std::vector<std::pair<std::string, Rect>> rects(d.frames.begin(), d.frames.end());
        for (size_t i = 0; i < rects.size(); ++i) {
            const auto& [name, r] = rects[i];
            EXPECT_TRUE(r.w > 0 && r.h > 0 && r.x >= 0 && r.y >= 0 && r.x + r.w <= width && r.y + r.h <= height)
                << name << " {" << r.x << "," << r.y << "," << r.w << "," << r.h << "} in " << width << "x" << height;
            EXPECT_EQ(d.sourceSize.at(name), "{" + std::to_string(r.w) + "," + std::to_string(r.h) + "}") << name;
            for (size_t j = i + 1; j < rects.size(); ++j) {
                const Rect& o = rects[j].second;
                bool apart = r.x + r.w <= o.x || o.x + o.w <= r.x || r.y + r.h <= o.y || o.y + o.h <= r.y;
                EXPECT_TRUE(apart) << name << " overlaps " << rects[j].first;
            }
            // A single frame, and the first frame of an animation, show something; later frames of
            // one-shot effects may fade out to nothing.
            bool numbered = name.size() > 8 && name.find_first_not_of("0123456789", name.size() - 8) == name.size() - 4;
            if (numbered && name.compare(name.size() - 8, 4, "0001") != 0)
                continue;
            if (d.pixels.size() != size_t(width) * height * 4 || r.x + r.w > width || r.y + r.h > height)
                continue;
            int visible = 0;
            for (int y = r.y; y < r.y + r.h; ++y)
                for (int x = r.x; x < r.x + r.w; ++x)
                    visible += d.pixels[(size_t(y) * width + x) * 4 + 3] > 32;
            EXPECT_GT(visible, r.w * r.h / 50) << name << " is (nearly) empty";
        }
    }
}

TEST_F(Sheets, SizesTheLayoutDependsOn)
{
    std::map<std::string, Rect> all;
    for (const auto& [sheet, d] : *sheets)
        all.insert(d.frames.begin(), d.frames.end());
    auto size = [&](const std::string& n) { return std::make_pair(all[n].w, all[n].h); };
    // The floor tile fixes the cell; the board is 11 cells wide and must fit the screen.
    EXPECT_EQ(size("ground.png"), std::make_pair(80, 80));
    EXPECT_EQ(size("trunko_elevator0001.png"), size("ground.png"));
    EXPECT_EQ(size("tk_conveyor_right_middle0001.png"), size("ground.png"));
    // The HUD bar stays under the bottom board row.
    EXPECT_LT(all["ui_ingame.png"].h, 110);
    EXPECT_LE(all["ui_ingame.png"].w, 1024);
    // The second top decoration starts at 0.9 of the width and must stay on screen.
    EXPECT_LE(all["bkg_1.png"].w, 102);
    // The falling menu pieces are small; the menu's box is narrower than 1000.
    EXPECT_LT(all["zoffy_box.png"].w, 1000);
    EXPECT_EQ(size("zoff_man_eye_open.png"), size("zoff_man_eye_close.png"));
    EXPECT_EQ(size("trunko_sound_on.png"), size("trunko_sound_off.png"));
    EXPECT_EQ(size("trunko_music_on.png"), size("trunko_music_off.png"));
    EXPECT_EQ(size("pause_btn.png"), size("pause_btn_pressed.png"));
    EXPECT_GE(all["levels_panel.png"].h, 5.67 * all["level_btn.png"].h);
    EXPECT_GE(all["levels_panel.png"].w, 4.6 * all["level_btn.png"].w);
    // Every frame of an animation has one size, and every worker frame the same one, so that
    // changing frames never shifts the sprite.
    std::map<std::string, std::pair<int, int>> stemSize;
    for (const auto& [name, r] : all) {
        if (name.size() < 9 || name.find_first_not_of("0123456789", name.size() - 8) != name.size() - 4)
            continue;
        std::string stem = name.substr(0, name.size() - 8);
        if (name.compare(0, 8, "tk_char_") == 0)
            stem = "worker";
        auto [it, fresh] = stemSize.emplace(stem, std::make_pair(r.w, r.h));
        EXPECT_EQ(it->second, std::make_pair(r.w, r.h)) << name;
    }
    EXPECT_EQ(stemSize["worker"], std::make_pair(96, 120));
}

// Mean absolute difference per channel between two equally sized frames of one sheet.
double frameDifference(const SheetData& d, const Rect& a, const Rect& b)
{
    const size_t width = d.header[7];
    double sum = 0;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w * 4; ++x)
            sum += std::abs(int(d.pixels[(size_t(a.y + y) * width) * 4 + size_t(a.x) * 4 + size_t(x)]) -
                            int(d.pixels[(size_t(b.y + y) * width) * 4 + size_t(b.x) * 4 + size_t(x)]));
    return sum / (double(a.w) * a.h * 4);
}

TEST_F(Sheets, LoopingAnimationsJoinTheirLastFrameToTheirFirstWithoutAJump)
{
    const struct {
        const char* stem;
        int count;
    } loops[] = {{"tk_conveyor_right_start", 7},  {"tk_conveyor_right_middle", 7},  {"tk_conveyor_right_end", 7},
                 {"tk_teleport_blue_idle_1", 24}, {"tk_teleport_blue_idle_2", 24},  {"tk_points_booster_idle", 30},
                 {"tk_speed_booster_idle", 30},   {"tk_strenght_booster_idle", 30}, {"tk_time_booster_idle", 30},
                 {"tk_robot_idle", 34},           {"tk_level_failed_smoke", 34},    {"tk_char_walk_left", 24},
                 {"tk_char_walk_up", 24},         {"tk_char_walk_down", 24},        {"tk_char_push_left", 24},
                 {"tk_char_push_up", 24},         {"tk_char_push_down", 24}};
    for (const auto& loop : loops) {
        SCOPED_TRACE(loop.stem);
        const SheetData* sheet = nullptr;
        std::vector<Rect> frames;
        for (const auto& [name, d] : *sheets) {
            if (!d.frames.count(std::string(loop.stem) + "0001.png"))
                continue;
            sheet = &d;
            std::vector<std::string> names;
            bundle::seq(names, loop.stem, loop.count);
            for (const std::string& n : names)
                frames.push_back(d.frames.at(n));
        }
        ASSERT_NE(sheet, nullptr);
        ASSERT_EQ(sheet->pixels.size(), size_t(sheet->header[7]) * sheet->header[6] * 4);
        double largestStep = 0;
        for (size_t i = 0; i + 1 < frames.size(); ++i)
            largestStep = std::max(largestStep, frameDifference(*sheet, frames[i], frames[i + 1]));
        EXPECT_GT(largestStep, 0.0) << "the loop does not move";
        EXPECT_LE(frameDifference(*sheet, frames.back(), frames.front()), 1.5 * largestStep);
    }
}

TEST_F(Sheets, ArtEndsInsideItsFrameExceptWhereTheFrameTilesOrMeetsTheScreensEdge)
{
    // Edges a frame may fill: pieces laid side by side (the floor and what lies in it, belts, the
    // menu's wall and belt strips, the backdrop pattern), and pieces the game sets against the
    // screen's edge (the HUD bar at the bottom, the pipes, pump and arm hanging from the top, the
    // menu's corner).
    enum : int { Left = 1, Right = 2, Top = 4, Bottom = 8, All = 15 };
    const struct {
        const char* prefix;
        int edges;
    } open[] = {{"ground.png", All},
                {"trunko_elevator", All},
                {"tk_teleport_blue_idle_1", All},
                {"tk_conveyor_right_", All},
                {"bkg_2.png", All},
                {"main_bg.png", All},
                {"main_convery_", All},
                {"ui_ingame.png", Bottom},
                {"bkg_1.png", Top},
                {"main_bg_2.png", Top | Right},
                {"zoffy_pump.png", Top},
                {"box_hand.png", Top}};
    for (const auto& [sheet, d] : *sheets) {
        const size_t width = d.header[7];
        if (d.pixels.size() != width * d.header[6] * 4)
            continue;
        for (const auto& [name, r] : d.frames) {
            int allowed = 0;
            for (const auto& o : open)
                if (name.compare(0, std::strlen(o.prefix), o.prefix) == 0)
                    allowed = o.edges;
            auto alpha = [&](int x, int y) { return d.pixels[(size_t(r.y + y) * width + size_t(r.x + x)) * 4 + 3]; };
            // Glow fades out inside the frame: over a dark hole even a faint straight edge shows.
            const int visible = 8;
            int cut[4] = {0, 0, 0, 0};
            for (int y = 0; y < r.h; ++y) {
                cut[0] += alpha(0, y) > visible;
                cut[1] += alpha(r.w - 1, y) > visible;
            }
            for (int x = 0; x < r.w; ++x) {
                cut[2] += alpha(x, 0) > visible;
                cut[3] += alpha(x, r.h - 1) > visible;
            }
            const char* side[4] = {"left", "right", "top", "bottom"};
            for (int e = 0; e < 4; ++e) {
                if (allowed & (1 << e))
                    continue;
                EXPECT_EQ(cut[e], 0) << name << " is cut at its " << side[e] << " edge";
            }
        }
    }
}

// Transparent rows under a frame's lowest ink (alpha above 8), over all its columns or, with
// column >= 0, in that one column of the frame.
int clearRowsBelow(const SheetData& d, const Rect& r, int column = -1)
{
    const size_t width = d.header[7];
    for (int y = r.h - 1; y >= 0; --y)
        for (int x = column < 0 ? 0 : column; x < (column < 0 ? r.w : column + 1); ++x)
            if (d.pixels[(size_t(r.y + y) * width + size_t(r.x + x)) * 4 + 3] > 8)
                return r.h - 1 - y;
    return r.h;
}

TEST_F(Sheets, ResultButtonsSitInSocketsThatShowAsARimOnThePanel)
{
    // Laid out as the result panel lays them (y up from the panel's foot): a button's centre at
    // 0.085 of the panel's height, its socket's centre 0.418 of the button's height lower.
    const SheetData& d = (*sheets)["game5"];
    ASSERT_EQ(d.pixels.size(), size_t(d.header[7]) * d.header[6] * 4);
    const auto frame = [&](const char* name) {
        auto it = d.frames.find(name);
        EXPECT_NE(it, d.frames.end()) << name;
        return it == d.frames.end() ? Rect{0, 0, 1, 1} : it->second;
    };
    const Rect panel = frame("trunko_lvl_complete_panel.png");
    const Rect socket = frame("trunko_lvl_complete_button_underside.png");
    const double panelFoot = clearRowsBelow(d, panel);
    for (const char* name : {"trunko_button_play.png", "trunko_button_home.png", "trunko_button_restart.png"}) {
        SCOPED_TRACE(name);
        const Rect button = frame(name);
        const double centre = 0.085 * panel.h;
        const double buttonFoot = centre - button.h / 2.0 + clearRowsBelow(d, button, button.w / 2);
        const double socketCentre = centre - 0.418 * button.h;
        const double socketFoot = socketCentre - socket.h / 2.0 + clearRowsBelow(d, socket, socket.w / 2);
        // Below the button a rim of its socket shows, and that rim stays on the panel, not over the board.
        EXPECT_GE(buttonFoot - socketFoot, 3.0);
        EXPECT_GE(socketFoot, panelFoot);
    }
}

// PNG width and height from the IHDR chunk.
bool pngSize(const std::string& path, int& w, int& h)
{
    std::vector<unsigned char> b = readFile(path);
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (b.size() < 24 || !std::equal(sig, sig + 8, b.begin()))
        return false;
    w = b[16] << 24 | b[17] << 16 | b[18] << 8 | b[19];
    h = b[20] << 24 | b[21] << 16 | b[22] << 8 | b[23];
    return true;
}

TEST(Pictures, EverySingleImageIsAPngOfItsSize)
{
    const struct {
        const char* file;
        int w, h;
    } pictures[] = {{"bkg_3.png", 256, 64},          {"splash.png", 1024, 768},        {"splash_logo.png", 480, 240},
                    {"loading_bg.png", 1024, 560},   {"loading_floor.png", 1024, 220}, {"loading_box_l.png", 220, 200},
                    {"loading_box_r.png", 220, 200}, {"loading_circle.png", 128, 128}, {"loading_text.png", 400, 60}};
    for (const auto& p : pictures) {
        int w = 0, h = 0;
        ASSERT_TRUE(pngSize(kIpad + p.file, w, h)) << p.file;
        EXPECT_EQ(w, p.w) << p.file;
        EXPECT_EQ(h, p.h) << p.file;
    }
    // The bottom strip repeats across the width through GL_REPEAT: both sides a power of two.
    int w = 0, h = 0;
    ASSERT_TRUE(pngSize(kIpad + "bkg_3.png", w, h));
    EXPECT_TRUE(powerOfTwo(uint32_t(w)) && powerOfTwo(uint32_t(h)));
    // The loading backdrop and floor together cover the screen height at scale 1.
    int bgW = 0, bgH = 0, floorW = 0, floorH = 0;
    ASSERT_TRUE(pngSize(kIpad + "loading_bg.png", bgW, bgH) && pngSize(kIpad + "loading_floor.png", floorW, floorH));
    EXPECT_GE(bgH + floorH, 768);
}

TEST(Sounds, EveryEffectAndTrackDecodesAsMp3AndLoopsJoinCleanly)
{
    const struct {
        const char* file;
        double minSeconds, maxSeconds;
        bool loop;
    } sounds[] = {
        {"bg.mp3", 20, 40, true},         {"game.mp3", 20, 40, true},           {"tap.mp3", 0.02, 0.3, false},
        {"walk.mp3", 0.2, 2, true},       {"push.mp3", 0.1, 1.5, false},        {"merge.mp3", 0.1, 1.5, false},
        {"door.mp3", 0.1, 1.5, false},    {"fall.mp3", 0.1, 1.5, false},        {"convery.mp3", 0.3, 3, true},
        {"robot_walk.mp3", 0.3, 3, true}, {"teleport_in.mp3", 0.2, 2, false},   {"teleport_out.mp3", 0.2, 2, false},
        {"shock.mp3", 0.2, 2, false},     {"explosion.mp3", 0.3, 3, false},     {"powerup.mp3", 0.1, 1.5, false},
        {"timer.mp3", 0.3, 3, true},      {"lightbulb.mp3", 0.05, 1, false},    {"you_win.mp3", 0.5, 4, false},
        {"you_lose.mp3", 0.5, 4, false},  {"new_highscore.mp3", 0.5, 4, false},
    };
    for (const auto& s : sounds) {
        SCOPED_TRACE(s.file);
        SF_INFO info{};
        SNDFILE* f = sf_open((kIpad + "audio/" + s.file).c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_MPEG);
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_MPEG_LAYER_III);
        EXPECT_EQ(info.channels, 1);
        EXPECT_EQ(info.samplerate, 22050);
        std::vector<float> samples(size_t(info.frames) * info.channels);
        sf_count_t got = sf_readf_float(f, samples.data(), info.frames);
        sf_close(f);
        double seconds = double(got) / info.samplerate;
        EXPECT_GE(seconds, s.minSeconds);
        EXPECT_LE(seconds, s.maxSeconds);
        float peak = 0;
        for (float v : samples)
            peak = std::fmax(peak, std::fabs(v));
        EXPECT_GT(peak, 0.03f) << "silent"; // the belt and the robot sit far under the music
        EXPECT_LE(peak, 1.0f);
        if (s.loop && got > 2) {
            // A loop joins without a click: the step from its last sample back to its first is no
            // bigger than nine in ten of the steps inside it.
            std::vector<float> steps;
            for (sf_count_t i = 1; i < got; ++i)
                steps.push_back(std::fabs(samples[size_t(i)] - samples[size_t(i - 1)]));
            std::nth_element(steps.begin(), steps.begin() + steps.size() * 9 / 10, steps.end());
            EXPECT_LE(std::fabs(samples[size_t(got - 1)] - samples[0]), steps[steps.size() * 9 / 10]);
        }
    }
}

// The file and families of the font a configuration picks for a family name.
void fontMatch(FcConfig* config, const char* family, std::string& file, std::vector<std::string>& families, int& weight)
{
    FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(config, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result;
    FcPattern* m = FcFontMatch(config, p, &result);
    FcPatternDestroy(p);
    ASSERT_NE(m, nullptr);
    FcChar8* s = nullptr;
    if (FcPatternGetString(m, FC_FILE, 0, &s) == FcResultMatch)
        file = reinterpret_cast<char*>(s);
    for (int i = 0; FcPatternGetString(m, FC_FAMILY, i, &s) == FcResultMatch; ++i)
        families.push_back(reinterpret_cast<char*>(s));
    FcPatternGetInteger(m, FC_WEIGHT, 0, &weight);
    FcPatternDestroy(m);
}

// The bundle's fonts.conf alone, and added to the system's configuration (as the host loads it).
TEST(Fonts, GameFontNamesResolveToTheBundledRoundedFace)
{
    const struct {
        const char* name;
        const char* file;
        const char* family;
        int weight;
    } cases[] = {{"ceriph 07_55", "/fonts/Quicksand-Medium.ttf", "Quicksand Medium", FC_WEIGHT_MEDIUM},
                 {"ceriph 07_65", "/fonts/Quicksand-Bold.ttf", "Quicksand", FC_WEIGHT_BOLD}};
    for (bool withSystem : {false, true}) {
        SCOPED_TRACE(withSystem ? "system configuration + bundle" : "bundle configuration alone");
        FcConfig* config = withSystem ? FcInitLoadConfigAndFonts() : FcConfigCreate();
        ASSERT_TRUE(FcConfigParseAndLoad(
            config, reinterpret_cast<const FcChar8*>((kBundle + "/fonts/fonts.conf").c_str()), FcTrue));
        ASSERT_TRUE(FcConfigBuildFonts(config));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            std::string file;
            std::vector<std::string> families;
            int weight = -1;
            fontMatch(config, c.name, file, families, weight);
            EXPECT_EQ(file, kBundle + c.file);
            // The font carries the asked-for name, so a "does this font exist" check by family passes.
            EXPECT_NE(std::find(families.begin(), families.end(), c.name), families.end());
            EXPECT_NE(std::find(families.begin(), families.end(), c.family), families.end());
            EXPECT_EQ(weight, c.weight);
        }
        FcConfigDestroy(config);
    }
}

} // namespace
