// The recursive Fresnel computation of a layer stack on a substrate. One pass runs
// from the substrate side up to the ambient and carries, per polarisation, the
// denominator F and numerator D of the reflection coefficient seen from the
// ambient, the numerator G of the transmission coefficient and, for the
// incoherent substrate, the pair B, C seen from the substrate side.
#include "optics/thin_film.h"

#include "core/errors/any_error.h"
#include "optics/layer_model.h"
#include "optics/optic_layer.h"
#include "optics/optics_evaluation.h"

#include <algorithm>
#include <cmath>

namespace {

using cd = std::complex<double>;

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kNormalIncidence = 1e-8;
// Phase per nm of thickness and per 1/cm of wavenumber: one way when the
// amplitudes are carried, doubled when only the ratio D/F is wanted.
constexpr double kPhaseAmplitudes = -6.283185307179586e-7;
constexpr double kPhaseRatio = -1.2566370614359173e-6;
constexpr double kMmToNm = 1e6;
// Absorption of the substrate per mm, single and double pass.
constexpr double kAttenuationSingle = 1.2566370614359172;
constexpr double kAttenuationDouble = 2.5132741228718345;

// The complex index of a medium, and for oblique incidence its cos(theta) and
// Y = N cos(theta).
struct Medium {
    ComplexArray N;
    ComplexArray cos;
    ComplexArray Y;
};

struct Accumulators {
    ComplexArray F, D, G, B, C;
};

// Mixes host and own material of a graded layer at the own fraction b.
cd MixIndex(int16_t model, cd host, cd own, double b) {
    if (b == 1.0) return own;
    if (b == 0.0) return host;
    if (model == kMixNProportional) return (1.0 - b) * host + b * own;
    const cd eh = host * host;
    const cd eo = own * own;
    cd eps;
    switch (model) {
    case kMixBruggeman: {
        const cd c = ((2.0 - 3.0 * b) * eh + (3.0 * b - 1.0) * eo) / 4.0;
        eps = c + BruggemanRoot(c * c + eh * eo / 2.0);
        break;
    }
    case kMixMaxwellGarnett: {
        const double e = (1.0 + 2.0 * b) / (1.0 - b);
        const double g = (2.0 + b) / (1.0 - b);
        eps = eh * (e * eo + 2.0 * eh) / (eo + g * eh);
        break;
    }
    default: // epsilon proportional
        eps = (1.0 - b) * eh + b * eo;
        break;
    }
    return std::sqrt(eps);
}

class FilmPass {
public:
    FilmPass(OpticsEvaluation& eval, int32_t series, int32_t mode, const IndexProvider& provider)
        : eval(eval), mode(mode), provider(provider) {
        const Arry& x = eval.data.X;
        points = x.NumDims() == 1 ? x.Length() : 0;
        const bool spectral = eval.kind == kMeasureSpectral;
        nu.resize(static_cast<size_t>(points));
        for (int32_t i = 0; i < points; ++i)
            nu[i] = spectral ? x.Value1D(i) : eval.fixedWavenumber;
        const double theta0 = eval.angle * kDegToRad;
        n0 = eval.ambient[series != 0 ? 1 : 0];
        normal = std::fabs(std::sin(theta0)) < kNormalIncidence;
        polarisations = normal ? 1 : 2;
        K = n0 * std::sin(theta0);
        cos0 = std::cos(theta0);
        tan0 = std::tan(theta0);
        wantR = mode != kFilmTransmission;
        wantT = mode == kFilmTransmission || mode == kFilmBoth || mode == kFilmAbsorptance;
        S = eval.substrateMode;
        if ((mode == kFilmEllipsometry || mode == kFilmPseudoIndex) && S == kSubstrateIncoherent)
            S = kSubstrateNoBackSide;
        amplitudes = wantT || S == kSubstrateIncoherent;
        phase = amplitudes ? kPhaseAmplitudes : kPhaseRatio;
        // A single-layer evaluation counts its first layer only, as its index
        // provider does.
        layerCount =
            eval.layers.IsSingleLayer() ? std::min(eval.layers.Count(), 1) : eval.layers.Count();
    }

    void Run();

private:
    void Fetch(int32_t j, ComplexArray& N) {
        N.assign(static_cast<size_t>(points), cd(0.0));
        provider(j, N);
        if (N.size() != static_cast<size_t>(points)) N.resize(static_cast<size_t>(points));
    }
    void Refract(Medium& m) const {
        if (normal) return;
        m.cos.resize(m.N.size());
        m.Y.resize(m.N.size());
        for (size_t i = 0; i < m.N.size(); ++i) {
            m.cos[i] = std::cos(std::asin(K / m.N[i]));
            m.Y[i] = m.N[i] * m.cos[i];
        }
    }
    void AmbientAngles(Medium& m) const {
        if (normal) return;
        m.cos.assign(m.N.size(), cd(cos0));
        m.Y.assign(m.N.size(), cd(n0 * cos0));
    }
    void Interface(const Medium& m);
    void NoBackSideInterface(const Medium& substrate);
    void Propagate(const Medium& m, const std::vector<double>& h);
    // The interface below the medium, the propagation through it (unless it is the
    // ambient), then the medium becomes the one below.
    void Process(Medium& m, const std::vector<double>* h);
    void ProcessLayer(int32_t j);
    void Results();

    OpticsEvaluation& eval;
    int32_t mode;
    const IndexProvider& provider;
    int32_t points = 0;
    std::vector<double> nu;
    double n0 = 1.0, K = 0.0, cos0 = 1.0, tan0 = 0.0;
    bool normal = true;
    int32_t polarisations = 1;
    bool wantR = false, wantT = false, amplitudes = false;
    int16_t S = 0;
    double phase = 0.0;
    int32_t layerCount = 0;

    Medium below;
    Medium substrate; // the semi-infinite substrate of the incoherent case
    Accumulators acc[2];
    bool first = true;
    int32_t lastSkipped = -100;
};

void FilmPass::Interface(const Medium& m) {
    const size_t n = static_cast<size_t>(points);
    for (int32_t q = 0; q < polarisations; ++q) {
        Accumulators& a = acc[q];
        if (first) {
            a.F.assign(n, cd(1.0));
            a.D.resize(n);
            if (amplitudes) a.G.resize(n);
            if (S == kSubstrateIncoherent) {
                a.B.resize(n);
                a.C.assign(n, cd(1.0));
            }
        }
        for (size_t i = 0; i < n; ++i) {
            cd r;
            if (normal) {
                r = (below.N[i] - m.N[i]) / (below.N[i] + m.N[i]);
            } else if (q == 0) {
                r = (below.N[i] * m.cos[i] - m.N[i] * below.cos[i]) /
                    (below.N[i] * m.cos[i] + m.N[i] * below.cos[i]);
            } else {
                r = (m.Y[i] - below.Y[i]) / (m.Y[i] + below.Y[i]);
            }
            if (first) {
                a.D[i] = r;
                if (amplitudes) a.G[i] = 1.0 + r;
                if (S == kSubstrateIncoherent) a.B[i] = r;
                continue;
            }
            const cd D = a.D[i], F = a.F[i];
            a.D[i] = D + F * r;
            a.F[i] = F + D * r;
            if (amplitudes) a.G[i] *= 1.0 + r;
            if (S == kSubstrateIncoherent) {
                const cd B = a.B[i], C = a.C[i];
                a.C[i] = C + B * r;
                a.B[i] = B + C * r;
            }
        }
    }
    first = false;
}

void FilmPass::NoBackSideInterface(const Medium& sub) {
    const size_t n = static_cast<size_t>(points);
    for (int32_t q = 0; q < polarisations; ++q) {
        Accumulators& a = acc[q];
        a.F.assign(n, cd(1.0));
        a.D.assign(n, cd(0.0));
        if (!amplitudes) continue;
        // The power normalisation of the light that stays in the substrate.
        a.G.resize(n);
        for (size_t i = 0; i < n; ++i) {
            double g;
            if (normal) {
                g = std::sqrt((n0 / sub.N[i]).real());
            } else if (q == 0) {
                g = std::sqrt((sub.cos[i] / sub.N[i]).real() * n0 / cos0);
            } else {
                g = std::sqrt(sub.Y[i].real() / (n0 * cos0));
            }
            a.G[i] = cd(g, 0.0);
        }
    }
    first = false;
}

void FilmPass::Propagate(const Medium& m, const std::vector<double>& h) {
    const cd i1(0.0, 1.0);
    for (int32_t q = 0; q < polarisations; ++q) {
        Accumulators& a = acc[q];
        for (size_t i = 0; i < static_cast<size_t>(points); ++i) {
            const cd t = std::exp(i1 * h[i] * (normal ? m.N[i] : m.Y[i]));
            if (amplitudes) {
                a.F[i] /= t;
                if (S == kSubstrateIncoherent) {
                    a.B[i] /= t;
                    a.C[i] *= t;
                }
            }
            a.D[i] *= t;
        }
    }
}

void FilmPass::Process(Medium& m, const std::vector<double>* h) {
    Interface(m);
    if (h) Propagate(m, *h);
    below = std::move(m);
}

void FilmPass::ProcessLayer(int32_t j) {
    OpticLayer& layer = *eval.layers.At(j);
    const double d = layer.p.thickness;
    if (d == 0.0) {
        lastSkipped = j;
        return;
    }
    const bool kinetic = eval.kind == kMeasureKinetic && j == 0;
    const bool graded = layer.p.mixingModel != kMixNone && !kinetic;
    const int32_t V = graded ? std::max(layer.p.subLayers, 1) : 1;
    std::vector<double> h(static_cast<size_t>(points));
    for (int32_t i = 0; i < points; ++i) {
        if (kinetic) {
            // The layer grows linearly with time.
            h[i] = phase * d * eval.kineticScale * eval.data.X.Value1D(i) * nu[i];
        } else {
            h[i] = phase * d * nu[i] / V;
        }
    }
    Medium own;
    Fetch(j, own.N);
    if (!graded) {
        Refract(own);
        Process(own, &h);
        return;
    }
    ComplexArray host;
    if (lastSkipped == j + 1) {
        Fetch(j + 1, host);
    } else {
        host = below.N;
    }
    // The volume-fraction function gives the own material's share at the depth.
    UserFunction& fraction = layer.volumeFraction;
    const bool useFunction = *fraction.Definition() && fraction.compiled.IsCompiled();
    for (int32_t s = 0; s < V; ++s) {
        const double x = V == 1 ? 0.5 : 0.5 / V + s * (1.0 - 1.0 / V) / (V - 1);
        double b = x;
        if (useFunction && !fraction.compiled.EvalNumber(x, b))
            throw AnyError(fraction.compiled.ErrorText());
        Medium sub;
        sub.N.resize(static_cast<size_t>(points));
        for (int32_t i = 0; i < points; ++i)
            sub.N[i] = MixIndex(layer.p.mixingModel, host[i], own.N[i], b);
        Refract(sub);
        Process(sub, &h);
    }
}

void FilmPass::Run() {
    const bool coherent = S != kSubstrateIncoherent;
    // The exit medium below the first interface.
    if (coherent) {
        Fetch(layerCount + 1, below.N);
        AmbientAngles(below);
    } else {
        Fetch(layerCount, below.N);
        Refract(below);
        substrate = below;
    }
    if (coherent) {
        Medium sub;
        Fetch(layerCount, sub.N);
        Refract(sub);
        std::vector<double> h(static_cast<size_t>(points));
        for (int32_t i = 0; i < points; ++i)
            h[i] = phase * eval.substrateThickness * kMmToNm * nu[i];
        if (S == kSubstrateNoBackSide) {
            NoBackSideInterface(sub);
            if (amplitudes) Propagate(sub, h);
            below = std::move(sub);
        } else {
            Process(sub, &h);
        }
    }
    for (int32_t j = layerCount - 1; j >= 0; --j)
        ProcessLayer(j);
    Medium ambient;
    Fetch(-1, ambient.N);
    AmbientAngles(ambient);
    Process(ambient, nullptr);
    Results();
}

void StoreValues(const std::vector<double>& values, Arry& out) {
    if (values.empty()) {
        out = Arry();
        return;
    }
    out.Construct1D(kArryDouble, static_cast<int32_t>(values.size()));
    std::copy(values.begin(), values.end(), &out.At1D<double>(0));
}

void FilmPass::Results() {
    const size_t n = static_cast<size_t>(points);
    if (mode == kFilmEllipsometry || mode == kFilmPseudoIndex) {
        std::vector<double> first(n), second(n);
        for (size_t i = 0; i < n; ++i) {
            const cd r0 = acc[0].D[i] / acc[0].F[i];
            const cd rho = normal ? cd(1.0) : r0 / (acc[1].D[i] / acc[1].F[i]);
            if (mode == kFilmEllipsometry) {
                first[i] = std::abs(rho);
                second[i] = std::arg(rho);
                continue;
            }
            cd N;
            if (normal) {
                N = n0 * (1.0 + r0) / (1.0 - r0);
            } else {
                const cd t = (rho - 1.0) / (rho + 1.0);
                N = std::sqrt(K * K * (1.0 + tan0 * tan0 * t * t));
            }
            first[i] = N.real();
            second[i] = -N.imag();
        }
        StoreValues(first, eval.result1[0]);
        StoreValues(second, eval.result1[1]);
        return;
    }
    std::vector<double> R[2], T[2], back[2];
    for (int32_t q = 0; q < polarisations; ++q) {
        const Accumulators& a = acc[q];
        if (wantR) R[q].resize(n);
        if (wantT) T[q].resize(n);
        for (size_t i = 0; i < n; ++i) {
            const double f2 = std::norm(a.F[i]);
            if (wantR) R[q][i] = std::norm(a.D[i]) / f2;
            if (wantT) T[q][i] = std::norm(a.G[i]) / f2;
        }
        if (S != kSubstrateIncoherent) continue;
        // Multiple incoherent reflections between the film and the substrate's back.
        back[q].resize(n);
        for (size_t i = 0; i < n; ++i) {
            const cd Ns = substrate.N[i];
            cd rb;
            if (normal) {
                rb = (n0 - Ns) / (n0 + Ns);
            } else if (q == 0) {
                rb = (n0 * substrate.cos[i] - Ns * cos0) / (n0 * substrate.cos[i] + Ns * cos0);
            } else {
                rb = (substrate.Y[i] - n0 * cos0) / (substrate.Y[i] + n0 * cos0);
            }
            const double Rb = std::norm(rb);
            back[q][i] = Rb;
            double att = 1.0;
            if (eval.substrateFromData) {
                // The light crosses the substrate along its refracted direction: the
                // intensity decays with the imaginary part of N cos(theta) of the
                // substrate's own index (as the provider gave it), which is -k at
                // normal incidence and about -k / cos(theta_s) at small k.
                const double decay = normal ? Ns.imag() : substrate.Y[i].imag();
                const double c = wantT ? kAttenuationSingle : kAttenuationDouble;
                att = std::exp(c * eval.substrateThickness * nu[i] * decay);
            }
            const double att2 = wantT ? att * att : att;
            const double f2 = std::norm(a.F[i]);
            const double reverse = std::norm(a.B[i]) / f2;
            const double Q = 1.0 - Rb * reverse * att2;
            if (wantT) T[q][i] = T[q][i] * std::norm(1.0 + rb) * att / Q;
            if (wantR) {
                R[q][i] += std::norm(a.C[i] * a.F[i] - a.B[i] * a.D[i]) / (f2 * f2) * Rb * att2 / Q;
            }
        }
    }
    if (normal) {
        // One polarisation: a pair this mode does not fill keeps no s entry of an
        // earlier oblique run either.
        eval.result1[1] = Arry();
        eval.result2[1] = Arry();
    }
    for (int32_t q = 0; q < 2; ++q) {
        if (mode == kFilmAbsorptance) {
            for (size_t i = 0; i < T[q].size(); ++i)
                T[q][i] = 1.0 - R[q][i] - T[q][i];
        }
        if (wantT) StoreValues(T[q], eval.result1[q]);
        if (wantR) StoreValues(R[q], eval.result2[q]);
        StoreValues(back[q], eval.backSide[q]);
    }
}

} // namespace

std::complex<double> BruggemanRoot(std::complex<double> z) {
    const cd root = std::sqrt(z);
    return z.imag() > 0.0 ? -root : root;
}

void ComputeFilm(OpticsEvaluation& eval, int32_t series, int32_t mode,
                 const IndexProvider& provider) {
    eval.lastSeries = series;
    // Without a provider the layers' own dielectric model gives the indexes.
    const IndexProvider layerModel = provider ? IndexProvider() : LayerIndexProvider(eval);
    FilmPass pass(eval, series, mode, provider ? provider : layerModel);
    pass.Run();
}
