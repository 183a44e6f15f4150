// The measurement loaders of the optics evaluation: every supported instrument
// file, ASYST spectra and evaluations, PDS and other text files and XDF
// containers are read into a DatLdr, which the window then takes over. The
// window supplies the steps that need it (the take-over, the import dialogs, the
// spreadsheet and container readers, message boxes) through a host.
#pragma once

#include "optics/dat_ldr.h"
#include "optics/optics_values.h"
#include "optics/spectrum_import.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class AsciiFile;
class OpticsEvaluation;

// The settings of a PDS import, as the PDS import dialog leaves them.
struct PdsImportSettings {
    int32_t headerLines = 0;
    char separator = 0; // 0: blanks and tabs
    char decimal = '.';
    // 0 Absorption (+ phase), 1 Phase, 2 Messsignal, 3 Intensität.
    int32_t dataType = 0;
    double factor = 1.0;
};

class MeasurementLoadHost {
public:
    virtual ~MeasurementLoadHost() = default;

    // Installs the loaded record in the evaluation (units, pairs); false when it
    // was refused, the reason in the record's message.
    virtual bool TakeMeasurement(DatLdr& loader) = 0;
    virtual bool TakeDataSet(DatLdr& loader) { return TakeMeasurement(loader); }
    // A message box with the file name (or null) as title.
    virtual void Message(const char* /*title*/, const char* /*text*/) {}
    // The import dialogs, prefilled; false when the user cancelled.
    virtual bool RunTextImport(SpectrumImportSettings& /*settings*/, const char* /*name*/) {
        return true;
    }
    virtual bool RunPdsImport(PdsImportSettings& /*settings*/, const char* /*name*/) {
        return true;
    }
    // The spreadsheet range import: fills X and Y (and Z, a second series) and
    // the caption; an error text, null on success, empty when cancelled.
    virtual const char* ImportSpreadsheet(DatLdr& /*loader*/) {
        return "Format nicht implementiert!";
    }
    // The evaluation reader and the data-set import of XDF containers; error
    // texts, null on success (the reader takes the record over itself), empty
    // when the user cancelled the choice of a record.
    virtual const char* LoadEvaluationFromContainer(DatLdr& /*loader*/) {
        return "Dateiformat nicht bekannt";
    }
    virtual const char* LoadDataSetFromContainer(DatLdr& /*loader*/) {
        return "Dateiformat nicht bekannt";
    }
};

// The file name without its folders.
std::string FileNameWithoutPath(const char* name);
// The first n values of a column that the text reader filled (its arrays keep
// their grown capacity).
Values LeadingValues(const Arry& a, int32_t n);

// Reads the chosen columns (0-based; in the rows layout the rows after the
// comment lines) of a text file by the import settings; the number of values
// per array.
int32_t ReadImportValues(AsciiFile& file, const SpectrumImportSettings& settings, int32_t k,
                         const int32_t* columns, Arry* arrays, const char** error);

// Whole-file readers for binary formats: the file's bytes, with its length
// checked against `cap`. The error text, null on success.
const char* ReadWholeFile(const char* name, std::vector<uint8_t>& bytes,
                          int64_t cap = int64_t{1} << 30);

// Instrument files (Cary5, other spectra, Bruker IFS25) from their bytes into
// the record; the kind, or a negative result code. Warnings go to the host.
int32_t ParseInstrumentFile(DatLdr& loader, int32_t kind, const std::vector<uint8_t>& bytes,
                            MeasurementLoadHost& host);
// The same from the record's file name, and the take-over.
int32_t LoadInstrumentFile(DatLdr& loader, MeasurementLoadHost& host);

// ASYST spectra and evaluations (kinds 0, 1, 12); the take-over included.
int32_t LoadAsystOptics(DatLdr& loader, int32_t extensionKind, OpticsEvaluation& eval,
                        MeasurementLoadHost& host);

// PDS measurement text; the settings are prefilled from the file and then given
// to the host's dialog. The take-over included.
int32_t LoadPdsFile(DatLdr& loader, PdsImportSettings& settings, MeasurementLoadHost& host);
// The PDS conversion of read lines: each holds the photon energy and three
// signals. Returns the number of values kept (at most 8179).
int32_t ConvertPdsValues(DatLdr& loader, const std::vector<double>& energy,
                         const std::vector<double> signal[3], const PdsImportSettings& settings);
inline constexpr int32_t kPdsMaxValues = 8179;
inline constexpr const char* kPdsTooManyText =
    "Zu viele Datenpunkte!\nNur die ersten 8179 Werte werden eingelesen.";

// Text files through the import settings (kinds 4, 6, 8, 9, 10).
int32_t LoadTextMeasurement(DatLdr& loader, SpectrumImportSettings& settings,
                            const OpticsEvaluation& eval, MeasurementLoadHost& host);

// Loads a file as measurement (what 0), second series (1) or evaluation (2):
// identification by extension and content, the loader of the kind, the
// fallbacks to the extension's kind and to plain text. Returns the text to show
// (null when there is nothing to show, also after a cancelled dialog; valid
// until the next call in the same thread); `result` receives the result code and
// `row` the file-type row of the extension.
const char* LoadMeasurement(OpticsEvaluation& eval, const char* name, int32_t what,
                            MeasurementLoadHost& host, SpectrumImportSettings& textSettings,
                            PdsImportSettings& pdsSettings, int32_t* result = nullptr,
                            int32_t* row = nullptr);

// Data sets of the client as measurements: the record for a set's arrays (X
// and Y copied as doubles, Z as the second series only when it is
// one-dimensional and as long as X; the set's name as caption; load mode 2 for
// a second series, else -1 to replace the measurement).
void PrepareDataSetLoader(DatLdr& loader, const Arry& x, const Arry& y, const Arry* z,
                          const char* setName, bool second);
// Redefines a measurement: per series the data-type position (9, "nicht
// laden", drops the series; a position outside the list keeps the type) and a
// scale factor for its values, and the abscissa position (-1, and a loader unit
// of 8, which the dialog does not offer, keep the unit). A second series left
// alone moves into the first place with its caption.
inline constexpr int32_t kDropSeriesPosition = 9;
void ApplyMeasurementDefinition(DatLdr& loader, const int32_t positions[2], const double scales[2],
                                int32_t unitPosition);

// The client's drag protocol: the effect answered to a query (phase 0), 6 to add
// a second series, 5 to replace the measurement, 1 without one.
inline constexpr uint32_t kDropAddFlag = 8;
int32_t DropQueryEffect(bool hasFirstSeries, uint32_t dropFlags);
// Phase 1: takes the first of `count` dropped sets (as second series with the
// add flag) and, without the flag, a second one as second series. `take`(index,
// second) takes one set and shows its own message when it fails; the first
// failure ends the taking. The text to show when some but not all sets were
// taken, else null.
const char* TakeDroppedDataSets(int32_t count, uint32_t dropFlags,
                                const std::function<bool(int32_t, bool)>& take);
inline constexpr const char* kNotAllDroppedText =
    "Nicht alle Datensätze konnten in die Optikauswertung aufgenommen werden!";

inline constexpr const char* kOpenErrorText = "Fehler beim Öffnen der Datei";
inline constexpr const char* kReadErrorText = "Fehler beim Lesen der Datei";
inline constexpr const char* kNotIdentifiedText =
    "Das Dateiformat konnte nicht identifiziert werden!";
inline constexpr const char* kNoDataText = "Kann keine Daten finden!";
