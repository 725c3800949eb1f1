// The baked art drawn by the engine: the game's sheets loaded from the bundle into the sprite-frame
// cache and a small board (floor, every box, a belt, the worker, the HUD bar with a label in the
// game's font) run through the director's frame on the headless context. Every sprite sits on whole
// pixels at scale 1, so each screen pixel shows one texel; the frame is checked against a picture
// composed here from the decoded sheets (premultiplied "over"), and by the colours the art must show.
#include "host/Folders.h"
#include "host/TextBitmap.h"
#include "kiln/core/ActionInterval.h"
#include "kiln/platform/ios/Device.h"
#include "kiln/scene/Animate.h"
#include "kiln/scene/Animation.h"
#include "kiln/scene/LabelTTF.h"
#include "kiln/scene/LayerColor.h"
#include "kiln/scene/Scene.h"
#include "kiln/scene/Sprite.h"
#include "kiln/scene/SpriteFrame.h"
#include "kiln/scene/SpriteFrameCache.h"
#include "tests/scene/SceneFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace kiln;
using kiln::test::kSurfaceHeight;
using kiln::test::kSurfaceWidth;
using kiln::test::RGBA;

namespace {

// The sheets the board draws from, as the game names them.
const char* const kBoardSheets[] = {"game0", "game5", "player0", "player1", "player2"};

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
            const bool decoded = image->initWithImageFile(FileUtils::getInstance()->fullPathForFilename(base + ".pvr.gz"));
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
        Texture2D::setTextRenderer(nullptr);
        SpriteFrameCache::destroyInstance();
        SceneTest::TearDown();
        FileUtils::destroyInstance();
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
                        << int(got[2]) << " expected " << int(want[0]) << "," << int(want[1]) << ","
                        << int(want[2]) << ";";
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

    // The most frequent colour on the screen among the pixels where the sprite's own texel is opaque,
    // counted in bins of 16 levels per channel and given as the mean of its bin.
    RGBA dominant(const std::vector<uint8_t>& s, const Placed& p)
    {
        const SpriteFrame* frame = p.sprite->getSpriteFrame();
        const SheetPixels& sheet = pixelsOf(frame);
        const Rect r = frame->getRectInPixels();
        std::map<int, std::array<long, 4>> bins;
        for (int j = 0; j < p.h; ++j)
            for (int i = 0; i < p.w; ++i) {
                if (sheet.at(int(r.origin.x) + i, int(r.origin.y) + j)[3] != 255)
                    continue;
                const RGBA c = screenAt(s, p.x + i, p.y + p.h - 1 - j);
                std::array<long, 4>& bin = bins[(c[0] >> 4) << 8 | (c[1] >> 4) << 4 | (c[2] >> 4)];
                for (int k = 0; k < 3; ++k)
                    bin[size_t(k)] += c[size_t(k)];
                ++bin[3];
            }
        std::array<long, 4> best{0, 0, 0, 0};
        for (const auto& [key, bin] : bins)
            if (bin[3] > best[3])
                best = bin;
        if (best[3] == 0)
            return {0, 0, 0, 0};
        return {uint8_t(best[0] / best[3]), uint8_t(best[1] / best[3]), uint8_t(best[2] / best[3]), 255};
    }

    // The board: floor cells, a box of every kind on the floor, a belt of four pieces, the worker on
    // the bare background (and a mirrored copy, as the game shows it walking right), a red box at
    // half opacity on the background, and the HUD bar with its level label.
    void buildBoard()
    {
        scene = Scene::create();
        scene->addChild(LayerColor::create(kBackground));
        board = Node::create();
        scene->addChild(board);
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 8; ++col)
                floor.push_back(place(board, "ground.png", 160 + 80 * col, 440 + 80 * row));
        const char* kinds[] = {"box_empty.png", "box_choclat.png", "box_cyan.png",  "box_red.png",
                               "box_orange.png", "box_pink.png",   "box_heavy.png", "box_explode.png"};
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
        for (const Placed* p : {&worker, &mirrored, &faded})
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

    // The screen of the frame as a PNG under the build tree, for people to look at.
    static void keep(const std::vector<uint8_t>& s, const std::string& name)
    {
        const std::string path = std::string(KILN_TEST_OUTPUT_DIR) + "/" + name;
        const bool written = kiln::test::writePng(path, kSurfaceWidth, kSurfaceHeight, [&s](int x, int y) {
            return screenAt(s, x, kSurfaceHeight - 1 - y);
        });
        if (written)
            std::printf("rendered frame: %s\n", path.c_str());
    }

    std::map<const Texture2D*, SheetPixels> sheets;
    Scene* scene = nullptr;
    Node* board = nullptr;
    std::vector<Placed> floor, boxes, belt;
    Placed worker, mirrored, faded, hud;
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
    for (const Placed* p : {&worker, &mirrored, &faded})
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

    // The floor is steel blue: blue over green over red.
    for (const Placed& cell : {floor.front(), floor.back()}) {
        const RGBA c = dominant(s, cell);
        SCOPED_TRACE(cell.name);
        EXPECT_GT(c[2], c[1]);
        EXPECT_GT(c[1], c[0]);
        EXPECT_GT(c[2] - c[0], 30);
    }
    // Each box shows its colour.
    struct Expect {
        const char* look;
        bool (*test)(int r, int g, int b);
    };
    const Expect looks[] = {
        {"cardboard", [](int r, int g, int b) { return r > 150 && r > g + 20 && g > b + 20; }},
        {"chocolate brown", [](int r, int g, int b) { return r < 170 && r > g + 25 && g > b && r + g + b < 350; }},
        {"cyan", [](int r, int g, int b) { return r < 120 && g > 150 && b > 150; }},
        {"red", [](int r, int g, int b) { return r > 170 && g < 90 && b < 90; }},
        {"orange", [](int r, int g, int b) { return r > 200 && g > 90 && g < 180 && b < 80; }},
        {"pink", [](int r, int g, int b) { return r > 200 && b > 110 && g < b; }},
        {"steel grey", [](int r, int g, int b) { return std::abs(r - g) < 30 && std::abs(g - b) < 30 && r > 90; }},
        {"red", [](int r, int g, int b) { return r > 150 && g < 100 && b < 100; }},
    };
    for (size_t k = 0; k < boxes.size(); ++k) {
        const RGBA c = dominant(s, boxes[k]);
        EXPECT_TRUE(looks[k].test(c[0], c[1], c[2]))
            << boxes[k].name << " should look " << looks[k].look << ", its dominant colour is " << int(c[0]) << ","
            << int(c[1]) << "," << int(c[2]);
    }
    // The worker stands upright: the yellow hard hat in the top quarter, above the blue overalls.
    auto rows = [&s](const Placed& p, bool (*is)(const RGBA&)) {
        std::vector<int> found;
        for (int j = 0; j < p.h; ++j)
            for (int i = 0; i < p.w; ++i)
                if (is(screenAt(s, p.x + i, p.y + j)))
                    found.push_back(j);
        return found;
    };
    const std::vector<int> hat = rows(worker, [](const RGBA& c) { return c[0] > 200 && c[1] > 160 && c[2] < 80; });
    const std::vector<int> overalls = rows(worker, [](const RGBA& c) { return c[2] > 140 && c[0] < 90 && c[2] > c[1] + 40; });
    ASSERT_GT(hat.size(), 40u);
    ASSERT_GT(overalls.size(), 40u);
    const auto median = [](std::vector<int> v) { std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end()); return v[v.size() / 2]; };
    EXPECT_GT(median(hat), worker.h * 3 / 4) << "hat rows from the bottom";
    EXPECT_LT(median(overalls), median(hat));

    // Premultiplied alpha over the colour layer: where the worker's texels are partly transparent the
    // screen is texel + layer x (1 - alpha), not texel x alpha + layer x (1 - alpha). Count the pixels
    // where the two rules differ enough to tell apart.
    {
        const SpriteFrame* frame = worker.sprite->getSpriteFrame();
        const SheetPixels& sheet = pixelsOf(frame);
        const Rect r = frame->getRectInPixels();
        int telling = 0, premultiplied = 0, straight = 0, clear = 0, clearKept = 0;
        const RGBA layer{kBackground.r, kBackground.g, kBackground.b, 255};
        for (int j = 0; j < worker.h; ++j)
            for (int i = 0; i < worker.w; ++i) {
                const RGBA t = sheet.at(int(r.origin.x) + i, int(r.origin.y) + j);
                const RGBA got = screenAt(s, worker.x + i, worker.y + worker.h - 1 - j);
                if (t[3] == 0) {
                    ++clear;
                    clearKept += near(got, layer, 0);
                    continue;
                }
                if (t[3] == 255)
                    continue;
                RGBA pre{}, str{};
                for (int c = 0; c < 3; ++c) {
                    pre[size_t(c)] = uint8_t(std::min(255, t[size_t(c)] + layer[size_t(c)] * (255 - t[3]) / 255));
                    str[size_t(c)] = uint8_t((t[size_t(c)] * t[3] + layer[size_t(c)] * (255 - t[3])) / 255);
                }
                if (near(pre, str, 16))
                    continue;
                ++telling;
                premultiplied += near(got, pre, 3);
                straight += near(got, str, 3);
            }
        EXPECT_GT(telling, 30) << "edge pixels where the blending rule shows";
        EXPECT_EQ(premultiplied, telling);
        EXPECT_EQ(straight, 0);
        EXPECT_GT(clear, 1000);
        EXPECT_EQ(clearKept, clear) << "transparent texels leave the layer as it is";
    }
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
        EXPECT_TRUE(near(middle, want, 3)) << int(middle[0]) << "," << int(middle[1]) << "," << int(middle[2])
                                           << " expected " << int(want[0]) << "," << int(want[1]) << ","
                                           << int(want[2]);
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
    EXPECT_GT(inked, 60) << "pixels in the label's colour";
    EXPECT_GT(changed, inked);
    EXPECT_GT(x1 - x0, 50) << "the ink spans the text";
    EXPECT_NEAR((x0 + x1) / 2.0, label->getPositionX(), 4);
}

} // namespace
