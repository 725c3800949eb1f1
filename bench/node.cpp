// The scene graph's per-frame transform work: 10,000 sprite-like nodes (content size, centred
// anchor, a position, some rotated and scaled) under one scene, visited once a frame. "dirty"
// moves every node before the visit, so each rebuilds its node-to-parent transform and its
// model-view matrix; "static" visits the same tree with nothing changed. Figures are per node.
// "frame" is the director's fixed cost of one frame around an empty scene (time step, scheduler,
// the three custom events with no listener, scene visit, pool clear), without a view.
#include "kiln/scene/main/Node.h"
#include "kiln/scene/input/EventDispatcher.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/main/Scene.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace kiln;

namespace {

constexpr int kNodes = 10000;

// Reads its model-view matrix as a sprite filling its quad would.
class SpriteLike : public Node {
public:
    static SpriteLike* create()
    {
        auto* node = new SpriteLike();
        node->autorelease();
        return node;
    }
    void draw(Renderer*, const Mat4& transform, uint32_t flags) override
    {
        if (flags & FLAGS_TRANSFORM_DIRTY)
            corner = transform.m[12] + transform.m[13];
        benchmark::DoNotOptimize(corner);
    }
    float corner = 0.0f;
};

struct Tree {
    Scene* scene;
    std::vector<Node*> nodes;

    Tree()
    {
        scene = Scene::create();
        scene->retain();
        nodes.reserve(kNodes);
        for (int i = 0; i < kNodes; ++i) {
            SpriteLike* node = SpriteLike::create();
            node->setContentSize(Size(32, 32));
            node->setAnchorPoint(Vec2(0.5f, 0.5f));
            node->setPosition(Vec2(float(i % 1024), float(i % 768)));
            if (i % 4 == 0)
                node->setRotation(float(i % 360));
            if (i % 8 == 0)
                node->setScale(1.5f);
            scene->addChild(node, i % 3 - 1);
            nodes.push_back(node);
        }
        PoolManager::getInstance()->getCurrentPool()->clear();
        scene->visit(nullptr, Mat4::IDENTITY, 0);
    }
    ~Tree() { scene->release(); }
};

void BM_VisitDirty(benchmark::State& state)
{
    Tree tree;
    float offset = 0.0f;
    for (auto _ : state) {
        offset = offset > 100.0f ? 0.0f : offset + 0.5f;
        for (int i = 0; i < kNodes; ++i)
            tree.nodes[i]->setPositionX(float(i % 1024) + offset);
        tree.scene->visit(nullptr, Mat4::IDENTITY, 0);
    }
    state.counters["per_node"] =
        benchmark::Counter(kNodes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VisitDirty)->Unit(benchmark::kMicrosecond);

void BM_VisitStatic(benchmark::State& state)
{
    Tree tree;
    for (auto _ : state)
        tree.scene->visit(nullptr, Mat4::IDENTITY, 0);
    state.counters["per_node"] =
        benchmark::Counter(kNodes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VisitStatic)->Unit(benchmark::kMicrosecond);

void BM_FrameEmptyScene(benchmark::State& state)
{
    Director* director = Director::getInstance();
    int64_t now = 0;
    director->setClock([&now](int64_t* microseconds) {
        *microseconds = now;
        return true;
    });
    // As with a view: events are delivered.
    director->getEventDispatcher()->setEnabled(true);
    if (!director->getRunningScene())
        director->runWithScene(Scene::create());
    for (auto _ : state) {
        now += 16667;
        director->mainLoop();
    }
}
BENCHMARK(BM_FrameEmptyScene)->Unit(benchmark::kNanosecond);

} // namespace
