// The fit model: parameter layout, engines, runs, undo, label texts and the model
// part of the fit record.
#include "fit/models/fit_model.h"

#include "core/errors/any_error.h"
#include "core/strings/format_value.h"
#include "core/strings/number_format.h"
#include "core/strings/new_str.h"
#include "core/strings/text_helpers.h"
#include "datafiles/xdf_container.h"
#include "fit/engines/levenmarq_fit.h"
#include "fit/engines/lsq_linear_fit.h"
#include "fit/models/fit_models_p.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const char kUnknownName[] = "(unbekannt)";
const char kNoFreeParam[] = "Es ist kein Parameter zur Anpassung freigegeben!";
// ExportRecord and LoadRecord hand back a pointer to static text like this one as their error
// result and null on success, so a caller tests for null and frees nothing.
const char kErrSize[] = "ERR_SZ";
const char kUnknownModel[] = "Fitfunktion nicht identifizierbar!";
const char kTooManyForExport[] = "Zu viele Parameter für den Export ins alte Format!";
const char kNoParams[] = "Mindestens 1 Parameter muss angegeben werden!";
const char kTooManyParams[] = "Zu viele Parameter";
// The line break of the plot-text codes, a backslash and the letter n.
const char kLabelSeparator[] = "\\n";

// The diode characteristic is stored in an older parameter order, with the
// ideality factor referred to 20 °C.
constexpr int32_t kDiodeA = 1;
// These four are positions in the model's own order. The record keeps the iteration count at 5,
// the tolerance at 6, the temperature at 7 and the cell count at 8, so slots 5 to 8 swap in pairs
// on the way in and out.
constexpr int32_t kDiodeT = 5;
constexpr int32_t kDiodeCells = 6;
constexpr int32_t kDiodeIterations = 7;
constexpr int32_t kDiodeTolerance = 8;
constexpr double kDiodeRefKelvin = 293.15;

void DiodeToRecordOrder(FitModelPart& p) {
    const double t = p.values[kDiodeT];
    p.values[kDiodeA] = p.values[kDiodeA] / (kDiodeRefKelvin / (t + kKelvinOffset));
    const double v5 = p.values[5], v6 = p.values[6], v7 = p.values[7], v8 = p.values[8];
    p.values[5] = v7;
    p.values[6] = v8;
    p.values[7] = v5;
    p.values[8] = v6;
}

// Inverse of DiodeToRecordOrder. The count decides whether slots 7 and 8 hold a temperature and a
// cell count. If not, 25 degrees and one cell stand in, and the count becomes 9 so that the added
// slots belong to the parameter list. The caller clamps the count beforehand.
void DiodeToModelOrder(FitModelPart& p) {
    double t = 25.0, cells = 1.0;
    if (p.count > 7) {
        t = p.values[7];
        cells = p.values[8];
    } else {
        // A record of seven parameters: temperature and cell count are added, fixed.
        p.count = 9;
        p.flags[kDiodeT] = 0;
        p.flags[kDiodeCells] = 0;
    }
    // Both are saved first because the next two assignments overwrite slots 5 and 6.
    const double iterations = p.values[5], tolerance = p.values[6];
    p.values[kDiodeT] = t;
    p.values[kDiodeCells] = cells;
    p.values[kDiodeIterations] = iterations;
    p.values[kDiodeTolerance] = tolerance;
    p.values[kDiodeA] = p.values[kDiodeA] * kDiodeRefKelvin / (t + kKelvinOffset);
}

// Appends to a bounded output; false once the room is used up.
struct LabelOut {
    char* out;
    int32_t capacity;
    int32_t len = 0;
    bool full = false;

    // One place is kept back for the terminating zero, which FormatLabel writes. The mark is set
    // when a character is refused, not when the room is exactly filled: with capacity 4, "abc"
    // fits and leaves full false, while "abcd" stores "abc" and sets it.
    void Put(const char* text, int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            if (len >= capacity - 1) {
                full = true;
                return;
            }
            out[len++] = text[i];
        }
    }
    void Put(const char* text) { Put(text, int32_t(std::strlen(text))); }
};

// Reads a parameter number 1..n at p; returns it (0 when there is none) and its
// digit count.
int32_t ReadParamNumber(const char* p, int32_t n, int32_t* digits) {
    int32_t k = 0, d = 0;
    // The digits are taken greedily, so with n = 9 the text "12" is number 12 and out of range,
    // not parameter 1 followed by a 2. The limit of four digits keeps k at 9999 or less, far from
    // overflow.
    while (std::isdigit(static_cast<unsigned char>(p[d])) && d < 4) {
        k = k * 10 + (p[d] - '0');
        ++d;
    }
    *digits = d;
    return d > 0 && k >= 1 && k <= n ? k : 0;
}

// strchr also finds the terminator of its search string, so a zero character has to be excluded
// separately.
bool IsKindLetter(char c) {
    return std::strchr("feEgGpP]", c) != nullptr && c != 0;
}

} // namespace

// --- ParamHistory ----------------------------------------------------------------------

void ParamHistory::Push(const UserFunctionParams& list) {
    // Value sets of different lengths must not mix in the ring, since a restored set would then
    // not match the parameter list.
    if (list.count != rememberedCount) Clear();
    // The entry count stops at 20 while the write position keeps turning, so a full ring
    // overwrites its oldest set. After 21 pushes into an empty ring, count is 20, next is 1, and
    // slot 0 holds the newest values.
    count = std::min(count + 1, kSlots);
    std::copy_n(list.values.begin(),
                std::min<size_t>(list.values.size(), UserFunction::kFitCapacity), slots[next]);
    next = (next + 1) % kSlots;
    rememberedCount = list.count;
}

int32_t ParamHistory::Pop(UserFunctionParams& list) {
    if (list.count != rememberedCount) Clear();
    if (count == 0) return 0;
    count -= 1;
    // next points behind the newest entry, so it steps back before the copy, from 0 to 19 at the
    // wrap. The slot given up here is the one the following Push writes.
    next = next == 0 ? kSlots - 1 : next - 1;
    std::copy_n(slots[next], std::min<size_t>(list.values.size(), UserFunction::kFitCapacity),
                list.values.begin());
    return count + 1;
}

// --- UserFitFunction -------------------------------------------------------------------

bool UserFitFunction::SetDefinition(const char* text, bool keepValues) {
    // The base class compiles first, and the owner is touched only after that and the parameter
    // check have succeeded, so a bad formula leaves the model's key, descriptor and engine alone.
    if (!UserFunction::SetDefinition(text, keepValues)) return false;
    if (params.count == 0) {
        compiled.SetError(kNoParams);
        return false;
    }
    if (!owner) return true;
    const bool changed = owner->part.key != kFitUser;
    // Key and descriptor must change before RebuildEngine runs. With another model's key still in
    // place, it would replace the new definition text by that model's formula text and choose the
    // engine from the old descriptor.
    if (changed) {
        owner->desc = FitFunctionDesc::Find(kFitUser);
        owner->part.key = kFitUser;
        owner->SetName(owner->desc->name);
    }
    owner->RebuildEngine(changed);
    return true;
}

int32_t UserFitFunction::TakeParameters(const int32_t* declared, int32_t count, bool checkOnly) {
    if (count <= 0) {
        compiled.SetError(kNoParams);
        return -1;
    }
    // The bound is exclusive, so the longest accepted list is one short of kFitCapacity. Both
    // refusals apply to a mere check as well.
    if (count >= kFitCapacity) {
        compiled.SetError(kTooManyParams);
        return -1;
    }
    return UserFunction::TakeParameters(declared, count, checkOnly);
}

// --- FitModel: construction and layout -----------------------------------------------

FitModel::FitModel(const FitFunctionDesc* d) : desc(d), formula(this) {
    if (desc) {
        part.key = desc->key;
        SetName(desc->name);
    }
}

// Defined here, where the engine classes are complete. The header only declares them, and the
// unique_ptr members need the full types to destroy them.
FitModel::~FitModel() = default;

std::unique_ptr<FitModel> FitModel::ConstructFromDesc(const FitFunctionDesc* desc) {
    return std::make_unique<FitModel>(desc);
}

// The model already carries the user key, so SetDefinition does not count as a change of model. A
// failed compilation still yields a model object, but without an engine.
std::unique_ptr<FitModel> FitModel::ConstructUser(const char* text) {
    auto model = std::make_unique<FitModel>(FitFunctionDesc::Find(kFitUser));
    model->formula.SetDefinition(text, false);
    return model;
}

bool FitModel::InitDefaults() {
    if (!desc) return false;
    UserFunctionParams& list = formula.params;
    if (!desc->IsSized()) {
        const int32_t n = std::min<int32_t>(desc->defaultSize, UserFunction::kFitCapacity);
        list.count = n;
        for (int32_t i = 0; i < n; ++i) {
            list.values[i] = i < desc->defaultCount ? desc->defaults[i] : 0.0;
            // Only bit 0 goes into the list, where a flag simply means free or fixed. Bit 1 stays
            // in the descriptor and is asked for through IsFittable: a default of 2 gives flag 0,
            // a default of 3 gives flag 1. Parameters past the default table start at 0.0 and
            // free.
            list.flags[i] = int16_t(i < desc->defaultCount ? (desc->defaultFlags[i] & 1) : 1);
        }
        formula.plainCount = n;
        formula.SetDefinitionText(desc->formulaText);
        if (desc->key == kFitUser) {
            // The default formula declares its own parameters and start values.
            formula.UserFunction::SetDefinition(desc->formulaText, false);
        }
        // Built after the default formula has been compiled, because that may change the parameter
        // list whose count and storage the engine receives.
        RebuildEngine(true);
        return false;
    }
    if (list.count == 0) {
        // A placeholder until SetSize lays out the real parameters. A nonzero count sends the
        // second call on to the engine below.
        list.count = 1;
        return true;
    }
    RebuildEngine(true);
    return false;
}

// Changes the list but leaves the engine as it is, so InitDefaults or RebuildEngine must follow
// before a run. A size outside the limits is pulled to the nearer one: with limits 1 to 5, a
// request for 9 lays out 5 components.
void FitModel::SetSize(int32_t size) {
    if (!desc || !desc->sizeFunc) return;
    size = std::clamp<int32_t>(size, desc->sizeMin, desc->sizeMax);
    const int32_t n =
        desc->sizeFunc(size, formula.params.values.data(), formula.params.flags.data());
    formula.params.count = n;
    formula.plainCount = n;
}

// The engine receives the first n entries of the list, so unfitted parameters of a user formula
// have to stand at its end. With five parameters and a plainCount of 3, it works on indices 0 to 2
// and the other two remain constants for the formula.
int32_t FitModel::EngineParamCount() const {
    if (part.key == kFitUser) return std::min(formula.plainCount, formula.params.count);
    return formula.params.count;
}

// Has to run after each change of descriptor, formula or parameter count, because the engine is
// created for a fixed count. The plain count is settled before EngineParamCount is asked.
int32_t FitModel::RebuildEngine(bool resetHistory) {
    if (desc && part.key != kFitUser) formula.SetDefinitionText(desc->formulaText);
    if (part.key != kFitUser) formula.plainCount = formula.params.count;
    BuildLabelFormat();
    nonLinearEngine.reset();
    linearEngine.reset();
    linearChiSquare = -1.0;
    UserFunctionParams& list = formula.params;
    const int32_t n = EngineParamCount();
    if (desc && desc->nonLinear) {
        // The engine gets the addresses of the list's values and flags. Run copies nothing back
        // afterwards, so the fitted values appear directly in the list. The formula goes along as
        // user data for the model function.
        nonLinearEngine = std::make_unique<LevenMarqFit>(list.values.data(), n, list.flags.data(),
                                                         desc->modelFunc, desc->stepHook, &formula);
    } else if (desc) {
        linearEngine =
            std::make_unique<LSqLinearFit>(list.values.data(), n, list.flags.data(), nullptr);
    }
    maskChanged = 0;
    restartNeeded = 0;
    NoteEngineMask();
    // Example: with sets of three values held, a call with false and still three parameters keeps
    // them, while true compares 0 with 3 and empties the ring.
    const int32_t r = resetHistory ? 0 : list.count;
    if (r != formula.history.rememberedCount) {
        formula.history.Clear();
        formula.history.rememberedCount = r;
    }
    return r;
}

void FitModel::BuildLabelFormat() {
    BuildFitLabelFormat(part.labelFormat, kFitLabelFormatSize, desc ? desc->labelPattern : nullptr,
                        formula.params.count, kLabelSeparator);
}

// --- Parameters ------------------------------------------------------------------------

const char* FitModel::ParamName(int32_t i) const {
    if (i < 0 || i >= formula.params.count) return kUnknownName;
    if (part.key == kFitUser) return formula.params.Name(i);
    if (!desc || !desc->paramNames || i >= desc->nameCount) return kUnknownName;
    return desc->paramNames[i];
}

bool FitModel::IsFittable(int32_t i) const {
    if (!desc || i >= desc->defaultCount) return true;
    // A negative index returns before the table is read. SetFree does not ask this function, so a
    // caller offering a choice of flags must do so.
    return i < 0 || (desc->defaultFlags[i] & 2) == 0;
}

bool FitModel::SetFree(int32_t i, bool free) {
    if (i < 0 || i >= formula.params.count) return false;
    int16_t& flag = formula.params.flags[i];
    if ((flag != 0) == free) return false;
    flag = free ? 1 : 0;
    // Stays set even if the flag is flipped back before the next run, which then merely hands the
    // same mask over again.
    maskChanged = 1;
    return true;
}

// Finds flags written straight into the parameter list, which SetFree never saw. Only zero against
// nonzero counts, so 1 and 2 are the same state. Entries beyond the engine's count are ignored.
bool FitModel::MaskDiffersFromEngine() const {
    const int32_t n = std::min<int32_t>(EngineParamCount(), UserFunction::kFitCapacity);
    for (int32_t i = 0; i < n; ++i)
        if ((formula.params.flags[i] != 0) != (engineMask[i] != 0)) return true;
    return false;
}

void FitModel::NoteEngineMask() {
    const int32_t n = std::min<int32_t>(EngineParamCount(), UserFunction::kFitCapacity);
    for (int32_t i = 0; i < n; ++i)
        engineMask[i] = formula.params.flags[i];
}

void FitModel::SetName(const char* text) {
    StrCopyN(part.title, text ? text : "", kFitRecordTitleSize);
}

void FitModel::SetLabelFormat(const char* text) {
    StrCopyN(part.labelFormat, text ? text : "", kFitLabelFormatSize);
}

int32_t FitModel::Undo() {
    const int32_t held = formula.history.Pop(formula.params);
    // The values were replaced behind the engine's back, so the next run must start it afresh.
    if (held > 0) restartNeeded = 1;
    return held;
}

// --- Fitting ---------------------------------------------------------------------------

int32_t FitModel::Run(int32_t maxIterations, const Arry* x, const Arry* y, const Arry* w,
                      double tolerance, ProgressInfo* progress) {
    UserFunctionParams& list = formula.params;
    // The values are stored before they are cleaned, so Undo brings back exactly what stood there
    // before the run. Infinities and NaN then become 0, giving the engine finite start values.
    auto pushAndClean = [&]() {
        formula.history.Push(list);
        for (int32_t i = 0; i < list.count; ++i) {
            if (!std::isfinite(list.values[i])) list.values[i] = 0.0;
        }
    };
    // The engines walk the data through cursors; the arrays are the caller's and
    // may go when the run returns, so no cursor is kept beyond it. The linear
    // engine's chi-square is taken while the data are there.
    struct Detach {
        CoeffFit* engine;
        ~Detach() { engine->SetData(nullptr, nullptr, nullptr); }
    };
    if (nonLinearEngine) {
        nonLinearEngine->SetData(x, y, w);
        const Detach detach{nonLinearEngine.get()};
        // This check comes before pushAndClean, so a run refused for lack of a free parameter adds
        // no undo entry.
        if (MaskChanged()) {
            NoteEngineMask();
            maskChanged = 0;
            if (nonLinearEngine->SetFreeMask(list.flags.data()) == 0) throw MathError(kNoFreeParam);
        }
        if (restartNeeded) {
            nonLinearEngine->Restart();
            restartNeeded = 0;
        }
        pushAndClean();
        if (maxIterations <= 0) maxIterations = iterations;
        const int32_t steps = nonLinearEngine->Iterate(maxIterations, tolerance, progress);
        // A negative engine result becomes 0, which keeps -1 free as the sign of a linear fit.
        return steps < 0 ? 0 : steps;
    }
    if (!linearEngine) throw MathError(kUnknownModel);
    linearEngine->SetData(x, y, w);
    const Detach detach{linearEngine.get()};
    if (MaskChanged()) {
        linearEngine->SetFreeMask(list.flags.data());
        NoteEngineMask();
        maskChanged = 0;
    }
    pushAndClean();
    // A failed solve leaves the parameters as they were: the chi-square is theirs.
    try {
        linearEngine->Fit();
    } catch (...) {
        // Taken before the exception leaves the function, because unwinding runs Detach and the
        // engine then has no data left to sum over.
        linearChiSquare = linearEngine->ChiSquare(0);
        throw;
    }
    linearChiSquare = linearEngine->ChiSquare(0);
    return -1;
}

double FitModel::ChiSquare() {
    if (nonLinearEngine) return nonLinearEngine->ChiSquare(0);
    if (linearEngine) return linearChiSquare;
    return -1.0;
}

void FitModel::EvalArray(const Arry& x, Arry& result) {
    if (!desc) throw MathError(kUnknownModel);
    desc->evalArray(x, result, formula.params.values.data(), formula.params.count, &formula);
}

// --- Label texts -----------------------------------------------------------------------

int32_t FitModel::FormatLabel(char* out, int32_t capacity, const char* format) const {
    if (capacity <= 0) return -1;
    if (!format) format = part.labelFormat;
    const int32_t n = formula.params.count;
    LabelOut o{out, capacity};
    char buffer[128];
    for (const char* p = format; *p && !o.full;) {
        if ((p[0] == '%' && p[1] == '%') || (p[0] == '$' && p[1] == '$')) {
            o.Put(p, 1);
            p += 2;
            continue;
        }
        if (p[0] != '%' && p[0] != '$') {
            o.Put(p, 1);
            ++p;
            continue;
        }
        int32_t digits = 0;
        const int32_t k = ReadParamNumber(p + 1, n, &digits);
        if (k == 0) {
            o.Put(p, 1);
            ++p;
            continue;
        }
        const char* after = p + 1 + digits;
        if (p[0] == '$') {
            o.Put(ParamName(k - 1));
            p = after;
            continue;
        }
        const double value = formula.params.values[k - 1];
        const char* close = after[0] == '(' ? std::strchr(after, ')') : nullptr;
        if (close) {
            std::string spec = "%";
            spec.append(after + 1, size_t(close - after - 1));
            // A spec without a closing kind letter gets a "g": "%2(.3)" is formatted with "%.3g",
            // "%2()" with "%g", and "%2(.3f)" stays "%.3f". Without a closing parenthesis, the
            // opening one is plain text after a "%.4g" value.
            if (spec.size() == 1 || !IsKindLetter(spec.back())) spec.push_back('g');
            FormatValue(buffer, int32_t(sizeof buffer), spec.c_str(), value, 0, false, 0.0);
            p = close + 1;
        } else {
            SprintfX(buffer, int32_t(sizeof buffer), "%.4g", value);
            p = after;
        }
        o.Put(buffer);
    }
    out[o.len] = 0;
    return o.full ? -1 : o.len;
}

int32_t FitModel::FormatLabelStr(std::string& out, const char* format) const {
    if (!format) format = part.labelFormat;
    // A first guess that is doubled until the text fits. A format of 20 characters with two
    // parameters starts at 150, then tries 300.
    int32_t capacity = int32_t(std::strlen(format)) + 15 * formula.params.count + 100;
    for (;;) {
        std::string buffer(size_t(capacity), '\0');
        const int32_t len = FormatLabel(buffer.data(), capacity, format);
        if (len >= 0) {
            out.assign(buffer.data(), size_t(len));
            return len;
        }
        capacity *= 2;
    }
}

// Finds the first "%k" of the parameter and widens it both ways to the nearest comma, semicolon,
// line break code or neighbouring value reference. In "a = %1, b = %2 V", index 1 gives " b = %2
// V", nine characters. A longer piece is cut to capacity - 1, and the cut length is returned.
int32_t FitModel::FindParamLabel(int32_t i, char* out, int32_t capacity) const {
    if (capacity <= 0) return 0;
    out[0] = 0;
    char search[16];
    std::snprintf(search, sizeof search, "%%%d", i + 1);
    const char* text = part.labelFormat;
    const size_t searchLen = std::strlen(search);
    const char* found = nullptr;
    for (const char* p = std::strstr(text, search); p; p = std::strstr(p + 1, search)) {
        // "%%" before is an escaped percent sign, a further digit another number.
        if (p > text && p[-1] == '%') continue;
        if (std::isdigit(static_cast<unsigned char>(p[searchLen]))) continue;
        found = p;
        break;
    }
    if (!found) return 0;
    const char* end = found + searchLen;
    while (*end) {
        if (*end == ',' || *end == ';') break;
        if (end[0] == '%' && std::isdigit(static_cast<unsigned char>(end[1]))) break;
        if (end[0] == '\\' && end[1] == 'n') break;
        ++end;
    }
    const char* start = found;
    while (start > text) {
        const char c = start[-1];
        if (c == ',' || c == ';') break;
        if (c == 'n' && start - 1 > text && start[-2] == '\\') break;
        // A digit ends the piece only as the tail of a value reference such as "%12", so the
        // digits are walked back to see whether a percent sign precedes them. The 2 in "x2" or
        // "$2" does not stop the search.
        if (std::isdigit(static_cast<unsigned char>(c))) {
            const char* d = start - 1;
            while (d > text && std::isdigit(static_cast<unsigned char>(d[-1])))
                --d;
            if (d > text && d[-1] == '%') break;
        }
        --start;
    }
    const int32_t len = std::min(int32_t(end - start), capacity - 1);
    std::memcpy(out, start, size_t(len));
    out[len] = 0;
    return len;
}

// --- The record ------------------------------------------------------------------------

const char* FitModel::ExportRecord(void* record, int32_t size, int16_t dataSetRecord) {
    if (size != kFitModelPartSize) return kErrSize;
    const UserFunctionParams& list = formula.params;
    // Tested before the part is touched, so a refused export leaves it as it was.
    if (list.count > kFitRecordParams) return kTooManyForExport;
    part.dataSetRecord = dataSetRecord;
    part.count = int16_t(list.count);
    // Slots past the count are cleared so that values of an earlier, longer parameter list do not
    // reach the record.
    std::memset(part.flags, 0, sizeof part.flags);
    std::memset(part.values, 0, sizeof part.values);
    for (int32_t i = 0; i < list.count; ++i) {
        part.flags[i] = list.flags[i];
        std::memcpy(&part.values[i], &list.values[i], sizeof(double));
    }
    FitModelPart copy;
    std::memcpy(&copy, &part, sizeof copy);
    if (copy.key == kFitDiode) DiodeToRecordOrder(copy);
    std::memcpy(record, &copy, sizeof copy);
    return nullptr;
}

// Everything that can be refused is checked on a local copy, and the model is overwritten only
// afterwards. For the user-defined model, LoadUserFormula has to follow, since this step supplies
// values and flags but no formula.
const char* FitModel::LoadRecord(const void* record, int32_t size) {
    if (size != kFitModelPartSize) return kErrSize;
    FitModelPart in;
    std::memcpy(&in, record, sizeof in);
    const FitFunctionDesc* d = FitFunctionDesc::Find(in.key);
    if (!d) return kUnknownModel;
    // A count outside the record's room is clamped rather than trusted.
    in.count = int16_t(std::clamp<int32_t>(in.count, 0, kFitRecordParams));
    if (in.key == kFitDiode) DiodeToModelOrder(in);
    // The texts come from raw bytes and may fill their fields completely, so a terminator is
    // forced before they are used as strings.
    in.title[kFitRecordTitleSize - 1] = 0;
    in.labelFormat[kFitLabelFormatSize - 1] = 0;
    part = in;
    desc = d;
    UserFunctionParams& list = formula.params;
    list.Reset();
    list.count = part.count;
    for (int32_t i = 0; i < list.count; ++i) {
        double v;
        std::memcpy(&v, &part.values[i], sizeof v);
        list.values[i] = v;
        list.flags[i] = part.flags[i];
    }
    formula.plainCount = list.count;
    if (part.key == kFitUser) {
        // The formula record follows; until it is read the parameters are unnamed.
        formula.SetDefinitionText("");
    }
    // The stored label format is not kept: it is rebuilt with the engine.
    RebuildEngine(true);
    formula.history.Clear();
    return nullptr;
}

const char* FitModel::LoadUserFormula(xdfile& container) {
    // The search starts one entry after the current one, so the current record itself cannot be
    // taken for the formula.
    const int32_t index = container.FindEntryFrom(kXdfStringList, int32_t(container.Current()) + 1);
    // Without a following record the ordinal names none, and the container says so.
    const int32_t ordinal = index < 0 ? container.CountEntries(kXdfStringList)
                                      : container.GetTypeOrdinal(index, kXdfStringList);
    NewStr text;
    if (const char* error = container.ReadStringList(ordinal, text)) return error;
    return LoadUserFormula(text.Text());
}

const char* FitModel::LoadUserFormula(const char* text) {
    UserFunctionParams loaded;
    // Compiling replaces the list's contents, so the loaded values and flags are set aside first.
    // They return only if the formula declares as many parameters as were loaded; otherwise the
    // compiled list stands.
    loaded.Assign(formula.params);
    // The base version is called because the override would rebuild the engine before the loaded
    // values are back.
    const bool ok = formula.UserFunction::SetDefinition(text, false);
    if (!ok) return formula.compiled.ErrorText();
    if (formula.params.count == loaded.count) {
        // The compilation supplies the names; values and flags stay as loaded.
        std::copy_n(loaded.values.begin(), loaded.count, formula.params.values.begin());
        std::copy_n(loaded.flags.begin(), loaded.count, formula.params.flags.begin());
    }
    // Needed even with an unchanged count: LoadRecord treated all parameters as fitted, and only
    // the compiled formula tells which ones are not.
    RebuildEngine(false);
    return nullptr;
}
