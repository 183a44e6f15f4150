// Fonts whose family names hold the words of font styles ("Semibold", "Extra
// Bold"), as common fonts of desktops and documentation packages name them.
// Linked into tests only: the window tests run with them installed, so a check
// that judged the names of installed fonts as the program's own words fails on
// every machine, not only on one that has such fonts.
#pragma once

#include <QString>
#include <QStringList>

namespace testing_support {

// The family names of the fonts AddFontsNamedLikeStyles makes.
QStringList FamiliesNamedLikeStyles();

// Makes a font file for each of FamiliesNamedLikeStyles from a font of the
// system (DejaVu Sans or Liberation Sans) with its names changed, in a folder of
// the test run's own, and adds them to the application's fonts. Returns the
// families the font database then knows; none when no source font was found.
QStringList AddFontsNamedLikeStyles();

// A copy of the TrueType or OpenType font `font` whose name table gives the
// family `family` in the style "Regular"; empty when `font` is not such a font.
QByteArray FontWithFamilyName(const QByteArray& font, const QString& family);

} // namespace testing_support
