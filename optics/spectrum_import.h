// Text files of spectrometers: the probe that recognises a file's layout from
// its header (plain columns, "##" keyword files, JCAMP-DX, "PE UV" files) and
// the import settings that a probe is merged into before the import dialog
// shows them.
#pragma once

#include <climits>
#include <cstdint>

class TextLineReader;

// Abscissa unit codes of the probe.
enum ProbeUnit : int32_t {
    kProbeEv = 0,
    kProbeNm = 1,
    kProbeAngstrom = 2,
    kProbeMicron = 3,
    kProbeWavenumber = 4,
    kProbeSeconds = 5,
    kProbeMilliseconds = 6,
    kProbeDegrees = 7,
};

// Quantity codes of the probe.
enum ProbeQuantity : int32_t {
    kQuantityUnusable = -1,
    kQuantityN = 0,
    kQuantityK = 1,
    kQuantityEpsReal = 2,
    kQuantityEpsImag = 3,
    kQuantityPercentT = 4,
    kQuantityT = 5,
    kQuantityPercentR = 6,
    kQuantityR = 7,
    kQuantityAbsorbance = 8,
    kQuantityLogAbsorbance = 9,
    kQuantityAbsorptivity = 10,
    kQuantityPsi = 11,
    kQuantityDelta = 12,
};

// Formats a probe recognises.
enum ProbeFormat : int32_t {
    kFormatColumns = 0,
    kFormatHashKeywords = 1,
    kFormatJcampDx = 2,
    kFormatPeUv = 3,
};

// Found bits of the abscissa raster.
enum : int32_t {
    kFoundFirst = 1,
    kFoundLast = 2,
    kFoundIncrement = 4,
};

struct SpectrumTextProbe {
    static constexpr int32_t kTitleSize = 80;

    int32_t format = kFormatColumns;
    int32_t unit = -1;
    int32_t quantity[2] = {-1, -1};
    int32_t points = 0;
    double first = 0.0;
    double last = 0.0;
    double increment = 0.0;
    int32_t found = 0;
    double xFactor = 1.0;
    double yFactor = 1.0;
    double angle = -1.0;
    double photonEnergy = 0.0;
    // 0-based line number of the first data line.
    int32_t firstDataLine = 0;
    // '.' or ',' when the data showed it, else 0.
    int32_t decimal = 0;
    char title[kTitleSize] = {};

    // Probes the text from its first line; returns the format.
    int32_t Identify(TextLineReader& reader);

private:
    void Reset();
    void AppendTitle(const char* text, const char* separator);
    bool ReadHashKeywords(TextLineReader& reader);
    bool ReadJcamp(TextLineReader& reader);
    bool ReadPeUv(TextLineReader& reader);
    void ReadColumns(TextLineReader& reader);
    void AddQuantity(int32_t q);
    // The decimal character of the first data line.
    void NoteDataLine(TextLineReader& reader);
};

// The settings of a text import, kept between imports of the same use.
struct SpectrumImportSettings {
    static constexpr int32_t kConfirmed = INT32_MIN;

    // Number of lines before the data; kConfirmed set: the user confirmed it.
    int32_t commentLines = 0;
    int32_t xColumn = 1;
    int32_t column1 = 2;
    int32_t column2 = -1; // -1: no second series offered
    int16_t layout = 1;   // 0 data in rows, 1 in columns
    char decimal[2] = {'.', 0};
    int16_t type1 = 0;  // radio position of series 1, -1 not loaded
    int16_t type2 = -2; // -1 not loaded, below -1 no series-2 radio
    int16_t typeCount = 10;
    double scale1 = 1.0;
    double scale2 = 1.0;
    // Radio position: 0 nm, 1 micron, 2 Angstrom, 3 eV, 4 1/cm, 5 s, 6 deg.
    int16_t unit = 0;
    int16_t form = 0; // 0 abscissa column, 1 computed, below 0 not offered
    double start = 0.0;
    double increment = 1.0;
    double photonEnergy = 0.0;
    double angle = -1.0;
    int32_t flags = 0; // bit 0: invalid values are ignored

    // The settings of the measurement import (two series with their own radios)
    // and of the reference import (one radio, a second column for two-column
    // types).
    static SpectrumImportSettings Measurement();
    static SpectrumImportSettings Reference();

    int32_t CommentLines() const { return commentLines & ~kConfirmed; }
    bool HasSeries2Radio() const { return type2 >= -1; }
    void Merge(const SpectrumTextProbe& probe);
    // Data type 1 from a quantity code (also the sums of the reference import).
    void SetDataType(int32_t code);
};

// Which fields of the import dialog take input, by its current choices.
struct ImportDialogEnabling {
    bool xColumn = true;         // abscissa from its column
    bool startIncrement = false; // abscissa computed
    bool secondColumn = true;    // the reference import's second column and its scale
    bool photonEnergy = false;   // time and angle series
    bool angle = true;
};
// `reference`: the reference import's template (one data-type radio).
ImportDialogEnabling ImportEnabling(int32_t form, int32_t type1, int32_t unitPosition,
                                    bool reference);
// The data-type positions the dialog stores: a position at or beyond the type
// count stores -1 (not loaded).
int16_t StoredTypePosition(int32_t position, int32_t typeCount);

// Radio positions of the measurement import to the evaluation's data types.
int32_t ImportDataType(int32_t position, int32_t series);
// Abscissa radio position to the loader's unit code.
int32_t ImportUnitCode(int32_t position);
// The inverse mappings for the dialog that redefines a measurement: the
// position of a loader unit code and of a data type; -1 for none.
int32_t UnitPositionOfCode(int32_t unitCode);
int32_t DataTypePosition(int32_t dataType, int32_t series);
// The probe's unit to the abscissa radio position; -1 for none.
int32_t UnitPosition(int32_t probeUnit);
