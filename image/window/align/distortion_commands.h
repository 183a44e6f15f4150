// The distortion-correction template commands of the image window.
#pragma once

#include <cstdint>

class ImageDocument;
namespace win {
class Window;
struct CommandEnabler;
} // namespace win

enum : int {
    CM_BV_COPYDISTORTION = 18070,          // "&Verzeichnungskorrekturvorlage"
    CM_BV_PASTEDISTORTION = 18071,         // "Vorlage &einfügen"
    CM_BV_APPLYDISTORTION = 18072,         // "Vorlage auf die Bilderliste &anwenden"
    CM_BV_DISTORTIONFROMPAIRS = 18073,     // "Vorlage aus einer &Sternpaarliste ..."
    CM_BV_DISTORTIONFROMALIGNMENT = 18074, // "&Vorlage aus einer Bildausrichtung erzeugen"
    CM_BV_REMOVEDISTORTION = 18075,        // "Korrektur aus der Bilderliste ent&fernen"
};

// What a command leaves to the window: the template entered into the list's
// entries, with a new automatic alignment (realign) or as it is, the master's
// entry too (withMaster).
struct DistortionFollowUp {
    bool incorporate = false;
    bool realign = false;
    bool withMaster = false;
};

// Runs one of the commands above on the document; `owner` is the parent of the
// boxes and dialogs and holds the clipboard, `frame` (null: none) names the
// window in the copied template's title.
DistortionFollowUp DistortionCommand(ImageDocument& doc, win::Window& owner, win::Window* frame,
                                     int32_t id);
// Enables the commands above by the document's template and list.
void EnableDistortionCommand(ImageDocument& doc, win::CommandEnabler& ce);
// Enters the document's template into the list's entries without a new
// alignment (the master's entry too with `withMaster`); nothing without one.
void ApplyDistortionToList(ImageDocument& doc, bool withMaster);
