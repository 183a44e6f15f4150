// Loading reference optical data from containers and from text columns.
#include "optics/reference_loading.h"

#include "core/errors/any_error.h"
#include "datafiles/ascii_file.h"
#include "datafiles/xdf_container.h"
#include "optics/measurement_files.h"
#include "optics/measurement_loader.h"
#include "optics/optic_data.h"
#include "optics/optics_evaluation.h"
#include "optics/optics_records.h"
#include "datafiles/file_errors.h"
#include "optics/optics_types.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Fills a layer's OptikRef or, without a target, the evaluation's substrate reference with n and k
// over the wavenumber. LoadReference picks the route: text kinds go to ImportText, which lets the
// host settle the columns and then chains ReferenceWavenumbers and ReferenceConstants, while
// containers go through a record choice and ReadReference. Both routes store through CopyDataSet,
// and for the substrate the host is told afterwards that its data changed. Results travel as text
// pointers: null is success and an empty text a silent cancel, so a caller must tell the two
// apart.
constexpr double kPi = 3.14159265358979323846;

void StoreSubstrate(OpticsEvaluation& eval, const Arry& x, const Arry& n, const Arry* k) {
    CopyDataSet(eval.reference, x, n, k, true);
    eval.substrateFromData = 1;
}

const char* ImportText(OpticsEvaluation& eval, OptikRef* target, const char* name,
                       SpectrumImportSettings& settings, ReferenceLoadHost& host) {
    // An angle the user gave for an earlier import stays: it is asked only once.
    const double knownAngle = settings.angle;
    AsciiFile file;
    if (const char* error = file.OpenFile(name, false)) return error;
    SpectrumTextProbe probe;
    {
        // The reader works on the open file only within this block; the column values are read
        // from the same file later.
        TextLineReader reader(&file);
        probe.Identify(reader);
    }
    settings.Merge(probe);
    if (knownAngle > 0) settings.angle = knownAngle;
    if (!host.RunReferenceImport(settings, name)) return "";
    // Types 4 to 6 (n and k, epsilon, Psi and Delta) need a second column; the types below yield n
    // alone.
    const bool twoColumns = settings.type1 >= 4;
    const bool computed = settings.form == 1;
    // The settings count columns from 1, the reader from 0, so an unset column 0 becomes -1 and is
    // refused below. The list is packed without gaps: with a computed abscissa the first value
    // column takes slot 0.
    int32_t columns[3];
    int32_t count = 0;
    if (!computed) columns[count++] = settings.xColumn - 1;
    columns[count++] = settings.column1 - 1;
    if (twoColumns) columns[count++] = settings.column2 - 1;
    for (int32_t i = 0; i < count; ++i)
        if (columns[i] < 0) return kNoReferenceDataText;
    Arry arrays[3];
    const char* error = nullptr;
    const int32_t rows = ReadImportValues(file, settings, count, columns, arrays, &error);
    // A read error is only reported here; rows that were read before it are still imported, and
    // the import fails only when there are none.
    if (error) host.Message(name, error);
    if (rows <= 0) return kNoReferenceDataText;
    // `next` walks the arrays in the order in which the columns were packed above, so both places
    // must change together.
    int32_t next = 0;
    Values x(static_cast<size_t>(rows));
    if (computed) {
        for (int32_t i = 0; i < rows; ++i)
            x[static_cast<size_t>(i)] = settings.start + settings.increment * i;
    } else {
        x = LeadingValues(arrays[next++], rows);
    }
    // Must follow the computed or read abscissa, since start and increment are in the chosen unit
    // as well.
    if (const char* e = ReferenceWavenumbers(settings.unit, x)) return e;
    Values v = LeadingValues(arrays[next++], rows);
    for (double& e : v)
        e *= settings.scale1;
    Values w;
    if (twoColumns) {
        w = LeadingValues(arrays[next++], rows);
        for (double& e : w)
            e *= settings.scale2;
    }
    // Ellipsometry at normal incidence says nothing about n and k: an angle of 0
    // counts as unknown as well.
    if (settings.type1 == 6 && settings.angle <= 0) {
        double angle = 70.0;
        if (!host.AskAngle("Referenzdaten importieren",
                           "Einfallswinkel der Referenzmessung in Grad:", angle))
            return "";
        // Kept in the settings, so that a later import with the same settings finds a known angle.
        // The clamp keeps out 0 and 90 degrees, where the tangent in ReferenceConstants vanishes
        // or diverges.
        settings.angle = std::clamp(angle, 0.1, 89.9);
    }
    Values n, k;
    if (const char* e = ReferenceConstants(settings.type1, v, w, settings.angle, n, k)) return e;
    const Arry ax = ToArry(x), an = ToArry(n), ak = ToArry(k);
    if (target) {
        // A layer gets no k array at all when the text gave n alone, whereas the substrate below
        // gets one filled with zeros.
        CopyDataSet(*target, ax, an, twoColumns ? &ak : nullptr, true);
        target->SetSource(name, 0);
    } else {
        StoreSubstrate(eval, ax, an, &ak);
        std::memset(eval.reference.description, 0, OptikRef::kDescriptionSize);
        // At most size - 1 characters are copied over the cleared buffer, so the description stays
        // terminated even when the title fills it.
        std::memcpy(eval.reference.description, probe.title,
                    strnlen(probe.title, OptikRef::kDescriptionSize - 1));
        eval.reference.SetSource(name);
        host.UpdateSubstrateData(eval);
    }
    return nullptr;
}

} // namespace

// Converts in place, so calling it twice on the same values would convert twice. Wavelengths are
// inverted, which reverses their order: 500 nm becomes 20000 1/cm and 1000 nm becomes 10000 1/cm.
// A bad unit returns at the first value, before anything is changed.
const char* ReferenceWavenumbers(int32_t unit, Values& x) {
    for (double& v : x) {
        switch (unit) {
        case 0:
            v = 1e7 / v;
            break;
        case 1:
            v = 1e4 / v;
            break;
        case 2:
            v = 1e8 / v;
            break;
        case 3:
            v *= kEvToWavenumber;
            break;
        case 4:
            break;
        default:
            return "Die Abszisseneinheit wurde nicht korrekt erkannt!";
        }
    }
    // Reached with a bad unit only when x is empty, since the loop then never looked at the unit.
    if (unit < 0 || unit > 4) return "Die Abszisseneinheit wurde nicht korrekt erkannt!";
    return nullptr;
}

const char* ReferenceConstants(int32_t type, const Values& v, const Values& w, double angle,
                               Values& n, Values& k) {
    if (type < 0 || type > 6) return "Der Datentyp wurde nicht korrekt erkannt!";
    const size_t count = v.size();
    n.assign(count, 0.0);
    k.assign(count, 0.0);
    const double theta = angle * kPi / 180.0;
    for (size_t i = 0; i < count; ++i) {
        const double a = v[i];
        // The types with one column pass an empty w; b is then 0.
        const double b = i < w.size() ? w[i] : 0.0;
        switch (type) {
        case 0:
        case 1:
        case 2: {
            // All three types are reduced to the transmission t of a transparent slab, t = 2n /
            // (n^2 + 1), solved for the root n >= 1. T = 0.8, R = 0.2 and R^2 = 0.04 all give t =
            // 0.8 and n = 1.25 + 0.75 = 2. The formula holds for 0 < t <= 1; k stays 0.
            double t = a;
            if (type == 2) t = 1.0 - std::sqrt(a);
            if (type == 1) t = 1.0 - a;
            n[i] = 1.0 / t + std::sqrt(1.0 / (t * t) - 1.0);
            break;
        }
        case 3:
            n[i] = a;
            break;
        case 4:
            n[i] = a;
            k[i] = b;
            break;
        case 5: {
            // The complex root of eps1 + i eps2: 3 and 4 give the modulus 5, n = sqrt(4) = 2 and k
            // = sqrt(1) = 1. The max catches a difference that rounding has pushed just below
            // zero.
            const double modulus = std::hypot(a, b);
            n[i] = std::sqrt((modulus + a) / 2);
            k[i] = std::sqrt(std::max(modulus - a, 0.0) / 2);
            break;
        }
        case 6: {
            // rho = tan(Psi) exp(i Delta) is the ratio of the p and s reflections, inverted for a
            // bare surface in air. For Psi = 0, q is -1 and N reduces to tan(theta), the Brewster
            // condition: about 2.75 at 70 degrees. The index is taken as n - ik, hence the sign
            // change for k.
            const std::complex<double> rho =
                std::tan(a * kPi / 180.0) * std::polar(1.0, b * kPi / 180.0);
            const std::complex<double> q = (rho - 1.0) / (rho + 1.0);
            const double tanTheta = std::tan(theta);
            const std::complex<double> N =
                std::sin(theta) * std::sqrt(1.0 + tanTheta * tanTheta * q * q);
            n[i] = N.real();
            k[i] = -N.imag();
            break;
        }
        default:
            break;
        }
    }
    return nullptr;
}

int32_t PresetReferenceRecord(int32_t selector, int32_t count) {
    // An empty container gives 0 rather than -1. Selectors -1 and -2 name no record, so the last
    // one is offered.
    const int32_t last = std::max(count - 1, 0);
    if (selector <= -3) return std::min(3 - selector, last);
    return last;
}

const char* ReadReference(OpticsEvaluation& eval, OptikRef* target, xdfile& file, int32_t record,
                          bool sorted, ReferenceLoadHost& host) {
    Arry* arrays[3] = {};
    char description[kXdfDescriptionSize] = {};
    const char* error = ReadOpticsReference(file, record, arrays, description);
    // Ownership is taken before the error check, so arrays already allocated are released on every
    // return.
    std::unique_ptr<Arry> owned[3] = {std::unique_ptr<Arry>(arrays[0]),
                                      std::unique_ptr<Arry>(arrays[1]),
                                      std::unique_ptr<Arry>(arrays[2])};
    if (error) return error;
    if (!arrays[0] || !arrays[1]) return FileErrorText(kFileUnknownReference);
    try {
        OptikRef& into = target ? *target : eval.reference;
        // The wavenumber and n are required, k is optional: a missing array and one without
        // dimensions both count as no k.
        const Arry* k = arrays[2] && arrays[2]->NumDims() > 0 ? arrays[2] : nullptr;
        if (target) {
            CopyDataSet(into, *arrays[0], *arrays[1], k, sorted);
        } else {
            // The substrate's data are always ordered by the wavenumber.
            CopyDataSet(into, *arrays[0], *arrays[1], k, true);
        }
        // Copies the full target size, so the container's description buffer must be at least that
        // long; the last byte is then forced to zero.
        std::memcpy(into.description, description, OptikRef::kDescriptionSize);
        into.description[OptikRef::kDescriptionSize - 1] = 0;
        if (!target) host.UpdateSubstrateData(eval);
    } catch (const AnyError& e) {
        return e.Message();
    }
    return nullptr;
}

const char* LoadReference(OpticsEvaluation& eval, OptikRef* target, const char* name,
                          int32_t selector, SpectrumImportSettings& settings,
                          ReferenceLoadHost& host) {
    if (!name || !*name) return "";
    // Only selectors below -1 look at the file's type. With -1 or a record number the file is
    // taken for a container, and text is never imported. The extension merely gives the first
    // guess that IdentifyFile may correct.
    int32_t kind = kOptXdf;
    if (selector < -1) {
        kind = OpticsFileTypes[KindFromExtension(name)].kind;
        if (const char* error = IdentifyFile(name, kind)) return error;
    }
    if (kind == kOptText || kind == kOptAsc || kind == kOptCsv || kind == kOptOtherText)
        return ImportText(eval, target, name, settings, host);
    if (kind != kOptXdf)
        return "Dieses Dateiformat kann nicht für Referenzdateien verwendet werden!";
    xdfile file;
    if (const char* error = file.OpenFile(name, false)) return error;
    const int32_t count = file.CountEntries(kXdfOpticsReference);
    if (count <= 0) return "Die Datei enthält keine Referenzdaten!";
    int32_t record = selector;
    // A single record is taken without asking. The prompt counts from 1, the records from 0, so
    // the preset is raised by one and the answer lowered again.
    if (selector < 0) {
        record = 0;
        if (count > 1) {
            int32_t number = PresetReferenceRecord(selector, count) + 1;
            if (!host.AskRecord("Referenzdaten laden",
                                "Welcher Referenzdatensatz soll geladen werden?", count, number))
                return "";
            if (number < 1 || number > count)
                return "Ausgewähltes Referenzdatenobjekt nicht gefunden!";
            record = number - 1;
        }
    }
    if (record >= count) return "Ausgewähltes Referenzdatenobjekt nicht gefunden!";
    // A layer's data are ordered when the record was chosen here; a given record number keeps the
    // order of the file.
    if (const char* error = ReadReference(eval, target, file, record, selector < 0, host))
        return error;
    if (!target) {
        // Set only after a successful read, so a failed load leaves the old source. A layer loaded
        // by explicit record number keeps the source it has.
        eval.reference.SetSource(name);
    } else if (selector < 0) {
        target->SetSource(name, static_cast<int16_t>(record));
    }
    return nullptr;
}
