// Whole-image demosaicing against LibRaw's dcraw_emu on the same Bayer data: a
// mosaic is written as a DNG (python3-tifffile), interpolated by dcraw_emu in raw
// colour without scaling, and compared with our methods. Bilinear must agree in
// every pixel; for VNG, PPG and AHD, which are our own variants of those
// methods, the root-mean-square difference is printed and bounded.
#include "core/arrays/arry.h"
#include "image/calib/render/demosaic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int32_t kW = 160;
constexpr int32_t kH = 120;

bool ToolsPresent() {
    return std::system("/usr/bin/python3 -c 'import numpy, tifffile' 2>/dev/null") == 0 &&
           std::system("command -v dcraw_emu >/dev/null 2>&1") == 0;
}

// A scene with smooth colour, edges and noise as an RGGB mosaic (row y of the
// file = y of the array).
std::vector<uint16_t> Scene() {
    std::vector<uint16_t> m(size_t(kW) * kH);
    std::mt19937 rng(17);
    std::uniform_int_distribution<int32_t> noise(0, 900);
    for (int32_t y = 0; y < kH; ++y) {
        for (int32_t x = 0; x < kW; ++x) {
            const int32_t colour = (y & 1) + (x & 1); // 0 red, 1 green, 2 blue
            const int32_t edge = (x - 2 * y > 10 && x + y < 200) ? 20000 : 0;
            const int32_t disc = (x - 110) * (x - 110) + (y - 40) * (y - 40) < 400 ? 15000 : 0;
            const int32_t base = 4000 + 90 * x + 40 * y + colour * 3000;
            m[size_t(y) * kW + x] = uint16_t(std::min(65535, base + edge + disc + noise(rng)));
        }
    }
    return m;
}

// dcraw_emu's interpolation `quality` (0 bilinear, 1 VNG, 2 PPG, 3 AHD) of the
// mosaic: kW × kH × 3 words, rows of the file; empty when a tool failed.
std::vector<uint16_t> DcrawInterpolation(const std::vector<uint16_t>& mosaic, int32_t quality) {
    const fs::path dir = fs::temp_directory_path() / ("velquo_dcraw_" + std::to_string(::getpid()) +
                                                      "_" + std::to_string(quality));
    fs::create_directories(dir);
    std::ofstream((dir / "m.raw").string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(mosaic.data()), std::streamsize(mosaic.size() * 2));
    std::ofstream((dir / "run.py").string())
        << "import subprocess, sys\nimport numpy as np, tifffile\n"
        << "d = sys.argv[1]\n"
        << "a = np.fromfile(d + '/m.raw', dtype=np.uint16).reshape(" << kH << ", " << kW << ")\n"
        << "tags = [(50706, 'B', 4, (1, 4, 0, 0), True), (50708, 's', 0, 'Velquo Test', True),\n"
           "        (33421, 'H', 2, (2, 2), True), (33422, 'B', 4, (0, 1, 1, 2), True),\n"
           "        (50717, 'I', 1, 65535, True), (271, 's', 0, 'Velquo', True),\n"
           "        (272, 's', 0, 'Test', True)]\n"
           "tifffile.imwrite(d + '/m.dng', a, photometric=32803, extratags=tags, subfiletype=0)\n"
        << "subprocess.run(['dcraw_emu', '-q', '" << quality
        << "', '-4', '-T', '-o', '0', '-r', '1', '1', '1', '1', '-k', '0', '-S', '65535',\n"
           "                '-H', '0', d + '/m.dng'], check=True)\n"
           "o = tifffile.imread(d + '/m.dng.tiff')\n"
           "np.ascontiguousarray(o, dtype=np.uint16).tofile(d + '/out.raw')\n";
    std::vector<uint16_t> out;
    const std::string cmd =
        "/usr/bin/python3 " + (dir / "run.py").string() + " " + dir.string() + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) {
        out.resize(size_t(kW) * kH * 3);
        std::ifstream in((dir / "out.raw").string(), std::ios::binary);
        in.read(reinterpret_cast<char*>(out.data()), std::streamsize(out.size() * 2));
        if (!in) out.clear();
    }
    fs::remove_all(dir);
    return out;
}

BayerPhase RedFirst() {
    for (int32_t code = 0; code < 4; ++code) {
        const BayerPhase p = BayerPhase::FromCode(code);
        if (p.ColourAt(0, 0) == kBayerRed && p.ColourAt(1, 1) == kBayerBlue) return p;
    }
    return BayerPhase::FromCode(0);
}

std::vector<uint16_t> Ours(const std::vector<uint16_t>& mosaic, void (*run)(BayerPhase, Arry&)) {
    const BayerPhase phase = RedFirst();
    Arry a;
    DimSpec spec;
    spec.Set2(kW, kH);
    a.ConstructDims(kArryDouble, spec);
    for (int32_t y = 0; y < kH; ++y) {
        for (int32_t x = 0; x < kW; ++x) {
            dRGB16 px = MakeRGB16(0, 0, 0);
            px.Word(phase.ColourAt(x, y)) = mosaic[size_t(y) * kW + x];
            std::memcpy(a.Array2DElementPtr(x, y), &px, sizeof px);
        }
    }
    run(phase, a);
    std::vector<uint16_t> out(size_t(kW) * kH * 3);
    for (int32_t y = 0; y < kH; ++y) {
        for (int32_t x = 0; x < kW; ++x) {
            dRGB16 px;
            std::memcpy(&px, a.Array2DElementPtr(x, y), sizeof px);
            for (int32_t c = 0; c < 3; ++c)
                out[(size_t(y) * kW + x) * 3 + c] = px.Word(c);
        }
    }
    return out;
}

TEST(DemosaicReferenceTest, BilinearEqualsDcrawEmuInEveryPixel) {
    if (!ToolsPresent()) GTEST_SKIP() << "python3-tifffile or dcraw_emu (libraw-bin) missing";
    const std::vector<uint16_t> mosaic = Scene();
    const std::vector<uint16_t> reference = DcrawInterpolation(mosaic, 0);
    ASSERT_FALSE(reference.empty());
    const std::vector<uint16_t> ours = Ours(mosaic, DemosaicBilinear);
    int32_t differing = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        if (ours[i] != reference[i] && ++differing <= 5) {
            ADD_FAILURE() << "pixel (" << (i / 3) % kW << ", " << (i / 3) / kW << ") word " << i % 3
                          << ": " << ours[i] << " against " << reference[i];
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(DemosaicReferenceTest, VngPpgAhdStayCloseToDcrawEmu) {
    if (!ToolsPresent()) GTEST_SKIP() << "python3-tifffile or dcraw_emu (libraw-bin) missing";
    const std::vector<uint16_t> mosaic = Scene();
    struct Case {
        const char* name;
        int32_t quality;
        void (*run)(BayerPhase, Arry&);
    };
    const Case cases[] = {
        {"VNG", 1, DemosaicVNG}, {"PPG", 2, DemosaicPPG}, {"AHD", 3, DemosaicAHD}};
    const std::vector<uint16_t> bilinear = Ours(mosaic, DemosaicBilinear);
    for (const Case& c : cases) {
        const std::vector<uint16_t> reference = DcrawInterpolation(mosaic, c.quality);
        ASSERT_FALSE(reference.empty()) << c.name;
        const std::vector<uint16_t> ours = Ours(mosaic, c.run);
        // Inside a margin of 6 pixels, where every method works on full neighbourhoods.
        double sum = 0.0, sumBilinear = 0.0;
        int64_t n = 0;
        for (int32_t y = 6; y < kH - 6; ++y) {
            for (int32_t x = 6; x < kW - 6; ++x) {
                for (int32_t k = 0; k < 3; ++k) {
                    const size_t i = (size_t(y) * kW + x) * 3 + k;
                    const double d = double(ours[i]) - reference[i];
                    const double b = double(bilinear[i]) - reference[i];
                    sum += d * d;
                    sumBilinear += b * b;
                    ++n;
                }
            }
        }
        const double rms = std::sqrt(sum / double(n));
        const double rmsBilinear = std::sqrt(sumBilinear / double(n));
        std::printf("%s: RMS difference to dcraw_emu %.1f (bilinear against it %.1f)\n", c.name,
                    rms, rmsBilinear);
        // Variants of the same method: closer to the reference than plain bilinear
        // interpolation is, or within 1 % of the full scale.
        EXPECT_LT(rms, std::max(rmsBilinear, 655.35)) << c.name;
    }
}

} // namespace
