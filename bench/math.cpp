// The per-frame math of the scene graph: each dirty node multiplies its parent's model-view by its
// own transform, each sprite maps its four quad corners on the CPU, and world affine transforms
// are chains of concatenations. Items are nodes (one multiply + four points, or one concat).
#include "kiln/core/AffineTransform.h"
#include "kiln/core/Mat4.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace kiln;

namespace {

constexpr int kNodes = 10000;

Mat4 nodeTransform(int i)
{
    const float a = 0.001f * i, c = std::cos(a), s = std::sin(a);
    return Mat4(c, -s, 0, float(i % 640), s, c, 0, float(i % 480), 0, 0, 1, 0, 0, 0, 0, 1);
}

void BM_MultiplyAndTransformQuad(benchmark::State& state)
{
    std::vector<Mat4> local(kNodes);
    for (int i = 0; i < kNodes; ++i)
        local[i] = nodeTransform(i);
    Mat4 parent;
    Mat4::createOrthographicOffCenter(0, 1024, 0, 768, -1024, 1024, &parent);
    std::vector<Vec3> corners(kNodes * 4);

    for (auto _ : state) {
        for (int i = 0; i < kNodes; ++i) {
            Mat4 modelView;
            Mat4::multiply(parent, local[i], &modelView);
            Vec3* q = &corners[i * 4];
            modelView.transformPoint(Vec3(0, 0, 0), q);
            modelView.transformPoint(Vec3(32, 0, 0), q + 1);
            modelView.transformPoint(Vec3(0, 32, 0), q + 2);
            modelView.transformPoint(Vec3(32, 32, 0), q + 3);
        }
        benchmark::DoNotOptimize(corners.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_MultiplyAndTransformQuad);

void BM_ConcatAffine(benchmark::State& state)
{
    std::vector<AffineTransform> local(kNodes);
    for (int i = 0; i < kNodes; ++i)
        affineTransformFromMat4(nodeTransform(i), &local[i]);

    for (auto _ : state) {
        AffineTransform world = AffineTransform::IDENTITY;
        for (int i = 0; i < kNodes; ++i)
            world = concatAffineTransforms(local[i], world);
        benchmark::DoNotOptimize(world);
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_ConcatAffine);

void BM_Inverse(benchmark::State& state)
{
    std::vector<Mat4> m(kNodes);
    for (int i = 0; i < kNodes; ++i)
        m[i] = nodeTransform(i);
    for (auto _ : state) {
        for (int i = 0; i < kNodes; ++i)
            benchmark::DoNotOptimize(m[i].getInversed());
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_Inverse);

} // namespace
