// The Script menu of the image window: each entry runs a command file shipped
// with the program under a fixed name in the command window (which asks for the
// file when it cannot find it); "Script-Datei auswählen" lets the user choose.
#include "image/window/script/window_script.h"
#include "shell/client/velquo.h"
#include "shell/shell_messages.h"

#include <cstdint>

namespace {

struct ScriptEntry {
    win::UINT id;
    const char* file;
};

constexpr ScriptEntry kScripts[] = {
    {18471, "Bild-Lupe.dcm"},
    {18472, "Flatkombination.dcm"},
    {18473, "Pattern-Noise.dcm"},
    {18474, "GraXpert.dcm"},
    {18480, "Rejection-Inspector.dcm"},
    {18481, "RGB-Align.dcm"},
    {18482, "Bild-Schnitte.dcm"},
    {18483, "CalibRGB.dcm"},
    {18484, "Digitize.dcm"},
    {18485, "BadPixel.dcm"},
    {18486, "CameraTemp.dcm"},
    {18487, "Noise.dcm"},
    {18488, "ColorExport.dcm"},
    {18489, "BgndColor.dcm"},
    {18490, "Raw-Histo.dcm"},
    {18491, "Raw-Statistik.dcm"},
    {18492, "RAW-Gain.dcm"},
    {18493, "Oiii-Aufbereitung.dcm"},
    {18494, nullptr}, // the user chooses the file
    {18495, "Blink.dcm"},
    {18496, "Streifenkorrektur.dcm"},
    {18497, "Starnet.dcm"},
    {18498, "Raw-Fourier.dcm"},
    {18499, "Eckenmosaik.dcm"},
};

} // namespace

void RunScriptMenuEntry(Velquo& client, win::UINT id) {
    for (const ScriptEntry& e : kScripts)
        if (e.id == id) {
            // The names are constant texts: they outlive the posted message.
            client.Post(shell::WM_RUNCOMMANDTEXT, 0, reinterpret_cast<win::LPARAM>(e.file));
            return;
        }
}
