// The commands of a master dark's or flat's file: its weight and description,
// whether it is also stored in the image-processing file, and the name proposed
// when it is saved into its own file (SaveMaster in master_commands.h).
#pragma once

#include <cstdint>
#include <string>

struct MasterFrame;
namespace win {
class Window;
}

enum : int {
    CM_BV_SAVEDARK = 18325,      // "Master-Dark auslagern (&speichern)..."
    CM_BV_DARKWEIGHT = 18326,    // "&Gewicht des Master-Dark definieren"
    CM_BV_DARKTEXT = 18327,      // "Bes&chreibung des Master-Dark bearbeiten"
    CM_BV_DARKSTOREALSO = 18328, // "Master-Dark zusätzlich auch mit Auswertungen speichern"
    CM_BV_SAVEFLAT = 18416,
    CM_BV_FLATWEIGHT = 18417,
    CM_BV_FLATTEXT = 18418,
    CM_BV_FLATSTOREALSO = 18419,
};

// The kind of master a command above works on: kMasterFlat or kMasterDark.
int32_t MasterFileKind(int32_t id);
// Runs one of the commands above but the saving on the master of its kind;
// `owner` is the parent of its dialog. True when the master changed (the window
// is then marked modified); false when a dialog was cancelled, for the saving
// and for other ids.
bool EditMasterCommand(win::Window& owner, MasterFrame& master, int32_t id);
// The name the save dialog proposes from its last name for a master of the weight:
// trailing digits of the base name (never its first character) go, with a '-',
// '_' or "_S" before them, "_S<weight>" is appended and the extension dropped.
std::string ProposeMasterName(const std::string& lastName, int32_t weight);
