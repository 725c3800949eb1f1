// The baked art drawn by the engine: the game's sheets loaded from the bundle into the sprite-frame
// cache and a small board (floor, every box, a belt, the worker, the HUD bar with a label in the
// game's font) run through the director's frame on the headless context. Every sprite sits on whole
// pixels at scale 1, so each screen pixel shows one texel; the frame is checked against a picture
// composed here from the decoded sheets (premultiplied "over"), and by the colours the art must show.
#include "host/Folders.h"
#include "host/TextBitmap.h"
#include "kiln/platform/ios/Device.h"
#include "kiln/scene/actions/ActionInterval.h"
#include "kiln/scene/main/LayerColor.h"
#include "kiln/scene/main/Scene.h"
#include "kiln/scene/sprites/Animate.h"
#include "kiln/scene/sprites/Animation.h"
#include "kiln/scene/sprites/Sprite.h"
#include "kiln/scene/sprites/SpriteFrame.h"
#include "kiln/scene/sprites/SpriteFrameCache.h"
#include "kiln/scene/text/LabelTTF.h"
#include "tests/support/scene/SceneFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace kiln;
using kiln::test::kSurfaceHeight;
using kiln::test::kSurfaceWidth;
using kiln::test::RGBA;

namespace {

// The sheets the board draws from, as the game names them.
const char* const kBoardSheets[] = {"game0", "game3", "game5", "player0", "player1", "player2"};

// The colour under everything: a purple no piece of the art uses.
const Color4B kBackground(110, 40, 130, 255);

// The HUD's colour of the level field.
const Color3B kLevelGreen(140, 237, 74);

// A decoded sheet: premultiplied RGBA rows, row 0 at the top of the picture.
struct SheetPixels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    RGBA at(int x, int y) const
    {
        const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

// A sprite of the board and where its bottom-left corner lies on the screen (whole pixels).
struct Placed {
    std::string name;
    Sprite* sprite = nullptr;
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// The screen as it should look: premultiplied RGB per pixel, row 0 at the bottom (as GL reads).
class Picture {
public:
    Picture() : _rgb(size_t(kSurfaceWidth) * kSurfaceHeight * 3) {}

    void fill(const Color4B& c)
    {
        for (size_t i = 0; i < _rgb.size(); i += 3) {
            _rgb[i] = c.r;
            _rgb[i + 1] = c.g;
            _rgb[i + 2] = c.b;
        }
    }
    // The frame's texels drawn over the picture with the bottom-left corner at (x, y): source plus
    // destination times one minus source alpha, the source scaled by opacity first.
    void draw(const SheetPixels& sheet, const Rect& rect, int x, int y, bool flipX, int opacity)
    {
        const int w = int(rect.size.width), h = int(rect.size.height);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const int sx = int(rect.origin.x) + (flipX ? w - 1 - i : i);
                const RGBA t = sheet.at(sx, int(rect.origin.y) + j);
                const int X = x + i, Y = y + (h - 1 - j);
                if (X < 0 || Y < 0 || X >= kSurfaceWidth || Y >= kSurfaceHeight)
                    continue;
                int* d = &_rgb[(size_t(Y) * kSurfaceWidth + size_t(X)) * 3];
                const int a = t[3] * opacity / 255;
                for (int c = 0; c < 3; ++c)
                    d[c] = std::min(255, t[c] * opacity / 255 + (d[c] * (255 - a) + 127) / 255);
            }
    }
    RGBA at(int x, int y) const
    {
        const int* d = &_rgb[(size_t(y) * kSurfaceWidth + size_t(x)) * 3];
        return {uint8_t(d[0]), uint8_t(d[1]), uint8_t(d[2]), 255};
    }

private:
    std::vector<int> _rgb;
};

bool near(const RGBA& a, const RGBA& b, int tolerance)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(a[c]) - int(b[c])) > tolerance)
            return false;
    return true;
}

class EngineRender : public kiln::test::SceneTest {
protected:
    void SetUp() override
    {
        // The game's view of the files (and of the fonts, which the text service finds through the
        // bundle): the baked bundle as the application's bundle.
        host::setBundleRoot(KILN_BAKED_BUNDLE);
        SceneTest::SetUp();
        Texture2D::setTextRenderer(&Device::getTextureDataForText);
        SpriteFrameCache* cache = SpriteFrameCache::getInstance();
        for (const char* sheet : kBoardSheets) {
            const std::string base = std::string("ipad/") + sheet;
            cache->addSpriteFramesWithFile(base + ".plist");
            Texture2D* texture = director->getTextureCache()->getTextureForKey(base + ".pvr.gz");
            ASSERT_NE(texture, nullptr) << sheet;
            auto* image = new Image();
            const std::string file = FileUtils::getInstance()->fullPathForFilename(base + ".pvr.gz");
            const bool decoded = image->initWithImageFile(file);
            ASSERT_TRUE(decoded) << sheet;
            ASSERT_TRUE(image->hasPremultipliedAlpha()) << sheet;
            ASSERT_EQ(image->getDataLen(), int64_t(image->getWidth()) * image->getHeight() * 4) << sheet;
            SheetPixels& pixels = sheets[texture];
            pixels.width = image->getWidth();
            pixels.height = image->getHeight();
            pixels.rgba.assign(image->getData(), image->getData() + image->getDataLen());
            image->release();
        }
    }
    void TearDown() override
    {
        // The director goes with its scene, caches and file utilities; the next test makes a new one.
        if (director) {
            director->end();
            tick();
        }
        Texture2D::setTextRenderer(nullptr);
        SceneTest::TearDown();
    }

    // The sheet pixels behind a frame.
    const SheetPixels& pixelsOf(const SpriteFrame* frame)
    {
        auto found = sheets.find(frame->getTexture());
        EXPECT_NE(found, sheets.end()) << "a frame of a sheet the board did not load";
        static const SheetPixels none;
        return found == sheets.end() ? none : found->second;
    }

    // A sprite of the named frame with its bottom-left corner at (x, y), added to parent.
    Placed place(Node* parent, const std::string& name, int x, int y, int z = 0)
    {
        Placed p;
        p.name = name;
        p.sprite = Sprite::createWithSpriteFrameName(name);
        EXPECT_NE(p.sprite, nullptr) << name;
        if (!p.sprite)
            return p;
        const Size size = p.sprite->getContentSize();
        p.x = x;
        p.y = y;
        p.w = int(size.width);
        p.h = int(size.height);
        EXPECT_EQ(float(p.w), size.width) << name;
        EXPECT_EQ(float(p.h), size.height) << name;
        p.sprite->setPosition(float(x) + size.width / 2, float(y) + size.height / 2);
        parent->addChild(p.sprite, z);
        return p;
    }

    // Draws the sprite's current frame into the expected picture, as the engine should.
    void compose(Picture& picture, const Placed& p)
    {
        const SpriteFrame* frame = p.sprite->getSpriteFrame();
        picture.draw(pixelsOf(frame), frame->getRectInPixels(), p.x, p.y, p.sprite->isFlippedX(),
                     p.sprite->getDisplayedOpacity());
    }

    // Pixels of the rectangle that differ from the picture by more than the tolerance; the first few
    // are described in report.
    static int mismatches(const Picture& picture, const std::vector<uint8_t>& screen, int x, int y, int w, int h,
                          std::string* report = nullptr, int tolerance = 2)
    {
        int count = 0;
        std::ostringstream out;
        for (int Y = std::max(0, y); Y < std::min(kSurfaceHeight, y + h); ++Y)
            for (int X = std::max(0, x); X < std::min(kSurfaceWidth, x + w); ++X) {
                const uint8_t* s = &screen[(size_t(Y) * kSurfaceWidth + size_t(X)) * 4];
                const RGBA got{s[0], s[1], s[2], 255};
                const RGBA want = picture.at(X, Y);
                if (near(got, want, tolerance))
                    continue;
                if (++count <= 5)
                    out << " (" << X << "," << Y << ") drawn " << int(got[0]) << "," << int(got[1]) << ","
                        << int(got[2]) << " expected " << int(want[0]) << "," << int(want[1]) << "," << int(want[2])
                        << ";";
            }
        if (report)
            *report = out.str();
        return count;
    }

    static std::vector<uint8_t> screen() { return kiln::test::readPixels(0, 0, kSurfaceWidth, kSurfaceHeight); }
    static RGBA screenAt(const std::vector<uint8_t>& s, int x, int y)
    {
        const uint8_t* p = &s[(size_t(y) * kSurfaceWidth + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    // How a sprite looks on the screen, over the pixels where its own texel is opaque: the share of
    // coloured pixels (saturation over 0.3, value over 0.25) and the mean colour of the most frequent
    // hue among them (bins of 20 degrees).
    struct Look {
        float coloured = 0;
        RGBA mean{0, 0, 0, 0};
        float hue = 0, saturation = 0, value = 0;
    };
    static void hsv(int r, int g, int b, float& h, float& s, float& v)
    {
        const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
        v = float(hi) / 255.0f;
        s = hi == 0 ? 0.0f : float(hi - lo) / float(hi);
        if (hi == lo) {
            h = 0;
            return;
        }
        const float d = float(hi - lo);
        if (hi == r)
            h = 60.0f * float(g - b) / d;
        else if (hi == g)
            h = 60.0f * (2.0f + float(b - r) / d);
        else
            h = 60.0f * (4.0f + float(r - g) / d);
        if (h < 0)
            h += 360.0f;
    }
    Look lookOf(const std::vector<uint8_t>& s, const Placed& p)
    {
        const SpriteFrame* frame = p.sprite->getSpriteFrame();
        const SheetPixels& sheet = pixelsOf(frame);
        const Rect r = frame->getRectInPixels();
        std::array<std::array<long, 4>, 18> bins{};
        long opaque = 0, coloured = 0;
        for (int j = 0; j < p.h; ++j)
            for (int i = 0; i < p.w; ++i) {
                const int column = p.sprite->isFlippedX() ? p.w - 1 - i : i;
                if (sheet.at(int(r.origin.x) + column, int(r.origin.y) + j)[3] != 255)
                    continue;
                ++opaque;
                const RGBA c = screenAt(s, p.x + i, p.y + p.h - 1 - j);
                float h, sat, v;
                hsv(c[0], c[1], c[2], h, sat, v);
                if (sat <= 0.3f || v <= 0.25f)
                    continue;
                ++coloured;
                std::array<long, 4>& bin = bins[size_t(h / 20.0f) % 18];
                for (size_t k = 0; k < 3; ++k)
                    bin[k] += c[k];
                ++bin[3];
            }
        Look look;
        if (opaque == 0)
            return look;
        look.coloured = float(coloured) / float(opaque);
        const auto best =
            std::max_element(bins.begin(), bins.end(), [](const auto& a, const auto& b) { return a[3] < b[3]; });
        if ((*best)[3] == 0)
            return look;
        for (size_t k = 0; k < 3; ++k)
            look.mean[k] = uint8_t((*best)[k] / (*best)[3]);
        look.mean[3] = 255;
        hsv(look.mean[0], look.mean[1], look.mean[2], look.hue, look.saturation, look.value);
        return look;
    }
    static std::string describe(const Look& l)
    {
        char b[160];
        std::snprintf(b, sizeof b, "coloured %.2f, mean %d,%d,%d (hue %.0f, saturation %.2f, value %.2f)",
                      double(l.coloured), l.mean[0], l.mean[1], l.mean[2], double(l.hue), double(l.saturation),
                      double(l.value));
        return b;
    }

    // The board: floor cells, a box of every kind on the floor, a belt of four pieces, the worker on
    // the bare background (and a mirrored copy, as the game shows it walking right), the translucent
    // teleport beam and a red box at half opacity on the background, and the HUD bar with its level
    // label.
    void buildBoard()
    {
        scene = Scene::create();
        scene->addChild(LayerColor::create(kBackground));
        board = Node::create();
        scene->addChild(board);
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 8; ++col)
                floor.push_back(place(board, "ground.png", 160 + 80 * col, 440 + 80 * row));
        const char* kinds[] = {"box_empty.png",  "box_choclat.png", "box_cyan.png",  "box_red.png",
                               "box_orange.png", "box_pink.png",    "box_heavy.png", "box_explode.png"};
        for (int col = 0; col < 8; ++col)
            boxes.push_back(place(board, kinds[col], 160 + 80 * col + 2, 520 + 4, 1)); // 76 x 84 on its cell
        const char* pieces[] = {"tk_conveyor_right_start0001.png", "tk_conveyor_right_middle0001.png",
                                "tk_conveyor_right_middle0001.png", "tk_conveyor_right_end0001.png"};
        for (int k = 0; k < 4; ++k)
            belt.push_back(place(board, pieces[k], 160 + 80 * k, 300));
        worker = place(board, "tk_char_walk_left0001.png", 560, 240, 2);
        mirrored = place(board, "tk_char_walk_left0001.png", 700, 240, 2);
        if (mirrored.sprite)
            mirrored.sprite->setFlippedX(true);
        beam = place(board, "tq_char_teleport.png", 900, 380, 2);
        faded = place(board, "box_red.png", 860, 260, 2);
        if (faded.sprite)
            faded.sprite->setOpacity(128);
        hud = place(scene, "ui_ingame.png", (kSurfaceWidth - 860) / 2, 0, 3);
        // The level field of the HUD, where the game puts its caption.
        label = LabelTTF::create("Level 7", "ceriph 07_55", 22);
        label->setColor(kLevelGreen);
        label->setPosition(float(hud.x) + 0.29f * float(hud.w), 0.52f * float(hud.h));
        scene->addChild(label, 4);
    }

    // The expected picture of everything but the label, in drawing order.
    Picture expected()
    {
        Picture picture;
        picture.fill(kBackground);
        for (const Placed& p : floor)
            compose(picture, p);
        for (const Placed& p : belt)
            compose(picture, p);
        for (const Placed& p : boxes)
            compose(picture, p);
        for (const Placed* p : {&worker, &mirrored, &beam, &faded})
            compose(picture, *p);
        compose(picture, hud);
        return picture;
    }

    // The screen rectangle of the label's text, x0, y0, w, h.
    std::array<int, 4> labelBox() const
    {
        const Size size = label->getContentSize();
        const Vec2 at = label->getPosition();
        return {int(at.x - size.width / 2) - 1, int(at.y - size.height / 2) - 1, int(size.width) + 3,
                int(size.height) + 3};
    }

    // The screen pixels of the sprite's rectangle.
    static std::vector<uint8_t> region(const std::vector<uint8_t>& s, const Placed& p)
    {
        std::vector<uint8_t> out;
        for (int Y = p.y; Y < p.y + p.h; ++Y)
            out.insert(out.end(), s.begin() + (ptrdiff_t(Y) * kSurfaceWidth + p.x) * 4,
                       s.begin() + (ptrdiff_t(Y) * kSurfaceWidth + p.x + p.w) * 4);
        return out;
    }

    // The cached frames stem0001.png, stem0002.png, ... up to count.
    static Vector<SpriteFrame*> framesOf(const std::string& stem, int count)
    {
        Vector<SpriteFrame*> frames;
        for (int i = 1; i <= count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%04d.png", i);
            SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(stem + name);
            EXPECT_NE(frame, nullptr) << stem << name;
            if (frame)
                frames.pushBack(frame);
        }
        return frames;
    }
    // The frames played on the sprite, delay seconds each, loop after loop.
    static void animate(const Placed& p, const Vector<SpriteFrame*>& frames, float delay)
    {
        p.sprite->runAction(RepeatForever::create(Animate::create(Animation::createWithSpriteFrames(frames, delay))));
    }
    // Index of the frame the sprite shows; -1 for none of them.
    static int shown(const Placed& p, const Vector<SpriteFrame*>& frames)
    {
        for (size_t i = 0; i < frames.size(); ++i)
            if (p.sprite->isFrameDisplayed(frames.at(i)))
                return int(i);
        return -1;
    }

    // The screen of the frame as a PNG under the build tree, for people to look at.
    static void keep(const std::vector<uint8_t>& s, const std::string& name)
    {
        const std::string path = std::string(KILN_TEST_OUTPUT_DIR) + "/" + name;
        const bool written = kiln::test::writePng(
            path, kSurfaceWidth, kSurfaceHeight, [&s](int x, int y) { return screenAt(s, x, kSurfaceHeight - 1 - y); });
        if (written)
            std::printf("rendered frame: %s\n", path.c_str());
    }

    std::map<const Texture2D*, SheetPixels> sheets;
    Scene* scene = nullptr;
    Node* board = nullptr;
    std::vector<Placed> floor, boxes, belt;
    Placed worker, mirrored, beam, faded, hud;
    LabelTTF* label = nullptr;
};

TEST_F(EngineRender, TheBoardDrawsEveryPieceWhereItIsPlacedInItsColours)
{
    ASSERT_NE(host::fontWithName("ceriph 07_55", 22), nullptr) << "the bundle's fonts name the game's font";
    buildBoard();
    ASSERT_FALSE(HasFailure());
    director->runWithScene(scene);
    ticks(2);
    const std::vector<uint8_t> s = screen();
    keep(s, "engine_render_board.png");

    // Every pixel outside the label is the sheets' texels composed over the background.
    const Picture picture = expected();
    const std::array<int, 4> text = labelBox();
    std::vector<const Placed*> all;
    for (const auto* group : {&floor, &boxes, &belt})
        for (const Placed& p : *group)
            all.push_back(&p);
    for (const Placed* p : {&worker, &mirrored, &beam, &faded})
        all.push_back(p);
    for (const Placed* p : all) {
        std::string report;
        EXPECT_EQ(mismatches(picture, s, p->x, p->y, p->w, p->h, &report), 0)
            << p->name << " at " << p->x << "," << p->y << ":" << report;
    }
    std::string report;
    // And the whole screen apart from the label.
    EXPECT_EQ(mismatches(picture, s, 0, text[1] + text[3], kSurfaceWidth, kSurfaceHeight, &report), 0) << report;
    EXPECT_EQ(mismatches(picture, s, 0, 0, text[0], kSurfaceHeight, &report), 0) << report;
    EXPECT_EQ(mismatches(picture, s, text[0], 0, text[2], text[1], &report), 0) << report;
    EXPECT_EQ(mismatches(picture, s, text[0] + text[2], 0, kSurfaceWidth, kSurfaceHeight, &report), 0) << report;

    // The floor is steel blue.
    for (const Placed& cell : {floor.front(), floor[7]}) {
        const Look look = lookOf(s, cell);
        EXPECT_TRUE(look.coloured > 0.8f && look.hue >= 195 && look.hue <= 225)
            << cell.name << " at " << cell.x << "," << cell.y << " should look steel blue, has " << describe(look);
    }
    // Each box shows its colour (their shares of grey tape, ink and symbol aside).
    struct Expect {
        const char* look;
        bool (*test)(const Look&);
    };
    const Expect looks[] = {
        {"cardboard",
         [](const Look& l) {
             return l.hue >= 20 && l.hue <= 45 && l.saturation < 0.6f && l.value > 0.62f && l.value < 0.8f;
         }},
        {"chocolate brown", [](const Look& l) { return l.hue >= 10 && l.hue <= 40 && l.value < 0.62f; }},
        {"cyan", [](const Look& l) { return l.hue >= 175 && l.hue <= 205 && l.saturation > 0.5f; }},
        {"red", [](const Look& l) { return (l.hue <= 12 || l.hue >= 348) && l.saturation > 0.55f; }},
        {"orange", [](const Look& l) { return l.hue >= 20 && l.hue <= 40 && l.saturation > 0.6f && l.value > 0.8f; }},
        {"pink", [](const Look& l) { return l.hue >= 315 && l.hue <= 345 && l.saturation > 0.35f; }},
        {"steel grey", [](const Look& l) { return l.coloured < 0.2f; }},
        {"red", [](const Look& l) { return (l.hue <= 12 || l.hue >= 348) && l.saturation > 0.55f; }},
    };
    for (size_t k = 0; k < boxes.size(); ++k) {
        const Look look = lookOf(s, boxes[k]);
        EXPECT_TRUE(looks[k].test(look)) << boxes[k].name << " should look " << looks[k].look << ", has "
                                         << describe(look);
    }
    // The worker stands upright: the yellow hard hat in the top third, above the blue overalls.
    auto rows = [&s](const Placed& p, bool (*is)(const RGBA&)) {
        std::vector<int> found;
        for (int j = 0; j < p.h; ++j)
            for (int i = 0; i < p.w; ++i)
                if (is(screenAt(s, p.x + i, p.y + j)))
                    found.push_back(j);
        return found;
    };
    const std::vector<int> hat = rows(worker, [](const RGBA& c) { return c[0] > 200 && c[1] > 160 && c[2] < 80; });
    const std::vector<int> overalls =
        rows(worker, [](const RGBA& c) { return c[2] > 140 && c[0] < 90 && c[2] > c[1] + 40; });
    ASSERT_GT(hat.size(), 40u);
    ASSERT_GT(overalls.size(), 40u);
    const auto median = [](std::vector<int> v) {
        std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    EXPECT_GT(median(hat), worker.h * 2 / 3) << "hat rows from the bottom";
    EXPECT_LT(median(overalls), median(hat));

    // Premultiplied alpha over the colour layer: where the worker's and the teleport beam's texels are
    // partly transparent the screen is texel + layer x (1 - alpha), not texel x alpha + layer x
    // (1 - alpha). Counted where the two rules differ enough to tell apart.
    int telling = 0, premultiplied = 0, straight = 0, clear = 0, clearKept = 0;
    const RGBA layer{kBackground.r, kBackground.g, kBackground.b, 255};
    for (const Placed* p : {&worker, &mirrored, &beam}) {
        const SpriteFrame* frame = p->sprite->getSpriteFrame();
        const SheetPixels& sheet = pixelsOf(frame);
        const Rect r = frame->getRectInPixels();
        for (int j = 0; j < p->h; ++j)
            for (int i = 0; i < p->w; ++i) {
                const int column = p->sprite->isFlippedX() ? p->w - 1 - i : i;
                const RGBA t = sheet.at(int(r.origin.x) + column, int(r.origin.y) + j);
                const RGBA got = screenAt(s, p->x + i, p->y + p->h - 1 - j);
                if (t[3] == 0) {
                    ++clear;
                    clearKept += near(got, layer, 0);
                    continue;
                }
                if (t[3] == 255)
                    continue;
                RGBA pre{}, str{};
                for (size_t c = 0; c < 3; ++c) {
                    pre[c] = uint8_t(std::min(255, t[c] + layer[c] * (255 - t[3]) / 255));
                    str[c] = uint8_t((t[c] * t[3] + layer[c] * (255 - t[3])) / 255);
                }
                if (near(pre, str, 16))
                    continue;
                ++telling;
                premultiplied += near(got, pre, 3);
                straight += near(got, str, 3);
            }
    }
    EXPECT_GT(telling, 2000) << "partly transparent texels where the blending rule shows";
    EXPECT_EQ(premultiplied, telling);
    EXPECT_EQ(straight, 0);
    EXPECT_GT(clear, 10000);
    EXPECT_EQ(clearKept, clear) << "transparent texels leave the layer as it is";

    // The half-faded box: its opaque middle is half the box over half the layer.
    {
        const RGBA middle = screenAt(s, faded.x + faded.w / 2, faded.y + faded.h / 3);
        const SpriteFrame* frame = faded.sprite->getSpriteFrame();
        const Rect r = frame->getRectInPixels();
        const RGBA t = pixelsOf(frame).at(int(r.origin.x) + faded.w / 2, int(r.origin.y) + faded.h - 1 - faded.h / 3);
        ASSERT_EQ(t[3], 255);
        const RGBA want{uint8_t(t[0] * 128 / 255 + kBackground.r * 127 / 255),
                        uint8_t(t[1] * 128 / 255 + kBackground.g * 127 / 255),
                        uint8_t(t[2] * 128 / 255 + kBackground.b * 127 / 255), 255};
        EXPECT_TRUE(near(middle, want, 3))
            << int(middle[0]) << "," << int(middle[1]) << "," << int(middle[2]) << " expected " << int(want[0]) << ","
            << int(want[1]) << "," << int(want[2]);
    }

    // The label draws glyphs in its colour over the HUD's level field, centred on its position.
    int inked = 0, changed = 0;
    int x0 = kSurfaceWidth, x1 = -1;
    for (int Y = std::max(0, text[1]); Y < text[1] + text[3]; ++Y)
        for (int X = text[0]; X < text[0] + text[2]; ++X) {
            const RGBA c = screenAt(s, X, Y);
            changed += !near(c, picture.at(X, Y), 8);
            if (near(c, {kLevelGreen.r, kLevelGreen.g, kLevelGreen.b, 255}, 24)) {
                ++inked;
                x0 = std::min(x0, X);
                x1 = std::max(x1, X);
            }
        }
    EXPECT_GT(inked, 100) << "pixels in the label's colour";
    EXPECT_GT(changed, inked);
    EXPECT_GT(x1 - x0, 50) << "the ink spans the text";
    EXPECT_NEAR((x0 + x1) / 2.0, label->getPositionX(), 4);
}

// The worker's walk (24 frames, 1/48 s each) and the belt (7 frames over 0.4 s) played by the
// director's frames at 60 a second: every frame drawn is the frame the sprite shows, the picture moves
// on whenever the frame does, the frames come in order, and each loop comes back to its first picture.
TEST_F(EngineRender, AWalkAndABeltAnimateFrameByFrameAndLoopBackToTheirFirstFrame)
{
    buildBoard();
    ASSERT_FALSE(HasFailure());
    const Vector<SpriteFrame*> walk = framesOf("tk_char_walk_left", 24);
    const Vector<SpriteFrame*> middle = framesOf("tk_conveyor_right_middle", 7);
    ASSERT_EQ(walk.size(), 24u);
    ASSERT_EQ(middle.size(), 7u);
    animate(worker, walk, 1.0f / 48);
    animate(belt[0], framesOf("tk_conveyor_right_start", 7), 0.4f / 7);
    animate(belt[1], middle, 0.4f / 7);
    animate(belt[2], middle, 0.4f / 7);
    animate(belt[3], framesOf("tk_conveyor_right_end", 7), 0.4f / 7);
    director->runWithScene(scene);
    ticks(2);

    struct Track {
        const char* what;
        const Placed* placed;
        const Vector<SpriteFrame*>* frames;
        int loopTicks; // one loop at 60 frames a second
        std::vector<int> shown;
        std::vector<std::vector<uint8_t>> pictures;
    };
    Track tracks[] = {{"walk", &worker, &walk, 30, {}, {}}, {"belt", &belt[1], &middle, 24, {}, {}}};
    const int kTicks = 64;
    for (int k = 0; k < kTicks; ++k) {
        if (k > 0)
            tick();
        const std::vector<uint8_t> s = screen();
        if (k == 20)
            keep(s, "engine_render_walking.png");
        const Picture picture = expected();
        for (const Placed* p : {&worker, &belt[0], &belt[1], &belt[2], &belt[3]}) {
            std::string report;
            EXPECT_EQ(mismatches(picture, s, p->x, p->y, p->w, p->h, &report), 0)
                << "tick " << k << ", " << p->sprite->getSpriteFrame()->getRectInPixels().origin.x << ":" << report;
        }
        for (Track& t : tracks) {
            t.shown.push_back(shown(*t.placed, *t.frames));
            t.pictures.push_back(region(s, *t.placed));
        }
    }

    for (const Track& t : tracks) {
        SCOPED_TRACE(t.what);
        const int count = int(t.frames->size());
        std::string sequence;
        for (int i : t.shown)
            sequence += std::to_string(i + 1) + " ";
        SCOPED_TRACE("frames shown: " + sequence);
        // Frames come in order, one at a time (each lasts longer than a tick), the last followed by the first.
        int changes = 0, wraps = 0;
        for (size_t k = 1; k < t.shown.size(); ++k) {
            ASSERT_GE(t.shown[k], 0);
            const int step = (t.shown[k] - t.shown[k - 1] + count) % count;
            EXPECT_LE(step, 1) << "tick " << k;
            // The picture moves on exactly when the frame does.
            const bool moved = t.pictures[k] != t.pictures[k - 1];
            EXPECT_EQ(moved, step != 0) << "tick " << k;
            changes += step != 0;
            wraps += step != 0 && t.shown[k] == 0;
        }
        EXPECT_GE(changes, (kTicks - 1) * count / t.loopTicks - 2);
        EXPECT_GE(wraps, 2);
        // As many different pictures on the screen as the frames hold (two walk frames may share a pose).
        std::vector<std::vector<uint8_t>> onScreen, inSheet;
        for (size_t k = 0; k < t.shown.size(); ++k)
            if (std::find(onScreen.begin(), onScreen.end(), t.pictures[k]) == onScreen.end())
                onScreen.push_back(t.pictures[k]);
        for (const SpriteFrame* frame : *t.frames) {
            const SheetPixels& sheet = pixelsOf(frame);
            const Rect r = frame->getRectInPixels();
            std::vector<uint8_t> texels;
            for (int j = 0; j < int(r.size.height); ++j)
                for (int i = 0; i < int(r.size.width); ++i) {
                    const RGBA c = sheet.at(int(r.origin.x) + i, int(r.origin.y) + j);
                    texels.insert(texels.end(), c.begin(), c.end());
                }
            if (std::find(inSheet.begin(), inSheet.end(), texels) == inSheet.end())
                inSheet.push_back(texels);
        }
        EXPECT_GE(int(inSheet.size()), count - 1);
        EXPECT_EQ(onScreen.size(), inSheet.size());
        // Each loop returns to the first picture, one loop's time after the one before.
        int previous = -1;
        for (size_t k = 1; k < t.shown.size(); ++k) {
            if (t.shown[k] != 0 || t.shown[k - 1] == 0)
                continue;
            EXPECT_EQ(t.pictures[k], t.pictures[0]) << "tick " << k;
            if (previous >= 0) {
                EXPECT_NEAR(int(k) - previous, t.loopTicks, 1);
            }
            previous = int(k);
        }
    }
}

} // namespace
