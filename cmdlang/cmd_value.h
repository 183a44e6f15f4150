// CmdValue, the run-time value of the command language (a 16-bit type and a
// payload), with its setters, releases and the argument readers that every
// built-in uses; CmdStrRef, a reference to a string value.
#pragma once

#include "core/strings/new_str.h"

#include <cstdint>

class Arry;
class d2DSet;

// Failure texts that the values and several built-ins share.
inline constexpr char kNeedScalar[] = "Diese Funktion benötigt einen skalaren Parameter!";
inline constexpr char kNeedArray[] = "Diese Funktion benötigt ein Array als Parameter!";
inline constexpr char kNeedStatic[] = "Diese Funktion benötigt ein statisches Array!";
inline constexpr char kNeedString[] = "String erwartet!";
inline constexpr char kNeedNumeric[] = "Numerischer Parameter erwartet!";

// Value types. The number types are 0 to 2, the array types 3 to 5, the string
// types 6 to 9, the handles 10 to 16; 0, 5 and 8 are the variable-held types.
enum : int16_t {
    kCmdNumRef = 0,    // reference to a number (in a symbol entry: the number itself)
    kCmdElemRef = 1,   // reference to an array element (pointer, owning array)
    kCmdNumber = 2,    // number
    kCmdTempArray = 3, // temporary array, owned by the current context
    kCmdArrayRef = 4,  // array reference, not owned
    kCmdArrayVar = 5,  // array variable, owned by its symbol entry
    kCmdLiteral = 6,   // string literal: position in the current source text
    kCmdString = 7,    // owned string (a detached NewStr buffer)
    kCmdStringVar = 8, // string variable, owned by its symbol entry
    kCmdBorrowed = 9,  // borrowed text, not owned
    kCmdNoHandle = 10, // undefined handle; in a component node the component ref
    kCmdDataSet = 11,  // data-set handle: 0-based index
    kCmdDataView = 12, // window handles: window id
    kCmdPlot = 13,
    kCmdFit = 14,
    kCmdOptics = 15,
    kCmdImage = 16,
    kCmdOmitted = 17, // omitted argument
};

// A run-time value. Copied member for member (a plain struct); ownership follows
// the type as the table above says, and nothing is released implicitly: the
// Release* operations and the setters release what they must.
struct CmdValue {
    int16_t type = kCmdNumber;
    // Handles: symbol position of the variable the handle was read from (0: none).
    uint16_t origin = 0;
    // Type 10 in a component node: 0 X, 1 Y, 2 Z.
    int16_t component = 0;
    union {
        double number = 0;  // 2; type 0 inside a symbol entry
        double* numRef;     // 0 (outside an entry), 1
        Arry* array;        // 3, 4, 5
        int32_t literalPos; // 6
        char* text;         // 7, 8, 9
        int32_t index;      // 10 data-set number, 11 index, 12-16 window id
    };
    // Type 1: the array holding the element (null when the array is private).
    Arry* owner = nullptr;
    // Plot handles: diagram and curve number (sub-element of other window handles).
    int32_t diagram = 0;
    int32_t curve = 0;

    // --- Type groups.
    bool IsNumber() const { return type >= kCmdNumRef && type <= kCmdNumber; }
    bool IsArray() const { return type >= kCmdTempArray && type <= kCmdArrayVar; }
    bool IsString() const { return type >= kCmdLiteral && type <= kCmdBorrowed; }
    bool IsHandle() const { return type >= kCmdNoHandle && type <= kCmdImage; }
    bool IsWindowHandle() const { return type >= kCmdDataView && type <= kCmdImage; }
    bool IsOmitted() const { return type == kCmdOmitted; }
    bool IsVariableHeld() const {
        return type == kCmdNumRef || type == kCmdArrayVar || type == kCmdStringVar;
    }

    // --- Setters (each first releases an owned string held here).
    void SetNumber(double x);
    void SetBool(bool b) { SetNumber(b ? 1.0 : 0.0); }
    // Type 3; the array (allocated with new) is registered in the current context.
    void SetTempArray(Arry* a);
    // Takes over the buffer of `s` (left empty); an empty NewStr gives "".
    void SetString(NewStr& s);
    // Type 7 with a new buffer: a negative length copies exactly -length characters
    // (bounded by the text); otherwise room for max(length, strlen) characters, the
    // text copied; a null text gives a zero-filled buffer of that length.
    void SetText(const char* text, int32_t length);
    void SetLiteral(int32_t position);
    void SetBorrowed(const char* text);
    void SetDataSet(int32_t index);
    void SetHandle(int16_t handleType, int32_t number);
    void SetComponentRef(int32_t number, int16_t comp);
    // The type with a zero payload, releasing nothing.
    void SetEmpty(int16_t t);
    // Copies the source; an owned string is duplicated, everything else shared.
    void Assign(const CmdValue& source);
    // Type 1 pointing at the element of the array value at the indices; the owner
    // is kept when the source is an array reference or shares its block.
    void ElementRef(const CmdValue& arrayValue, const int32_t* indices, int32_t n);

    // --- Releasing (never throws).
    // A temporary array is deleted and unregistered; the value becomes the number 0.
    void ReleaseTemp();
    // An owned string is freed; the value becomes type 2.
    void ReleaseString();
    // Array and string variables free what they own and become type 0 (null).
    void ReleaseVariable();

    // --- Reading arguments (MathError with the language's texts on a mismatch).
    double Number() const;
    // Pointer to the number, null when the value holds none.
    double* NumberPtr() const;
    int32_t OptInt(int32_t fallback) const;
    double OptDouble(double fallback) const;
    void CheckNumber() const;
    Arry& Array() const;
    Arry& Array1D() const;
    Arry& Array2D() const;
    // A stored array (4, 5, or 3 sharing its block); with convert a variable-held
    // value is first turned into an array variable.
    Arry& StaticArray(bool convert);
    Arry& StaticArrayData() const;
    // The text of a string value (a literal decoded) into `out`.
    void GetString(NewStr& out) const;
    int32_t DataSetIndex(int32_t mode) const;
    d2DSet* DataSetChecked(int32_t mode) const;
    int32_t HandleNumber() const;
    bool IsVariable(bool numbersAndArrays) const;
    // The value of GETTYPE.
    int32_t TypeCode() const;
    // The text shown for a handle (asks the host for window numbers and names).
    void HandleName(NewStr& out) const;
};

// Sets every element of the array's view to x (converted to its element type).
void CmdFillArray(Arry& array, double x);

// Throws "Dieses Array ist nicht korrekt initialisiert!" unless the array has
// dimension descriptors and data; returns it.
Arry& CheckArrayData(Arry* array);

// A reference to a string value: a literal by position in the current source
// text (decoded on demand into `buffer`) or a direct text.
class CmdStrRef {
public:
    void Set(const CmdValue& value); // "String erwartet!" for a non-string
    void SetText(const char* text);
    void SetLiteral(int32_t position);

    int32_t Length();
    // The decoded text (the literal decoded once).
    const char* Text();
    // The direct text, or the source text at the literal's content.
    const char* Raw() const;
    // Number of source characters that the first k decoded characters occupy.
    int32_t SourceChars(int32_t k) const;
    int32_t Position() const { return position; }

private:
    void Decode();

    NewStr buffer;
    int32_t position = -1;
    const char* text = nullptr;
    bool decoded = false;
};

// Decodes the literal whose content starts at `position` of `source` into out:
// up to the closing quote, "" giving one quote, a closing quote followed by white
// space and another quote continuing with the next literal. Returns the number of
// source characters read (closing quote included).
int32_t DecodeLiteral(const char* source, int32_t position, NewStr& out);

// Handle kinds reported by the host (-1 data set, 0 data view ... 4 image) and the
// handle types; any other kind maps to 10. The reverse gives the kind number of
// FIND: 11 → 0, 12 → 1, ..., 16 → 5, 10 → 6, others 7.
int16_t HandleTypeOfKind(int32_t kind);
int32_t KindNumberOfType(int16_t type);

// Variables made from values: each finds the value's symbol entry ("Variable
// nicht gefunden!" when none) and releases the entry's old value first.
void MakeArrayVariable(CmdValue& value);
void MakeNumberVariable(CmdValue& value);
void MakeStringVariable(CmdValue& value, const char* text);
void MakeStringVariableFrom(CmdValue& value, const CmdValue& source);
// Copies a handle source into the value (keeping its origin) or reads a number as
// a window id whose type the host reports; writes the variable of the origin.
void SetHandleVariable(CmdValue& value, const CmdValue& source);
