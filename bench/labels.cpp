// The HUD timer case: a label whose text changes every frame ("%02d:%02d"), timed per update as
// one frame of that label (new text, visit, render), for the platform-font LabelTTF (the whole
// text drawn by the platform text service into a new texture) and for a TrueType Label (glyphs
// from the atlas, one quad each). Also 50 unchanged LabelTTF nodes a frame, which must cost no
// text rendering at all. Headless llvmpipe context.
#include "host/HeadlessGL.h"
#include "kiln/core/Configuration.h"
#include "kiln/core/FrameTimings.h"
#include "kiln/core/Mat4.h"
#include "kiln/core/StringUtils.h"
#include "kiln/platform/ios/Device.h"
#include "kiln/render/RenderDirector.h"
#include "kiln/render/Renderer.h"
#include "kiln/render/Texture2D.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/sprites/Sprite.h"
#include "kiln/scene/text/Label.h"
#include "kiln/scene/text/LabelTTF.h"
#include "tests/support/render/TestDirector.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace kiln;

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

bool makeContext()
{
    static bool made = [] {
        setenv("LP_NUM_THREADS", "2", 0);
        if (!host::makeHeadlessGLContextCurrent(kWidth, kHeight))
            return false;
        Configuration::getInstance()->gatherGLInfo();
        glViewport(0, 0, kWidth, kHeight);
        return true;
    }();
    return made;
}

int textRenders = 0;

// The main thread's CPU in the scene visit and in the renderer's GL calls, in microseconds a frame,
// from the moment it is made.
class PhaseCounters {
public:
    PhaseCounters()
    {
        FrameTimings::setEnabled(true);
        FrameTimings::reset();
    }
    ~PhaseCounters() { FrameTimings::setEnabled(false); }
    void report(benchmark::State& state) const
    {
        const double frames = double(state.iterations());
        auto us = [frames](FrameTimings::Phase p) { return double(FrameTimings::total(p)) / 1e3 / frames; };
        state.counters["visit us"] = us(FrameTimings::VISIT);
        state.counters["render us"] = us(FrameTimings::SORT) + us(FrameTimings::FILL) + us(FrameTimings::OTHER);
        state.counters["gl us"] = us(FrameTimings::GL);
    }
};

Data countingTextRenderer(const char* text, const FontDefinition& definition, int alignment, int& width, int& height,
                          bool& premultiplied)
{
    ++textRenders;
    return Device::getTextureDataForText(text, definition, alignment, width, height, premultiplied);
}

struct Frame {
    Frame()
    {
        Director::getInstance();
        renderer.initGLView();
        director.renderer = &renderer;
        setRenderDirector(&director);
        Texture2D::setTextRenderer(countingTextRenderer);
    }
    ~Frame()
    {
        Texture2D::setTextRenderer(nullptr);
        setRenderDirector(nullptr);
    }
    void draw(Node* node)
    {
        FrameTimings::enter(FrameTimings::VISIT);
        node->visit(&renderer, Mat4::IDENTITY, 0);
        FrameTimings::enter(FrameTimings::OTHER);
        renderer.render();
        FrameTimings::enter(FrameTimings::OUTSIDE);
    }

    Renderer renderer;
    kiln::test::TestDirector director;
};

// 3600 distinct timer texts, one a frame.
const std::vector<std::string>& timerTexts()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        for (int i = 0; i < 3600; ++i)
            t.push_back(StringUtils::format("%02d:%02d", i / 60, i % 60));
        return t;
    }();
    return texts;
}

template <typename SetText>
void runTimer(benchmark::State& state, Node* node, SetText setText)
{
    Frame frame;
    const auto& texts = timerTexts();
    size_t i = 0;
    for (auto _ : state) {
        setText(texts[i]);
        frame.draw(node);
        i = (i + 1) % texts.size();
    }
    glFinish();
}

void BM_LabelTTFTimer(benchmark::State& state)
{
    if (!makeContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    LabelTTF* label = LabelTTF::create("00:00", "DejaVu Sans", 32);
    label->retain();
    label->setPosition(Vec2(512, 700));
    textRenders = 0;
    runTimer(state, label, [label](const std::string& text) { label->setString(text); });
    state.counters["text renders/update"] = benchmark::Counter(double(textRenders) / double(state.iterations()));
    label->release();
}
BENCHMARK(BM_LabelTTFTimer)->Unit(benchmark::kMicrosecond);

void BM_TTFLabelTimer(benchmark::State& state)
{
    if (!makeContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    Label* label = Label::create();
    label->retain();
    if (!label->setTTFConfig(TTFConfig(kFontFile, 32))) {
        state.SkipWithError("no TrueType font");
        label->release();
        return;
    }
    label->setPosition(Vec2(512, 700));
    runTimer(state, label, [label](const std::string& text) { label->setString(text); });
    label->release();
}
BENCHMARK(BM_TTFLabelTimer)->Unit(benchmark::kMicrosecond);

// 50 labels that do not change: a frame only visits their sprites.
void BM_UnchangedLabelTTFs(benchmark::State& state)
{
    if (!makeContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    Frame frame;
    Node* root = Node::create();
    root->retain();
    for (int i = 0; i < 50; ++i) {
        LabelTTF* label = LabelTTF::create(StringUtils::format("Label %d", i), "DejaVu Sans", 20);
        label->setPosition(Vec2(100.0f + 80.0f * float(i % 10), 100.0f + 100.0f * float(i / 10)));
        root->addChild(label);
    }
    frame.draw(root);
    textRenders = 0;
    PhaseCounters phases;
    for (auto _ : state)
        frame.draw(root);
    glFinish();
    phases.report(state);
    state.counters["text renders/frame"] = benchmark::Counter(double(textRenders) / double(state.iterations()));
    root->release();
}
BENCHMARK(BM_UnchangedLabelTTFs)->Unit(benchmark::kMicrosecond);

// What the unchanged labels are measured against: 50 sprites in the same places, each showing a
// texture of its own (as each label's text is), made from the labels' own text textures.
void BM_SpritesOfTheirOwnTexture(benchmark::State& state)
{
    if (!makeContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    Frame frame;
    Node* root = Node::create();
    root->retain();
    for (int i = 0; i < 50; ++i) {
        LabelTTF* label = LabelTTF::create(StringUtils::format("Label %d", i), "DejaVu Sans", 20);
        label->getContentSize(); // renders the text
        Sprite* sprite = Sprite::createWithTexture(label->getRenderLabel()->getTextSprite()->getTexture());
        sprite->setPosition(Vec2(100.0f + 80.0f * float(i % 10), 100.0f + 100.0f * float(i / 10)));
        root->addChild(sprite);
    }
    frame.draw(root);
    PhaseCounters phases;
    for (auto _ : state)
        frame.draw(root);
    glFinish();
    phases.report(state);
    root->release();
}
BENCHMARK(BM_SpritesOfTheirOwnTexture)->Unit(benchmark::kMicrosecond);

} // namespace
