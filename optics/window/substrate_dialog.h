// SubstratDialog "Basisdaten, Substrat": the substrate's constant index,
// transmission or reference (standard reference file or another file), its
// thickness, the ambient indexes of both series, the angle of incidence, the
// photon energy of time and angle series, the substrate corrections of the
// measured series, the layer model switch, the substrate modelling and the
// resampling request. OK applies everything to the evaluation; a wrong number
// or a reference that cannot be loaded keeps the dialog open.
#pragma once

#include "uikit/dialogs/hdialog.h"

#include <cstdint>
#include <memory>
#include <string>

class DblEdit;
class FileComboBox;
class ProfileKey;
class RadioGroup;
class DialogReferenceHost;
class TrnFrame;

inline constexpr int kSubstrateTemplate = 8810;
enum : int {
    IDC_SUB_T = 8811,
    IDC_SUB_N = 8812,
    IDC_SUB_AMBIENT1 = 8813,
    IDC_SUB_AMBIENT2 = 8814,
    IDC_SUB_RESAMPLE = 8815,
    IDC_SUB_REFLECTION1 = 8816,
    IDC_SUB_REFLECTION2 = 8817,
    IDC_SUB_INFO = 8818,
    IDC_SUB_THICKNESS = 8819,
    IDC_SUB_STANDARDLIST = 8820,
    IDC_SUB_CHANGESTANDARD = 8821,
    IDC_SUB_ABSORPTION1 = 8822,
    IDC_SUB_ABSORPTION2 = 8823,
    IDC_SUB_ENERGY = 8824,
    IDC_SUB_ANGLE = 8825,
    IDC_SUB_MULTILAYER = 8827,
    IDC_SUB_SOURCE = 8830,
    IDC_SUB_FILE = 8837,
    IDC_SUB_BROWSE = 8838,
    IDC_SUB_MODELLING = 8840,
};
inline constexpr const char* kStandardReferenceValue = "SubRefStd";
inline constexpr const char* kStandardReferenceDefault = "velquo.ord";
inline constexpr const char* kReloadReferenceQuestion =
    "Sollen die Referenzdaten erneut aus der angegebenen Datei geladen werden?";

class SubstratDialog : public HDialog {
public:
    explicit SubstratDialog(TrnFrame* frame);
    ~SubstratDialog() override;
    VQ_DECLARE_RESPONSE_TABLE(SubstratDialog);

    // The substrate source chosen: 0 index, 1 transmission, 2 standard file, 3 file.
    int Source() const;

protected:
    void SetupWindow() override;
    bool CanClose() override;

    void CmSource() { UpdateEnabling(true); }
    void CmBoxes() { UpdateEnabling(false); }
    void CmBrowse();
    void CmChangeStandard();

private:
    // The standard file's references into the list; false (the error text in the
    // list, the choice disabled) when the file cannot be read.
    bool FillStandardList();
    void UpdateEnabling(bool focusChoice);
    bool Checked(int id) const;
    // Loads the chosen reference into the substrate; false with the error shown.
    bool LoadChosenReference(int source);

    TrnFrame* frame_;
    std::unique_ptr<ProfileKey> key_;
    std::unique_ptr<DialogReferenceHost> host_;
    std::string standardFile_;
    bool standardOk_ = false;
    int16_t source_ = 0;
    int16_t modelling_ = 0;
    double n_, t_, thickness_, ambient_[2], angle_, energy_;
    RadioGroup* sources_;
    RadioGroup* modes_;
    DblEdit* nEdit_;
    DblEdit* tEdit_;
    DblEdit* thicknessEdit_;
    DblEdit* ambientEdit_[2];
    DblEdit* angleEdit_;
    DblEdit* energyEdit_;
    FileComboBox* files_;
};
