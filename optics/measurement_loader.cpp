// The loaders of measurement and evaluation files and the dispatch between
// them: ASYST spectra and evaluations, PDS text files, spectrometer text files
// through the import settings, and the fallbacks when the content does not fit
// the kind that the name or the probe suggested.
#include "optics/measurement_loader.h"

#include "core/errors/any_error.h"
#include "datafiles/ascii_file.h"
#include "datafiles/asyst_file.h"
#include "datafiles/unknown_file.h"
#include "core/arrays/arry_dispatch.h"
#include "optics/measurement_files.h"
#include "optics/optic_layer.h"
#include "optics/optics_evaluation.h"
#include "optics/optics_types.h"
#include "optics/optics_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Reported through resultOut alone: LoadMeasurement returns nullptr for it, as for a success, so a
// cancelled dialog shows no error text.
constexpr int32_t kLoadCancelled = -5;
// Photon energy in eV per 1/cm, so a fixed wavenumber of 10000 becomes 1.23981 eV. It matches the
// 1239.81 used below to turn nanometres into eV.
constexpr double kPhotonEnergyPerWavenumber = 1.23981e-4;

// Rounds halves upwards (2.5 gives 3, -2.5 gives -2). The negated test also catches NaN, so NaN
// and values outside the int32_t range give 0 instead of an undefined cast.
int32_t Round(double x) {
    const double r = std::floor(x + 0.5);
    if (!(r > -2147483648.0 && r < 2147483647.0)) return 0;
    return static_cast<int32_t>(r);
}

// Elements beyond the end read as 0. The record decoding relies on this: a short record needs no
// length checks, and its missing parameters come out as 0.
double At(const Values& v, size_t i) {
    return i < v.size() ? v[i] : 0.0;
}

// Hands the filled loader to the host and turns its answer into a result code: the file kind on
// success, a read error on refusal.
int32_t TakeOver(DatLdr& loader, MeasurementLoadHost& host, int32_t kind) {
    return host.TakeMeasurement(loader) ? kind : kLoadReadError;
}

// --- ASYST files.

struct AsystTexts {
    // The comments of the file in file order. At gives an empty string for a missing one, so the
    // captions can ask for fixed positions.
    std::vector<std::string> lines;
    std::string At(size_t i) const { return i < lines.size() ? lines[i] : std::string(); }
};

// Psi and Delta of an ellipsometric record: the arrays read as X and Y become
// the two series.
void TakeEllipsometry(DatLdr& loader, double angle) {
    // Expects field 0 of the file in X and field 1 in Y. Afterwards Y holds field 0 and Z field 1,
    // while X is left with the former content of Z, so the caller must write a new abscissa. The
    // two swaps cannot change places: Y has to be emptied into Z before X moves into it.
    loader.dataType[0] = 13;
    loader.dataType[1] = 14;
    loader.takeOverMode = 2;
    loader.angle = angle;
    loader.Z.Swap(loader.Y);
    loader.Y.Swap(loader.X);
}

// The peaks of a parameter record 14794 from the table read before it.
void TakePeaks(OpticLayer& layer, const Values& record, const Values& table, int32_t rowSize) {
    // The rows are read up to column 6, so narrower tables are ignored as a whole.
    if (rowSize < 7) return;
    const int32_t state = Round(At(record, 4));
    // Takes complete rows only; an incomplete last one is left out. Without a table before the
    // record the loop does not run, even though rowSize may still be that of an earlier table.
    for (size_t row = 0; (row + 1) * static_cast<size_t>(rowSize) <= table.size(); ++row) {
        const double* r = table.data() + row * static_cast<size_t>(rowSize);
        // Element 4 of the record is either the value for all peaks or, when negative, a sign that
        // column 6 holds one per row. With -2 that column is offset by 1: 1.4 gives fraction 0.4
        // and kind 1, while 0.3 gives -0.7 and thus fraction 0 and kind 0.
        double w = At(record, 4);
        if (state < 0) w = r[6];
        if (state == -2) w -= 1;
        GaussPeak peak{r[0], r[1], r[2], std::max(w, 0.0), static_cast<int16_t>(w >= 0 ? 1 : 0)};
        layer.peaks.Insert(-1, &peak);
        // A positive column 3 describes a second peak relative to the first: columns 3 and 4 are
        // factors on the first two values, column 5 is added to the third. Fraction and kind are
        // shared.
        if (r[3] > 0) {
            GaussPeak second{r[3] * r[0], r[4] * r[1], r[5] + r[2], peak.fraction, peak.kind};
            layer.peaks.Insert(-1, &second);
        }
    }
}

// Fields 0 and 1 are the two data arrays. The later ones are walked in order: a two-dimensional
// field is a table kept for the next record, a one-dimensional field is a record whose first value
// is its code. The records fill the loader and, when a whole evaluation is taken over, a layer in
// it; the host gets the result only after all fields have been read.
int32_t ReadAsystEvaluation(DatLdr& loader, AsystDataFile& file, const AsystTexts& texts,
                            OpticsEvaluation& eval, MeasurementLoadHost& host) {
    Arry x, y;
    if (const char* e = file.ReadField(0, x)) {
        loader.message.Assign(e);
        return kLoadReadError;
    }
    if (const char* e = file.ReadField(1, y)) {
        loader.message.Assign(e);
        return kLoadReadError;
    }
    loader.X.Swap(x);
    loader.Y.Swap(y);
    // The second caption is the third comment of the file, or the first one if that is missing or
    // empty. The first caption needs a fourth comment and stays empty otherwise.
    std::string caption2 = texts.lines.size() > 2 ? texts.At(2) : std::string();
    if (caption2.empty()) caption2 = texts.At(0);
    loader.caption[1].Assign(caption2.c_str());
    loader.caption[0].Assign(texts.lines.size() >= 4 ? texts.At(3).c_str() : "");
    const bool takeOver = loader.takeOverMode == 1;
    // Stays null when the file only supplies a second series (takeOverMode 0). The records then
    // skip the layer parameters but still set ranges, units, data types and the substrate.
    OpticLayer* layer = nullptr;
    if (takeOver) {
        // The new layer starts as a copy of the current one, so parameters that the file does not
        // contain keep their present values. A negative current index counts as 0.
        const int32_t current = std::max<int32_t>(eval.layers.Current(), 0);
        if (const OpticLayer* source = eval.layers.At(current))
            layer = loader.layers.InsertCopy(0, *source);
        else
            layer = loader.layers.InsertNew(0, 0);
    }
    Values table;
    int32_t rowSize = 0;
    // Set by the records 14795, 15791 and 15792, which describe the measurement itself. Without
    // one of them the file is reported as not identified.
    bool dataSeen = false;
    const int32_t fields = file.FieldCount();
    for (int32_t i = 2; i < fields; ++i) {
        Arry a;
        if (const char* e = file.ReadField(i, a)) {
            loader.message.Assign(e);
            return kLoadReadError;
        }
        if (a.NumDims() == 2) {
            // Tables are kept as doubles, row by row (dimension 0 runs along a row).
            Arry flat;
            flat.CopyConstruct(a, kArryDouble, 0);
            rowSize = flat.DimSize(0);
            const int32_t rows = flat.DimSize(1);
            // Filled with zeros first, so an array without data still gives a table of the
            // announced size.
            table.assign(static_cast<size_t>(rowSize) * static_cast<size_t>(rows), 0.0);
            const double* p = reinterpret_cast<const double*>(flat.Data());
            if (p) std::copy(p, p + table.size(), table.begin());
            continue;
        }
        const Values r = ReadValues(a);
        // An empty record is passed over before the table is moved, so the table waits for the
        // next record that has values.
        if (r.empty()) continue;
        // A table belongs to the record that follows it only.
        const Values tableOfRecord = std::move(table);
        // A moved-from vector has an unspecified content, so it is emptied explicitly before the
        // next table or record.
        table.clear();
        // Unknown codes are skipped without an error, but they use up the table that stood before
        // them.
        switch (Round(r[0])) {
        case 14791:
            if (layer) {
                layer->p.bandGap = At(r, 1);
                // The layer holds this energy as a thousand times the record's value: 0.05 becomes
                // 50. Record 14796 does the same.
                layer->p.urbachEnergy = At(r, 2) * 1000.0;
            }
            break;
        case 14794:
            // The start is lowered by one for SetRange, so a 1 in the file becomes 0. This range
            // counts only after a data record, and it then replaces the one set there.
            if (dataSeen) loader.SetRange(Round(At(r, 1)) - 1, Round(At(r, 2)), Round(At(r, 3)));
            if (layer) TakePeaks(*layer, r, tableOfRecord, rowSize);
            break;
        case 14795: {
            dataSeen = true;
            if (layer) {
                loader.substrateIndex = At(r, 5);
                // The flag follows from the index alone: 3.41 gives 1, 1.52 gives 0. The branch
                // without a layer uses the same limit.
                loader.substrateFlag = At(r, 5) >= 3 ? 1 : 0;
                layer->p.coherence = At(r, 10) + 1;
                layer->p.scattering = At(r, 11);
                // The record holds the ambient index less 1, so 0 or a missing element means an
                // index of 1.
                loader.ambient[0] = At(r, 13) + 1;
                layer->p.resonanceDamping = At(r, 14);
                layer->p.radialInhomogeneity = static_cast<int16_t>(Round(At(r, 15)));
                if (tableOfRecord.size() >= 4) {
                    const Values& t = tableOfRecord;
                    const double t0 = t[0], t1 = t[1], t2 = t[2], t3 = t[3];
                    // The four values are accepted together or not at all. 500, 1.8, 3.2, 50
                    // passes; with 600 as the last value the range would exceed the thickness and
                    // the layer keeps its former four. NaN fails the comparisons too.
                    if (t0 > 0.001 && t0 < 1e8 && t1 > 0 && t1 < 123 && t2 > 0.01 && t2 < 20 &&
                        t3 >= 0 && t3 < t0) {
                        layer->p.thickness = t0;
                        layer->p.resonanceEnergy = t1;
                        layer->p.indexE0 = t2;
                        layer->p.thicknessRange = t3;
                    }
                }
            } else {
                loader.ambient[0] = At(r, 13) + 1;
                loader.substrateIndex = At(r, 5);
                loader.substrateFlag = At(r, 5) >= 3 ? 1 : 0;
            }
            // The unit code is noted for the loader, while X itself is brought to wavenumbers
            // here. That conversion goes by the size of each value and not by the code: 1.5 is
            // taken as eV and multiplied, 12000 stays.
            loader.unitCode = Round(At(r, 8)) != 0 ? kUnitEv : kUnitWavenumber;
            Values xs = ReadValues(loader.X);
            for (double& v : xs)
                if (v < 100) v *= kEvToWavenumber;
            WriteArray(loader.X, xs);
            loader.abscissaKind = Round(At(r, 9));
            // The factor is ln 10, so decimal logarithms become plain values (3 gives 1000). The
            // series still gets type number 4.
            if (Round(At(r, 12)) == 1) {
                loader.dataType[0] = 4;
                Values ys = ReadValues(loader.Y);
                for (double& v : ys)
                    v = std::exp(v * 2.302585092994046);
                WriteArray(loader.Y, ys);
            } else {
                loader.dataType[0] = 0;
            }
            loader.SetRange(Round(At(r, 2)) - 1, Round(At(r, 3)), Round(At(r, 4)));
            break;
        }
        case 14796:
            if (layer) {
                OpticLayerParams& p = layer->p;
                p.peaksOn = static_cast<int16_t>(Round(At(r, 1)));
                p.bandEdgeOn = static_cast<int16_t>(Round(At(r, 2)));
                p.bandGap = At(r, 3);
                p.urbachEnergy = At(r, 5) * 1000.0;
                p.smoothing = At(r, 6);
                p.height = At(r, 7);
                p.position = At(r, 8);
                // Element 9 carries two choices. Above 1 it selects the exponent 3 instead of 2,
                // and its lowest bit the form flag: 0 gives 2 and 0, 1 gives 2 and 1, 2 gives 3
                // and 0, 3 gives 3 and 1.
                const double gamma = Round(At(r, 9)) > 1 ? 3.0 : 2.0;
                p.bandEdgeExponent = gamma;
                p.nAlphaEForm = static_cast<int16_t>(Round(At(r, 9)) & 1);
                // The record holds the reciprocal of the exponent: 4 becomes 0.25. A 0 or a
                // missing element stays 0 instead of becoming infinite.
                p.defectExponent = At(r, 10) != 0 ? 1.0 / At(r, 10) : 0.0;
                p.defectPrefactor = At(r, 11);
                // Depends on the exponent chosen above as well as on elements 3 and 4. With
                // exponent 2, element 4 = 89.81 and element 3 = 1.9 the result is 1 / 2.0 * 806.5
                // * 0.1 = 40.325.
                p.absorptionStrength = std::pow(At(r, 4) / 89.81, gamma) / (At(r, 3) + 0.1) *
                                       std::pow(806.5, gamma - 1) * 0.1;
            }
            break;
        case 15791: {
            dataSeen = true;
            TakeEllipsometry(loader, At(r, 6));
            // The former X has become a series, so the abscissa is rebuilt as the point numbers 0,
            // 1, 2 and so on, one per value of Y.
            Values index(ReadValues(loader.Y).size());
            for (size_t k = 0; k < index.size(); ++k)
                index[k] = static_cast<double>(k);
            WriteArray(loader.X, index);
            loader.unitCode = kUnitKinetic;
            // Wavelength in nm to photon energy in eV: 632.8 gives about 1.959. A missing
            // wavelength leaves 0 and avoids the division.
            loader.photonEnergy = At(r, 5) != 0 ? 1239.81 / At(r, 5) : 0.0;
            break;
        }
        case 15792: {
            dataSeen = true;
            TakeEllipsometry(loader, At(r, 5));
            // The abscissa stands in an earlier field, directly before this record or three fields
            // back when element 18 is 15793. For a record in field 5 that is field 4 or field 2.
            // It is read again from the file because the loop has not kept it. A negative index
            // leaves it empty.
            const int32_t before = i - (Round(At(r, 18)) == 15793 ? 3 : 1);
            Arry abscissa;
            if (before >= 0) {
                if (const char* e = file.ReadField(before, abscissa)) {
                    loader.message.Assign(e);
                    return kLoadReadError;
                }
            }
            const size_t n = ReadValues(loader.Y).size();
            // With 109 the measurement runs at one wavelength: the earlier field supplies that
            // wavelength as its first value, and X becomes a ramp from element 10 with the step in
            // element 8 (0 and 0.5 give 0, 0.5, 1). Otherwise the earlier field is the abscissa
            // itself, in nm.
            if (Round(At(r, 15)) == 109) {
                const Values w = ReadValues(abscissa);
                loader.photonEnergy = !w.empty() && w[0] != 0 ? 1239.81 / w[0] : 0.0;
                loader.unitCode = kUnitKinetic;
                Values ramp(n);
                for (size_t k = 0; k < n; ++k)
                    ramp[k] = At(r, 10) + At(r, 8) * static_cast<double>(k);
                WriteArray(loader.X, ramp);
            } else {
                loader.X.Swap(abscissa);
                loader.unitCode = kUnitNm;
            }
            loader.SetRange(Round(At(r, 2)) - 1, Round(At(r, 3)), Round(At(r, 4)));
            break;
        }
        default:
            break;
        }
    }
    // No error message is put into the loader, so the result stays "not identified" and
    // LoadMeasurement can go on to its next attempt.
    if (!dataSeen) {
        host.Message("Achtung:", "Keine Optik-Daten gefunden!");
        return kLoadNotIdentified;
    }
    return TakeOver(loader, host, kOptAsystEvaluation);
}

// The simple spectrum: a header array of eight values (last and first
// wavelength, the scale) and the values in array 2.
bool ReadAsystSpectrum(DatLdr& loader, AsystDataFile& file, const AsystTexts& texts) {
    // Returns false without a message when the fields do not fit, since the caller then tries the
    // file as an evaluation. The loader is not touched until all checks have passed.
    if (file.FieldCount() < 3) return false;
    Arry head, values;
    if (file.ReadField(0, head) || file.ReadField(2, values)) return false;
    const Values h = ReadValues(head);
    Values y = ReadValues(values);
    // The third header value divides the whole series, so a 0 there rules the file out as a simple
    // spectrum.
    if (h.size() < 3 || h[2] == 0 || y.empty()) return false;
    for (double& v : y)
        v /= h[2];
    WriteArray(loader.Y, y);
    loader.SetAbscissaRamp(h[1], h[0], true);
    loader.abscissaKind = DatLdr::kOverWavelength;
    loader.unitCode = kUnitEv;
    loader.caption[0].Assign(texts.At(1).c_str());
    // The caption begins with the name of the data type, so dataType[0] must be set before the
    // call; LoadAsystOptics does that from the extension.
    const std::string second =
        std::string(OpticsDataTypeAt(loader.dataType[0]).name) + " " + texts.At(0);
    loader.caption[1].Assign(second.c_str());
    loader.takeOverMode = 0;
    return true;
}

} // namespace

// Accepts both kinds of separators and cuts after the last one. A null name gives an empty string,
// and so does a name ending in a separator.
std::string FileNameWithoutPath(const char* name) {
    std::string s = name ? name : "";
    const size_t slash = s.find_last_of("/\\");
    if (slash != std::string::npos) s.erase(0, slash + 1);
    return s;
}

// Gives at most n values and no more than the array has; a negative n gives none. The text import
// uses it to cut its arrays to the number of rows read.
Values LeadingValues(const Arry& a, int32_t n) {
    Values v = ReadValues(a);
    v.resize(std::min(v.size(), static_cast<size_t>(std::max(n, 0))));
    return v;
}

// Starts from the beginning of the file, so it may follow a probe that has moved the position.
// Layout 0 reads row by row after skipping the comment lines here; the other layout passes their
// number on to ReadColumns. The result is the number of rows read.
int32_t ReadImportValues(AsciiFile& file, const SpectrumImportSettings& settings, int32_t k,
                         const int32_t* columns, Arry* arrays, const char** error) {
    file.Seek(0);
    file.SetDecimalChar(settings.decimal[0] == ',' ? ',' : '.');
    if (settings.layout == 0) {
        file.SkipLines(settings.CommentLines());
        return file.ReadRows(k, arrays, columns, error);
    }
    return file.ReadColumns(settings.CommentLines(), k, arrays, columns, error);
}

// Tries the simple spectrum first where the kind or the shape of the file allows it, and falls
// back to the record-based evaluation. The extension, not the content, decides between
// transmission and reflection.
int32_t LoadAsystOptics(DatLdr& loader, int32_t extensionKind, OpticsEvaluation& eval,
                        MeasurementLoadHost& host) {
    AsystDataFile file;
    if (file.OpenFile(loader.fileName, false)) return kLoadOpenError;
    int32_t result = kLoadNotIdentified;
    try {
        Arry head;
        if (const char* e = file.ReadField(0, head)) {
            loader.message.Assign(e);
            return kLoadReadError;
        }
        loader.dataType[0] = extensionKind == kOptLambda9Reflection ? 1 : 0;
        // Mode 1 makes ReadAsystEvaluation create a layer; when a second series is added, mode 0
        // prevents that.
        loader.takeOverMode = loader.loadMode == 2 ? 0 : 1;
        AsystTexts texts;
        for (int32_t i = 0; i < file.CommentCount(); ++i) {
            // One character longer than a comment and zeroed, so a comment of full length still
            // ends with a terminator.
            char text[kAsystCommentSize + 1] = {};
            if (file.ReadComment(i, text)) break;
            texts.lines.emplace_back(text);
        }
        int32_t kind = loader.fileKind;
        // A file identified as an evaluation may still be a plain spectrum: exactly three fields
        // with a one-dimensional header of eight values. It then gets a spectrum kind, chosen by
        // the extension.
        const bool simple = kind != kOptAsystEvaluation ||
                            (file.FieldCount() == 3 && head.NumDims() == 1 && head.Count() == 8);
        if (simple && ReadAsystSpectrum(loader, file, texts)) {
            if (kind == kOptAsystEvaluation)
                kind = extensionKind == kOptLambda9Reflection ? kOptLambda9Reflection
                                                              : kOptLambda9Transmission;
            result = TakeOver(loader, host, kind);
        } else {
            // Clearing the loader also concerns the type and the mode set above, so both are set
            // again before the second attempt.
            loader.Clear();
            loader.dataType[0] = extensionKind == kOptLambda9Reflection ? 1 : 0;
            loader.takeOverMode = loader.loadMode == 2 ? 0 : 1;
            result = ReadAsystEvaluation(loader, file, texts, eval, host);
        }
    } catch (const AnyError& e) {
        // Caught here so that the file is still closed below and the caller gets a result code
        // instead of an exception.
        loader.message.Assign(e.Message());
        result = kLoadReadError;
    }
    file.Close(false);
    // A message in the loader outranks a successful result; failure codes already set are kept.
    if (!loader.message.IsEmpty() && result >= 0) result = kLoadReadError;
    return result;
}

// --- PDS files.

int32_t ConvertPdsValues(DatLdr& loader, const std::vector<double>& energy,
                         const std::vector<double> signal[3], const PdsImportSettings& settings) {
    const size_t n = std::min<size_t>(energy.size(), kPdsMaxValues);
    Values x(n), s1(n), s2;
    const int32_t type = settings.dataType;
    for (size_t i = 0; i < n; ++i) {
        x[i] = energy[i] * kEvToWavenumber;
        const double a = At(signal[0], i), b = At(signal[1], i), c = At(signal[2], i);
        switch (type) {
        case 0:
            // A zero in the reference signal gives 0 for that point rather than an infinite value
            // that would spoil the scaling below.
            s1[i] = b != 0 ? a / b : 0.0;
            s2.push_back(c * settings.factor);
            break;
        case 1:
            s1[i] = c;
            break;
        case 2:
            s1[i] = a;
            break;
        default:
            s1[i] = b;
            break;
        }
        s1[i] *= settings.factor;
    }
    static const int32_t dataTypes[4] = {3, 6, 8, 7};
    loader.dataType[0] = dataTypes[std::clamp(type, 0, 3)];
    if (type == 0) {
        double largest = 0;
        for (double v : s1)
            largest = std::max(largest, v);
        // Brings the largest quotient to 0.85: 0.2 and 0.5 become 0.34 and 0.85. Without a
        // positive value the series stays as it is.
        if (largest > 0)
            for (double& v : s1)
                v *= 0.85 / largest;
        loader.dataType[0] = 4;
        loader.dataType[1] = 6;
        WriteArray(loader.Z, s2);
    }
    WriteArray(loader.X, x);
    WriteArray(loader.Y, s1);
    loader.ambient[0] = 1.46;
    loader.unitCode = kUnitEv;
    loader.abscissaKind = DatLdr::kOverEnergy;
    return static_cast<int32_t>(n);
}

int32_t LoadPdsFile(DatLdr& loader, PdsImportSettings& settings, MeasurementLoadHost& host) {
    AsciiFile file;
    if (file.OpenFile(loader.fileName, false)) return kLoadOpenError;
    NewStr first;
    if (!file.ReadLine(first)) {
        const char* end = nullptr;
        const double v = std::strtod(first.Text(), const_cast<char**>(&end));
        // The first line may consist of a single number, which is then one less than the number of
        // header lines: "12" proposes 13. Any other text after the number leaves the setting
        // alone, and the limits keep the cast in range. This happens before the dialog, so the
        // dialog starts with the proposal.
        bool one = end != first.Text();
        for (const char* p = end; one && p && *p; ++p)
            one = *p == ' ' || *p == '\t' || *p == '\r';
        if (one && v >= 0 && v < 1e6) settings.headerLines = static_cast<int32_t>(v) + 1;
    }
    if (!host.RunPdsImport(settings, loader.fileName)) return kLoadCancelled;
    static const char* const names[4] = {"Absorption", "Phase", "Messsignal", "Intensität"};
    NewStr caption;
    caption.AssignFmtV(300, "PDS-%s %s", names[std::clamp(settings.dataType, 0, 3)],
                       FileNameWithoutPath(loader.fileName).c_str());
    // The first line was already read for the proposal, so the header is read again from the
    // start.
    file.Seek(0);
    file.SetDecimalChar(settings.decimal == ',' ? ',' : '.');
    for (int32_t i = 0; i < settings.headerLines; ++i) {
        NewStr line;
        if (file.ReadLine(line)) break;
        // The second and third lines of the file go into the caption if they are not empty.
        if ((i == 1 || i == 2) && !line.IsEmpty()) {
            caption.Append(", ");
            caption.Append(line.Text());
        }
    }
    loader.caption[0].Assign(caption.Text());
    std::vector<double> energy;
    std::vector<double> signal[3];
    bool tooMany = false;
    while (!file.AtEnd()) {
        double values[4] = {};
        int32_t count = 0;
        const int32_t code = file.ReadLineValues(4, values, &count);
        // After these codes the rest of the line is dropped, so that the next call starts on a new
        // line. Lines without values are passed over, but one to three values are an error, as the
        // energy and three signals are needed.
        if (code == 1 || code == 3) file.SkipRestOfLine();
        if (code == 4) {
            loader.message.Assign(file.ErrorText() ? file.ErrorText() : kReadErrorText);
            return kLoadReadError;
        }
        if (count == 0) continue;
        if (count < 4) {
            loader.message.Assign(file.ErrorText() ? file.ErrorText() : kReadErrorText);
            return kLoadReadError;
        }
        // Tested when a further complete row has been read, so a file with exactly kPdsMaxValues
        // rows gives no warning. The rows before the limit are still loaded.
        if (static_cast<int32_t>(energy.size()) >= kPdsMaxValues) {
            tooMany = true;
            break;
        }
        energy.push_back(values[0]);
        for (int k = 0; k < 3; ++k)
            signal[k].push_back(values[k + 1]);
    }
    if (tooMany) host.Message(loader.fileName, kPdsTooManyText);
    if (energy.empty()) {
        loader.message.Assign(kNoDataText);
        return kLoadReadError;
    }
    ConvertPdsValues(loader, energy, signal, settings);
    return TakeOver(loader, host, kOptPds);
}

// --- Text files through the import settings.

int32_t LoadTextMeasurement(DatLdr& loader, SpectrumImportSettings& settings,
                            const OpticsEvaluation& eval, MeasurementLoadHost& host) {
    AsciiFile file;
    if (file.OpenFile(loader.fileName, false)) return kLoadOpenError;
    SpectrumTextProbe probe;
    {
        TextLineReader reader(&file);
        probe.Identify(reader);
    }
    settings.Merge(probe);
    // With a non-spectral measurement present, its photon energy and angle are proposed,
    // overriding what the merge supplied.
    if (eval.kind != kMeasureSpectral) {
        settings.photonEnergy = eval.fixedWavenumber * kPhotonEnergyPerWavenumber;
        settings.angle = eval.angle;
    }
    // This format needs no dialog. For the others the dialog returns until at least one series has
    // a type or the person cancels.
    if (probe.format != kFormatPeUv) {
        for (;;) {
            if (!host.RunTextImport(settings, loader.fileName)) return kLoadCancelled;
            if (settings.type1 >= 0 || settings.type2 >= 0) break;
            host.Message(loader.fileName, "Mindestens eine Messwertreihe muss geladen werden!");
        }
    }
    // Columns are counted from 1 in the settings, so 0 means that no column was chosen.
    const bool series1 = settings.type1 >= 0 && settings.column1 > 0;
    const bool series2 = settings.type2 >= 0 && settings.column2 > 0;
    if (!series1 && !series2) {
        loader.message.Assign("Es wurden keine Daten ausgewählt!");
        return kLoadNotIdentified;
    }
    const bool computed = settings.form == 1;
    int32_t columns[3];
    int32_t k = 0;
    if (!computed) columns[k++] = settings.xColumn - 1;
    // Position of the first series among the arrays read: 1 behind an X column, 0 when the
    // abscissa is computed. With X in column 1 and the first series in column 3, columns becomes
    // 0, 2.
    const int32_t first = k;
    if (series1) columns[k++] = settings.column1 - 1;
    if (series2) columns[k++] = settings.column2 - 1;
    // The series columns were checked above, so this catches a missing X column.
    for (int32_t i = 0; i < k; ++i)
        if (columns[i] < 0) {
            loader.message.Assign("Es wurden keine Daten ausgewählt!");
            return kLoadNotIdentified;
        }
    Arry arrays[3];
    const char* error = nullptr;
    const int32_t rows = ReadImportValues(file, settings, k, columns, arrays, &error);
    if (error && rows <= 0) host.Message(loader.fileName, error);
    if (rows <= 0) {
        loader.message.Assign(kNoDataText);
        return kLoadNotIdentified;
    }
    Values x = computed ? Values(static_cast<size_t>(rows)) : LeadingValues(arrays[0], rows);
    // Start 400 and increment 5 give 400, 405, 410. Each value is computed from its index, so
    // rounding errors do not add up.
    if (computed)
        for (int32_t i = 0; i < rows; ++i)
            x[static_cast<size_t>(i)] = settings.start + settings.increment * i;
    int32_t next = first;
    if (series1) {
        Values v = LeadingValues(arrays[next++], rows);
        for (double& e : v)
            e *= settings.scale1;
        WriteArray(loader.Y, v);
        loader.dataType[0] = ImportDataType(settings.type1, 0);
    }
    // A second series on its own is stored in Y as the first one. Its type is still looked up with
    // list number 1, because the setting is a position in that list.
    if (series2) {
        Values v = LeadingValues(arrays[next++], rows);
        for (double& e : v)
            e *= settings.scale2;
        if (series1) {
            WriteArray(loader.Z, v);
            loader.dataType[1] = ImportDataType(settings.type2, 1);
        } else {
            WriteArray(loader.Y, v);
            loader.dataType[0] = ImportDataType(settings.type2, 1);
        }
    }
    WriteArray(loader.X, x);
    loader.unitCode = ImportUnitCode(settings.unit);
    loader.photonEnergy = settings.photonEnergy;
    loader.angle = std::max(settings.angle, 0.0);
    loader.caption[0].Assign(probe.title);
    loader.takeOverMode = 2;
    return TakeOver(loader, host, loader.fileKind);
}

// --- The dispatch.

namespace {

int32_t LoadKind(DatLdr& loader, int32_t kind, int32_t extensionKind, OpticsEvaluation& eval,
                 MeasurementLoadHost& host, SpectrumImportSettings& textSettings,
                 PdsImportSettings& pdsSettings) {
    // Set before the dispatch because loaders such as LoadTextMeasurement return loader.fileKind
    // as their success code.
    loader.fileKind = kind;
    switch (kind) {
    case kOptLambda9Transmission:
    case kOptLambda9Reflection:
    case kOptAsystEvaluation:
        return LoadAsystOptics(loader, extensionKind, eval, host);
    case kOptCary5:
    case kOptOtherSpectra:
    case kOptBrukerIfs25:
        return LoadInstrumentFile(loader, host);
    case kOptPds:
        return LoadPdsFile(loader, pdsSettings, host);
    case kOptSpreadsheet: {
        // An empty error text: the person cancelled the marking.
        if (const char* e = host.ImportSpreadsheet(loader)) {
            if (!*e) return kLoadCancelled;
            loader.message.Assign(e);
            return kLoadReadError;
        }
        loader.takeOverMode = 2;
        return host.TakeDataSet(loader) ? kind : kLoadReadError;
    }
    // These kinds have no loader here; "not identified" lets LoadMeasurement try its fallbacks.
    case 13:
    case kOptIrEvaluation:
    case kOptPdsEvaluation:
        return kLoadNotIdentified;
    case kOptXdf: {
        // An empty error text: the user cancelled the choice of a record.
        if (loader.loadMode == 2) {
            if (const char* e = host.LoadDataSetFromContainer(loader)) {
                if (!*e) return kLoadCancelled;
                loader.message.Assign(e);
                return kLoadDataSetError;
            }
            return kind;
        }
        // A container is first read as an evaluation and, if that fails, as a plain data set. An
        // unknown format ends the attempt at once. If both fail, the error of the evaluation is
        // the one shown.
        const char* e = host.LoadEvaluationFromContainer(loader);
        if (!e) return kind;
        if (!*e) return kLoadCancelled;
        // The decision rests on the exact wording, so this text must stay equal to the one the
        // host returns.
        if (std::strcmp(e, "Dateiformat nicht bekannt") == 0) return kLoadNotIdentified;
        // Copied before the loader is reset and the host is called again, so the text does not
        // depend on how long the pointer stays valid.
        const std::string evaluationError = e;
        loader.Reset();
        loader.fileKind = kind;
        const char* dataSetError = host.LoadDataSetFromContainer(loader);
        if (!dataSetError) return kind;
        if (!*dataSetError) return kLoadCancelled;
        loader.message.Assign(evaluationError.c_str());
        return kLoadDataSetError;
    }
    default:
        if (IsTextKind(kind)) return LoadTextMeasurement(loader, textSettings, eval, host);
        return kLoadNotIdentified;
    }
}

} // namespace

// Tries up to three kinds in turn: the one identified from the content, the one of the extension,
// and plain text. The next is tried only after "not identified"; read errors and cancelling end
// the search. Returns nullptr on success and on cancelling, which resultOut tells apart.
const char* LoadMeasurement(OpticsEvaluation& eval, const char* name, int32_t what,
                            MeasurementLoadHost& host, SpectrumImportSettings& textSettings,
                            PdsImportSettings& pdsSettings, int32_t* resultOut, int32_t* rowOut) {
    // Keeps the text alive after the loader is gone. The returned pointer is valid until a later
    // load on the same thread stores another message.
    static thread_local std::string shown;
    DatLdr loader(name);
    if (what == 1) loader.loadMode = 2;
    const int32_t row = KindFromExtension(name);
    if (rowOut) *rowOut = row;
    const int32_t extensionKind = OpticsFileTypes[row].kind;
    int32_t kind = extensionKind;
    int32_t probe = 0;
    int32_t result = kLoadNotIdentified;
    if (const char* e = IdentifyFile(name, kind, &probe)) {
        // Without a probe result the file counts as not openable; otherwise the identification
        // error itself is shown.
        if (probe == 0) {
            result = kLoadOpenError;
        } else {
            loader.message.Assign(e);
        }
    } else {
        // The header of an instrument file may look like text; its own
        // extension then comes first, so that no text import is offered for it.
        const bool instrument = extensionKind == kOptCary5 || extensionKind == kOptOtherSpectra ||
                                extensionKind == kOptBrukerIfs25;
        if (instrument && IsTextKind(kind)) kind = extensionKind;
        result = LoadKind(loader, kind, extensionKind, eval, host, textSettings, pdsSettings);
        // Remembers the kind tried last. The text import below is left out if that was already a
        // text kind.
        int32_t tried = kind;
        if (result == kLoadNotIdentified && kind != extensionKind) {
            // The failed attempt may have left arrays, types or a message in the loader, which
            // must not reach the next one.
            loader.Reset();
            tried = extensionKind;
            result = LoadKind(loader, extensionKind, extensionKind, eval, host, textSettings,
                              pdsSettings);
        }
        if (result == kLoadNotIdentified && probe == kKindText && !IsTextKind(tried)) {
            loader.Reset();
            result = LoadKind(loader, kOptOtherText, extensionKind, eval, host, textSettings,
                              pdsSettings);
        }
    }
    if (resultOut) *resultOut = result;
    if (result == kLoadCancelled) return nullptr;
    // A specific message comes before the general texts, whatever the result code is.
    if (!loader.message.IsEmpty()) {
        shown = loader.message.Text();
        return shown.c_str();
    }
    if (result == kLoadOpenError) return kOpenErrorText;
    if (result == kLoadReadError) return kReadErrorText;
    if (result == kLoadNotIdentified) return kNotIdentifiedText;
    return nullptr;
}

// --- Data sets of the client.

void PrepareDataSetLoader(DatLdr& loader, const Arry& x, const Arry& y, const Arry* z,
                          const char* setName, bool second) {
    loader.loadMode = second ? 2 : -1;
    // X and the series are copied as doubles, so the caller's arrays stay unchanged when the
    // loader converts or scales its own.
    loader.X.CopyConstruct(x, kArryDouble, 0);
    loader.Y.CopyConstruct(y, kArryDouble, 0);
    // A series 2 of another length than X is dropped.
    if (z && z->NumDims() == 1 && z->Count() == x.Count())
        loader.Z.CopyConstruct(*z, kArryDouble, 0);
    loader.caption[0].Assign(setName ? setName : "");
    loader.takeOverMode = 2;
}

// Applies the choices for both series: drop, set the type, scale. Absent series are skipped. A
// position without a data type leaves the type unchanged, but the scale still applies.
void ApplyMeasurementDefinition(DatLdr& loader, const int32_t positions[2], const double scales[2],
                                int32_t unitPosition) {
    Arry* series[2] = {&loader.Y, &loader.Z};
    for (int i = 0; i < 2; ++i) {
        if (series[i]->NumDims() == 0) continue;
        if (positions[i] == kDropSeriesPosition) {
            *series[i] = Arry();
            loader.dataType[i] = DatLdr::kNoDataType;
            continue;
        }
        const int32_t type = ImportDataType(positions[i], i);
        if (type >= 0) loader.dataType[i] = type;
        Values v = ReadValues(*series[i]);
        for (double& e : v)
            e *= scales[i];
        if (!v.empty()) WriteArray(*series[i], v);
    }
    // The second series alone stays: it moves into the first place.
    if (loader.Y.NumDims() == 0 && loader.Z.NumDims() != 0) {
        // The swap leaves Z empty, so type and caption have to follow the data into the first
        // place.
        loader.Y.Swap(loader.Z);
        loader.dataType[0] = loader.dataType[1];
        loader.dataType[1] = DatLdr::kNoDataType;
        loader.caption[0] = loader.caption[1];
    }
    const int32_t unit = ImportUnitCode(unitPosition);
    // Unit code 8 is kept whatever was chosen, and a position without a unit changes nothing.
    if (loader.unitCode != 8 && unit >= 0) loader.unitCode = unit;
}

int32_t DropQueryEffect(bool hasFirstSeries, uint32_t dropFlags) {
    // Without a first series there is nothing to add to, so the add flag is not looked at.
    if (!hasFirstSeries) return 1;
    return (dropFlags & kDropAddFlag) ? 6 : 5;
}

// Offers the data sets to the callback in order and stops at the first refusal. With the add flag
// one set is taken, as second series; otherwise up to two, the second one as second series. Three
// sets without the flag give the calls (0, false) and (1, true) and then the text that not all
// were taken. If the first is refused, no text is returned.
const char* TakeDroppedDataSets(int32_t count, uint32_t dropFlags,
                                const std::function<bool(int32_t, bool)>& take) {
    const bool addMode = (dropFlags & kDropAddFlag) != 0;
    const int32_t wanted = std::min(count, addMode ? 1 : 2);
    int32_t taken = 0;
    while (taken < wanted && take(taken, addMode || taken == 1))
        ++taken;
    return taken > 0 && taken < count ? kNotAllDroppedText : nullptr;
}
