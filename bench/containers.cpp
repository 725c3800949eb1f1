// The container traffic of a frame: the action manager appending every started action to a target's
// klRefArray and taking each out again when it finishes (found by pointer, then removed by index),
// and sprite creation looking frames up by name in the sprite-frame cache's Map. Items are
// actions (one append and one removal) or lookups.
#include "kiln/core/Map.h"
#include "kiln/core/RefArray.h"
#include "kiln/core/Vector.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace kiln;

namespace {

constexpr int kActions = 1000;
constexpr int kFrames = 600;
constexpr int kLookups = 10000;

class Item : public Ref {};

std::vector<Item*> makeItems(int count)
{
    std::vector<Item*> items;
    for (int i = 0; i < count; ++i)
        items.push_back(new Item());
    return items;
}

void releaseItems(std::vector<Item*>& items)
{
    for (Item* item : items)
        item->release();
}

// Actions finish in the order they started: each is found at the front and the tail moves down.
void BM_ActionsAppendedAndRemovedInOrder(benchmark::State& state)
{
    std::vector<Item*> actions = makeItems(kActions);
    klRefArray* array = klRefArrayNew(4);
    for (auto _ : state) {
        for (Item* action : actions)
            klRefArrayAppendObjectWithResize(array, action);
        for (Item* action : actions) {
            int64_t index = klRefArrayGetIndexOfObject(array, action);
            if (index != klRefArrayNotFound)
                klRefArrayRemoveObjectAtIndex(array, index, true);
        }
        benchmark::DoNotOptimize(array->num);
    }
    klRefArrayFree(&array);
    releaseItems(actions);
    state.SetItemsProcessed(state.iterations() * kActions);
}

// Actions finish newest first: each is found after a full scan and removed without a move.
void BM_ActionsAppendedAndRemovedNewestFirst(benchmark::State& state)
{
    std::vector<Item*> actions = makeItems(kActions);
    klRefArray* array = klRefArrayNew(4);
    for (auto _ : state) {
        for (Item* action : actions)
            klRefArrayAppendObjectWithResize(array, action);
        for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
            int64_t index = klRefArrayGetIndexOfObject(array, *it);
            if (index != klRefArrayNotFound)
                klRefArrayRemoveObjectAtIndex(array, index, true);
        }
        benchmark::DoNotOptimize(array->num);
    }
    klRefArrayFree(&array);
    releaseItems(actions);
    state.SetItemsProcessed(state.iterations() * kActions);
}

// The same churn through a Vector, for comparison (node children take this path).
void BM_VectorAppendedAndErasedInOrder(benchmark::State& state)
{
    std::vector<Item*> children = makeItems(kActions);
    Vector<Item*> vector(4);
    for (auto _ : state) {
        for (Item* child : children)
            vector.pushBack(child);
        for (Item* child : children)
            vector.eraseObject(child);
        benchmark::DoNotOptimize(vector.size());
    }
    releaseItems(children);
    state.SetItemsProcessed(state.iterations() * kActions);
}

std::string frameName(int i)
{
    char name[64];
    std::snprintf(name, sizeof name, "game_sheet/worker_walk_%s_%03d.png", i % 2 ? "left" : "right", i);
    return name;
}

void BM_FrameNameLookups(benchmark::State& state)
{
    std::vector<Item*> frames = makeItems(kFrames);
    Map<std::string, Item*> cache;
    std::vector<std::string> names;
    for (int i = 0; i < kFrames; ++i) {
        names.push_back(frameName(i));
        cache.insert(names.back(), frames[i]);
    }
    // Every eighth name asked for is not in the cache.
    std::vector<std::string> asked;
    for (int i = 0; i < kLookups; ++i)
        asked.push_back(i % 8 == 7 ? frameName(kFrames + i) : names[(i * 7919) % kFrames]);

    for (auto _ : state) {
        int found = 0;
        for (const std::string& name : asked)
            found += cache.at(name) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    cache.clear();
    releaseItems(frames);
    state.SetItemsProcessed(state.iterations() * kLookups);
}

} // namespace

BENCHMARK(BM_ActionsAppendedAndRemovedInOrder);
BENCHMARK(BM_ActionsAppendedAndRemovedNewestFirst);
BENCHMARK(BM_VectorAppendedAndErasedInOrder);
BENCHMARK(BM_FrameNameLookups);
