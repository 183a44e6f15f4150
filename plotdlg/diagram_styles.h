// New diagrams from stored styles and template files: the builder that makes a
// diagram from a style section ("Diag2D" or "Diag3D"), the dialog that asks for
// the kind of a new diagram, template diagrams read from plot files, and data
// sets made into curves of a diagram.
#pragma once

#include "uikit/dialogs/hdialog.h"

#include <cstdint>

class Diagram;
class FileDialogData;
class ProfileKey;
class RadioGroup;
class V16Check;

// The dialog "Diagramm erzeugen" and its controls.
inline constexpr int kDiagStyleTemplate = 1400;
inline constexpr int32_t kDiagStyleHelp = 4525;
inline constexpr int IDC_STYLE_LOAD_TEMPLATE = 1401;
inline constexpr int IDC_STYLE_CONTOUR = 1402;
inline constexpr int IDC_STYLE_TYPE = 1405; // buttons 1406 "&2D", 1407 "&3D", 1408 "3D &Draufsicht"
inline constexpr int IDC_STYLE_FORM = 1409; // buttons 1410 standard, 1411 one axis group

// Forms of a style.
inline constexpr int32_t kStyleStandard = 0; // as the section stores it
inline constexpr int32_t kStyleSimple = 1;   // one axis group

// What a template diagram is read with: its settings, axes and curve template.
inline constexpr uint32_t kTemplateReadFlags = 133;
inline constexpr const char* kTemplateCaption = "Vorlage für ein Diagramm auswählen (*.dgm)";

// A new diagram of type 2, 3 or 4 (contour) in the form, with position, size,
// view angle and axes from the section where it holds them. Missing values keep
// the defaults; without a section the type's built-in axes are made. For every
// axis group from 1 on, X (and in 3-D and contour diagrams Y) follows the axis
// of its kind in group 0, whatever the section says. Null when out of memory.
Diagram* CreateDiagramFromStyle(int32_t type, int32_t form, const ProfileKey* section);

// "Diagramm erzeugen": the type (preselected from `type`), the form, a contour
// flag of the caller (only with "3D &Draufsicht") and "&Vorlage laden". Closing
// with Ok leaves the new diagram (owned by the caller) in *result; without free
// choice a 2-D request allows only 2-D and a 3-D or contour request only 3-D and
// contour.
class DiagStyleDialog : public HDialog {
public:
    DiagStyleDialog(win::Window* parent, Diagram** result, int32_t type, int16_t* contour,
                    bool freeChoice);
    VQ_DECLARE_RESPONSE_TABLE(DiagStyleDialog);

protected:
    void SetupWindow() override;
    bool CanClose() override;

private:
    void CmLoadTemplate();

    Diagram** result_;
    int32_t type_;
    int16_t* contour_;
    bool freeChoice_;
    RadioGroup* types_;
    RadioGroup* forms_;
    V16Check* contourCheck_ = nullptr;
};

// Runs the dialog: the new diagram, or null when cancelled.
Diagram* RunDiagStyleDialog(win::Window* parent, int32_t type, int16_t* contour, bool freeChoice);

// A template diagram chosen in a file dialog (name preset when given) that
// starts in the working folder of "Diag2D" and leaves the chosen folder there;
// index as for ReadDiagramOfFile. Null when none was read.
Diagram* ChooseDiagramTemplate(win::Window* window, const char* name, int32_t index);

// Reads diagram `index` of the plot file the selection names with the read
// flags (1 axes, 2 curves, 4 curve template; the settings always): -1 asks
// which when the file holds several, below -1 the last. Errors are shown
// through the selection; null for them.
Diagram* ReadDiagramOfFile(FileDialogData& selection, uint32_t flags, int32_t index);

// Installs the builder, the dialog and the template choice into the plot
// windows; called once at start-up.
void InstallDiagramStyles();
