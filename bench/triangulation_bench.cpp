// Delaunay triangulation of a million scattered points and of half as many: with
// a build of O(n log n) the points per second barely drop from the smaller run to
// the larger (the goal: the million points in at most twice the time of the half
// million doubled).
#include "cmdlang/triangulation.h"

#include "core/arrays/arry.h"
#include "core/datasets/dset.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// A coordinate list of n random points in the unit square with z = x * y.
void RandomList(d2DSet& set, int32_t n) {
    std::mt19937_64 gen(2024);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    set.X.Construct1D(kArryDouble, n);
    set.Y.Construct1D(kArryDouble, n);
    set.Z.Construct1D(kArryDouble, n);
    for (int32_t i = 0; i < n; ++i) {
        const double x = u(gen);
        const double y = u(gen);
        set.X.At1D<double>(i) = x;
        set.Y.At1D<double>(i) = y;
        set.Z.At1D<double>(i) = x * y;
    }
    set.noZ = 0;
}

void BM_TriangulateRandomPoints(benchmark::State& state) {
    const auto n = int32_t(state.range(0));
    d2DSet set;
    RandomList(set, n);
    for (auto _ : state) {
        Triangulation t;
        if (const char* error = t.Build(set, 0.0, 0.0)) state.SkipWithError(error);
        benchmark::DoNotOptimize(t.EdgeCount());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TriangulateRandomPoints)->Arg(500'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// A jittered grid of about the same size: many points share rows and columns.
void BM_TriangulateJitteredGrid(benchmark::State& state) {
    const auto side = int32_t(state.range(0));
    d2DSet set;
    const int32_t n = side * side;
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> jitter(-0.01, 0.01);
    set.X.Construct1D(kArryDouble, n);
    set.Y.Construct1D(kArryDouble, n);
    set.Z.Construct1D(kArryDouble, n);
    for (int32_t i = 0; i < n; ++i) {
        set.X.At1D<double>(i) = i / side + jitter(gen);
        set.Y.At1D<double>(i) = i % side + jitter(gen);
        set.Z.At1D<double>(i) = 1.0;
    }
    set.noZ = 0;
    for (auto _ : state) {
        Triangulation t;
        if (const char* error = t.Build(set, 0.0, 0.0)) state.SkipWithError(error);
        benchmark::DoNotOptimize(t.EdgeCount());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TriangulateJitteredGrid)->Arg(707)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
