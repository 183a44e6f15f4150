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

// With the caller judging kinds itself, a dot followed by a word that names a
// kind stays as typed; digits after a dot are still part of the name.
TEST(SaveNameWithOfferedExtension, KindWordsStayForACallerThatJudgesThem) {
    struct Case {
        const char* typed;
        const char* expected;
    };
    const Case cases[] = {
        {"/h/bild.gif", "/h/bild.gif"},
        {"/h/bild.jpeg", "/h/bild.jpeg"},
        {"/h/film.mp4", "/h/film.mp4"},
        {"/h/Messung_17.12.2026", "/h/Messung_17.12.2026.png"},
        {"/h/Spektrum_2.5mm", "/h/Spektrum_2.5mm.png"},
        {"/h/Probe_v1.5", "/h/Probe_v1.5.png"},
        {"/h/a.b c", "/h/a.b c.png"},
        {"/h/bild.png", "/h/bild.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(win::SaveNameWithOfferedExtension(c.typed, kMetafileAndPng, "png", true),
                  c.expected)
            << c.typed;
}

// What a save dialog's field holds is one name: quotes around the whole are
// dropped, any others are part of it, and the dialog's folder goes in front
// of a name without one.
TEST(TypedSaveName, QuotesNeverMakeSeveralFiles) {
    struct Case {
        const char* typed;
        const char* expected;
    };
    const Case cases[] = {
        {"\"f5.fits\" \"z.fits\"", "/bilder/\"f5.fits\" \"z.fits\""},
        {"\"f5.fits\"", "/bilder/f5.fits"},
        {"  \"name mit blank\"  ", "/bilder/name mit blank"},
        {"\"/anderswo/x.dim\"", "/anderswo/x.dim"},
        {"/anderswo/\"a\" \"b\"", "/anderswo/\"a\" \"b\""},
        {"say \"hi\"", "/bilder/say \"hi\""},
        {"\"\"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(win::TypedSaveName(c.typed, "/bilder"), c.expected) << c.typed;
}

} // namespace
