// Evaluations, layer definitions and references through files and the
// clipboard: saving an evaluation file, exporting a reference file, reading an
// evaluation from a file or the clipboard, and copying an evaluation or one layer
// onto the clipboard. The questions, dialogs and message boxes around them belong
// to the optics window; these functions return the error texts it shows.
#pragma once

#include "platform/base/win_types.h"

#include <cstdint>
#include <functional>
#include <string>

class Arry;
class DatLdr;
class DataFile;
class OpticLayer;
class OpticsEvaluation;
struct EvaluationParts;

// The error box text of a failed save; the file error follows it.
inline constexpr const char* kSaveEvaluationErrorText =
    "Fehler beim Schreiben der Optikauswertung!";
// The answer when the clipboard holds nothing an evaluation can take.
inline constexpr const char* kNoSuitableFormatText = "Kein geeignetes Datenformat!";

// Writes the evaluation into a new XDF file `path`. An existing file is replaced
// only once the new one is complete; after an error it is unchanged. Null on
// success, else the file error text. `confirm`, when given, is asked once the
// replacement is opened and may guard it; false ends the save with an empty
// text, the file unchanged (the person kept another program's save of it).
const char* SaveEvaluationFile(const char* path, OpticsEvaluation& eval, EvaluationParts& parts,
                               const std::function<bool(DataFile&)>& confirm = {});

// Writes a reference file (*.ord): one reference record of the arrays X
// (wavenumber in 1/cm), n and k (may be null) with the description. Replaces an
// existing file as SaveEvaluationFile does.
const char* ExportReferenceFile(const char* path, const Arry* const arrays[3],
                                const char* description);

// The number of evaluation records in a file; -1 and *error when it cannot be
// opened.
int32_t CountEvaluationRecords(const char* path, const char** error);

// Opens the file read-only and reads evaluation `index` (0-based; the window asks
// first when there are several) in `mode` (ReadEvaluation). A file without an
// evaluation gives file error 17228 in loader.message. When the substrate
// reference was read and no file name came with it, the evaluation file becomes
// its file name. The bits read, 0 after an error.
int32_t LoadEvaluationFile(const char* path, DatLdr& loader, int32_t mode, int32_t index,
                           EvaluationParts& parts);

// The name of copied displayed data: the short names of the series' display
// quantities joined by ", ", then " Modell zu " (model curves) or " ", then the
// caption; cut to 79 characters.
std::string DisplayedDataName(const int32_t* quantities, int32_t count, bool model,
                              const char* caption);
// The displayed abscissa and one array per shown series (the model arrays for
// the simulation) as a data set on the clipboard in the data-set format, named by
// DisplayedDataName. Null on success.
const char* CopyDisplayedDataToClipboard(win::HWND window, const Arry& x, const Arry* const* series,
                                         const int32_t* quantities, int32_t count, bool model,
                                         const char* caption);

// The number of data-set records of a file; -1 and *error when it cannot be
// opened.
int32_t CountDataSetRecords(const char* path, const char** error);
// Opens the XDF file read-only and reads data-set record `index` (any, up to
// three arrays; -1 the first; with kDataSetObjectIndex set, data-set object
// record index & 0x7FFFFFFF) into the loader's X, Y and Z for the window to
// install as measurement. False with the error in loader.message.
bool LoadDataSetFile(const char* path, DatLdr& loader, int32_t index);
inline constexpr int32_t kDataSetObjectIndex = INT32_MIN;

// The answers about an object of an XDF file dropped on the optics window.
inline constexpr const char* kBadObjectIndexText = "Ungültiger Objektindex!";
inline constexpr const char* kObjectTypeNotUsableText =
    "Objekte dieses Typs können nicht in Optik-Auswertungen verwendet werden!";
// The record type of directory entry `entry` of the file and its ordinal among
// the entries of that type. Null on success, else the open error or
// kBadObjectIndexText.
const char* IdentifyDroppedObject(const char* path, int32_t entry, uint16_t* type,
                                  int32_t* ordinal);

// The evaluation as the clipboard's evaluation format. Null on success.
const char* CopyEvaluationToClipboard(win::HWND window, OpticsEvaluation& eval,
                                      EvaluationParts& parts);
// One layer as an evaluation record of its own in the evaluation format.
const char* CopyLayerToClipboard(win::HWND window, const OpticsEvaluation& eval,
                                 const OpticLayer& layer, EvaluationParts& parts);
// The number of evaluation records in the clipboard's evaluation format; 0
// when there is none.
int32_t CountClipboardEvaluations(win::HWND window);
// Reads evaluation `index` from the clipboard's evaluation format in `mode`;
// kNoSuitableFormatText in loader.message when the clipboard holds no readable
// evaluation. The bits read, 0 after an error.
int32_t PasteEvaluation(win::HWND window, DatLdr& loader, int32_t mode, int32_t index,
                        EvaluationParts& parts);
// A data set from the first private format on the clipboard (a data-set object
// for that format, else the format's data set) into the loader's X, Y and Z, for
// the window to install as measurement. False with the error in loader.message
// (kNoSuitableFormatText when no format provides a data set).
bool PasteMeasurementDataSet(win::HWND window, DatLdr& loader);
// Whether PasteMeasurementDataSet finds a data set: the first private format on
// the clipboard provides one and the clipboard can be opened.
bool ClipboardHasDataSet(win::HWND window);
