// The "Bilderliste" commands of the image window that work on the whole list.
#pragma once

enum : int {
    CM_BV_REMOVEUNMARKED = 18143,   // "&Nicht markierte Einträge entfernen"
    CM_BV_REMOVEMISSING = 18144,    // "Einträge zu &fehlenden Dateien entfernen"
    CM_BV_REMOVEALL = 18145,        // "Alle Einträge entfernen"
    CM_BV_REMOVEDUPLICATES = 18146, // "&Doppelte Einträge entfernen"
    CM_BV_REMOVERANGE = 18147,      // "&Bereich von...bis entfernen"
    CM_BV_REMOVEDEVIATION = 18148, // "Einträge zu &hoher Abweichung entfernen, Dateien löschen ..."
    CM_BV_REMOVEUNALIGNED = 18149, // "Nicht &ausgerichtete Einträge entfernen, Dateien löschen ..."
    CM_BV_MARKALL = 18157,         // "Alle Einträge &markieren"
    CM_BV_UNMARKALL = 18158,       // "Alle Einträge a&bschalten"
    CM_BV_RESETALL = 18159,        // "Alles &zurücksetzen"
    CM_BV_SELECTDEVIATION = 18163, // "Auswahl nach Abwei&chung"
    CM_BV_SELECTSHIFT = 18164,     // "Auswahl nach &Verschiebung"
    CM_BV_SELECTROTATION = 18165,  // "Auswahl nach R&otation"
    CM_BV_INVERTMARKS = 18167,     // "Auswahl &umkehren"
    CM_BV_RESETSIZES = 18168,      // "Bild&größeninformationen zurücksetzen"
    CM_BV_RESTOREORDER = 18169,    // "&Reihenfolge wiederherstellen"
    CM_BV_FIXORDER = 18170,        // "Rei&henfolge fixieren"
    CM_BV_EVALUATEMATCHES = 18171, // "Auswahlkriterien für &automatische Ausrichtung"
};

enum : int {
    CM_BV_EDITLIST = 18129, // "Bilder-&Liste bearbeiten...\tStrg+L"
};
inline constexpr int kImageListDialog = 18740;
// The list dialog's context menu.
inline constexpr int kImageListMenu = 17815;
