// The transformation of a frame into the master frame (polynomial of order 1 to
// 3, or a linear part plus distortion terms) as it is stored in image lists.
#pragma once

#include <cstddef>
#include <cstdint>

class Arry;

#pragma pack(push, 1)
struct TRANS {
    int32_t N = 0;         // master star count the match stores
    int32_t order = 0;     // 0 none, 1 linear, 2 quadratic, 3 cubic, 4 linear + distortion
    double cx[8] = {};     // x coefficients
    double cy[8] = {};     // y coefficients
    int32_t N_match = 0;   // star pairs the fit used
    int32_t N_ok = 0;      // star pairs found
    double sig = 0.0;      // residual of the fit
    double N_Master = 0.0; // N as a real number
    double sy = 0.0;       // residual in y

    // Maps (x, y) in place. type 1 to 3: the polynomial of that order; 4: the
    // point plus the distortion terms cx[3..7]/cy[3..7]; 5: the linear part applied
    // to the distortion terms alone. Other types leave the point unchanged.
    void Apply(double& x, double& y, int32_t type) const;

    // Replaces the linear part by its inverse (a singular part is taken with
    // factor 1); the order becomes 1.
    void InvertLinear();

    // The linear transformation of a shift (x, y), a scaling s and an angle a
    // (radians). Orders up to 3 lose their higher terms and become 1; an order-4
    // record keeps its distortion terms.
    void SetLinear(double x, double y, double s, double a);

    // The same mapping about moved origins: the input's by (ax, ay), the
    // output's by (bx, by), so that T'(q) = T(q + a) - b. Orders 1 to 3 are
    // expanded about the new origin exactly; an order-4 record keeps its
    // distortion terms about the old one and moves its constant only.
    void MoveCentres(double ax, double ay, double bx, double by);

    // An order-4 record loses its distortion terms and becomes linear.
    void ClearDistortion();

    // Makes array the 2 × 6 distortion template of the record's higher terms:
    // (0, 0) the template mark, (1, 0) zero, (0, j+1) cx[3+j], (1, j+1) cy[3+j].
    void ToDistortionTemplate(Arry& array) const;
};
#pragma pack(pop)

// The value that marks a 2 × 6 array as a distortion template.
constexpr double kDistortionTemplateMark = -3777.44;

static_assert(sizeof(TRANS) == 168, "TRANS is stored byte for byte");
static_assert(offsetof(TRANS, order) == 4);
static_assert(offsetof(TRANS, cx) == 8);
static_assert(offsetof(TRANS, cy) == 72);
static_assert(offsetof(TRANS, N_match) == 136);
static_assert(offsetof(TRANS, N_ok) == 140);
static_assert(offsetof(TRANS, sig) == 144);
static_assert(offsetof(TRANS, N_Master) == 152);
static_assert(offsetof(TRANS, sy) == 160);

// 0 when |v| < 1e-7, 1 or -1 when within 1e-7 of them, else v: sines and cosines
// of multiples of 90 degrees become exact.
double SnapUnitValue(double v);
