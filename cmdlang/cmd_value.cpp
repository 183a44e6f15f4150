// Setters, releases, readers and conversions of the command language's values.
#include "cmdlang/cmd_value.h"

#include "cmdlang/cmd_context.h"
#include "cmdlang/cmd_symbols.h"
#include "cmdlang/data_set_access.h"
#include "core/arrays/arry.h"
#include "core/arrays/arry_scalar_op.h"
#include "core/errors/any_error.h"
#include "core/strings/text_helpers.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Built-ins read their arguments and store their results through these values, whose 16-bit type
// decides which union member counts and who frees it. Setters such as SetNumber first release a
// string owned by the value, then write type and payload; SetEmpty releases nothing, so its
// callers do that beforehand. Readers test the type and throw MathError on a mismatch. Literals
// stay positions in the current source text until DecodeLiteral turns them into characters, either
// for GetString or for CmdStrRef. The Make...Variable functions rewrite the symbol entry first and
// then make the value an alias of it, so the entry stays the owner.
const char kNotInitialised[] = "Dieses Array ist nicht korrekt initialisiert!";

// A detached NewStr buffer holding a copy of an owned string's buffer (a string
// list copied whole).
char* DuplicateOwned(const char* text) {
    NewStr copy;
    if (text) {
        copy.AssignList(text);
    } else {
        copy.Assign("");
    }
    return copy.Detach();
}

// A detached NewStr buffer holding a copy of a plain text.
char* DuplicateText(const char* text) {
    NewStr copy;
    copy.Assign(text ? text : "");
    return copy.Detach();
}

// The element at the first position of the view as a double (complex: real part).
double FirstElement(const Arry& a) {
    const char* p = a.FirstPtr();
    return ArryDispatch(a.Type(), [&](auto tag) -> double {
        using T = typename decltype(tag)::type;
        T v;
        std::memcpy(&v, p, sizeof(T));
        return ArryConvert<double>(v);
    });
}

// The tests run from left to right, so dimensions and count are asked for after descriptors and
// data are known to exist. A 1 x 1 matrix passes, a 1 x 2 matrix does not.
bool HasOneElement(const Arry* a) {
    return a && a->Descriptors() && a->Data() && a->NumDims() > 0 && a->Count() == 1;
}

} // namespace

// --- Setters -----------------------------------------------------------------------

void CmdValue::SetNumber(double x) {
    // The release has to come before the type changes: ReleaseString recognises an owned buffer by
    // the type, and the new payload overwrites its pointer.
    ReleaseString();
    type = kCmdNumber;
    number = x;
}

void CmdValue::SetTempArray(Arry* a) {
    ReleaseString();
    type = kCmdTempArray;
    array = a;
    // Registration is what makes the context the owner of the array; ReleaseTemp later gives it
    // back through the same context.
    if (CmdContext* context = CmdContext::Current()) context->RegisterTemp(a);
}

void CmdValue::SetString(NewStr& s) {
    ReleaseString();
    // An empty NewStr gets a buffer first, so that an owned string has a pointer to detach.
    if (!s.Data()) s.Assign("");
    type = kCmdString;
    text = s.Detach();
}

// With "abcdef" and -3 the result is "abc". With "abc" and 10, seven further characters are
// reserved behind the three copied; with "abc" and 2 the whole text is kept. A null source and 4
// give five zero bytes. The source must not lie in the string held here, because that string is
// freed first.
void CmdValue::SetText(const char* source, int32_t length) {
    ReleaseString();
    NewStr s;
    if (length < 0) {
        s.AssignN(source ? source : "", -length);
    } else if (!source) {
        s.ReserveDiscard(length);
        std::memset(s.Data(), 0, size_t(length) + 1);
    } else {
        const int32_t n = int32_t(std::strlen(source));
        s.AssignReserve(source, length > n ? length - n : 0);
    }
    if (!s.Data()) s.Assign("");
    type = kCmdString;
    text = s.Detach();
}

void CmdValue::SetLiteral(int32_t position) {
    ReleaseString();
    type = kCmdLiteral;
    literalPos = position;
}

void CmdValue::SetBorrowed(const char* t) {
    ReleaseString();
    type = kCmdBorrowed;
    // The cast just fits the pointer into the union. ReleaseString ignores this type, so the text
    // stays with its owner and must outlive the value.
    text = const_cast<char*>(t);
}

void CmdValue::SetDataSet(int32_t i) {
    SetHandle(kCmdDataSet, i);
    origin = 0;
}

void CmdValue::SetHandle(int16_t handleType, int32_t n) {
    ReleaseString();
    type = handleType;
    // Zeroing the number clears the payload; index shares the same storage and therefore has to be
    // written after it.
    number = 0;
    origin = 0;
    owner = nullptr;
    diagram = curve = 0;
    index = n;
}

void CmdValue::SetComponentRef(int32_t n, int16_t comp) {
    ReleaseString();
    type = kCmdNoHandle;
    number = 0;
    index = n;
    component = comp;
}

void CmdValue::SetEmpty(int16_t t) {
    type = t;
    // The zero bits also serve as a null pointer for the array and text types, so a caller may set
    // the type first and fill in the pointer afterwards.
    number = 0;
    owner = nullptr;
    origin = 0;
    component = 0;
    diagram = curve = 0;
}

void CmdValue::Assign(const CmdValue& source) {
    // Assigning a value to itself must stop here, since the release below would free the very
    // string to be copied.
    if (&source == this) return;
    if (source.type == kCmdString) {
        char* copy = DuplicateOwned(source.text);
        ReleaseString();
        *this = source;
        // The struct copy has just taken over the source's pointer. Replacing it with the
        // duplicate keeps two values from freeing one buffer.
        text = copy;
        return;
    }
    // Pointers are shared from here on. Two values may then name the same temporary array, and
    // just one of them may release it.
    ReleaseString();
    *this = source;
}

void CmdValue::ElementRef(const CmdValue& arrayValue, const int32_t* indices, int32_t n) {
    Arry& a = arrayValue.Array();
    double* element = static_cast<double*>(a.ElementPtr(indices, n - 1));
    // The holder is worked out before type and payload change, so the array value may be this same
    // value. An element of an unshared array variable, for example, gets no owner.
    Arry* holder = (arrayValue.type == kCmdArrayRef || a.IsShared()) ? &a : nullptr;
    ReleaseString();
    type = kCmdElemRef;
    numRef = element;
    owner = holder;
}

// --- Releasing ---------------------------------------------------------------------

void CmdValue::ReleaseTemp() {
    if (type != kCmdTempArray) return;
    if (CmdContext* context = CmdContext::Current()) context->ReleaseTempArray(array);
    // Becoming a plain number makes a second call harmless, because the type test at the top then
    // returns.
    type = kCmdNumber;
    number = 0;
}

void CmdValue::ReleaseString() {
    // Other types pass through untouched, which lets setters call this without looking at the type
    // first.
    if (type != kCmdString) return;
    if (text) NewStr::FreeDetached(text);
    type = kCmdNumber;
    number = 0;
}

// Meant for the symbol entry that owns the array or text: values read from the variable carry the
// same pointer without owning it. Afterwards the zero payload is the number 0 inside an entry and
// a null reference outside one.
void CmdValue::ReleaseVariable() {
    if (type == kCmdArrayVar) {
        DisposeVariableArray(array);
    } else if (type == kCmdStringVar) {
        DisposeVariableText(text);
    } else {
        return;
    }
    type = kCmdNumRef;
    number = 0;
}

// --- Readers -----------------------------------------------------------------------

double* CmdValue::NumberPtr() const {
    switch (type) {
    case kCmdNumRef:
    case kCmdElemRef:
        return numRef;
    case kCmdNumber:
        // The address lies inside this value, so it is usable just as long as the value lives and
        // keeps its type.
        return const_cast<double*>(&number);
    case kCmdTempArray:
    case kCmdArrayRef:
    case kCmdArrayVar:
        // The caller gets the element itself, not a converted copy, so other element types yield
        // null here even though Number() can read them.
        if (HasOneElement(array) &&
            (array->Type() == kArryDouble || array->Type() == kArryLongDouble))
            return reinterpret_cast<double*>(array->FirstPtr());
        return nullptr;
    default:
        return nullptr;
    }
}

// Not for a value inside a symbol entry: there kCmdNumRef holds the number itself, while here its
// payload is followed as a pointer. Arrays count as scalars when they hold exactly one element.
double CmdValue::Number() const {
    switch (type) {
    case kCmdNumRef:
    case kCmdElemRef:
        if (!numRef) break;
        return *numRef;
    case kCmdNumber:
        return number;
    case kCmdTempArray:
    case kCmdArrayRef:
    case kCmdArrayVar:
        if (HasOneElement(array)) return FirstElement(*array);
        break;
    default:
        break;
    }
    throw MathError(kNeedScalar);
}

int32_t CmdValue::OptInt(int32_t fallback) const {
    if (type == kCmdOmitted) return fallback;
    const double x = Number();
    // NaN has to be caught first, since it fails both range tests below and would reach the cast.
    // It gives INT32_MIN; 3e9 gives INT32_MAX, and 2.9 is cut to 2.
    if (std::isnan(x)) return INT32_MIN;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return int32_t(x);
}

double CmdValue::OptDouble(double fallback) const {
    return type == kCmdOmitted ? fallback : Number();
}

void CmdValue::CheckNumber() const {
    // The range relies on the number and array types being 0 to 5 in the enum. An array of any
    // size passes; whether it holds a single element is decided later by Number().
    if (type < kCmdNumRef || type > kCmdArrayVar)
        throw MathError("Numerischer Parameter erwartet!");
}

Arry& CmdValue::Array() const {
    if (!IsArray() || !array) throw MathError(kNeedArray);
    // Data is not required here: an array with dimensions but no data passes. CheckArrayData is
    // the stricter test.
    if (!array->Descriptors() || array->NumDims() == 0) throw MathError(kNotInitialised);
    return *array;
}

Arry& CmdValue::Array1D() const {
    Arry& a = Array();
    if (a.NumDims() != 1)
        throw MathError("Diese Funktion benötigt ein eindimensionales Array als Parameter!");
    return a;
}

Arry& CmdValue::Array2D() const {
    Arry& a = Array();
    if (a.NumDims() != 2)
        throw MathError("Diese Funktion benötigt ein zweidimensionales Array als Parameter!");
    return a;
}

Arry& CmdValue::StaticArray(bool convert) {
    // Conversion comes first, so a number or string variable becomes an array variable and then
    // meets the test below. Its old contents are lost; an existing array variable keeps its array.
    if (convert && IsVariableHeld()) MakeArrayVariable(*this);
    if ((type == kCmdArrayRef || type == kCmdArrayVar) && array) return *array;
    if (type == kCmdTempArray && array && array->IsShared()) return *array;
    throw MathError(kNeedStatic);
}

Arry& CmdValue::StaticArrayData() const {
    const bool stored = (type == kCmdArrayRef || type == kCmdArrayVar) ||
                        (type == kCmdTempArray && array && array->IsShared());
    if (!stored || !array) throw MathError(kNeedStatic);
    // Accepts the same stored arrays as StaticArray without converting, but also insists on
    // descriptors, dimensions and data.
    return CheckArrayData(array);
}

void CmdFillArray(Arry& array, double x) {
    // The buffer holds one element of up to 16 bytes. The number is converted once into the
    // array's own type, and that element is then assigned across the view.
    alignas(16) unsigned char element[16] = {};
    ArryConvertScalar(&x, kArryDouble, element, array.Type());
    ArryScalarOp(array, kArryAssign, element, nullptr);
}

Arry& CheckArrayData(Arry* array) {
    if (!array || !array->Descriptors() || !array->Data() || array->NumDims() == 0)
        throw MathError(kNotInitialised);
    return *array;
}

void CmdValue::GetString(NewStr& out) const {
    switch (type) {
    case kCmdLiteral:
        // The position has a meaning only for the source text it was taken from, so a literal must
        // be read while that text is current.
        DecodeLiteral(CurrentSource(), literalPos, out);
        return;
    case kCmdString:
    case kCmdStringVar:
    case kCmdBorrowed:
        out.Assign(text ? text : "");
        return;
    default:
        throw MathError(kNeedString);
    }
}

int32_t CmdValue::DataSetIndex(int32_t mode) const {
    if (type == kCmdDataSet) return index;
    const bool numeric = IsNumber() || (IsArray() && HasOneElement(array));
    // A negative mode admits data-set handles alone; otherwise a number or a one-element array
    // will do as well.
    if (mode < 0 || !numeric) throw MathError("Datensatzindex erwartet");
    // Numbers count data sets from 1 and are rounded: 2.5 becomes 3 and yields index 2, while 0
    // yields -1. The lower limit below leaves room for subtracting 1 without overflow.
    const double x = std::floor(Number() + 0.5);
    // NaN and numbers beyond the int32 range name no data set.
    if (!(x >= -2147483647.0 && x <= 2147483647.0)) return -1;
    return int32_t(x) - 1;
}

d2DSet* CmdValue::DataSetChecked(int32_t mode) const {
    return GetDataSet(DataSetIndex(mode));
}

int32_t CmdValue::HandleNumber() const {
    // An undefined handle passes as well. What comes back depends on the type: a 0-based index for
    // a data set, an id for a window.
    if (!IsHandle()) throw MathError("Diese Funktion benötigt ein Handle");
    return index;
}

bool CmdValue::IsVariable(bool numbersAndArrays) const {
    if (type == kCmdStringVar) return true;
    return numbersAndArrays && (type == kCmdNumRef || type == kCmdArrayVar);
}

int32_t CmdValue::TypeCode() const {
    switch (type) {
    case kCmdNumRef:
    case kCmdNumber:
        return 1;
    case kCmdElemRef:
        return 3;
    case kCmdTempArray:
    case kCmdArrayRef:
    case kCmdArrayVar:
        // Sharing the block raises the array code from 4 to 6.
        return (array && array->IsShared()) ? 6 : 4;
    case kCmdLiteral:
    case kCmdString:
    case kCmdStringVar:
    case kCmdBorrowed:
        return 8;
    case kCmdDataSet:
        return 32;
    case kCmdDataView:
    case kCmdPlot:
    case kCmdFit:
    case kCmdOptics:
    case kCmdImage:
        // Window codes follow the enum order: a data view gives 48, a plot 49 and an image 52.
        return 48 + (type - kCmdDataView);
    default:
        return 0;
    }
}

void CmdValue::HandleName(NewStr& out) const {
    static const char* const kWindowFormats[] = {"Datenansicht %ld (", "Plot %ld (", "Fit %ld (",
                                                 "Optikauswertung %ld (", "Bildbearbeitung %ld ("};
    out.Assign("");
    if (type == kCmdNoHandle) {
        out.Assign("Undefiniertes Handle");
    } else if (type == kCmdDataSet) {
        if (index < 0) {
            out.Assign("Datensatz (ungültig)");
        } else {
            // The stored index counts from 0, the shown number from 1, so index 0 reads "Datensatz
            // 1".
            out.AssignFmtV(16, "Datensatz %ld", long(index) + 1);
        }
    } else if (IsWindowHandle()) {
        CmdRequest number;
        number.type = kReqWindowNumber;
        number.param1 = index;
        SendHostRequest(number);
        // The format order must match the window types in the enum. Each format leaves a bracket
        // open, which the title or the "ungültig" text below closes.
        out.AssignFmtV(16, kWindowFormats[type - kCmdDataView], long(number.result));
        CmdRequest name;
        name.type = kReqWindow;
        name.param1 = index;
        // The fields work both ways: result carries the operation in and the outcome back, and
        // param1 goes in as the window id and returns as the address of the title.
        name.result = kOpWindowName;
        SendHostRequest(name);
        const char* title = reinterpret_cast<const char*>(name.param1);
        if (name.result > 0 && title) {
            out.AppendFmtS("\"%s\")", title);
        } else {
            out.Append("ungültig)");
        }
    }
}

// --- String references -------------------------------------------------------------

int32_t DecodeLiteral(const char* source, int32_t position, NewStr& out) {
    out.Assign("");
    if (!source || position < 0) return 0;
    const int32_t length = int32_t(std::strlen(source));
    if (position > length) return 0;
    std::string decoded;
    int32_t i = position;
    while (i < length) {
        const char c = source[i];
        if (c != '"') {
            decoded += c;
            ++i;
            continue;
        }
        // The doubled quote must be tested before the closing one; otherwise it would look like a
        // closing quote followed at once by the next literal.
        if (i + 1 < length && source[i + 1] == '"') {
            decoded += '"';
            i += 2;
            continue;
        }
        // A closing quote; blanks and a further quote continue the literal.
        int32_t j = i + 1;
        while (j < length &&
               (source[j] == ' ' || source[j] == '\t' || source[j] == '\r' || source[j] == '\n'))
            ++j;
        if (j < length && source[j] == '"') {
            i = j + 1;
            continue;
        }
        // Just the quote is counted. Blanks skipped while looking for a continuation stay unread
        // for the caller.
        i = i + 1;
        break;
    }
    out.AssignN(decoded.c_str(), int32_t(decoded.size()));
    if (!out.Data()) out.Assign("");
    return i - position;
}

// Nothing is copied: the reference keeps the text pointer or the literal's position, so the text
// must outlive it.
void CmdStrRef::Set(const CmdValue& value) {
    switch (value.type) {
    case kCmdLiteral:
        SetLiteral(value.literalPos);
        return;
    case kCmdString:
    case kCmdStringVar:
    case kCmdBorrowed:
        SetText(value.text);
        return;
    default:
        throw MathError(kNeedString);
    }
}

void CmdStrRef::SetText(const char* t) {
    // A non-null text marks the direct mode in the other methods, which is why null is replaced by
    // an empty string.
    text = t ? t : "";
    position = -1;
    decoded = false;
}

void CmdStrRef::SetLiteral(int32_t p) {
    text = nullptr;
    position = p;
    // Clearing the flag makes the next Text() decode anew instead of returning the previous
    // literal from the buffer.
    decoded = false;
}

void CmdStrRef::Decode() {
    if (decoded || text) return;
    DecodeLiteral(CurrentSource(), position, buffer);
    decoded = true;
}

const char* CmdStrRef::Text() {
    if (text) return text;
    Decode();
    return buffer.Text();
}

int32_t CmdStrRef::Length() {
    // Counts decoded characters, so the first call on a literal also decodes it.
    return int32_t(std::strlen(Text()));
}

const char* CmdStrRef::Raw() const {
    if (text) return text;
    const char* source = CurrentSource();
    if (!source || position < 0 || position > int32_t(std::strlen(source))) return "";
    // The result runs on to the end of the source text, past the closing quote, with doubled
    // quotes still in place.
    return source + position;
}

// Follows the same quote rules as DecodeLiteral, and both must change together. For ab""c" and k =
// 3 the result is 4, as the doubled quote takes two characters. If k exceeds the literal, counting
// stops before the closing quote.
int32_t CmdStrRef::SourceChars(int32_t k) const {
    if (text) return k;
    const char* s = Raw();
    int32_t used = 0;
    for (int32_t produced = 0; produced < k && s[used]; ++produced) {
        if (s[used] == '"' && s[used + 1] == '"') {
            used += 2;
        } else if (s[used] == '"') {
            // Closing quote, blanks and the next opening quote.
            int32_t j = used + 1;
            while (s[j] == ' ' || s[j] == '\t' || s[j] == '\r' || s[j] == '\n')
                ++j;
            if (s[j] != '"') break;
            used = j + 1;
            // Joining two literals produces no character, so this cancels the loop's increment.
            // For a" "b" and k = 2 the result is 5.
            --produced;
        } else {
            ++used;
        }
    }
    return used;
}

// --- Handles -----------------------------------------------------------------------

int16_t HandleTypeOfKind(int32_t kind) {
    switch (kind) {
    case -1:
        return kCmdDataSet;
    case 0:
        return kCmdDataView;
    case 1:
        return kCmdPlot;
    case 2:
        return kCmdFit;
    case 3:
        return kCmdOptics;
    case 4:
        return kCmdImage;
    default:
        return kCmdNoHandle;
    }
}

int32_t KindNumberOfType(int16_t type) {
    // Relies on types 11 to 16 being consecutive. These numbers lie one above the host's kinds: a
    // data view is 0 there and 1 here.
    if (type >= kCmdDataSet && type <= kCmdImage) return type - kCmdDataSet;
    if (type == kCmdNoHandle) return 6;
    return 7;
}

// --- Variables made from values ----------------------------------------------------

namespace {

CmdSymbol& EntryOf(const CmdValue& value) {
    const int32_t position = CmdSymbolTable::FindVariableOf(value);
    if (position <= 0) throw MathError("Variable nicht gefunden!");
    return CmdSymbolTable::At(position);
}

} // namespace

void MakeArrayVariable(CmdValue& value) {
    CmdSymbol& entry = EntryOf(value);
    // An existing array variable keeps its array and contents, and the value is merely pointed at
    // it.
    if (entry.value.type != kCmdArrayVar) {
        // Allocated before the old contents are released, so a failing allocation leaves the entry
        // as it was.
        Arry* fresh = new Arry(kArryDouble);
        entry.value.ReleaseString();
        entry.value.ReleaseVariable();
        entry.value.SetEmpty(kCmdArrayVar);
        entry.value.array = fresh;
    }
    value.ReleaseString();
    value.type = kCmdArrayVar;
    value.array = entry.value.array;
}

void MakeNumberVariable(CmdValue& value) {
    CmdSymbol& entry = EntryOf(value);
    entry.value.ReleaseString();
    entry.value.ReleaseVariable();
    entry.value.SetEmpty(kCmdNumRef);
    entry.value.number = 0;
    value.ReleaseString();
    value.type = kCmdNumRef;
    // The value refers to the number stored in the entry, so writing through it changes the
    // variable. The same type thus means a pointer here and the number itself there.
    value.numRef = &entry.value.number;
}

void MakeStringVariable(CmdValue& value, const char* text) {
    CmdSymbol& entry = EntryOf(value);
    // Copied before the entry is released, because the text may be the variable's own old text.
    char* copy = DuplicateText(text);
    entry.value.ReleaseString();
    entry.value.ReleaseVariable();
    entry.value.SetEmpty(kCmdStringVar);
    entry.value.text = copy;
    value.ReleaseString();
    value.type = kCmdStringVar;
    // Entry and value share this buffer. ReleaseString skips the type, so the value's setters
    // leave it to the entry.
    value.text = copy;
}

void MakeStringVariableFrom(CmdValue& value, const CmdValue& source) {
    // Owned strings and string variables may be string lists: all items are kept.
    if ((source.type == kCmdString || source.type == kCmdStringVar) && source.text) {
        CmdSymbol& entry = EntryOf(value);
        char* copy = DuplicateOwned(source.text);
        entry.value.ReleaseString();
        entry.value.ReleaseVariable();
        entry.value.SetEmpty(kCmdStringVar);
        entry.value.text = copy;
        value.ReleaseString();
        value.type = kCmdStringVar;
        value.text = copy;
        return;
    }
    NewStr text;
    // A source that is no string throws here, before the variable has been touched.
    source.GetString(text);
    MakeStringVariable(value, text.Text());
}

void SetHandleVariable(CmdValue& value, const CmdValue& source) {
    // Both branches overwrite the origin, so it is saved now; it also tells below which symbol to
    // update.
    const uint16_t keep = value.origin;
    if (source.IsHandle()) {
        value.ReleaseString();
        value = source;
        value.origin = keep;
    } else {
        const double x = source.Number();
        int32_t id = 0;
        ClampToInt32(x, &id);
        CmdRequest kind;
        kind.type = kReqWindow;
        kind.param1 = -1;
        kind.param2 = id;
        kind.result = kOpWindowKind;
        SendHostRequest(kind);
        const int16_t t = HandleTypeOfKind(kind.result);
        // A data set is refused here too, since its type lies below the window types, as does the
        // undefined handle given for unknown kinds.
        if (t < kCmdDataView || t > kCmdImage) throw MathError("Kein gültiges Fenster-Id!");
        value.SetHandle(t, id);
        value.origin = keep;
    }
    if (keep != 0 && CmdSymbolTable::IsVariable(keep)) {
        CmdValue& stored = CmdSymbolTable::At(keep).value;
        // An array or text held by the variable must be freed before the struct copy overwrites
        // its pointer.
        stored.ReleaseVariable();
        stored = value;
        stored.origin = 0;
    } else if (keep != 0 && CmdSymbolTable::IsConstant(keep)) {
        CmdValue& stored = CmdSymbolTable::At(keep).value;
        stored = value;
        stored.origin = 0;
    }
}
