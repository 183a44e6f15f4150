// Triangle star matching, the window search and the two-stage match.
#include "image/stack/align/star_match.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "core/arrays/arry.h"
#include "image/io/image_file_iter.h"
#include "image/stack/align/align_settings.h"
#include "image/stack/frames/channel_view.h"
#include "image/stack/align/match_message.h"
#include "image/stack/align/star_list.h"
#include "image/stack/align/trans_fit.h"

namespace {

// Finds the transform that carries the master's stars onto an image's stars. The brightest stars
// of both lists are joined into triangles described by side ratios; similar triangles vote for
// star pairs, and the pairs with the most votes are fitted and thinned of outliers. That first
// transform moves the master's stars close to their partners, so that the whole lists can be
// paired by position and fitted again. When the whole fields do not match, the image is searched
// window by window. MatchSetup carries the lists, limits and current transform through these steps
// and must be configured before its lists are filled; failures leave a text in the shared match
// message.
constexpr const char* kNoMatches = "Keine Übereinstimmungen gefunden.";
// Compared with the squared distances of Distance2, hence 50 * 50.
constexpr double kMaxPairDistance2 = 2500.0; // 50 pixels
// Above this ratio the two longest sides are nearly equal, so a small position error could swap
// them and with them the vertices that vote for each other.
constexpr double kMaxBaRatio = 0.9;
// Fills the vote array of a re-fit, where real votes do not exist; iter_trans leaves that
// parameter unnamed and does not read it.
constexpr int32_t kRecalcVotes = 100;

// The result is a squared distance, and so are the limits and the sigma derived from it in
// iter_trans. The transform works on copies of the coordinates, so the star itself stays where it
// is.
double Distance2(const TRANS& t, const MatchStar& a, const MatchStar& b) {
    double x = a.x, y = a.y;
    t.Apply(x, y, t.order);
    return (x - b.x) * (x - b.x) + (y - b.y) * (y - b.y);
}

// Ids count the stars taken, not the positions in the StarList: if the section excludes star 0,
// star 1 gets id 0. The key is the negated amplitude, so ascending mag means brightest first.
void AddStars(const StarList& list, std::vector<MatchStar>& out) {
    out.clear();
    for (int32_t i = 0; i < list.Count(); ++i) {
        const StarRecord& s = list[i];
        if (!list.InSection(s)) continue;
        MatchStar m;
        m.id = int32_t(out.size());
        m.x = s.x;
        m.y = s.y;
        m.mag = s.key;
        out.push_back(m);
    }
}

void TransformMatchStars(std::vector<MatchStar>& stars, const TRANS& t) {
    for (MatchStar& s : stars)
        t.Apply(s.x, s.y, t.order);
}

int32_t Len(const std::vector<MatchStar>& v) {
    return int32_t(v.size());
}

// Pairs each star of A with the nearest star of B within the tolerance box.
void PairStarLists(const std::vector<MatchStar>& a, const std::vector<MatchStar>& b, double t,
                   std::vector<MatchStar>& pairA, std::vector<MatchStar>& pairB) {
    pairA.clear();
    pairB.clear();
    pairA.reserve(a.size());
    pairB.reserve(b.size());
    // The small addition lets the strict comparison below accept a distance of exactly t. With t =
    // 5, an offset of (3, 4) gives 25 and is accepted, while (4, 4) passes the box test but gives
    // 32 and is not.
    const double limit = t * t + 1e-5;
    for (const MatchStar& s : a) {
        // The search runs over the full list B for each star of A and marks nothing as used, so
        // one star of B can appear in several pairs. The two output lists stay parallel: equal
        // indices form a pair.
        int32_t best = -1;
        double bestD2 = limit;
        for (size_t j = 0; j < b.size(); ++j) {
            const double dx = b[j].x - s.x, dy = b[j].y - s.y;
            if (std::fabs(dx) > t || std::fabs(dy) > t) continue;
            const double d2 = dx * dx + dy * dy;
            if (d2 < bestD2) {
                bestD2 = d2;
                best = int32_t(j);
            }
        }
        if (best < 0) continue;
        pairA.push_back(s);
        pairB.push_back(b[size_t(best)]);
    }
}

// One round of the final pairing: pairs list A (transformed) with list B, puts
// the A stars back to their untransformed positions and fits all pairs.
bool FinalRound(MatchSetup& s, const std::vector<MatchStar>& a) {
    std::vector<MatchStar> pairA, pairB;
    PairStarLists(a, s.listB, s.tolerance, pairA, pairB);
    const int32_t n = Len(pairA);
    // The pair count and the two residuals are stored in the transform before the positions are
    // put back, because they describe how well the transformed stars met their partners.
    s.trans.N_ok = n;
    // An empty pairing is not returned here, but the round still fails: atRecalcTrans refuses
    // fewer pairs than its minimum.
    if (n == 0) {
        SetMatchMessage("reset_A_coords: handed empty list, will do nothing");
    } else {
        double rmsX = 0.0, rmsY = 0.0;
        atCalcRMS(n, pairA.data(), pairB.data(), rmsX, rmsY);
        s.trans.N_Master = rmsX;
        s.trans.sy = rmsY;
    }
    // Maps a star id to its index in referenceA, with -1 for ids that do not occur. The pairs skip
    // unmatched stars, so their own index cannot be used to find the original position.
    std::vector<int32_t> byId;
    for (size_t i = 0; i < s.referenceA.size(); ++i) {
        const int32_t id = s.referenceA[i].id;
        if (id < 0) continue;
        if (size_t(id) >= byId.size()) byId.resize(size_t(id) + 1, -1);
        byId[size_t(id)] = int32_t(i);
    }
    for (MatchStar& p : pairA) {
        const int32_t k = p.id >= 0 && size_t(p.id) < byId.size() ? byId[size_t(p.id)] : -1;
        if (k < 0) {
            std::printf("reset_A_coords: no match for post_star %d?\n", p.id);
            SetMatchMessage("prepare_to_recalc: reset_A_coords returns with error");
            return false;
        }
        p.x = s.referenceA[size_t(k)].x;
        p.y = s.referenceA[size_t(k)].y;
    }
    // The fit must see original master positions, since its result replaces s.trans instead of
    // being added to it. Both lists hold n pairs in the same order.
    return atRecalcTrans(n, pairA.data(), n, pairB.data(), s.maxIter, s.haltSigma, &s.trans,
                         s.required, s.fitFlags) == 0;
}

// The width of a list's coordinate range on an axis in whole pixels; 0 for a list
// without stars, whose bounding box is inverted.
int32_t Extent(const StarList& list, int32_t axis) {
    const double e = list.ExtentHigh(axis) - list.ExtentLow(axis);
    // The cap keeps the conversion to a 32-bit integer in range.
    return e > 0.0 ? int32_t(std::min(e, 1e9)) : 0;
}

// The window search; true with the best window's TRANS in s.trans.
bool WindowSearch(MatchSetup& s, const StarList& master, StarList& image, AlignSettings& settings) {
    // Both callers make sure that the image has no section, so its extents are those of the
    // bounding box; the master's may be those of its section.
    const int32_t extA[2] = {Extent(master, 0), Extent(master, 1)};
    const int32_t extB[2] = {Extent(image, 0), Extent(image, 1)};
    int32_t k[2];
    // Positive once the image is at least one and a half times as wide as the master: 1500 against
    // 1000 gives floor(1.5 - 0.5) = 1, 1400 gives floor(0.9) = 0. If neither axis reaches that,
    // windows would add nothing to the match of the whole fields.
    for (int32_t a = 0; a < 2; ++a)
        k[a] = extA[a] > 0 ? int32_t(std::floor(double(extB[a]) / extA[a] - 0.5)) : 0;
    if (k[0] <= 0 && k[1] <= 0) {
        SetMatchMessage("%s", kNoMatches);
        return false;
    }
    // Windows are matched linearly whatever order was asked for; the order, and the minimum counts
    // that depend on it, come back after the search.
    const int32_t savedOrder = s.trans.order;
    s.SetOrder(1);
    s.required = std::max(3, s.minMatches);
    // Zero matches and a sigma of 1 are the starting mark that TryWindow compares the first
    // candidate with.
    s.trans.N_match = 0;
    s.trans.sig = 1.0;

    TRANS window;
    StarWindow w;
    // After an earlier match the master's section, moved by the last shift, is the likeliest
    // place, so it is tried first. The shifts are held in 1/256 pixel: 2560 moves the window by
    // 10. Three or more matches there spare the grid below.
    if (settings.matchedCount > 0 && master.SectionWindow(w)) {
        w.x += int32_t(settings.match.shiftX / 256.0f);
        w.y += int32_t(settings.match.shiftY / 256.0f);
        image.SetSection(&w);
        s.BuildListB(image);
        TryWindow(s, window, settings.scaleMode);
    }
    if (s.trans.N_match < 3) {
        w.x = 0;
        // The first window is a quarter larger than the master's extent; an axis that is not
        // divided gets the image's full extent, which makes NextWindow stop at once.
        w.width = k[0] > 0 ? extA[0] + extA[0] / 4 : extB[0];
        do {
            w.y = 0;
            w.height = k[1] > 0 ? extA[1] + extA[1] / 4 : extB[1];
            do {
                image.SetSection(&w);
                s.BuildListB(image);
                TryWindow(s, window, settings.scaleMode);
            } while (NextWindow(extA[1], extB[1], w.y, w.height));
        } while (NextWindow(extA[0], extB[0], w.x, w.width));
    }

    // The section and list B still belong to the last window tried. Both return to the whole
    // image, also on failure, because the final pairing must see all its stars.
    image.SetSection(nullptr);
    s.BuildListB(image);
    s.SetOrder(savedOrder);
    if (s.trans.N_match < 1) {
        SetMatchMessage("%s", kNoMatches);
        return false;
    }
    return true;
}

} // namespace

// Each pair yields one equation for x and one for y. A linear transform has 6 coefficients and
// needs 3 pairs, a quadratic one 12 and 6, and the order-3 form with its 8 terms per axis 16 and
// 8. Zero marks an order that cannot be fitted, which includes 4.
int32_t MinPairsForOrder(int32_t order) {
    switch (order) {
    case 1:
        return 3;
    case 2:
        return 6;
    case 3:
        return 8;
    default:
        return 0;
    }
}

// The user's minimum is meant for a linear fit and grows with the order: a minimum of 6 requires 6
// pairs for order 1 and 8 * 6 / 3 = 16 for order 3. minMatches must be set before the call.
void MatchSetup::SetOrder(int32_t order) {
    trans.order = order;
    minPairs = MinPairsForOrder(order);
    required = std::max(minPairs, minPairs * minMatches / 3);
}

void MatchSetup::Configure(const AlignSettings& settings, int32_t order) {
    trans = TRANS();
    minMatches = settings.minStars;
    SetOrder(order);
    tolerance = settings.patternTolerance == 0 ? 5.0 : double(settings.patternTolerance);
    // A minimum scale that is not positive turns off the size comparison in VoteTriangles.
    minScale = maxScale = -1.0;
    switch (settings.scaleMode) {
    case kScaleExact:
        fitFlags = kTransRoundScale | kTransSimilarity;
        // In a linear match at exact scale, triangles whose longest sides differ by more than 5
        // percent cannot vote for each other. Other cases compare shapes alone.
        if (order == 1) {
            minScale = 0.95;
            maxScale = 1.05;
        }
        break;
    case kScaleIsotropic:
        fitFlags = kTransSimilarity;
        break;
    case kScaleSnap:
        fitFlags = kTransRoundScale | kTransSimilarity;
        break;
    default:
        fitFlags = 0;
        break;
    }
}

void MatchSetup::BuildListB(const StarList& image) {
    AddStars(image, listB);
}

// With a pre-transform and no section, the image stars are first moved by it and those outside the
// master's field are dropped. Ids are given after that selection, so they have no gaps.
void MatchSetup::Init(const StarList& master, const StarList& image, const TRANS* pre) {
    AddStars(master, listA);
    // This copy keeps the untransformed positions that FinalRound puts back by id.
    referenceA = listA;
    if (!pre || image.HasSection()) {
        BuildListB(image);
        return;
    }
    // The master's field, enlarged by the root of the tolerance.
    const double grow = std::sqrt(tolerance);
    const double x0 = master.ExtentLow(0) - grow, x1 = master.ExtentHigh(0) + grow;
    const double y0 = master.ExtentLow(1) - grow, y1 = master.ExtentHigh(1) + grow;
    listB.clear();
    for (int32_t i = 0; i < image.Count(); ++i) {
        MatchStar m;
        m.x = image[i].x;
        m.y = image[i].y;
        pre->Apply(m.x, m.y, pre->order);
        if (m.x < x0 || m.x > x1 || m.y < y0 || m.y > y1) continue;
        m.id = Len(listB);
        m.mag = image[i].key;
        listB.push_back(m);
    }
    // The order matters where stars are equal: atFindTrans sorts stably by mag, and PairStarLists
    // keeps the first of equally distant stars.
    std::reverse(listB.begin(), listB.end());
}

int set_star(const MatchStar* list, int32_t n, std::vector<MatchStar>& array) {
    if (n > 0 && !list) {
        SetMatchMessage("set_star: given a NULL star");
        return 1;
    }
    array.assign(list, list + std::max(n, 0));
    // Keeps the place in the caller's list, which the sort by brightness afterwards would lose.
    for (int32_t i = 0; i < n; ++i)
        array[size_t(i)].position = i;
    return 0;
}

// Fills a symmetric n × n table, row by row, with zeros on the diagonal, so that a side can be
// looked up with its two indices in either order.
int calc_distances(const MatchStar* stars, int32_t n, std::vector<double>& dist) {
    if (n <= 0) {
        SetMatchMessage("calc_distances: given an array of zero stars");
        return 1;
    }
    dist.assign(size_t(n) * size_t(n), 0.0);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i + 1; j < n; ++j) {
            const double dx = stars[i].x - stars[j].x, dy = stars[i].y - stars[j].y;
            dist[size_t(i) * size_t(n) + size_t(j)] = dist[size_t(j) * size_t(n) + size_t(i)] =
                std::sqrt(dx * dx + dy * dy);
        }
    return 0;
}

// Builds a triangle from every three of the n stars, which is n(n-1)(n-2)/6: 1140 for 20 stars,
// 9880 for 40. Fewer than three stars give an empty list and still count as success.
int StarsToTriangles(const MatchStar* stars, int32_t n, std::vector<MatchTriangle>& triangles) {
    std::vector<double> dist;
    if (calc_distances(stars, n, dist)) return 1;
    triangles.clear();
    triangles.reserve(size_t(n) * size_t(n - 1) * size_t(std::max(n - 2, 0)) / 6);
    const auto D = [&](int32_t i, int32_t j) { return dist[size_t(i) * size_t(n) + size_t(j)]; };
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i + 1; j < n; ++j)
            for (int32_t k = j + 1; k < n; ++k) {
                const double dij = D(i, j), dik = D(i, k), djk = D(j, k);
                MatchTriangle t;
                double a, b, c;
                // Sides are named by length, a >= b >= c, and each vertex by the side opposite to
                // it, so that corresponding corners of similar triangles get the same letter. For
                // i (0, 0), j (3, 0), k (0, 4) the second branch applies: a = 5 with vertex i, b =
                // 4 with j, c = 3 with k, and the ratios are 0.8 and 0.6.
                if (dij >= djk && dij >= dik) {
                    a = dij;
                    t.vertexA = k;
                    if (djk >= dik) {
                        b = djk, t.vertexB = i, c = dik, t.vertexC = j;
                    } else {
                        b = dik, t.vertexB = j, c = djk, t.vertexC = i;
                    }
                } else if (djk > dij && djk >= dik) {
                    a = djk;
                    t.vertexA = i;
                    if (dij > dik) {
                        b = dij, t.vertexB = k, c = dik, t.vertexC = j;
                    } else {
                        b = dik, t.vertexB = j, c = dij, t.vertexC = k;
                    }
                } else if (dik > dij && dik > djk) {
                    a = dik;
                    t.vertexA = j;
                    if (dij > djk) {
                        b = dij, t.vertexB = k, c = djk, t.vertexC = i;
                    } else {
                        b = djk, t.vertexB = i, c = dij, t.vertexC = k;
                    }
                } else {
                    // Some branch above holds for any three comparable lengths, so only a NaN
                    // distance leads here.
                    SetMatchMessage("set_triangle: impossible situation?!");
                    return 1;
                }
                // The vertices are ranks: the stars are the ranked array's first n.
                t.vertexA = stars[t.vertexA].rank;
                t.vertexB = stars[t.vertexB].rank;
                t.vertexC = stars[t.vertexC].rank;
                t.id = int32_t(triangles.size());
                t.a = a;
                // The longest side is zero only if the three stars coincide; the ratios then keep
                // their initial values.
                if (a != 0.0) {
                    t.ba = b / a;
                    t.ca = c / a;
                }
                triangles.push_back(t);
            }
    return 0;
}

// Leaves the list ascending by b/a, which the binary search in VoteTriangles relies on. A ratio of
// exactly 0.9 is kept. The index is assigned last, since sorting and erasing change the places.
void PruneTriangles(std::vector<MatchTriangle>& triangles) {
    std::stable_sort(triangles.begin(), triangles.end(),
                     [](const MatchTriangle& l, const MatchTriangle& r) { return l.ba < r.ba; });
    const auto end = std::upper_bound(triangles.begin(), triangles.end(), kMaxBaRatio,
                                      [](double v, const MatchTriangle& t) { return v < t.ba; });
    triangles.erase(end, triangles.end());
    for (size_t i = 0; i < triangles.size(); ++i)
        triangles[i].index = int32_t(i);
}

void VoteTriangles(const std::vector<MatchTriangle>& a, const std::vector<MatchTriangle>& b,
                   int32_t n, double radius, double minScale, double maxScale,
                   std::vector<int32_t>& votes) {
    // The rows are ranks in A and the columns ranks in B. Both must be below n, so the triangles
    // have to come from the n brightest stars of their lists.
    votes.assign(size_t(n) * size_t(n), 0);
    const double r2 = radius * radius;
    std::vector<int32_t> partner(a.size(), -1);
    std::vector<double> partnerD2(a.size(), 0.0);
    // Each triangle of B looks for its nearest triangle of A in the plane of the two ratios.
    // Because A is sorted by b/a, just the strip within the radius is visited: a ratio of 0.8 and
    // a radius of 0.002 visit 0.798 to 0.802.
    for (size_t ti = 0; ti < b.size(); ++ti) {
        const MatchTriangle& t = b[ti];
        auto it = std::lower_bound(a.begin(), a.end(), t.ba - radius,
                                   [](const MatchTriangle& u, double v) { return u.ba < v; });
        int32_t best = -1;
        double bestD2 = 0.0;
        for (; it != a.end() && it->ba <= t.ba + radius; ++it) {
            const double d2 = (it->ba - t.ba) * (it->ba - t.ba) + (it->ca - t.ca) * (it->ca - t.ca);
            if (d2 >= r2) continue;
            if (minScale > 0.0) {
                // Ratio of the longest sides, A over B. A triangle without size gets 0 and fails
                // the lower bound.
                const double ratio = t.a != 0.0 ? it->a / t.a : 0.0;
                if (ratio < minScale || ratio > maxScale) continue;
            }
            if (best < 0 || d2 <= bestD2) {
                best = int32_t(it - a.begin());
                bestD2 = d2;
            }
        }
        if (best < 0) continue;
        // A triangle of A keeps the closest of the B triangles that chose it, the earlier one if
        // equal. A displaced B triangle does not look for a second choice, so it casts no votes.
        if (partner[size_t(best)] < 0 || bestD2 < partnerD2[size_t(best)]) {
            partner[size_t(best)] = int32_t(ti);
            partnerD2[size_t(best)] = bestD2;
        }
    }
    for (size_t u = 0; u < a.size(); ++u) {
        if (partner[u] < 0) continue;
        const MatchTriangle& t = b[size_t(partner[u])];
        // Corners vote by letter, so a pair of true partners collects votes from the many
        // triangles they share, while chance similarities scatter over the table.
        ++votes[size_t(a[u].vertexA) * size_t(n) + size_t(t.vertexA)];
        ++votes[size_t(a[u].vertexB) * size_t(n) + size_t(t.vertexB)];
        ++votes[size_t(a[u].vertexC) * size_t(n) + size_t(t.vertexC)];
    }
}

void TopVotes(const std::vector<int32_t>& votes, int32_t n, std::vector<int32_t>& ranksA,
              std::vector<int32_t>& ranksB, std::vector<int32_t>& pairVotes) {
    std::vector<int32_t> cells;
    // A single vote can come from one accidental similarity and is ignored.
    for (size_t i = 0; i < votes.size(); ++i)
        if (votes[i] >= 2) cells.push_back(int32_t(i));
    // Among equal votes the earlier cell stays first.
    std::stable_sort(cells.begin(), cells.end(),
                     [&](int32_t l, int32_t r) { return votes[size_t(l)] > votes[size_t(r)]; });
    if (int32_t(cells.size()) > n) cells.resize(size_t(n));
    ranksA.clear();
    ranksB.clear();
    pairVotes.clear();
    for (int32_t c : cells) {
        // The cell number is row times n plus column: for n = 20, cell 47 is rank 2 in A and rank
        // 7 in B. The strongest pair comes first, which iter_trans uses for its first fit.
        ranksA.push_back(c / n);
        ranksB.push_back(c % n);
        pairVotes.push_back(votes[size_t(c)]);
    }
}

// Fits the pairs, drops those that lie too far off and fits again until nothing is dropped, the
// scatter is small enough or maxIter refits are done. The rank arrays are indices into the star
// arrays. After a failure the transform may hold an intermediate fit, so a caller that needs the
// old one must pass a copy.
int iter_trans(int32_t nPairs, const MatchStar* starsA, int32_t, const MatchStar* starsB, int32_t,
               const int32_t*, const int32_t* ranksA, const int32_t* ranksB, bool recalc,
               int32_t maxIter, double haltSigma, TRANS* trans, int32_t required, int32_t flags) {
    const int32_t d = MinPairsForOrder(trans->order);
    if (d == 0) {
        SetMatchMessage("iter_trans: invalid trans->order %d \n", trans->order);
        return 1;
    }
    if (nPairs < d) return 1;
    std::vector<int32_t> ia(ranksA, ranksA + nPairs), ib(ranksB, ranksB + nPairs);
    // A first match starts from the pairs with the most votes, so that false pairs further down
    // cannot spoil the fit; they are judged by it afterwards. In a re-fit the pairs were already
    // matched by position, so all take part.
    const int32_t first = recalc ? nPairs : std::min(required, nPairs);
    if (calc_trans(first, starsA, starsB, ia.data(), ib.data(), trans, flags)) {
        SetMatchMessage("iter_trans: calc_trans returns with error");
        return 1;
    }
    double sigma = 0.0;
    std::vector<double> d2, sorted;
    for (int32_t refits = 0;;) {
        const size_t n0 = ia.size();
        d2.resize(n0);
        for (size_t i = 0; i < n0; ++i)
            d2[i] = Distance2(*trans, starsA[ia[i]], starsB[ib[i]]);
        sorted = d2;
        std::sort(sorted.begin(), sorted.end());
        // Pairs beyond 50 pixels go first; then those beyond three sigma.
        const auto keepOnly = [&](double limit) {
            // Moves the kept entries forward in the three parallel arrays, preserving their order.
            size_t k = 0;
            for (size_t i = 0; i < ia.size(); ++i) {
                if (d2[i] > limit) continue;
                ia[k] = ia[i];
                ib[k] = ib[i];
                d2[k] = d2[i];
                ++k;
            }
            ia.resize(k);
            ib.resize(k);
            d2.resize(k);
        };
        keepOnly(kMaxPairDistance2);
        const int32_t n = int32_t(ia.size());
        if (n < 2) return 1;
        // The value below which about 68.3 percent of the pairs lie: with 20 pairs lround(13.66) =
        // 14 picks the 15th smallest. The list was sorted before the 50-pixel cut, but what that
        // removed is at its end, so the first n entries are the kept pairs. As these are squared
        // distances, so is haltSigma's scale.
        sigma = sorted[size_t(std::min(int32_t(std::lround(0.683 * n)), n - 1))];
        if (haltSigma >= sigma) break;
        // Three times a squared distance: pairs stay up to about 1.73 times the distance that
        // sigma stands for.
        keepOnly(3.0 * sigma);
        // Neither cut removed a pair, so another fit would give the same transform.
        if (ia.size() == n0) break;
        if (int32_t(ia.size()) < d) return 1;
        if (calc_trans(int32_t(ia.size()), starsA, starsB, ia.data(), ib.data(), trans, flags)) {
            SetMatchMessage("iter_trans: calc_trans returns with error");
            return 1;
        }
        // When the limit ends the loop, sigma still belongs to the fit before the last one.
        if (++refits >= maxIter) break;
    }
    trans->N_match = int32_t(ia.size());
    trans->sig = sigma;
    return 0;
}

int atFindTrans(int32_t numA, const MatchStar* listA, int32_t numB, const MatchStar* listB,
                double radius, int32_t nStars, double minScale, double maxScale, int32_t maxIter,
                double haltSigma, TRANS* trans, int32_t required, int32_t flags) {
    const int32_t n = std::min(numA, numB);
    if (n < required) {
        SetMatchMessage("atFindTrans: only %d stars in list(s), require at least %d", n, required);
        return 1;
    }
    // One count serves both lists and makes the vote table square. It is at most n, because n >=
    // required was checked above: lists of 300 and 45 stars with nStars 60 and 8 required use 45.
    const int32_t bright = std::max(std::min(nStars, n), required);
    std::vector<MatchStar> arrays[2];
    std::vector<MatchTriangle> triangles[2];
    const MatchStar* lists[2] = {listA, listB};
    const int32_t counts[2] = {numA, numB};
    for (int32_t l = 0; l < 2; ++l) {
        std::vector<MatchStar>& array = arrays[l];
        if (set_star(lists[l], counts[l], array)) return 1;
        // After this sort an index in the array equals the star's rank, so the ranks from TopVotes
        // can index the arrays directly.
        std::stable_sort(array.begin(), array.end(),
                         [](const MatchStar& p, const MatchStar& q) { return p.mag < q.mag; });
        for (size_t i = 0; i < array.size(); ++i)
            array[i].rank = int32_t(i);
        if (StarsToTriangles(array.data(), bright, triangles[l])) return 1;
        PruneTriangles(triangles[l]);
    }
    std::vector<int32_t> votes, ranksA, ranksB, pairVotes;
    VoteTriangles(triangles[0], triangles[1], bright, radius, minScale, maxScale, votes);
    TopVotes(votes, bright, ranksA, ranksB, pairVotes);
    if (iter_trans(int32_t(ranksA.size()), arrays[0].data(), numA, arrays[1].data(), numB,
                   pairVotes.data(), ranksA.data(), ranksB.data(), false, maxIter, haltSigma, trans,
                   required, flags)) {
        SetMatchMessage("atFindTrans: iter_trans unable to create a valid TRANS");
        return 1;
    }
    return 0;
}

int atRecalcTrans(int32_t numA, const MatchStar* listA, int32_t numB, const MatchStar* listB,
                  int32_t maxIter, double haltSigma, TRANS* trans, int32_t required,
                  int32_t flags) {
    const int32_t d = MinPairsForOrder(trans->order);
    if (d == 0) {
        SetMatchMessage("atRecalcTrans: invalid trans->order %d ", trans->order);
        return 1;
    }
    // The caller's minimum may be lower than the order can be solved with.
    required = std::max(required, d);
    const int32_t n = std::min(numA, numB);
    if (n < required) {
        SetMatchMessage("atRecalcTrans: only %d stars in list(s), require at least %d", n,
                        required);
        return 1;
    }
    std::vector<int32_t> ranks(static_cast<size_t>(n)), votes(static_cast<size_t>(n), kRecalcVotes);
    // The lists are paired by position already, so pair i joins star i of both.
    std::iota(ranks.begin(), ranks.end(), 0);
    if (iter_trans(n, listA, numA, listB, numB, votes.data(), ranks.data(), ranks.data(), true,
                   maxIter, haltSigma, trans, required, flags)) {
        SetMatchMessage("atRecalcTrans: iter_trans unable to create a valid TRANS");
        return 1;
    }
    return 0;
}

// Works in two passes: the mean squares of both axes, then the same means without pairs that reach
// three times the root on either axis. With dy at 1 throughout, 19 pairs with dx 1 and one with 30
// have a mean square of 45.95 in x; 900 exceeds nine times that, and rmsX becomes 1.
void atCalcRMS(int32_t n, const MatchStar* a, const MatchStar* b, double& rmsX, double& rmsY) {
    rmsX = rmsY = 0.0;
    if (n <= 0) return;
    double sx = 0.0, sy = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        sx += (a[i].x - b[i].x) * (a[i].x - b[i].x);
        sy += (a[i].y - b[i].y) * (a[i].y - b[i].y);
    }
    const double mx = sx / n, my = sy / n;
    double kx = 0.0, ky = 0.0;
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double dx2 = (a[i].x - b[i].x) * (a[i].x - b[i].x);
        const double dy2 = (a[i].y - b[i].y) * (a[i].y - b[i].y);
        // The comparison is strict, so identical lists, whose means are zero, keep no pair and
        // both results stay 0.
        if (!(dx2 < 9.0 * mx && dy2 < 9.0 * my)) continue;
        kx += dx2;
        ky += dy2;
        ++kept;
    }
    if (kept == 0) return;
    rmsX = kx > 0.0 ? std::sqrt(kx / kept) : 0.0;
    rmsY = ky > 0.0 ? std::sqrt(ky / kept) : 0.0;
}

// Returns 0 for success with the 20 brightest stars, 1 with 40 and 2 for failure, so callers test
// for >= 2.
int32_t TryFindTrans(MatchSetup& s, TRANS& window) {
    const int32_t numA = Len(s.listA), numB = Len(s.listB);
    if (numA == 0 || numB == 0) return 2;
    const auto attempt = [&](int32_t stars) {
        return atFindTrans(numA, s.listA.data(), numB, s.listB.data(), s.radius, stars, s.minScale,
                           s.maxScale, s.maxIter, s.haltSigma, &window, s.required,
                           s.fitFlags) == 0;
    };
    if (attempt(20)) return 0;
    // With no more than 20 stars in either list a second attempt would use the same stars again.
    if (numA <= 20 && numB <= 20) return 2;
    return attempt(40) ? 1 : 2;
}

bool TryWindow(MatchSetup& s, TRANS& window, uint16_t scaleMode) {
    window = TRANS();
    window.order = 1;
    if (TryFindTrans(s, window) >= 2 || window.N_match < 2) return false;
    if (scaleMode != kScaleAnisotropic) {
        // Squared lengths of the x and y rows. The 3 percent limit on squares allows about 1.5
        // percent in scale: at exact scale, 1.01 gives 1.0201 and passes, 1.02 gives 1.0404 and
        // does not. The negated comparisons also reject NaN.
        const double sxx = window.cx[1] * window.cx[1] + window.cx[2] * window.cx[2];
        const double syy = window.cy[1] * window.cy[1] + window.cy[2] * window.cy[2];
        if (!(std::fabs(sxx / syy - 1.0) <= 0.03)) return false;
        if (scaleMode == kScaleExact && !(std::fabs(sxx - 1.0) <= 0.03)) return false;
    }
    const TRANS& best = s.trans;
    bool better = window.N_match >= 3 && best.N_match <= 2;
    if (!better) {
        // Weighs a smaller scatter against fewer matches. The gain is held between 0.5 and 2, so
        // with equal counts the window needs the lower sigma, and one with 10 matches cannot
        // replace one with 20 however well it fits.
        const double gain = std::min(2.0, std::max(0.5, best.sig / window.sig));
        better = gain > double(best.N_match / window.N_match);
    }
    if (!better) return false;
    s.trans = window;
    return true;
}

// Steps by the master's extent while windows are up to half as large again, so neighbours overlap
// and a field across a border is still covered. With extents 1000 and 2600 and a first window of
// 1250, the next are 1000 to 2500 and 2000 to 2600.
bool NextWindow(int32_t extentA, int32_t extentB, int32_t& start, int32_t& size) {
    if (start + size >= extentB) return false;
    start += extentA;
    size = std::min(int32_t(1.5 * extentA), extentB - start);
    return true;
}

const char* reset_A_coords(const StarList& master, StarList& image, AlignSettings& settings,
                           const TRANS* pre) {
    ClearMatchMessage();
    MatchSetup s;
    s.Configure(settings, (settings.options & kAlignCubicFit) ? 3 : 1);
    s.Init(master, image, pre);
    const int32_t order = s.trans.order;

    bool accepted = false;
    if (!s.listA.empty() && !s.listB.empty()) {
        const int32_t numA = Len(s.listA), numB = Len(s.listB);
        for (int32_t stars = 20; stars <= 60; stars += 20) {
            // A copy, so that a failed attempt leaves s.trans as it was.
            TRANS t = s.trans;
            if (atFindTrans(numA, s.listA.data(), numB, s.listB.data(), s.radius, stars, s.minScale,
                            s.maxScale, s.maxIter, s.haltSigma, &t, s.required, s.fitFlags) == 0) {
                s.trans = t;
                // A fit through exactly the minimum number of pairs meets them almost by
                // construction and proves little, so it must also show a measurable scatter of at
                // most one squared pixel. Within a section any fit is accepted.
                accepted = image.HasSection() || t.N_match > s.minPairs ||
                           (t.N_match == s.minPairs && t.sig >= 1e-12 && t.sig <= 1.0);
                // A transform that was found but not accepted also ends the loop.
                break;
            }
            if (!(stars < numA || stars < numB)) break;
        }
    }

    std::vector<MatchStar> a = s.listA;
    // With a pre-transform and no accepted result, the list stays as it is: the image stars were
    // already moved towards the master's positions, so pairing can be tried directly.
    if (accepted) {
        TransformMatchStars(a, s.trans);
    } else if (!pre) {
        if (image.HasSection()) {
            SetMatchMessage("%s", kNoMatches);
            return LastMatchMessage();
        }
        if (!WindowSearch(s, master, image, settings)) return LastMatchMessage();
        s.trans.order = order;
        TransformMatchStars(a, s.trans);
    }
    // A window result was linear; the re-fit takes the order asked for.
    s.trans.order = order;
    bool ok = FinalRound(s, a);
    // Once an image has been matched, a second round pairs the untransformed master positions,
    // which succeeds if the image lies on the master within the tolerance.
    if (!ok && settings.matchedCount > 0) ok = FinalRound(s, s.referenceA);
    if (!ok && accepted && !pre && !image.HasSection()) {
        // A few bright pairs of the whole fields agreed by chance and the stars do
        // not pair by position: the fields may still match window by window.
        if (WindowSearch(s, master, image, settings)) {
            s.trans.order = order;
            a = s.listA;
            TransformMatchStars(a, s.trans);
            ok = FinalRound(s, a);
        }
    }
    if (!ok) return LastMatchMessage();
    settings.match.SetTrans(s.trans);
    return nullptr;
}

const char* StarList::MatchTo(const StarList& master, AlignSettings& settings) {
    const uint32_t options = settings.options;
    const uint16_t scaleMode = settings.scaleMode;
    const bool twoStage = (options & kAlignCubicFit) && (options & kAlignLinearThenCubic);
    // Without the cubic option the first stage runs with order 1. Otherwise, in a linear match,
    // the distortion of the earlier order-4 result is applied to this list's stars, which changes
    // their stored positions.
    if (twoStage)
        settings.options &= ~kAlignCubicFit;
    else if (!(options & kAlignCubicFit) && settings.match.trans.order == 4)
        ApplyDistortion(settings.match.trans);
    const char* result = reset_A_coords(master, *this, settings, nullptr);
    settings.options = options;
    if (twoStage && !result) {
        const TRANS t1 = settings.match.trans;
        // The inverse of the linear result brings the image stars into the master's coordinates
        // for the second stage, which now fits with order 3.
        TRANS t2 = t1;
        t2.InvertLinear();
        settings.options = options & ~kAlignLinearThenCubic;
        const char* second = reset_A_coords(master, *this, settings, &t2);
        settings.options = options;
        // A failed second stage does not fail the match: the linear result is restored with its
        // higher terms cleared, and the message is cleared below.
        if (second) {
            TRANS linear = t1;
            linear.order = 1;
            std::fill(linear.cx + 3, linear.cx + 8, 0.0);
            std::fill(linear.cy + 3, linear.cy + 8, 0.0);
            settings.match.trans = linear;
            settings.match.GeometryFromTrans(linear);
        } else {
            const TRANS t3 = settings.match.trans;
            TRANS r = t1;
            // The linear part is that of applying t1 first and t3 second. With t1 a pure shift of
            // 10 in x, and t3 having a shift of 0.5 and an x factor of 1.01, the constant becomes
            // 0.5 + 1.01 * 10 = 10.6.
            r.cx[0] = t3.cx[0] + t3.cx[1] * t1.cx[0] + t3.cx[2] * t1.cy[0];
            r.cx[1] = t3.cx[1] * t1.cx[1] + t3.cx[2] * t1.cy[1];
            r.cx[2] = t3.cx[1] * t1.cx[2] + t3.cx[2] * t1.cy[2];
            r.cy[0] = t3.cy[0] + t3.cy[1] * t1.cx[0] + t3.cy[2] * t1.cy[0];
            r.cy[1] = t3.cy[1] * t1.cx[1] + t3.cy[2] * t1.cy[1];
            r.cy[2] = t3.cy[1] * t1.cx[2] + t3.cy[2] * t1.cy[2];
            std::copy(t3.cx + 3, t3.cx + 8, r.cx + 3);
            std::copy(t3.cy + 3, t3.cy + 8, r.cy + 3);
            // Order 4 marks a transform whose higher terms are a distortion; ApplyDistortion acts
            // on this order alone.
            r.order = 4;
            r.N_match = t3.N_match;
            settings.match.SetTrans(r);
        }
        ClearMatchMessage();
    }
    // Records how many master stars could take part, as the measure for the number matched.
    if (!result)
        settings.match.trans.N = master.HasSection() ? master.sectionCount : master.Count();
    settings.scaleMode = scaleMode;
    return result;
}

namespace {

// The master's stars for the match (its section's when the settings name one):
// null when there are some, else the message.
const char* MasterStarsReady(const AlignSettings& settings, StarList& master) {
    // A negative first element means that the settings name no section. Elements 0, 1, 3 and 4 are
    // x, width, y and height. The section stays set on the master, so the match that follows uses
    // it.
    if (settings.masterSection[0] >= 0) {
        const StarWindow w{settings.masterSection[0], settings.masterSection[1],
                           settings.masterSection[3], settings.masterSection[4]};
        if (master.SetSection(&w) <= 0)
            return "Im gewählten Ausschnitt des Masters wurden keine Sterne identifiziert!";
    } else if (master.Count() == 0) {
        return "Im Master wurden keine Sterne identifiziert!";
    }
    return nullptr;
}

} // namespace

const char* FindAndMatchStars(StarList& imageStars, const Arry& image, uint32_t formatWord,
                              AlignSettings& settings, StarList& master) {
    // Checked before the star search, which would be wasted without master stars.
    if (const char* error = MasterStarsReady(settings, master)) return error;
    imageStars.params = settings.stars;
    if (imageStars.Detect(image, formatWord, nullptr, 0) == 0) return "Keine Sterne identifiziert!";
    return imageStars.MatchTo(master, settings);
}

const char* FindAndMatchStars(StarList& imageStars, ImageFileIter& reader, uint32_t formatWord,
                              AlignSettings& settings, StarList& master) {
    constexpr uint32_t kFormatBayer = 0x10;
    // The kept samples' own size: a crop of the bad-pixel data leaves the
    // reader's width and height those of the file.
    const int32_t w = reader.SampleWidth(), h = reader.SampleHeight();
    // Grey samples can be searched row by row without building an image array. Bayer data and
    // other sources take the array path, whose overload checks the master itself.
    const bool samples =
        reader.Kind() == kSourceSamples && !(formatWord & kFormatBayer) && w > 0 && h > 0;
    if (!samples) {
        const Arry* image = reader.GetArray();
        if (!image || image->NumDims() != 2) return "Enthält kein Bild!";
        return FindAndMatchStars(imageStars, *image, formatWord, settings, master);
    }
    if (const char* error = MasterStarsReady(settings, master)) return error;
    imageStars.params = settings.stars;
    // Every channel of a grey frame is its samples.
    ChannelView view;
    view.AssignRows(w, h, [&](int32_t y) { return reader.SampleRow(y); });
    if (imageStars.DetectInChannel(view, 0) == 0) return "Keine Sterne identifiziert!";
    return imageStars.MatchTo(master, settings);
}
