// "&Bayer-Bild erzeugen...": a colour image turned into the Bayer mosaic a
// sensor with the chosen matrix would have recorded.
#pragma once

class ImageWindow;

enum : int {
    CM_BV_BAYERENCODE = 18445, // "&Bayer-Bild erzeugen..."
};

// Asks the matrix and the options ("Bayer-Bild aus RGB rekonstruieren") and
// shows the mosaic, made from the image as the display settings render it or
// from the image itself cut to the active section, here or in a new window.
void CmBayerEncode(ImageWindow& view);
