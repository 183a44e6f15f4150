// RefFileDialog "Referenzdaten für eine Schicht laden": a layer's own n,k
// reference chosen from the standard reference file (by its description) or
// read from another file (asking for the record). OK loads it into the layer's
// reference; a reference that cannot be loaded keeps the dialog open with the
// previous one unchanged.
#pragma once

#include "uikit/dialogs/hdialog.h"

#include <memory>
#include <string>

class DialogReferenceHost;
class FileComboBox;
class OpticsEvaluation;
class OptikRef;
class ProfileKey;
class RadioGroup;
class ReferenceLoadHost;
class TrnFrame;

inline constexpr int kRefFileTemplate = 8850;
enum : int {
    IDC_REF_STANDARDLIST = 8820,
    IDC_REF_CHANGESTANDARD = 8821,
    IDC_REF_SOURCE = 8830,
    IDC_REF_FILE = 8837,
    IDC_REF_BROWSE = 8838,
};

// A layer's own n,k reference read from a file of the user's (chosen in the
// dialog or dropped on the n,k table): the file is identified first, so text
// columns serve too, and a container of several references asks for the
// record, preset to the reference's own when the file is its source. An error
// text, null on success, "" when the user cancelled; the reference changes
// only on success.
const char* LoadLayerReferenceFile(OpticsEvaluation& eval, OptikRef& reference,
                                   const std::string& name, ReferenceLoadHost& host);

class RefFileDialog : public HDialog {
public:
    RefFileDialog(win::Window* parent, TrnFrame* frame, OptikRef* reference);
    ~RefFileDialog() override;
    VQ_DECLARE_RESPONSE_TABLE(RefFileDialog);

    // 0 the standard reference file, 1 another file.
    int Source() const;

protected:
    void SetupWindow() override;
    bool CanClose() override;

    void CmSource() { UpdateEnabling(true); }
    void CmBrowse();
    void CmChangeStandard();

private:
    bool FillStandardList();
    void UpdateEnabling(bool focusChoice);

    TrnFrame* frame_;
    OptikRef* reference_;
    std::unique_ptr<ProfileKey> key_;
    std::unique_ptr<DialogReferenceHost> host_;
    std::string standardFile_;
    bool standardOk_ = false;
    RadioGroup* sources_;
    FileComboBox* files_;
};
