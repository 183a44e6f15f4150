// The star search and the matcher against independent tools on the same data:
// python3-sep's windowed centroids of the same synthetic frame, and
// python3-astroalign's transformation between the same two star lists. Skipped
// only when those Debian packages are missing (scripts/install-deps installs
// them).
#include "image/stack/align/align_settings.h"
#include "image/stack/align/star_list.h"
#include "support/image/stack/star_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int32_t kW = 320, kH = 240;
constexpr double kNoise = 6.0;

// Gives each test a scratch folder through which pixels, star lists and results pass between the
// C++ code and a Python script.
class StarReferenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here keeps the test body from running but not TearDown, which then finds the
        // folder name still empty and removes nothing.
        if (std::system("/usr/bin/python3 -c 'import sep, astroalign' 2>/dev/null") != 0)
            GTEST_SKIP() << "python3-sep or python3-astroalign is not installed";
        // The process id in the name keeps test processes running at the same time out of each
        // other's files.
        folder = fs::temp_directory_path() / ("velquo_starref_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        if (!folder.empty()) fs::remove_all(folder);
    }
    bool Python(const std::string& script) {
        // The temporary stream is destroyed at the end of this statement, so the script is
        // complete on disk before the interpreter opens it.
        std::ofstream(folder / "reference.py") << script;
        const std::string cmd =
            "/usr/bin/python3 " + (folder / "reference.py").string() + " " + folder.string();
        return std::system(cmd.c_str()) == 0;
    }
    // Parses a text file of numbers into one vector per line. A file that cannot be opened gives
    // no rows, which the size checks of the callers turn into a failure.
    static std::vector<std::vector<double>> Rows(const fs::path& path) {
        std::vector<std::vector<double>> rows;
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            std::vector<double> row;
            const char* p = line.c_str();
            char* end = nullptr;
            // strtod moves end past the number it read; when nothing more can be read it leaves
            // end equal to p and the loop stops.
            for (double v = std::strtod(p, &end); end != p; v = std::strtod(p, &end)) {
                row.push_back(v);
                p = end;
            }
            if (!row.empty()) rows.push_back(row);
        }
        return rows;
    }

    fs::path folder;
};

TEST_F(StarReferenceTest, CentroidsAgreeWithSepWithinFiveHundredthsOfAPixel) {
    StarField field(kW, kH);
    field.AddRandom(45, 2026, 4000.0, 30000.0, 18.0, 40);
    const std::vector<uint16_t> pixels = field.Pixels(kNoise, 7);
    // The pixels go out as raw 16-bit values, row by row, and the script's reshape(240, 320) has
    // to stay in step with kH and kW. The stream closes with the statement, before Python starts.
    std::ofstream(folder / "frame.u16", std::ios::binary)
        .write(reinterpret_cast<const char*>(pixels.data()),
               std::streamsize(pixels.size() * sizeof(uint16_t)));
    // The script writes x, y, peak and flag on each line, so below r[0] and r[1] are the position
    // and r[3] the flag.
    ASSERT_TRUE(Python(R"(import sys
import numpy as np, sep
d = sys.argv[1]
data = np.fromfile(d + '/frame.u16', dtype=np.uint16).reshape(240, 320).astype(np.float64)
bkg = sep.Background(data)
sub = data - bkg
objects = sep.extract(sub, 20, err=bkg.globalrms)
x, y, flag = sep.winpos(sub, objects['x'], objects['y'], np.full(len(objects), 2.0 / np.sqrt(2)))
np.savetxt(d + '/sep.txt', np.column_stack([x, y, objects['peak'], flag]))
)"));
    const std::vector<std::vector<double>> sep = Rows(folder / "sep.txt");
    ASSERT_GE(sep.size(), 40u);

    ChannelView channel;
    ChannelOfValues(channel, kW, kH, pixels.data());
    StarDetectParams params;
    params.minStarDistance = 2.0; // every star of the field, not only isolated ones
    StarList stars(params);
    ASSERT_GE(stars.DetectInChannel(channel, 0), 30);
    int32_t compared = 0;
    double worst = 0.0;
    for (int32_t i = 0; i < stars.Count(); ++i) {
        const StarRecord& s = stars[i];
        // List amplitudes are fractions of 65535 here, while the noise is in pixel values. The
        // limit is 20 * 6 = 120, a fraction of about 0.0018; fainter stars have centroids too
        // noisy to compare.
        if (s.amplitude * 65535.0 < 20.0 * kNoise) continue;
        // The list counts positions from the channel centre and sep from the first pixel, so the
        // centre is added back.
        const double x = s.x + channel.centreX, y = s.y + channel.centreY;
        // If sep has no unflagged star, the start value survives and the star is skipped by the
        // distance check.
        double nearest = 1e9;
        for (const std::vector<double>& r : sep)
            if (r[3] == 0) nearest = std::min(nearest, std::hypot(r[0] - x, r[1] - y));
        if (nearest > 1.0) continue; // sep blended it with a neighbour
        worst = std::max(worst, nearest);
        ++compared;
    }
    // Skipped stars leave worst untouched, and with none compared it would stay 0 and pass. This
    // count makes the bound below mean something.
    EXPECT_GE(compared, 30);
    EXPECT_LT(worst, 0.05);
    RecordProperty("worst_sep_px", std::to_string(worst));
}

// Both matchers get the same detected positions, so a difference comes from the matching and
// fitting, not from the star search.
TEST_F(StarReferenceTest, TransformationsAgreeWithAstroalignOnTheSameStarLists) {
    StarField master(kW, kH);
    master.AddRandom(45, 2026, 4000.0, 30000.0, 18.0, 40);
    ChannelView mv = ChannelOf(master, kNoise);
    StarList masterStars;
    ASSERT_GE(masterStars.DetectInChannel(mv, 0), 12);
    // The fixed seed repeats the same angles and shifts in each run.
    std::mt19937 random(51);
    std::uniform_real_distribution<double> angle(-5.0, 5.0), shift(-6.0, 6.0);
    std::ofstream lists(folder / "lists.txt");
    std::vector<TRANS> ours;
    constexpr int32_t kFrames = 8;
    // Puts one list on one line as x y pairs. The stream's default six significant digits keep a
    // value such as -123.456 to a thousandth of a pixel, far finer than the 0.05 px bound.
    const auto write = [&](const StarList& l) {
        for (int32_t i = 0; i < l.Count(); ++i)
            lists << l[i].x << ' ' << l[i].y << ' ';
        lists << '\n';
    };
    // The master has to be the first line, because the script takes rows[0] as the source and the
    // later lines as the frames.
    write(masterStars);
    for (int32_t k = 0; k < kFrames; ++k) {
        const double u = angle(random) * M_PI / 180.0, s = 1.01, dx = shift(random),
                     dy = shift(random);
        StarField image(kW, kH);
        for (TrueStar star : master.stars) {
            const double px = star.x - kW / 2.0, py = star.y - kH / 2.0;
            // Turns the star about the image centre, shrinks its distance by 1.01 and then shifts
            // it. Without a turn, a star 101 px right of the centre lands 100 px right of it, plus
            // dx.
            star.x = kW / 2.0 + dx + (std::cos(u) * px - std::sin(u) * py) / s;
            star.y = kH / 2.0 + dy + (std::sin(u) * px + std::cos(u) * py) / s;
            // Stars that end up within 10 px of a border or outside are left out, so the image
            // list can be shorter than the master's and the matcher must cope with missing
            // partners.
            if (star.x > 10 && star.y > 10 && star.x < kW - 10 && star.y < kH - 10) image.Add(star);
        }
        const std::vector<uint16_t> pixels = image.Pixels(kNoise, uint32_t(100 + k));
        ChannelView iv;
        ChannelOfValues(iv, kW, kH, pixels.data());
        StarList imageStars;
        ASSERT_GE(imageStars.DetectInChannel(iv, 0), 10);
        AlignSettings settings;
        settings.scaleMode = kScaleIsotropic;
        // A null result means success, and the transformation found is left in the settings, from
        // which it is copied for the comparison.
        ASSERT_EQ(imageStars.MatchTo(masterStars, settings), nullptr) << k;
        ours.push_back(settings.match.trans);
        write(imageStars);
    }
    // Closing flushes the buffered lines; otherwise Python could read a list that is cut short.
    lists.close();
    ASSERT_TRUE(Python(R"(import sys
import numpy as np, astroalign
d = sys.argv[1]
rows = [np.array([float(v) for v in l.split()]).reshape(-1, 2) for l in open(d + '/lists.txt')]
with open(d + '/astroalign.txt', 'w') as out:
    for frame in rows[1:]:
        t, _ = astroalign.find_transform(rows[0], frame)
        out.write(' '.join(repr(v) for v in t.params.ravel()) + '\n')
)"));
    const std::vector<std::vector<double>> theirs = Rows(folder / "astroalign.txt");
    ASSERT_EQ(theirs.size(), size_t(kFrames));
    double worst = 0.0;
    for (int32_t k = 0; k < kFrames; ++k) {
        const std::vector<double>& m = theirs[size_t(k)];
        // The script flattens a 3 x 3 matrix row by row: m[0] to m[2] give x, m[3] to m[5] give y.
        ASSERT_EQ(m.size(), 9u);
        for (const auto& c :
             {std::pair{0.0, 0.0}, std::pair{double(kW - 1), 0.0}, std::pair{0.0, double(kH - 1)},
              std::pair{double(kW - 1), double(kH - 1)}}) {
            // The lists hold centred positions, so the corners are centred too: (319, 239) becomes
            // (159, 119). Corners show errors of angle and scale at their largest.
            double x = c.first - kW / 2, y = c.second - kH / 2;
            // Worked out before Apply, which overwrites x and y with our own result.
            const double ax = m[0] * x + m[1] * y + m[2], ay = m[3] * x + m[4] * y + m[5];
            ours[size_t(k)].Apply(x, y, ours[size_t(k)].order);
            worst = std::max(worst, std::hypot(x - ax, y - ay));
        }
    }
    EXPECT_LT(worst, 0.05);
    RecordProperty("worst_astroalign_px", std::to_string(worst));
}

} // namespace
