// The distortion-correction template commands of the image window.
#pragma once

enum : int {
    CM_BV_COPYDISTORTION = 18070,          // "&Verzeichnungskorrekturvorlage"
    CM_BV_PASTEDISTORTION = 18071,         // "Vorlage &einfügen"
    CM_BV_APPLYDISTORTION = 18072,         // "Vorlage auf die Bilderliste &anwenden"
    CM_BV_DISTORTIONFROMPAIRS = 18073,     // "Vorlage aus einer &Sternpaarliste ..."
    CM_BV_DISTORTIONFROMALIGNMENT = 18074, // "&Vorlage aus einer Bildausrichtung erzeugen"
    CM_BV_REMOVEDISTORTION = 18075,        // "Korrektur aus der Bilderliste ent&fernen"
};
