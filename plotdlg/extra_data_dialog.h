// ExtraDataDialog, the six extra data fields of a curve: the arrays that give
// error bars and vectors their values, filled from a data set or the clipboard,
// shown, copied and deleted.
#pragma once

#include "plotdlg/diagram_dialog.h"

#include <cstdint>
#include <string>

class Arry;
class Check16;
class CrvBox;
class Curve;
class RadioGroup;
class U32Edit;

inline constexpr int kExtraDataDialogTemplate = 2570;
inline constexpr int32_t kExtraDataDialogHelp = 4445;

// Flags of ExtraDataRequest.
enum : uint32_t {
    kExtraCheckOnClose = 1, // the chosen data are checked against the curve
    kExtraChooseSource = 2, // the dialog chooses a source ("Als Quelle auswählen")
    kExtraSetArrayMode = 4, // a field that receives an array switches to mode 3
};

// What a caller asks of the dialog: the field (-1 none; on closing the field
// chosen), the curve (negative c preselects curve -1 - c and leaves the box
// enabled; else the curve is fixed) and the flags.
struct ExtraDataRequest {
    int32_t field = -1;
    int32_t curve = -1;
    uint32_t flags = 0;
};

// The text of field button i (0 .. 5): "&1. Datenfeld { -X}" and so on, with
// " <...>" when the field holds data.
std::string ExtraFieldButtonText(int32_t field, bool filled);
// The description of a field's array: "(leer)", or "[Referenz auf ]%dD Datenfeld"
// with " [%d]" for each dimension.
std::string ExtraArrayDescription(const Arry* array);
// Whether a candidate array fits the curve's field along `axis`: the curve has
// no data there, the shapes are equal, or (X and Y of three-dimensional data)
// its shape equals the curve's Z.
bool ExtraArrayFits(const Curve& curve, int32_t axis, const Arry& candidate);

class ExtraDataDialog : public DiagramDialog {
public:
    ExtraDataDialog(win::Window* parent, Diagram* diagram, ExtraDataRequest* request,
                    const char* title);

    void LoadValues() override {}
    bool StoreValues() override;
    // Reads a source (1 the data set, 2 the clipboard); quiet shows no message.
    bool ReadSource(int32_t source, bool quiet);
    // 0 copy from the data set, 1 reference it, 2 paste from the clipboard.
    void Assign(int32_t how);
    Curve* EditedCurve() const { return curve_; }
    // The selected field in displayed directions.
    int32_t Field() const;
    uint32_t FitMask(int32_t source) const { return source == 1 ? setMask_ : clipMask_; }

protected:
    void SetupWindow() override;
    bool EvCommand(win::UINT id, win::HWND control, win::UINT notifyCode) override;

private:
    void LoadCurve();
    void LoadField();
    void DeleteField();
    void CopyField();
    uint32_t Fitting(const Arry* const candidates[3], bool onlyFitting) const;

    std::string title_;
    ExtraDataRequest* request_;
    Curve* curve_ = nullptr;
    uint32_t state_ = 0;
    uint32_t setMask_ = 0;
    uint32_t clipMask_ = 0;
    int32_t setCount_ = 0;
    CrvBox* box_;
    RadioGroup* fields_;
    U32Edit* setNumber_;
    RadioGroup* setField_;
    RadioGroup* clipField_;
    Check16* onlyFitting_;
};

// Moves the array of the curve's field (displayed directions) into a data set
// the user chooses through the client, named by the format with the curve's
// name; with the reference option the field then shares that set's array. The
// client's refusal shows "Datentransfer nicht möglich!". False when nothing moved.
bool MoveExtraArrayOut(win::Window* window, Diagram& diagram, Curve& curve, int32_t field,
                       const char* nameFormat);

// Runs the dialog modal with the mode word; the request may be null.
int32_t RunExtraDataDialog(win::Window* owner, Diagram* diagram, ExtraDataRequest* request,
                           const char* title, uint32_t modeWord);
int32_t ManageExtraData(PlotWindow& window);
