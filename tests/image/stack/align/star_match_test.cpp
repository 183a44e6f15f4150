/*
 * Checks the matching of two star lists, from triangle building, vote counting and pair rejection
 * up to the complete match with its window search and its two-stage fit. Most tests make random
 * master points, map them by a known scale, rotation and shift, and expect the match to return
 * that mapping, which leads from master to image coordinates. Point lists become star lists
 * through a helper that sorts them and sets centre and bounding box. The random generators have
 * fixed seeds, so the expected pair counts can be exact.
 */
#include "image/stack/align/star_match.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/arrays/arry.h"
#include "image/stack/align/align_settings.h"
#include "image/stack/frames/channel_view.h"
#include "image/stack/align/match_message.h"
#include "image/stack/align/star_list.h"
#include "support/image/stack/star_field.h"

namespace {

struct Point {
    double x, y, amp;
};

std::vector<Point> RandomPoints(int32_t n, uint32_t seed, double w, double h) {
    std::mt19937 rng(seed);
    // Coordinates are spread around 0, because star lists hold positions relative to the image
    // centre.
    std::uniform_real_distribution<double> ux(-w / 2, w / 2), uy(-h / 2, h / 2), ua(0.01, 1.0);
    std::vector<Point> out;
    for (int32_t i = 0; i < n; ++i)
        out.push_back({ux(rng), uy(rng), ua(rng)});
    return out;
}

// A star list of the points (relative to an image centre of w/2, h/2), sorted
// brightest first.
StarList ListOf(const std::vector<Point>& points, double w, double h) {
    StarList list;
    list.Adopt(std::vector<StarRecord>(points.size()), int32_t(points.size()));
    StarRecord* s = list.stars.data();
    for (size_t i = 0; i < points.size(); ++i) {
        s[i].x = points[i].x;
        s[i].y = points[i].y;
        s[i].amplitude = points[i].amp;
        // The sort below goes by this key, so it must be set first; negated, it brings the
        // brightest star to the front.
        s[i].key = -points[i].amp;
        s[i].fwhm = 3.0;
    }
    list.axis[0].centre = float(w / 2);
    list.axis[1].centre = float(h / 2);
    SortStars(list.stars.data(), list.Count());
    // The box has to follow the positions written above, since it isn't updated by writing to the
    // records directly.
    list.RecomputeBoundingBox();
    return list;
}

// The points mapped by x' = s·R(a)·x + shift, a few dropped and some added.
std::vector<Point> Transformed(const std::vector<Point>& points, double scale, double angle,
                               double dx, double dy, int32_t dropEvery, int32_t extra,
                               uint32_t seed, double w, double h) {
    std::vector<Point> out;
    const double c = std::cos(angle), s = std::sin(angle);
    for (size_t i = 0; i < points.size(); ++i) {
        // With 10 the points 3, 13, 23 up to 73 are left out, 8 of 80. Zero turns dropping off and
        // also keeps the remainder from dividing by zero.
        if (dropEvery > 0 && i % size_t(dropEvery) == 3) continue;
        const Point& p = points[i];
        out.push_back({scale * (c * p.x - s * p.y) + dx, scale * (s * p.x + c * p.y) + dy, p.amp});
    }
    // The extra points are added without the mapping, so they have no partner in the master.
    for (const Point& p : RandomPoints(extra, seed, w, h))
        out.push_back(p);
    return out;
}

// The truth as the TRANS maps master coordinates into image coordinates.
void ExpectTrans(const TRANS& t, double scale, double angle, double dx, double dy, double tol) {
    EXPECT_NEAR(t.cx[0], dx, tol);
    EXPECT_NEAR(t.cy[0], dy, tol);
    // The linear terms are multiplied by coordinates of some hundred pixels, so they need a
    // tighter tolerance than the shift: an error of tol / 100 already moves a star at 500 pixels
    // by 5 · tol.
    EXPECT_NEAR(t.cx[1], scale * std::cos(angle), tol / 100);
    EXPECT_NEAR(t.cx[2], -scale * std::sin(angle), tol / 100);
    EXPECT_NEAR(t.cy[1], scale * std::sin(angle), tol / 100);
    EXPECT_NEAR(t.cy[2], scale * std::cos(angle), tol / 100);
}

TEST(StarMatch, FindsShiftRotationWithMissingAndExtraStars) {
    struct Case {
        double angle, dx, dy;
        uint16_t mode;
    };
    for (const Case c :
         {Case{0.5236, 37.5, -12.25, kScaleIsotropic},
          Case{std::numbers::pi / 2, 100.0, 100.0, kScaleSnap},
          Case{-0.1, -3.0, 8.0, kScaleAnisotropic}, Case{0.02, 5.0, 2.0, kScaleExact}}) {
        const std::vector<Point> master = RandomPoints(80, 3, 1000, 800);
        StarList a = ListOf(master, 1000, 800);
        StarList b =
            ListOf(Transformed(master, 1.0, c.angle, c.dx, c.dy, 10, 12, 99, 1000, 800), 1000, 800);
        AlignSettings settings;
        settings.scaleMode = c.mode;
        ASSERT_EQ(b.MatchTo(a, settings), nullptr) << LastMatchMessage();
        const TRANS& t = settings.match.trans;
        EXPECT_EQ(t.order, 1);
        ExpectTrans(t, 1.0, c.angle, c.dx, c.dy, 1e-6);
        EXPECT_EQ(t.N_ok, 72) << "every star present in both lists is paired";
        // The master has 80 stars and the image 72 + 12 = 84; N is the smaller number.
        EXPECT_EQ(t.N, 80);
        EXPECT_NEAR(settings.match.angle, c.angle, 1e-6);
        // The shift is stored in units of 1/256 pixel: 37.5 becomes 9600.
        EXPECT_NEAR(settings.match.shiftX, c.dx * 256, 1e-2);
    }
}

TEST(StarMatch, DetectedFieldMatchesItsShiftedRotatedScaledCopy) {
    // Two synthetic frames: the second turned by 3 degrees, scaled by 1.02 and
    // shifted; both with noise of their own.
    const double angle = 3.0 * std::numbers::pi / 180, scale = 1.02, dx = 14.3, dy = -9.6;
    StarField master(600, 500), image(600, 500);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> ux(40, 560), uy(40, 460), ua(8000, 30000);
    for (int i = 0; i < 40; ++i) {
        const TrueStar s{ux(rng), uy(rng), ua(rng)};
        master.Add(s);
        // The rotation is about the image centre, so the centre (300, 250) is taken off before the
        // mapping and added again after it.
        const double x = s.x - 300, y = s.y - 250;
        TrueStar m = s;
        m.x = scale * (std::cos(angle) * x - std::sin(angle) * y) + dx + 300;
        m.y = scale * (std::sin(angle) * x + std::cos(angle) * y) + dy + 250;
        // Stars that leave the frame or come within 10 pixels of its edge are dropped, and so are
        // the stars 4, 13, 22 and 31, which gives the master some stars without a partner.
        if (m.x > 10 && m.x < 590 && m.y > 10 && m.y < 490 && i % 9 != 4) image.Add(m);
    }
    image.Add({100.0, 100.0, 15000.0}); // a star the master does not show
    ChannelView mv, iv;
    const std::vector<uint16_t> mp = master.Pixels(15.0, 1), ip = image.Pixels(15.0, 2);
    ChannelOfValues(mv, 600, 500, mp.data());
    ChannelOfValues(iv, 600, 500, ip.data());
    StarList a, b;
    ASSERT_GT(a.DetectInChannel(mv, 0), 20);
    ASSERT_GT(b.DetectInChannel(iv, 0), 20);
    AlignSettings settings;
    settings.scaleMode = kScaleIsotropic;
    ASSERT_EQ(b.MatchTo(a, settings), nullptr) << LastMatchMessage();
    // Far looser than for exact points, because detected centres carry the noise of both frames.
    ExpectTrans(settings.match.trans, scale, angle, dx, dy, 0.05);
    EXPECT_LT(settings.match.trans.N_Master, 0.05) << "x rms of the pairs";
    std::string text;
    EXPECT_TRUE(StarMatchResult(text, settings, nullptr));
}

TEST(StarMatch, BinnedImageSnapsTheScaleOrFailsInExactMode) {
    const std::vector<Point> master = RandomPoints(60, 8, 1000, 800);
    StarList a = ListOf(master, 1000, 800);
    // No points are added, so the zero width and height passed for them are never drawn from. The
    // mapped points fit a frame of half the size, 500 × 400.
    StarList b = ListOf(Transformed(master, 0.5, 0.0, 3.0, 1.0, 0, 0, 1, 0, 0), 500, 400);
    AlignSettings snap;
    snap.scaleMode = kScaleSnap;
    ASSERT_EQ(b.MatchTo(a, snap), nullptr) << LastMatchMessage();
    // The scaling is the inverse of the linear term: the mapping from master to image shrinks by
    // 0.5, so the image has to be enlarged by 2.
    EXPECT_EQ(snap.match.scaling, 2.0f);
    EXPECT_NEAR(snap.match.trans.cx[1], 0.5, 1e-12);

    AlignSettings exact;
    exact.scaleMode = kScaleExact;
    // With the scale fixed at 1, a half-size image can't be matched, and the failed call has to
    // leave the chosen mode as it was.
    EXPECT_NE(b.MatchTo(a, exact), nullptr);
    EXPECT_EQ(exact.scaleMode, kScaleExact);
}

TEST(StarMatch, TooFewStarsGiveTheMessages) {
    const std::vector<Point> master = RandomPoints(5, 4, 1000, 800);
    std::vector<MatchStar> list;
    for (const Point& p : master) {
        MatchStar s;
        s.x = p.x;
        s.y = p.y;
        // Like an astronomical magnitude, a smaller value means a brighter star.
        s.mag = -p.amp;
        list.push_back(s);
    }
    TRANS t;
    t.order = 1;
    // The next to last argument is the required number of pairs; 6 is more than the 5 stars in the
    // lists, so the call stops with the message below.
    EXPECT_EQ(atFindTrans(5, list.data(), 5, list.data(), 0.003, 20, -1, -1, 3, 0.01, &t, 6, 2), 1);
    EXPECT_STREQ(LastMatchMessage(), "atFindTrans: only 5 stars in list(s), require at least 6");
    // Three stars give one triangle per list: every cell gets a single vote.
    EXPECT_EQ(atFindTrans(3, list.data(), 3, list.data(), 0.003, 20, -1, -1, 3, 0.01, &t, 3, 2), 1);
    EXPECT_STREQ(LastMatchMessage(), "atFindTrans: iter_trans unable to create a valid TRANS");

    StarList empty, b = ListOf(master, 1000, 800);
    AlignSettings settings;
    EXPECT_STREQ(b.MatchTo(empty, settings), "Keine Übereinstimmungen gefunden.");
    // An image without stars: no window search over its empty field.
    StarList none;
    EXPECT_STREQ(none.MatchTo(b, settings), "Keine Übereinstimmungen gefunden.");
    // Three pairs are required and five stars are given, so the order is what makes this call
    // fail.
    t.order = 5;
    EXPECT_EQ(atRecalcTrans(5, list.data(), 5, list.data(), 3, 0.01, &t, 3, 0), 1);
    EXPECT_STREQ(LastMatchMessage(), "atRecalcTrans: invalid trans->order 5 ");
}

TEST(StarMatch, IterTransRejectsPairsBeyondFiftyPixels) {
    // Five pairs on the identity and one off by exactly 50 or by a little more.
    for (const double off : {50.0, 50.000001}) {
        std::vector<MatchStar> a, b;
        const double pts[6][2] = {{0, 0}, {100, 0}, {0, 100}, {100, 100}, {50, 30}, {-70, 20}};
        for (const auto& p : pts) {
            MatchStar s;
            s.x = p[0];
            s.y = p[1];
            a.push_back(s);
            b.push_back(s);
        }
        b[5].x += off;
        // Star i of one list is paired with star i of the other, so only the sixth pair is wrong.
        const int32_t ranks[6] = {0, 1, 2, 3, 4, 5};
        TRANS t;
        t.order = 1;
        // Fit from the five exact pairs only, so that the sixth keeps its distance.
        t.cx[1] = t.cy[2] = 1.0;
        // A halt sigma above every residual stops right after the 50-pixel rule.
        ASSERT_EQ(
            iter_trans(6, a.data(), 6, b.data(), 6, nullptr, ranks, ranks, false, 3, 1e9, &t, 5, 0),
            0);
        // The limit is inclusive: a distance of exactly 50 keeps all six pairs, and 50.000001
        // removes the sixth.
        EXPECT_EQ(t.N_match, off == 50.0 ? 6 : 5) << off;
    }
}

TEST(StarMatch, TrianglesOrderSidesAndVertices) {
    std::vector<MatchStar> stars(3);
    // A right triangle with sides 3, 4 and 5, so that no two sides are equal and the order of the
    // vertices is definite.
    stars[0].x = 0, stars[0].y = 0;
    stars[1].x = 4, stars[1].y = 0;
    stars[2].x = 0, stars[2].y = 3;
    for (int i = 0; i < 3; ++i)
        stars[size_t(i)].rank = i;
    std::vector<MatchTriangle> t;
    ASSERT_EQ(StarsToTriangles(stars.data(), 3, t), 0);
    ASSERT_EQ(t.size(), 1u);
    // The longest side is kept as a length and the others as ratios to it, 4 / 5 and 3 / 5. Ratios
    // don't change with the image scale, which lets triangles of differently scaled images be
    // compared.
    EXPECT_DOUBLE_EQ(t[0].a, 5.0);
    EXPECT_DOUBLE_EQ(t[0].ba, 0.8);
    EXPECT_DOUBLE_EQ(t[0].ca, 0.6);
    EXPECT_EQ(t[0].vertexA, 0); // opposite the hypotenuse
    EXPECT_EQ(t[0].vertexB, 2); // opposite the side of 4
    EXPECT_EQ(t[0].vertexC, 1);
    // A distance that is not a number fails every comparison, so no order of the sides holds and
    // the call has to report an error instead of storing a triangle.
    stars[2].x = std::nan("");
    EXPECT_EQ(StarsToTriangles(stars.data(), 3, t), 1);
    EXPECT_STREQ(LastMatchMessage(), "set_triangle: impossible situation?!");
    EXPECT_EQ(StarsToTriangles(stars.data(), 0, t), 1);
    EXPECT_STREQ(LastMatchMessage(), "calc_distances: given an array of zero stars");
}

TEST(StarMatch, TopVotesKeepTheEarlierCellAmongEquals) {
    // 3 × 3 votes; n = 2 keeps two cells.
    const std::vector<int32_t> votes = {1, 3, 0, 0, 2, 3, 2, 0, 0};
    std::vector<int32_t> ra, rb, v;
    TopVotes(votes, 3, ra, rb, v);
    // The votes are stored row by row, so a flat index splits into index / 3 and index % 3. The
    // two cells with 3 votes are 1 and 5, that is (0, 1) and (1, 2); the cells with 2 votes are 4
    // and 6, that is (1, 1) and (2, 0).
    ASSERT_EQ(ra.size(), 3u);
    EXPECT_EQ(ra[0], 0);
    EXPECT_EQ(rb[0], 1);
    EXPECT_EQ(ra[1], 1);
    EXPECT_EQ(rb[1], 2);
    EXPECT_EQ(v[2], 2);
    EXPECT_EQ(ra[2], 1) << "(1, 1) comes before (2, 0)";
}

TEST(WindowSearch, NextWindowStepsAcrossTheField) {
    struct Case {
        int32_t extentA, extentB, firstSize, windows;
    };
    // Three master fields wide: windows of 1.25 fields stepping by one field.
    for (const Case c : {Case{300, 900, 375, 3}, Case{300, 300, 300, 1}, Case{200, 1000, 250, 5}}) {
        int32_t start = 0, size = c.firstSize, count = 1;
        // For 200 and 1000 the windows start at 0, 200, 400, 600 and 800. The one at 600 ends at
        // 850, short of 1000, so a fifth is needed, and that one reaches past the end.
        while (NextWindow(c.extentA, c.extentB, start, size))
            ++count;
        EXPECT_EQ(count, c.windows) << c.extentB;
        EXPECT_GE(start + size, c.extentB);
    }
}

TEST(WindowSearch, ReplacementRules) {
    MatchSetup s;
    const std::vector<Point> master = RandomPoints(30, 12, 400, 300);
    StarList a = ListOf(master, 400, 300);
    s.Configure(AlignSettings(), 1);
    // The list is matched with itself, so the window's pairs fit without a shift and the decision
    // depends only on the best result set by hand below.
    s.Init(a, a, nullptr);
    s.required = 3;
    s.trans.N_match = 12;
    s.trans.sig = 0.5;
    TRANS w;
    // A perfect window of 20 pairs: the sig term is 2, above 12 / 20 = 0.
    EXPECT_TRUE(TryWindow(s, w, kScaleIsotropic));
    EXPECT_EQ(s.trans.N_match, 20);
    EXPECT_EQ(s.trans.sig, w.sig);
    // Against a best of 40 pairs (40 / 20 = 2) even the largest sig term loses.
    s.trans.N_match = 40;
    EXPECT_FALSE(TryWindow(s, w, kScaleIsotropic));
    // A window that loses must leave the best result untouched.
    EXPECT_EQ(s.trans.N_match, 40);
    // A best of at most 2 pairs gives way to any window of 3 or more.
    s.trans.N_match = 2;
    // No window can have a smaller sigma than 0, so the small pair count alone has to bring about
    // the replacement.
    s.trans.sig = 0.0;
    EXPECT_TRUE(TryWindow(s, w, kScaleIsotropic));
}

TEST(WindowSearch, FindsSmallMasterInsideLargeField) {
    // The master covers 300 × 300 pixels; the image covers 1200 × 300 and shows
    // the master's stars near its right end, among brighter stars elsewhere.
    const std::vector<Point> master = RandomPoints(40, 21, 300, 300);
    StarList a = ListOf(master, 300, 300);
    // The master stars move to x between 0 and 300 from the centre, while the other stars below
    // stay left of -60.
    std::vector<Point> field = Transformed(master, 1.0, 0.0, 150.0, 0.0, 0, 0, 0, 0, 0);
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> ux(-600, -60), uy(-150, 150), ua(2.0, 5.0);
    for (int i = 0; i < 120; ++i)
        field.push_back({ux(rng), uy(rng), ua(rng)});
    StarList b = ListOf(field, 1200, 300);
    AlignSettings settings;
    settings.scaleMode = kScaleIsotropic;
    ASSERT_EQ(b.MatchTo(a, settings), nullptr) << LastMatchMessage();
    ExpectTrans(settings.match.trans, 1.0, 0.0, 150.0, 0.0, 1e-6);
    EXPECT_EQ(settings.match.trans.N_ok, 40);
    EXPECT_FALSE(b.HasSection()) << "the section is removed after the search";

    // 1.4 fields wide: no window search, no match.
    StarList narrow = ListOf(RandomPoints(60, 5, 420, 300), 420, 300);
    // 420 / 300 = 1.4 fields, against 1200 / 300 = 4 above. The points come from another seed and
    // have nothing in common with the master.
    EXPECT_STREQ(narrow.MatchTo(a, settings), "Keine Übereinstimmungen gefunden.");
}

TEST(StarMatch, TwoStageMatchAddsDistortionTerms) {
    // The image shows the master turned and shifted, with a small radial
    // distortion on top.
    const std::vector<Point> master = RandomPoints(120, 31, 1000, 800);
    std::vector<Point> image = Transformed(master, 1.0, 0.05, 20.0, -10.0, 0, 0, 0, 0, 0);
    for (Point& p : image) {
        // Taken once before either coordinate changes, so that both are shifted by the same
        // undistorted radius.
        const double r2 = p.x * p.x + p.y * p.y;
        // The shift grows with the cube of the distance: 0.02 pixels at x = 50 on the axis, but 25
        // pixels at x = 500. A linear fit alone can't follow that.
        p.x += 2e-7 * p.x * r2;
        p.y += 2e-7 * p.y * r2;
    }
    StarList a = ListOf(master, 1000, 800);
    StarList b = ListOf(image, 1000, 800);
    AlignSettings settings;
    settings.scaleMode = kScaleIsotropic;
    settings.patternTolerance = 8;
    settings.options |= kAlignCubicFit | kAlignLinearThenCubic;
    // Kept for the comparison after the match, which must hand the caller's flags back unchanged.
    const uint32_t options = settings.options;
    ASSERT_EQ(b.MatchTo(a, settings), nullptr) << LastMatchMessage();
    EXPECT_EQ(settings.options, options);
    const TRANS& t = settings.match.trans;
    EXPECT_EQ(t.order, 4);
    // The linear part stays that of the first stage; the radial terms come from the
    // second.
    EXPECT_NEAR(t.cx[1], std::cos(0.05), 2e-3);
    EXPECT_NEAR(t.cy[1], std::sin(0.05), 2e-3);
    // The distortion added x · r² to x and y · r² to y, so the matching cubic terms can't be zero.
    EXPECT_NE(t.cx[6], 0.0);
    EXPECT_NE(t.cy[7], 0.0);
}

TEST(FindAndMatchStars, Messages) {
    StarField field(200, 200);
    field.Add({100.0, 100.0, 20000.0});
    Arry image;
    AlignSettings settings;
    StarList master, stars;
    EXPECT_STREQ(FindAndMatchStars(stars, image, 1, settings, master),
                 "Im Master wurden keine Sterne identifiziert!");
    master.Adopt(std::vector<StarRecord>(1), 1);
    StarRecord* s = master.stars.data();
    s->x = 50.0;
    // The section spans x from 0 to 10, while the only master star is at 50, so none remains in
    // it.
    settings.masterSection[0] = 0;
    settings.masterSection[1] = 10;
    settings.masterSection[3] = 0;
    settings.masterSection[4] = 10;
    EXPECT_STREQ(FindAndMatchStars(stars, image, 1, settings, master),
                 "Im gewählten Ausschnitt des Masters wurden keine Sterne identifiziert!");
    // -1 in the first entry switches the section off in the settings; the list keeps a section of
    // its own, which the next line removes.
    settings.masterSection[0] = -1;
    master.SetSection(nullptr);
    // The master now has a star to offer, so the call gets as far as the image, which is an empty
    // array and yields none.
    EXPECT_STREQ(FindAndMatchStars(stars, image, 1, settings, master),
                 "Keine Sterne identifiziert!");
}

} // namespace
