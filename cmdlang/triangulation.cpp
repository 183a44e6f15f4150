// The Delaunay triangulation of scattered points, its grid interpolation and its
// edges as line data.
#include "cmdlang/triangulation.h"

#include "cmdlang/builtins/numeric_args.h"
#include "core/arrays/arry.h"
#include "core/datasets/dset.h"
#include "core/datasets/dset_classify.h"
#include "core/errors/any_error.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// Builds a Delaunay triangulation by divide and conquer and answers height queries from it. Build
// filters, merges and sorts the points, then Divide splits them recursively and Merge sews the
// halves together. Each edge belongs to two circular rings, one around each end, and a point's
// edge field is the entry into its ring. Interpolation and EdgeList walk these rings, so they need
// a Build that returned null. A triangle is not stored anywhere; ValueInFace derives it from two
// neighbouring edges of a ring.
const char kNeedCoordinates[] = "2D- oder 3D-Koordinatenliste erwartet!";
const char kTooFewPoints[] = "Zu wenige Punkte für eine Triangulation!";
const char kNoMoreEdges[] = "Out of memory for edges\n";

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using TriPoint = Triangulation::TriPoint;

// (q - p) x (r - p): positive when r lies left of the line from p to q.
double Cross(const TriPoint& p, const TriPoint& q, const TriPoint& r) {
    return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
}
double Cross(const TriPoint& p, const TriPoint& q, double x, double y) {
    return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
}

// A new compact double array of the sizes holding the values.
void StoreDoubles(Arry& target, const std::vector<double>& values, int32_t n,
                  const int32_t* sizes) {
    // The new array is filled completely before the swap, so an exception while building leaves
    // the target as it was. The product of the sizes must equal the number of values, because the
    // copy is not bounded by the sizes.
    Arry built(kArryDouble);
    built.ConstructN(kArryDouble, n, sizes);
    std::copy(values.begin(), values.end(), reinterpret_cast<double*>(built.FirstPtr()));
    target.Swap(built);
}

void StoreVector(Arry& target, const std::vector<double>& values) {
    const int32_t n = int32_t(values.size());
    StoreDoubles(target, values, 1, &n);
}

bool Finite(double v) {
    return std::isfinite(v);
}

} // namespace

// --- Rings -----------------------------------------------------------------------

int32_t Triangulation::Next(int32_t e, int32_t p) const {
    // p must be an end of e: whatever is not org is treated as dest. Next runs counterclockwise
    // around p and Prev clockwise, an orientation on which Merge and ValueInFace depend.
    const TriEdge& edge = edges[size_t(e)];
    return edge.org == p ? edge.onext : edge.dnext;
}

int32_t Triangulation::Prev(int32_t e, int32_t p) const {
    const TriEdge& edge = edges[size_t(e)];
    return edge.org == p ? edge.oprev : edge.dprev;
}

int32_t Triangulation::Other(int32_t e, int32_t p) const {
    const TriEdge& edge = edges[size_t(e)];
    return edge.org == p ? edge.dest : edge.org;
}

void Triangulation::SetNext(int32_t e, int32_t p, int32_t n) {
    TriEdge& edge = edges[size_t(e)];
    (edge.org == p ? edge.onext : edge.dnext) = n;
}

void Triangulation::SetPrev(int32_t e, int32_t p, int32_t n) {
    TriEdge& edge = edges[size_t(e)];
    (edge.org == p ? edge.oprev : edge.dprev) = n;
}

// Takes a slot from the free stack and makes the edge a ring of its own at both ends. An end that
// already has edges keeps its entry edge, so the caller must link the new edge with InsertAfter or
// ring walks will miss it.
int32_t Triangulation::NewEdge(int32_t org, int32_t dest) {
    if (freeCount == 0) throw MathError(kNoMoreEdges);
    const int32_t e = freeStack[size_t(--freeCount)];
    edges[size_t(e)] = TriEdge{org, dest, e, e, e, e};
    if (points[size_t(org)].edge < 0) points[size_t(org)].edge = e;
    if (points[size_t(dest)].edge < 0) points[size_t(dest)].edge = e;
    return e;
}

void Triangulation::InsertAfter(int32_t e, int32_t p, int32_t after) {
    // The old successor is read before any link changes. If after was alone in its ring, next is
    // after itself, and the four assignments still give a proper ring of two.
    const int32_t next = Next(after, p);
    SetNext(after, p, e);
    SetPrev(e, p, after);
    SetNext(e, p, next);
    SetPrev(next, p, e);
}

// Joins u and v by an edge that follows au counterclockwise around u and av around v. A caller
// that wants it directly before an edge passes that edge's Prev.
int32_t Triangulation::Connect(int32_t u, int32_t au, int32_t v, int32_t av) {
    const int32_t e = NewEdge(u, v);
    InsertAfter(e, u, au);
    InsertAfter(e, v, av);
    return e;
}

// Unlinks e from the rings of both ends and returns its slot to the free stack. The links of e are
// wiped, so a caller walking a ring must fetch the following edge first.
void Triangulation::DeleteEdge(int32_t e) {
    const int32_t ends[2] = {edges[size_t(e)].org, edges[size_t(e)].dest};
    for (int32_t p : ends) {
        const int32_t next = Next(e, p);
        const int32_t prev = Prev(e, p);
        // e was the last edge at p, so the point becomes isolated; Locate recognises this by the
        // -1.
        if (next == e) {
            points[size_t(p)].edge = -1;
            continue;
        }
        SetNext(prev, p, next);
        SetPrev(next, p, prev);
        // The entry edge must not point to a freed slot, so it moves on to the successor.
        if (points[size_t(p)].edge == e) points[size_t(p)].edge = next;
    }
    edges[size_t(e)] = TriEdge{};
    freeStack[size_t(freeCount++)] = e;
}

// --- Build -----------------------------------------------------------------------

const char* Triangulation::Build(const d2DSet& set, double tolX, double tolY) {
    points.clear();
    sorted.clear();
    inputRank.clear();
    edges.clear();
    freeStack.clear();
    freeCount = 0;
    hasZ = 1;

    const Arry* z = set.noZ ? nullptr : &set.Z;
    const int32_t bits = ClassifyXYZ(&set.X, &set.Y, z);
    const std::vector<double> xs = ArrayDoubles(set.X);
    const std::vector<double> ys = ArrayDoubles(set.Y);
    std::vector<TriPoint> raw;
    raw.reserve((bits & kXyzGrid) ? xs.size() * ys.size() : xs.size());
    if (bits & kXyzGrid) {
        const std::vector<double> zs = ArrayDoubles(set.Z);
        const size_t ny = ys.size();
        for (size_t i = 0; i < xs.size(); ++i) {
            for (size_t j = 0; j < ny; ++j) {
                // In a grid y runs fastest: with 4 y values, the height at x index 2 and y index 1
                // is zs[9].
                const double v = zs[i * ny + j];
                if (Finite(xs[i]) && Finite(ys[j]) && Finite(v))
                    raw.push_back(TriPoint{xs[i], ys[j], v, -1});
            }
        }
    } else if (bits & kXyzPointList) {
        const std::vector<double> zs = ArrayDoubles(set.Z);
        for (size_t j = 0; j < xs.size(); ++j) {
            if (Finite(xs[j]) && Finite(ys[j]) && Finite(zs[j]))
                raw.push_back(TriPoint{xs[j], ys[j], zs[j], -1});
        }
    } else if ((bits & kXyzCurve) && !(bits & kXyzHasZ)) {
        hasZ = 0;
        for (size_t j = 0; j < xs.size(); ++j) {
            if (Finite(xs[j]) && Finite(ys[j])) raw.push_back(TriPoint{xs[j], ys[j], 0.0, -1});
        }
    } else {
        return kNeedCoordinates;
    }

    const auto byXY = [&raw](int32_t a, int32_t b) {
        const TriPoint& p = raw[size_t(a)];
        const TriPoint& q = raw[size_t(b)];
        return p.x < q.x || (p.x == q.x && p.y < q.y);
    };
    std::vector<int32_t> order(raw.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int32_t(i);
    // Sorting by x and then y serves twice: the cluster search can stop early, and Divide can
    // split by position and obtain halves that are separated in the plane.
    std::sort(order.begin(), order.end(), byXY);

    // Clusters: each keeps its first point (in sorted order), which takes the mean.
    const bool tolerant = tolX != 0.0 || tolY != 0.0;
    std::vector<uint8_t> joined(raw.size(), 0);
    std::vector<uint8_t> kept(raw.size(), 0);
    bool first = true;
    for (size_t k = 0; k < order.size(); ++k) {
        const int32_t head = order[k];
        if (joined[size_t(head)]) continue;
        TriPoint& c = raw[size_t(head)];
        const double x0 = c.x;
        const double y0 = c.y;
        // The first cluster replaces the range left from an earlier Build. The y used here is that
        // of the cluster's first point, before any averaging.
        yMin = first ? y0 : std::min(yMin, y0);
        yMax = first ? y0 : std::max(yMax, y0);
        first = false;
        double sx = c.x, sy = c.y, sz = c.z;
        int32_t members = 1;
        for (size_t j = k + 1; j < order.size(); ++j) {
            const TriPoint& q = raw[size_t(order[j])];
            if (tolerant) {
                // x ascends, so no later point can be near enough either, whereas a y mismatch
                // just skips one point. Distance is measured from the first point and not chained:
                // with tolerances of 0.5 and x values 0, 0.4 and 0.8 on one line, the first two
                // merge to 0.2 and 0.8 starts its own cluster. The comparisons are strict, so if
                // one tolerance is 0 nothing joins here and exact duplicates are left to the later
                // pass over equal means.
                if (!(q.x - x0 < tolX)) break;
                if (joined[size_t(order[j])] || !(std::fabs(q.y - y0) < tolY)) continue;
            } else if (q.x != x0 || q.y != y0) {
                break;
            }
            joined[size_t(order[j])] = 1;
            sx += q.x;
            sy += q.y;
            sz += q.z;
            ++members;
        }
        kept[size_t(head)] = 1;
        if (members == 1) continue;
        c.z = sz / members;
        if (tolerant) {
            c.x = sx / members;
            c.y = sy / members;
        }
    }

    // The distinct points in input order, and their sorted order.
    std::vector<int32_t> newIndex(raw.size(), -1);
    for (size_t i = 0; i < raw.size(); ++i) {
        if (!kept[i]) continue;
        newIndex[i] = int32_t(points.size());
        points.push_back(raw[i]);
    }
    // Clearing the points makes InterpolateGrid return at once after a failed Build, and sorted is
    // still empty, so Interpolate gives NaN.
    if (points.size() < 3) {
        points.clear();
        return kTooFewPoints;
    }
    sorted.reserve(points.size());
    for (int32_t i : order) {
        if (kept[size_t(i)]) sorted.push_back(newIndex[size_t(i)]);
    }
    if (tolerant) {
        // Averaging moves points and may have changed their order, which Divide and the binary
        // search in Locate rely on.
        std::sort(sorted.begin(), sorted.end(), [this](int32_t a, int32_t b) {
            const TriPoint& p = points[size_t(a)];
            const TriPoint& q = points[size_t(b)];
            return p.x < q.x || (p.x == q.x && p.y < q.y);
        });
        // Means of merged clusters may coincide; such points cannot be triangulated
        // apart, so the later ones are merged into the earlier.
        std::vector<int32_t> distinct;
        for (int32_t i : sorted) {
            if (!distinct.empty()) {
                TriPoint& last = points[size_t(distinct.back())];
                const TriPoint& p = points[size_t(i)];
                if (p.x == last.x && p.y == last.y) {
                    last.z = 0.5 * (last.z + p.z);
                    continue;
                }
            }
            distinct.push_back(i);
        }
        if (distinct.size() < 3) {
            points.clear();
            sorted.clear();
            return kTooFewPoints;
        }
        sorted.swap(distinct);
    }

    // The points in sorted order, so that neighbours in the plane lie near each
    // other in memory; each remembers its place in the input for the edge lists.
    std::vector<TriPoint> ordered;
    // Points dropped as coincident are no longer in sorted and so disappear here. Afterwards a
    // point's index equals its sorted position, while inputRank maps it back to the input order.
    ordered.reserve(sorted.size());
    inputRank.clear();
    inputRank.reserve(sorted.size());
    for (int32_t i : sorted) {
        ordered.push_back(points[size_t(i)]);
        inputRank.push_back(i);
    }
    points.swap(ordered);
    for (size_t k = 0; k < sorted.size(); ++k)
        sorted[k] = int32_t(k);

    // A planar graph on n points, n at least 3, has at most 3n - 6 edges. Since Merge returns
    // deleted edges to the stack, 3n slots suffice: 4 points get 12 slots and need at most 6 at a
    // time.
    const size_t pool = 3 * points.size();
    edges.assign(pool, TriEdge{});
    freeStack.resize(pool);
    // Filled in descending order because NewEdge pops from the end: edges 0, 1, 2 are handed out
    // first and lie together in memory.
    for (size_t i = 0; i < pool; ++i)
        freeStack[i] = int32_t(pool - 1 - i);
    freeCount = int32_t(pool);
    Hull leftmost{};
    Hull rightmost{};
    Divide(0, int32_t(sorted.size()) - 1, leftmost, rightmost);
    // The free list is no longer needed once the edges stand.
    std::vector<int32_t>().swap(freeStack);
    return nullptr;
}

// Triangulates the sorted positions lo to hi, at least two of them. It reports the first and last
// point, each with its edge on the lower side of the hull; from these Merge starts its search for
// the lower tangent.
void Triangulation::Divide(int32_t lo, int32_t hi, Hull& leftmost, Hull& rightmost) {
    const int32_t n = hi - lo + 1;
    const int32_t a = sorted[size_t(lo)];
    if (n == 2) {
        const int32_t b = sorted[size_t(lo + 1)];
        const int32_t e = NewEdge(a, b);
        leftmost = {e, a};
        rightmost = {e, b};
        return;
    }
    if (n == 3) {
        const int32_t b = sorted[size_t(lo + 1)];
        const int32_t c = sorted[size_t(lo + 2)];
        const int32_t ab = NewEdge(a, b);
        const int32_t bc = NewEdge(b, c);
        InsertAfter(bc, b, ab);
        const double cross = Cross(points[size_t(a)], points[size_t(b)], points[size_t(c)]);
        leftmost = {ab, a};
        rightmost = {bc, c};
        // Three points on one line stay a chain of two edges; a closing edge would lie on top of
        // them.
        if (cross == 0.0) return;
        const int32_t ca = Connect(c, bc, a, ab);
        // A negative cross product means that b lies above the line from a to c, so the lower hull
        // edge at both outer points is ca rather than ab and bc.
        if (cross < 0.0) {
            leftmost = {ca, a};
            rightmost = {ca, c};
        }
        return;
    }
    // Split where x changes when a split between equal x lies near the middle:
    // halves that share no x merge with fewer degenerate tangent tests.
    int32_t m = (lo + hi) / 2;
    const auto xAt = [this](int32_t i) { return points[size_t(sorted[size_t(i)])].x; };
    if (xAt(m) == xAt(m + 1)) {
        // The search for a change of x stays near the middle to keep the halves balanced. For lo 0
        // and hi 15, m is 7 and limit 11, so s takes 1 and 2; if x changes between positions 8 and
        // 9, m becomes 8. If no change is found, the middle stands, and the halves are still
        // separated by y within the shared x.
        const int32_t limit = (hi + m) / 2;
        for (int32_t s = 1; m + 1 + s < limit; ++s) {
            const int32_t right = m + 1 + s;
            if (xAt(right - 1) != xAt(right)) {
                m = right - 1;
                break;
            }
            const int32_t left = m - s;
            if (left - lo + 1 >= 2 && xAt(left) != xAt(left + 1)) {
                m = left;
                break;
            }
        }
    }
    Hull ldi{};
    Hull rdi{};
    Divide(lo, m, leftmost, ldi);
    Divide(m + 1, hi, rdi, rightmost);
    Merge(leftmost, ldi, rdi, rightmost);
}

// Sews two triangulated halves together from bottom to top. ldi and rdi are the facing points with
// their lower hull edges; ldo and rdo are the outer ones and are updated when the tangent touches
// them.
void Triangulation::Merge(Hull& ldo, Hull ldi, Hull rdi, Hull& rdo) {
    // The lower common tangent of the two hulls.
    int32_t left = ldi.point;
    int32_t right = rdi.point;
    int32_t le = ldi.edge;
    int32_t re = rdi.edge;
    for (;;) {
        const int32_t leftNext = Other(le, left);
        const int32_t rightNext = Other(re, right);
        // The right point lies below the line of the left hull's lower edge, so the tangent must
        // move down to that edge's other end. The second test does the same for the right hull.
        // Moving one side can invalidate the other, so both are tested again until neither moves.
        if (Cross(points[size_t(left)], points[size_t(leftNext)], points[size_t(right)]) > 0.0) {
            le = Prev(le, leftNext);
            left = leftNext;
        } else if (Cross(points[size_t(right)], points[size_t(rightNext)], points[size_t(left)]) <
                   0.0) {
            re = Next(re, rightNext);
            right = rightNext;
        } else {
            break;
        }
    }
    // The new edge comes directly after le around left and directly before re around right, which
    // places it outside both hulls on the lower side.
    int32_t base = Connect(left, le, right, Prev(re, right));
    // If the tangent starts at the outermost point itself, the base is now the lower hull edge
    // there, and the next higher merge must start from it.
    if (ldo.point == left) ldo = {base, left};
    if (rdo.point == right) rdo = {base, right};

    // The angle at a candidate point c over the base: its cotangent, and whether c
    // lies above the base at all.
    const auto rate = [this](int32_t c, int32_t l, int32_t r, double& cot) {
        const TriPoint& pc = points[size_t(c)];
        const double ax = points[size_t(l)].x - pc.x, ay = points[size_t(l)].y - pc.y;
        const double bx = points[size_t(r)].x - pc.x, by = points[size_t(r)].y - pc.y;
        const double cross = ax * by - ay * bx;
        if (!(cross > 0.0)) return false;
        // A smaller cotangent means a wider angle over the base, and the point with the widest
        // angle has no other candidate inside its circle through the base. For a base from (0,0)
        // to (2,0), the point (1,1) gives 0/2 = 0 and (1,2) gives 3/4, so (1,1) wins. The
        // cotangent falls steadily from 0 to 180 degrees, so no angle function is needed.
        cot = (ax * bx + ay * by) / cross;
        return true;
    };
    for (;;) {
        // Counterclockwise from the base around left comes the lowest edge leading up into the
        // left half; on the right side the mirrored walk uses Prev.
        int32_t lcand = Next(base, left);
        int32_t lpoint = Other(lcand, left);
        double lcot = 0.0;
        const bool leftValid = rate(lpoint, left, right, lcot);
        if (leftValid) {
            for (;;) {
                const int32_t following = Next(lcand, left);
                const int32_t c = Other(following, left);
                double cot = 0.0;
                // As long as the following point sees the base under an angle at least as wide,
                // the current candidate edge cannot stay, because it would cross the new triangle.
                // On equal angles, with four points on one circle, the following point is taken.
                if (!rate(c, left, right, cot) || cot > lcot) break;
                DeleteEdge(lcand);
                lcand = following;
                lpoint = c;
                lcot = cot;
            }
        }
        int32_t rcand = Prev(base, right);
        int32_t rpoint = Other(rcand, right);
        double rcot = 0.0;
        const bool rightValid = rate(rpoint, left, right, rcot);
        if (rightValid) {
            for (;;) {
                const int32_t following = Prev(rcand, right);
                const int32_t c = Other(following, right);
                double cot = 0.0;
                if (!rate(c, left, right, cot) || cot > rcot) break;
                DeleteEdge(rcand);
                rcand = following;
                rpoint = c;
                rcot = cot;
            }
        }
        // No point of either half lies above the base, so the base is the upper common tangent and
        // the merge is complete.
        if (!leftValid && !rightValid) break;
        // The side with the smaller cotangent supplies the next triangle, and a tie goes to the
        // left. The new cross edge closes that triangle and becomes the base, with one end moved
        // up.
        if (!leftValid || (rightValid && rcot < lcot)) {
            base = Connect(left, base, rpoint, Prev(rcand, rpoint));
            right = rpoint;
        } else {
            base = Connect(lpoint, lcand, right, Prev(base, right));
            left = lpoint;
        }
    }
}

// --- Interpolation ---------------------------------------------------------------

bool Triangulation::ValueInFace(int32_t e, int32_t p, double x, double y, double& z) const {
    const int32_t f = Next(e, p);
    // A point with a single edge has no face between two different edges.
    if (f == e) return false;
    const int32_t a = Other(e, p);
    const int32_t b = Other(f, p);
    // The face between e and f around p is a triangle when a and b are joined
    // and the turn from a to b is less than half a circle.
    if (Other(Prev(e, a), a) != b) return false;
    const TriPoint& pp = points[size_t(p)];
    const TriPoint& pa = points[size_t(a)];
    const TriPoint& pb = points[size_t(b)];
    const double area = Cross(pp, pa, pb);
    if (!(area > 0.0)) return false;
    const double d[3] = {Cross(pp, pa, x, y), Cross(pa, pb, x, y), Cross(pb, pp, x, y)};
    if (d[0] > 0.0 && d[1] > 0.0 && d[2] > 0.0) {
        // Each d is twice the area of the part opposite one corner and thus that corner's weight.
        // With p (0,0), a (4,0), b (0,4) and heights 0, 4, 8, the point (1,1) gives d = 4, 8, 4
        // and z = (8*0 + 4*4 + 4*8)/16 = 3.
        z = (d[1] * pp.z + d[2] * pa.z + d[0] * pb.z) / (d[0] + d[1] + d[2]);
        return true;
    }
    const TriPoint* sides[3][2] = {{&pp, &pa}, {&pa, &pb}, {&pb, &pp}};
    for (int32_t k = 0; k < 3; ++k) {
        // A zero says just that the point is on the line through the side, so the range test that
        // follows must exclude its extension. Corners are also handled here.
        if (d[k] != 0.0) continue;
        const TriPoint& s = *sides[k][0];
        const TriPoint& t = *sides[k][1];
        // Along the side by x, or by y for a vertical side.
        const bool byX = s.x != t.x;
        const double u = byX ? x : y;
        const double us = byX ? s.x : s.y;
        const double ut = byX ? t.x : t.y;
        if (u < std::min(us, ut) || u > std::max(us, ut)) continue;
        // The divisor is not 0: the ends of an edge are distinct points, so if their x are equal
        // their y differ.
        const double f2 = (u - us) / (ut - us);
        z = s.z + f2 * (t.z - s.z);
        return true;
    }
    return false;
}

// Returns the height at a position or NaN outside the triangulation. A hit stores its point in
// hint for the next call; a miss leaves hint alone. Pass -1 to start without one.
double Triangulation::Locate(double x, double y, int32_t& hint) const {
    double z = kNaN;
    const auto aroundPoint = [&](int32_t p) {
        const int32_t start = points[size_t(p)].edge;
        if (start < 0) return false;
        int32_t e = start;
        do {
            if (ValueInFace(e, p, x, y, z)) {
                hint = p;
                return true;
            }
            e = Next(e, p);
        } while (e != start);
        return false;
    };
    // Neighbouring nodes mostly fall into the same or an adjacent triangle.
    if (hint >= 0) {
        if (aroundPoint(hint)) return z;
        // The hint stems from an earlier hit, so its point has edges and the ring can be walked
        // without a test for -1.
        const int32_t start = points[size_t(hint)].edge;
        int32_t e = start;
        const int32_t centre = hint;
        do {
            if (aroundPoint(Other(e, centre))) return z;
            e = Next(e, centre);
        } while (e != start);
    }
    // The first point right of x, then every point before it.
    const auto it = std::upper_bound(sorted.begin(), sorted.end(), x, [this](double v, int32_t i) {
        return v < points[size_t(i)].x;
    });
    // A triangle containing x has a corner at or left of it, so points further right need no look.
    // With point x values 0, 1, 2, 5 and x = 1.5 the search starts at index 2 and runs down to 0.
    // A position outside the hull costs the whole run before NaN is returned, which makes the hint
    // worthwhile on grids.
    int32_t k = it == sorted.end() ? int32_t(sorted.size()) - 1 : int32_t(it - sorted.begin());
    for (; k >= 0; --k) {
        if (aroundPoint(sorted[size_t(k)])) return z;
    }
    return kNaN;
}

double Triangulation::Interpolate(double x, double y) const {
    int32_t hint = -1;
    return Locate(x, y, hint);
}

// Fills set.Z from the triangulation. Mode 0 keeps the set's coordinates, 2 and those from 4 up
// choose a new grid size, and the others keep the size; all but 0 spread X and Y evenly over the
// range of the points.
void Triangulation::InterpolateGrid(d2DSet& set, int32_t mode) const {
    if (points.empty()) return;
    const int32_t n = int32_t(sorted.size());
    const double xFirst = points[size_t(sorted.front())].x;
    const double xLast = points[size_t(sorted.back())].x;
    if (mode == 2 || mode >= 4) {
        int32_t nx = n;
        int32_t ny = 1;
        if (yMax - yMin != 0.0) {
            const double r = (xLast - xFirst) / (yMax - yMin);
            if (r > 0.0) {
                // Chooses about as many nodes as points, with roughly square cells: 100 points
                // over a width of 4 and a height of 1 give s = 20, hence 20 by 5. Without height
                // the grid becomes n by 1, without width 1 by n.
                const double s = std::sqrt(double(n) * r);
                nx = std::max(2, int32_t(std::ceil(s)));
                ny = std::max(2, int32_t(std::ceil(double(n) / s)));
            } else {
                nx = 1;
                ny = n;
            }
        }
        set.SetSize(nx, ny);
    }
    if (mode != 0) {
        set.X.Ramp(xFirst, xLast);
        set.Y.Ramp(yMin, yMax);
    }
    const std::vector<double> xs = ArrayDoubles(set.X);
    const std::vector<double> ys = ArrayDoubles(set.Y);
    int32_t hint = -1;
    const int32_t bits = ClassifyXYZ(&set.X, &set.Y, set.noZ ? nullptr : &set.Z);
    if (mode == 0 && (bits & kXyzPointList) && !(bits & kXyzGrid)) {
        std::vector<double> zs = ArrayDoubles(set.Z);
        for (size_t j = 0; j < zs.size(); ++j) {
            // In a point list just the gaps are filled: finite heights stay as given, and entries
            // without usable coordinates are skipped.
            if (Finite(zs[j]) || !Finite(xs[j]) || !Finite(ys[j])) continue;
            zs[j] = Locate(xs[j], ys[j], hint);
        }
        StoreVector(set.Z, zs);
        return;
    }
    std::vector<double> zs(xs.size() * ys.size(), kNaN);
    for (size_t i = 0; i < xs.size(); ++i) {
        for (size_t j = 0; j < ys.size(); ++j)
            zs[i * ys.size() + j] = Locate(xs[i], ys[j], hint);
    }
    const int32_t sizes[2] = {int32_t(xs.size()), int32_t(ys.size())};
    StoreDoubles(set.Z, zs, 2, sizes);
    // Z counts as present from now on; while noZ is set, Build and the classification above pass
    // no Z array.
    set.noZ = 0;
}

// --- Edges -----------------------------------------------------------------------

void Triangulation::EdgeList(d2DSet& set, bool separate, bool threeD) const {
    const int32_t count = EdgeCount();
    const size_t total = separate ? size_t(3 * count - 1) : size_t(2 * count);
    std::vector<double> xs(total), ys(total, kNaN), zs;
    // The last coordinate written starts as NaN: the separators keep it.
    if (threeD) {
        ys.assign(total, 0.0);
        zs.assign(total, kNaN);
    }
    std::vector<double>& last = threeD ? zs : ys;
    size_t at = 0;
    const auto put = [&](const TriPoint& p, bool separator) {
        xs[at] = p.x;
        if (threeD) ys[at] = p.y;
        if (!separator) last[at] = threeD ? p.z : p.y;
        ++at;
    };
    for (int32_t p : sorted) {
        const int32_t start = points[size_t(p)].edge;
        if (start < 0) continue;
        int32_t e = start;
        do {
            const int32_t q = Other(e, p);
            // Each edge once: from the end that comes first in the input.
            if (inputRank[size_t(p)] < inputRank[size_t(q)]) {
                // The separator repeats the coordinates of the point that follows but leaves the
                // last one NaN. None precedes the first edge, which accounts for the -1 in the
                // total.
                if (separate && at > 0) put(points[size_t(q)], true);
                put(points[size_t(q)], false);
                put(points[size_t(p)], false);
            }
            e = Next(e, p);
        } while (e != start);
    }
    StoreVector(set.X, xs);
    StoreVector(set.Y, ys);
    if (!threeD) return;
    StoreVector(set.Z, zs);
    set.noZ = 0;
}
