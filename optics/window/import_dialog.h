// ImportDialog "Messung im Textformat laden" and "Referenzdaten im Textformat
// laden": the layout of a measurement or reference text file (comment lines,
// rows or columns, decimal character, columns, factors, abscissa from a column
// or computed) and what its series are, prefilled from the probe of the file;
// PdsImportDialog "PDS-Messung laden": the header lines, decimal character,
// factor and what a PDS file's columns are taken as. OK stores the settings; a
// wrong number keeps the dialog open.
#pragma once

#include "uikit/dialogs/hdialog.h"

#include <cstdint>
#include <string>

class BitCheck;
class DblEdit;
class RadioGroup;
class S32Edit;
struct PdsImportSettings;
struct SpectrumImportSettings;

inline constexpr int kMeasurementImportTemplate = 7840;
inline constexpr int kReferenceImportTemplate = 7841;
inline constexpr int kPdsImportTemplate = 7842;
enum : int {
    IDC_IMP_COMMENTS = 7843,
    IDC_IMP_SCALE1 = 7844,
    IDC_IMP_XCOLUMN = 7845,
    IDC_IMP_COLUMN1 = 7846,
    IDC_IMP_COLUMN2 = 7847,
    IDC_IMP_ANGLE = 7848,
    IDC_IMP_FILEINFO = 7849,
    IDC_IMP_INCREMENT = 7850,
    IDC_IMP_START = 7851,
    IDC_IMP_SCALE2 = 7852,
    IDC_IMP_ENERGY = 7853,
    IDC_IMP_IGNORE = 7854,
    IDC_IMP_DECIMAL = 7857,
    IDC_IMP_LAYOUT = 7860,
    IDC_IMP_FORM = 7865,
    IDC_IMP_UNIT = 7868,
    IDC_IMP_TYPE1 = 7880,
    IDC_IMP_TYPE2 = 7905,
};

class ImportDialog : public HDialog {
public:
    // templateId: kMeasurementImportTemplate for measurements, kReferenceImportTemplate
    // for reference data (one data-type radio, no photon energy).
    ImportDialog(win::Window* parent, SpectrumImportSettings& settings, const char* fileName,
                 int templateId = kMeasurementImportTemplate);
    VQ_DECLARE_RESPONSE_TABLE(ImportDialog);

protected:
    void SetupWindow() override;
    bool CanClose() override;
    void CmChoice() { UpdateEnabling(); }
    void CmUnit(win::UINT) { UpdateEnabling(); }
    void CmFileInfo();

private:
    void UpdateEnabling();

    SpectrumImportSettings& settings_;
    std::string fileName_;
    bool reference_;
    int32_t comments_;
    int32_t columns_[3];
    double scale_[2], start_, increment_, energy_, angle_;
    int16_t layout_, decimal_, form_, unit_, type_[2];
    S32Edit* commentEdit_;
    S32Edit* columnEdit_[3];
    DblEdit* scaleEdit_[2];
    DblEdit* startEdit_;
    DblEdit* incrementEdit_;
    DblEdit* energyEdit_;
    DblEdit* angleEdit_;
    RadioGroup* layouts_;
    RadioGroup* decimals_;
    RadioGroup* forms_;
    RadioGroup* units_;
    RadioGroup* types_[2];
};

class PdsImportDialog : public HDialog {
public:
    PdsImportDialog(win::Window* parent, PdsImportSettings& settings, const char* fileName);
    VQ_DECLARE_RESPONSE_TABLE(PdsImportDialog);

protected:
    bool CanClose() override;
    void CmFileInfo();

private:
    PdsImportSettings& settings_;
    std::string fileName_;
    int32_t comments_;
    double factor_;
    int16_t decimal_, type_;
    S32Edit* commentEdit_;
    DblEdit* factorEdit_;
    RadioGroup* decimals_;
    RadioGroup* types_;
};

// "&Datei-Info anzeigen" of the import dialogs: the file information of the
// file being imported.
void ShowImportFileInfo(win::Window* owner, const std::string& fileName);

class DatLdr;

inline constexpr int kDefineTemplate = 7839;

// ImportDialog's variant "Messung importieren / definieren" over a measurement
// record: per present series its data type (the last position drops it) and a
// factor, the angle of incidence and the photon energy.
class DefineDialog : public HDialog {
public:
    DefineDialog(win::Window* parent, DatLdr& record);
    VQ_DECLARE_RESPONSE_TABLE(DefineDialog);

protected:
    void SetupWindow() override;
    bool CanClose() override;

private:
    DatLdr& record_;
    int32_t series_;
    double scale_[2] = {1.0, 1.0};
    double energy_, angle_;
    int16_t type_[2];
    int16_t unit_; // shown only: the abscissa stays as measured
    DblEdit* scaleEdit_[2];
    DblEdit* energyEdit_;
    DblEdit* angleEdit_;
    RadioGroup* types_[2];
    RadioGroup* units_;
};
