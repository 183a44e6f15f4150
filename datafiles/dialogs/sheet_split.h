// A field of numbers read from a spreadsheet made into data sets: the dialog
// "2D Datenfeld importieren:" that chooses how, and the split itself. The main
// import and the plot windows' curve data share both.
#pragma once

#include "core/arrays/arry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace win {
class Window;
}

// The choices of the dialog's radio group, in their order.
enum SheetSplitChoice : int16_t {
    kSplitRows = 0,
    kSplitColumns = 1,
    kSplitKeep2D = 2,
    kSplit3DLine = 3,
};

// Option bits of the dialog's check boxes.
inline constexpr uint32_t kSplitFirstIsAbscissa = 1; // first row or column is X
inline constexpr uint32_t kSplitOwnAbscissa = 2;     // every set gets its own X
inline constexpr uint32_t kSplitSheetName = 4;       // the sheet's name into each name
inline constexpr uint32_t kSplitFileName = 8;        // the file's name into each name

struct SheetSplitOptions {
    uint32_t flags = kSplitFirstIsAbscissa;
    int16_t choice = kSplitColumns;
};

// The options of the last import of any window.
SheetSplitOptions& RememberedSheetSplit();

// Runs the dialog over `parent` for a field of `columns` x `rows` numbers:
// the abscissa box is preset from `firstIsAbscissa`, the choice from the shape
// (series along the longer side; the 3-D line only for a field three wide).
// The confirmed options are remembered. False when cancelled.
bool AskSheetSplit(win::Window* parent, int32_t columns, int32_t rows, bool firstIsAbscissa,
                   SheetSplitOptions& options);

// The texts that came with the field: the header texts (naming the columns when
// `acrossColumns`, else the rows) and the sheet's name.
struct SheetFieldTexts {
    std::vector<std::string> headers;
    bool acrossColumns = true;
    std::string sheet;
};

// One data set of a split field: its arrays (X may be empty), its name, the
// extra text of its name and whether the file's name goes into it too.
struct SheetSplitPart {
    Arry x, y, z;
    std::string name;
    std::string extra;
    bool withFile = false;
};

// The parts of field `z` (first index across the columns, second down the rows)
// by the options; `firstIsAbscissa` says whether the import found an abscissa
// in the first row or column. A field kept whole gets the axes the import
// delivered (`x` across, `y` down) where they fit it, else 0, 1, 2, ...
std::vector<SheetSplitPart> SplitSheetField(const Arry& z, bool firstIsAbscissa,
                                            const SheetFieldTexts& texts,
                                            const SheetSplitOptions& options,
                                            const Arry* x = nullptr, const Arry* y = nullptr);
