// The questions of loading reference optical data asked over a dialog of the
// optics window (the substrate dialog, the layer reference dialog).
#pragma once

#include "optics/reference_loading.h"
#include "platform/qt/window.h"

#include <string>

namespace win {
class ComboBox;
}

// The questions of loading a reference (record number, angle, notes), asked
// over a dialog.
class DialogReferenceHost : public ReferenceLoadHost {
public:
    explicit DialogReferenceHost(win::Window& owner) : owner_(owner) {}
    // "Referenzdaten im Textformat laden" for a reference text file.
    bool RunReferenceImport(SpectrumImportSettings& settings, const char* name) override;
    bool AskRecord(const char* title, const char* text, int32_t count, int32_t& number) override;
    bool AskAngle(const char* title, const char* text, double& angle) override;
    void Message(const char* title, const char* text) override;

private:
    win::Window& owner_;
};

// Fills a dialog's list with the descriptions of the standard reference file;
// a file that cannot be read shows its name and error as the only entry. True
// when the file's references were listed.
bool FillStandardReferenceList(win::ComboBox& list, const std::string& standardFile);
