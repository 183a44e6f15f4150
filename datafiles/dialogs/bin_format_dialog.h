// BinFmtDialog edits the raw binary format of an import (start position, element
// type, number and spacing of the values, the field they go to) and refuses a
// range that does not lie inside the file.
#pragma once

#include "datafiles/dialogs/datafiles_resources.h"
#include "datafiles/random_file.h"
#include "uikit/dialogs/hdialog.h"

#include <cstdint>
#include <string>

class S32Edit;

inline constexpr int kBinFormatTemplate = 15700;
inline constexpr int32_t kBinFormatHelpId = 7706;
inline constexpr int IDC_BIN_FORMAT_GROUP = 15702;
inline constexpr int IDC_BIN_BYTE = 15703; // to 15708: Byte, Wort, Long, Float, Double, Long Double
inline constexpr int IDC_BIN_SIGNED = 15709;
inline constexpr int IDC_BIN_OFFSET = 15710;
inline constexpr int IDC_BIN_COUNT = 15711;
inline constexpr int IDC_BIN_GAP = 15712;
inline constexpr int IDC_BIN_TARGET_GROUP = 15713;
inline constexpr int IDC_BIN_TARGET_X = 15714; // 15715 Y, 15716 Z
inline constexpr int IDC_BIN_INSPECT = 15717;
inline constexpr int IDC_BIN_LENGTH = 15718;

class BinFmtDialog : public HDialog {
public:
    // fileLength below 0: no file (no range check, inspection disabled); the
    // name is needed for the inspection. The format is changed only by OK.
    BinFmtDialog(win::Window* parent, BinImportFormat* format, int64_t fileLength,
                 const char* fileName);

    VQ_DECLARE_RESPONSE_TABLE(BinFmtDialog);

protected:
    void SetupWindow() override;
    bool CanClose() override;

private:
    void FormatClicked(win::UINT id);
    void TargetClicked(win::UINT id);
    void Inspect();
    void ChooseFormat(int32_t choice);
    int32_t ChosenFormat() const;

    BinImportFormat* format_;
    BinImportFormat edited_;
    int64_t fileLength_;
    std::string fileName_;
    S32Edit* offsetEdit_;
    S32Edit* countEdit_;
    S32Edit* gapEdit_;
};

// Runs the dialog modally; 1 for OK, else 0.
int RunBinFmtDialog(win::Window* parent, BinImportFormat* format, int64_t fileLength,
                    const char* fileName);
