// The names a save dialog gives back: a dot in a typed name is part of the name
// unless an extension the dialog offers follows it.
#include "platform/qt/file_dialog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* kMetafileAndPng =
    "Windows Metafile(*.wmf, *.emf)|*.wmf;*.emf|PNG-Bild (*.png)|*.png|Alle Dateien   (*.*)|*.*|";

TEST(SaveNameWithOfferedExtension, KeepsOfferedExtensionsAndAddsTheChosenOneToOtherDots) {
    struct Case {
        const char* typed;
        const char* extension; // of the chosen filter
        const char* expected;
    };
    const Case cases[] = {
        {"/h/Messung_17.12.2026", "png", "/h/Messung_17.12.2026.png"},
        {"/h/Spektrum_2.5mm", "png", "/h/Spektrum_2.5mm.png"},
        {"/h/Probe_v1.5", "emf", "/h/Probe_v1.5.emf"},
        // Extensions of any kind the dialog offers are the person's choice.
        {"/h/bild.png", "emf", "/h/bild.png"},
        {"/h/bild.PNG", "emf", "/h/bild.PNG"},
        {"/h/seite.wmf", "png", "/h/seite.wmf"},
        {"/h/v1.5/seite.emf", "png", "/h/v1.5/seite.emf"},
        // No dot in the name: the dialog's own rule adds the extension.
        {"/h/v1.5/seite", "png", "/h/v1.5/seite"},
        {"/h/seite.", "png", "/h/seite.png"},
        // A kind the dialog does not offer is part of the name.
        {"/h/seite.jpg", "png", "/h/seite.jpg.png"},
        // Without an extension to add the name stays as typed.
        {"/h/Probe_v1.5", "", "/h/Probe_v1.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(win::SaveNameWithOfferedExtension(c.typed, kMetafileAndPng, c.extension),
                  c.expected)
            << c.typed;
}

} // namespace
