// Saving a master dark or flat into its own file, its weight and description,
// and whether it is also stored in the image-processing file.
#pragma once

#include <cstdint>
#include <string>

class ImageWindow;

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

// Runs one of the commands above; false for other ids.
bool MasterFileCommand(ImageWindow& view, int32_t id);
// The name the save dialog proposes from its last name for a master of the weight:
// trailing digits of the base name (never its first character) go, with a '-',
// '_' or "_S" before them, "_S<weight>" is appended and the extension dropped.
std::string ProposeMasterName(const std::string& lastName, int32_t weight);
// Writes the master into a file the user chooses (a 16-bit FITS image, made
// complete beside the old file before it replaces it); the file becomes the
// master's path. False when nothing was saved.
bool SaveMaster(ImageWindow& view, int32_t kind);
