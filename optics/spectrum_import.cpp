// Probing spectrometer text files and merging what a probe found into the
// import settings.
#include "optics/spectrum_import.h"

#include "core/strings/one_line_name.h"
#include "datafiles/ascii_file.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// A point count read from a header: a whole number that arrays read from text
// can hold, else none (0), so that no count out of range reaches an integer.
int32_t PointCountFrom(double v) {
    // NaN fails the comparisons and becomes 0 too, so the cast receives a value it can represent.
    // It cuts a fraction: 401.7 gives 401.
    return v >= 0 && v <= double(kMaxTextValues) ? static_cast<int32_t>(v) : 0;
}

} // namespace

namespace {

// The numbers are the probe's unit codes, which UnitPosition uses as an index, so they must stay
// within 0 to 7. Synonyms share a code, as NM and NANOMETERS share 1. The entry with a null text
// ends the table, here and in the tables below.
const KeywordEntry kUnits[] = {
    {0, "EV"},
    {1, "NM"},
    {2, "ANGSTROM"},
    {3, "MICRON"},
    {4, "WAVENUMBER"},
    {4, "1/CM"},
    {5, "S"},
    {6, "MS"},
    {7, "DEG"},
    {0, "ELECTRONVOLTS"},
    {1, "NANOMETERS"},
    {2, "ANGSTROMS"},
    {3, "MICRONS"},
    {3, "MICROMETERS"},
    {4, "WAVENUMBERS"},
    {5, "SECONDS"},
    {6, "MILLISECONDS"},
    {7, "DEGREES"},
    {0, nullptr},
};
// The numbers are quantity codes. Merge may pack two of them into one value, so n = 0, k = 1 and
// the two eps codes 2 and 3 are tied to the combined cases in TypeForQuantity.
const KeywordEntry kColumnNames[] = {
    {0, "n"},        {1, "k"},    {2, "îr"},     {2, "eps_real"}, {3, "îi"},
    {3, "eps_imag"}, {11, "psi"}, {12, "delta"}, {0, nullptr},
};
// Labels as column headings write them, with the same unit codes as kUnits.
const KeywordEntry kAbscissaLabels[] = {
    {0, "(eV)"},          {1, "Wavelength (nm)"}, {4, "Wavenumber (cm-1)"},
    {2, "Angstroms (Å)"}, {0, nullptr},
};
// An entry of -1 is a label that is recognised but has no quantity code. As -1 is also the sign
// for no match, ReadColumns asks FindKeyword whether a label is there before it takes the code.
const KeywordEntry kQuantityLabels[] = {
    {4, "%T"},          {5, "T"},          {6, "%R"},
    {7, "R"},           {-1, "F(R)"},      {6, "Absolute %R"},
    {-1, "Log (F(R))"}, {-1, "Log (1/R)"}, {10, "Absorptivity"},
    {10, "Abs"},        {9, "Log (Abs)"},  {0, nullptr},
};
const KeywordEntry kEllipsometry[] = {{1, "; WAVELENGTH"}, {0, nullptr}};
// These numbers select the branch in ReadHashKeywords: 2, 3 and 4 are acted on, while the spectrum
// type and the date are passed over.
const KeywordEntry kHashSections[] = {
    {0, "SPECTRUM TYPE:"},    {1, "DATE:"}, {2, "COMMENTS:"}, {3, "UNIT:"},
    {4, "DATA DESCRIPTION:"}, {0, nullptr},
};
// The numbers are the cases of the field switch in ReadHashKeywords, except 4, which ends the
// header and is handled before it.
const KeywordEntry kHashFields[] = {
    {0, "FIRST POINT:"},    {1, "LAST POINT:"},
    {2, "INCREMENT:"},      {3, "NUMBER OF POINTS:"},
    {4, "DATA:"},           {5, "INCIDENCE ANGLE:"},
    {6, "KINETIC PERIOD:"}, {7, "KINETIC MEASUREMENT POSITION:"},
    {0, nullptr},
};
// One of these keywords at the start of the first line makes Identify choose the JCAMP reader. In
// ReadJcamp the numbers are the switch cases; keys without a case, such as ##DATE=, are passed
// over.
const KeywordEntry kJcamp[] = {
    {0, "##TITLE="},
    {1, "##JCAMP-DX="},
    {2, "##DATA TYPE="},
    {3, "##SAMPLE DESCRIPTION="},
    {4, "##SPECTROMETER/DATA SYSTEM="},
    {5, "##DATE="},
    {6, "##XUNITS="},
    {7, "##YUNITS="},
    {8, "##MAXY="},
    {9, "##MINY="},
    {10, "##XFACTOR="},
    {11, "##YFACTOR="},
    {12, "##FIRSTX="},
    {13, "##LASTX="},
    {14, "##NPOINTS="},
    {15, "##FIRSTY="},
    {16, "##XYDATA="},
    {17, "$$"},
    {0, nullptr},
};
const KeywordEntry kJcampOrdinates[] = {
    {5, "TRANSMITTANCE"},
    {7, "REFLECTANCE"},
    {8, "ABSORBANCE"},
    {0, nullptr},
};
const KeywordEntry kPeUvSections[] = {{0, "#GR"}, {1, "#DATA"}, {0, nullptr}};
const KeywordEntry kPeUvAbscissa[] = {{1, "NM"}, {4, "CM-1"}, {0, nullptr}};
// 13 is no quantity code of the other tables; ReadPeUv replaces it before it is stored.
const KeywordEntry kPeUvOrdinate[] = {{4, "%T"}, {8, "A"}, {6, "%R"}, {13, "NM"}, {0, nullptr}};

bool IsBlank(int32_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Moves the read position past the current token and the blanks behind it.
void SkipToken(TextLineReader& reader) {
    const char* s = reader.Line();
    int32_t p = reader.Position();
    // On a token this moves at least one character, which lets the scanning loops advance past
    // words they do not know.
    while (s[p] && !IsBlank(static_cast<unsigned char>(s[p])))
        ++p;
    reader.SetPosition(p);
    reader.SkipBlanks();
}

// A number at the read position (blanks before it skipped); the read
// position moves behind it.
bool NumberAt(TextLineReader& reader, double& value) {
    reader.SkipBlanks();
    const char* start = reader.Current();
    char* end = nullptr;
    value = std::strtod(start, &end);
    // strtod leaves end at start when there is no number; the read position then stays at the text
    // behind the blanks, so the caller can skip that token.
    if (end == start) return false;
    reader.SetPosition(reader.Position() + static_cast<int32_t>(end - start));
    return true;
}

// The read position is moved by this test, so callers set it back to 0 before they read the line
// again.
bool StartsWithNumber(TextLineReader& reader) {
    reader.SetPosition(0);
    reader.SkipBlanks();
    double v = 0;
    return reader.ReadNumber(&v, 0);
}

bool StartsWithHash(const char* line) {
    return line[0] == '#';
}

} // namespace

// Assigning a fresh object returns each member to its default, so one probe can identify several
// files in turn.
void SpectrumTextProbe::Reset() {
    *this = SpectrumTextProbe();
}

void SpectrumTextProbe::AppendTitle(const char* raw, const char* separator) {
    // A header of tab-separated column names ("lambda_nm<TAB>R") names the
    // spectrum with blanks between them.
    const std::string plain = OneLineName(raw);
    const char* text = plain.c_str();
    while (*text && IsBlank(static_cast<unsigned char>(*text)))
        ++text;
    size_t length = std::strlen(text);
    while (length > 0 && IsBlank(static_cast<unsigned char>(text[length - 1])))
        --length;
    // Blank text adds nothing, not even the separator, so a missing line leaves no stray comma in
    // the title.
    if (length == 0) return;
    size_t used = std::strlen(title);
    // The separator goes between parts, not before the first: "Film" followed by " A12 " with ", "
    // becomes "Film, A12". Both loops stop one character short of kTitleSize to keep room for the
    // closing zero, and text beyond that is cut.
    if (used > 0) {
        for (const char* s = separator; *s && used + 1 < kTitleSize; ++s)
            title[used++] = *s;
    }
    for (size_t i = 0; i < length && used + 1 < kTitleSize; ++i)
        title[used++] = text[i];
    title[used] = 0;
}

void SpectrumTextProbe::AddQuantity(int32_t q) {
    // Two bits of `found` record which slots are taken, because a stored -1 looks like an empty
    // slot. The labels %T and F(R) thus give 4 and -1, and a third label is dropped.
    if (!(found & 0x100)) {
        quantity[0] = q;
        found |= 0x100;
    } else if (!(found & 0x200)) {
        quantity[1] = q;
        found |= 0x200;
    }
}

void SpectrumTextProbe::NoteDataLine(TextLineReader& reader) {
    firstDataLine = reader.LineNumber();
    reader.SetPosition(0);
    double v = 0;
    reader.ReadNumber(&v, 0);
    // A first number without a decimal sign says nothing about the file, so an earlier value is
    // kept.
    if (reader.DecimalFound()) decimal = reader.DecimalFound();
}

int32_t SpectrumTextProbe::Identify(TextLineReader& reader) {
    Reset();
    reader.Rewind();
    // An empty file keeps the default format set by Reset.
    if (!reader.ReadLine()) return format;
    if (StartsWithHash(reader.Line())) {
        reader.SetPosition(0);
        // A leading # is shared by two formats; a JCAMP keyword on this first line decides between
        // them. The format stands even if the reader then finds no data.
        if (reader.FindKeyword(kJcamp) >= 0) {
            format = kFormatJcampDx;
            ReadJcamp(reader);
        } else {
            format = kFormatHashKeywords;
            ReadHashKeywords(reader);
        }
    } else if (MatchPrefixNoCase("PE UV", reader.Line())) {
        // ReadPeUv may have changed the title, unit and quantity before it fails. The copy undoes
        // that, and the first line is read again because ReadColumns starts on the line the reader
        // already holds.
        SpectrumTextProbe saved = *this;
        if (ReadPeUv(reader)) {
            format = kFormatPeUv;
        } else {
            *this = saved;
            reader.Rewind();
            reader.ReadLine();
            ReadColumns(reader);
        }
    } else {
        ReadColumns(reader);
    }
    // The clean values (the bits above 4) are the probe's own bookkeeping.
    found &= kFoundFirst | kFoundLast | kFoundIncrement;
    // This runs after the readers because it needs the complete title. The whole title must match;
    // further heading text joined to it would defeat the comparison.
    if (quantity[0] == -1 && quantity[1] == -1 && std::strcmp(title, "Merged spectral data") == 0)
        quantity[0] = kQuantityPercentT;
    return format;
}

void SpectrumTextProbe::ReadColumns(TextLineReader& reader) {
    format = kFormatColumns;
    do {
        // The first line that begins with a number ends the header; the lines above it are
        // searched for labels and title text.
        if (StartsWithNumber(reader)) {
            NoteDataLine(reader);
            // With no label at all the unit is guessed from the first value: 1.5 is taken as eV
            // and 25000 as a wavenumber, while 550 lies between the limits and leaves the unit
            // open.
            if (quantity[0] == -1 && quantity[1] == -1 && unit == -1) {
                reader.SetPosition(0);
                double v = 0;
                if (NumberAt(reader, v)) {
                    if (v < 10)
                        unit = kProbeEv;
                    else if (v > 3000)
                        unit = kProbeWavenumber;
                }
            }
            return;
        }
        reader.SetPosition(0);
        // In a do-while loop, continue still evaluates the condition, so a blank line moves on to
        // the next one.
        if (reader.SkipBlanks() == 0) continue;
        bool firstToken = true;
        bool firstMatched = false;
        while (reader.SkipBlanks() != 0) {
            int32_t value = 0;
            bool matched = true;
            // The tables are tried in a fixed order, and the first one that knows the text at the
            // read position wins.
            if (reader.FindKeyword(kQuantityLabels) >= 0) {
                AddQuantity(reader.MatchKeyword(kQuantityLabels));
            } else if (reader.FindKeyword(kColumnNames) >= 0) {
                AddQuantity(reader.MatchKeyword(kColumnNames));
            } else if ((value = reader.MatchKeyword(kAbscissaLabels)) >= 0 ||
                       (value = reader.MatchKeyword(kUnits)) >= 0) {
                unit = value;
            } else if (reader.MatchKeyword(kEllipsometry) >= 0) {
                unit = kProbeNm;
                quantity[0] = kQuantityPsi;
                quantity[1] = kQuantityDelta;
                // Both slots are marked as taken, so that later labels cannot replace psi and
                // delta through AddQuantity.
                found |= 0x300;
                double a = 0;
                // Words are skipped until a number turns up. A positive number becomes the angle;
                // if the line ends without a number the angle is 0. A number of 0 or less with
                // more text behind it leaves the angle alone.
                while (reader.SkipBlanks() != 0 && !NumberAt(reader, a))
                    SkipToken(reader);
                if (a > 0 || reader.SkipBlanks() == 0) angle = a;
            } else {
                matched = false;
            }
            if (firstToken) firstMatched = matched;
            firstToken = false;
            if (!matched) SkipToken(reader);
        }
        // The first token alone decides whether the line is a title. A line starting with an
        // unknown word joins the title whole, even if a unit further along was recognised as well.
        if (!firstMatched) AppendTitle(reader.Line(), "  ");
    } while (reader.ReadLine());
}

bool SpectrumTextProbe::ReadHashKeywords(TextLineReader& reader) {
    bool more = true;
    while (more) {
        const char* line = reader.Line();
        // Section headings begin with two # and fields with one; other lines are passed over here.
        if (line[0] != '#' || line[1] != '#') {
            more = reader.ReadLine();
            continue;
        }
        reader.SetPosition(2);
        reader.SkipBlanks();
        const int32_t section = reader.MatchKeyword(kHashSections);
        // The line below the heading is fetched before the branches. Each branch stops at the
        // first line it does not own, and the outer loop tests that line without reading on, so a
        // heading directly after a section is not lost.
        more = reader.ReadLine();
        if (section == 2) {
            while (more && !StartsWithHash(reader.Line())) {
                AppendTitle(reader.Line(), "  ");
                more = reader.ReadLine();
            }
        } else if (section == 3) {
            if (!more) break;
            reader.SetPosition(0);
            reader.SkipBlanks();
            const int32_t u = reader.MatchKeyword(kUnits);
            if (u >= 0) unit = u;
            more = reader.ReadLine();
        } else if (section == 4) {
            while (more && StartsWithHash(reader.Line()) && reader.Line()[1] != '#') {
                reader.SetPosition(0);
                while (reader.Current()[0] == '#')
                    reader.NextChar();
                reader.SkipBlanks();
                const int32_t field = reader.MatchKeyword(kHashFields);
                // A field's value stands on the line after its name, so the field number is kept
                // while the reader moves on.
                more = reader.ReadLine();
                if (!more) break;
                if (field == 4) {
                    reader.SetPosition(0);
                    // The line after DATA: names the columns. Unknown names are skipped, and the
                    // line after that is taken as the first line of data.
                    while (reader.SkipSeparators() != 0) {
                        const int32_t q = reader.MatchKeyword(kColumnNames);
                        if (q >= 0)
                            AddQuantity(q);
                        else
                            SkipToken(reader);
                    }
                    if (reader.ReadLine()) NoteDataLine(reader);
                    return true;
                }
                reader.SetPosition(0);
                double v = 0;
                const bool number = NumberAt(reader, v);
                // First point, last point and kinetic period are divided by this, which turns
                // milliseconds into seconds: 2500 becomes 2.5. The UNIT: section has to come
                // earlier in the file for that to take effect.
                const double perMs = unit == kProbeMilliseconds ? 1000.0 : 1.0;
                if (number) {
                    switch (field) {
                    case 0:
                        first = v / perMs;
                        found |= kFoundFirst;
                        break;
                    case 1:
                        last = v / perMs;
                        found |= kFoundLast;
                        break;
                    case 2:
                        increment = v;
                        found |= kFoundIncrement;
                        break;
                    case 3:
                        points = PointCountFrom(v);
                        break;
                    case 5:
                        angle = v;
                        break;
                    case 6:
                        increment = v / perMs;
                        found |= kFoundIncrement;
                        break;
                    case 7:
                        reader.SkipBlanks();
                        // A number followed by N is a wavelength in nm and is converted with 1240
                        // eV nm: 620 nm gives 2 eV. Anything else, including a zero, is stored as
                        // it stands.
                        if ((reader.Current()[0] == 'N' || reader.Current()[0] == 'n') && v != 0)
                            photonEnergy = 1240.0 / v;
                        else
                            photonEnergy = v;
                        break;
                    default:
                        break;
                    }
                }
                more = reader.ReadLine();
            }
        }
    }
    return false;
}

bool SpectrumTextProbe::ReadJcamp(TextLineReader& reader) {
    do {
        reader.SetPosition(0);
        reader.SkipBlanks();
        const int32_t key = reader.MatchKeyword(kJcamp);
        // This leaves the read position at the value behind the keyword, where each case picks it
        // up.
        reader.SkipBlanks();
        double v = 0;
        switch (key) {
        case 0:
        case 2:
        case 17:
            // Title, data type and $$ comments are joined into one title, in the order of the
            // file.
            AppendTitle(reader.Current(), "  ");
            break;
        case 6: {
            const int32_t u = reader.MatchKeyword(kUnits);
            if (u >= 0) unit = u;
            break;
        }
        case 7: {
            const int32_t q = reader.MatchKeyword(kJcampOrdinates);
            // An ordinate name missing from the table leaves the quantity unset, and Merge then
            // keeps the scale factor it had.
            if (q >= 0) quantity[0] = q;
            break;
        }
        case 10:
            if (NumberAt(reader, v)) xFactor = v;
            break;
        case 11:
            if (NumberAt(reader, v)) yFactor = v;
            break;
        case 12:
            if (NumberAt(reader, v)) {
                first = v;
                found |= kFoundFirst;
            }
            break;
        case 13:
            if (NumberAt(reader, v)) {
                last = v;
                found |= kFoundLast;
            }
            break;
        case 14:
            if (NumberAt(reader, v)) points = PointCountFrom(v);
            break;
        case 16:
            // Explicit pairs of abscissa and ordinate follow: the raster found
            // in the header does not describe them.
            if (MatchPrefixNoCase("(XY", reader.Current()))
                found &= ~(kFoundFirst | kFoundLast | kFoundIncrement);
            // The data begin on the line after ##XYDATA=, so header reading ends here, and keys
            // further down are not seen.
            if (reader.ReadLine()) NoteDataLine(reader);
            return true;
        default:
            break;
        }
    } while (reader.ReadLine());
    return false;
}

bool SpectrumTextProbe::ReadPeUv(TextLineReader& reader) {
    NewStr line5, line6, line8;
    bool ok = false;
    while (reader.ReadLine()) {
        const int32_t n = reader.LineNumber();
        // The title parts are found by line number and have no keyword. They are copied because
        // the next read replaces the reader's line.
        if (n == 5) line5.Assign(reader.Line());
        if (n == 6) line6.Assign(reader.Line());
        if (n == 8) line8.Assign(reader.Line());
        reader.SetPosition(0);
        reader.SkipBlanks();
        const int32_t section = reader.MatchKeyword(kPeUvSections);
        if (section == 0) {
            // #GR is followed by one line for the abscissa unit and one for the ordinate; if the
            // file ends in between, the loop stops and the function returns false.
            if (!reader.ReadLine()) break;
            reader.SetPosition(0);
            reader.SkipBlanks();
            const int32_t u = reader.MatchKeyword(kPeUvAbscissa);
            if (u >= 0) unit = u;
            if (!reader.ReadLine()) break;
            reader.SetPosition(0);
            reader.SkipBlanks();
            const int32_t q = reader.MatchKeyword(kPeUvOrdinate);
            // An ordinate given as NM is taken as percent reflectance.
            if (q == 13)
                quantity[0] = kQuantityPercentR;
            else if (q >= 0)
                quantity[0] = q;
        } else if (section == 1) {
            // Success depends on a number directly below #DATA; without it Identify falls back to
            // reading columns.
            if (reader.ReadLine() && StartsWithNumber(reader)) {
                NoteDataLine(reader);
                ok = true;
            }
            break;
        }
    }
    // The title is built after the loop from the three saved lines: "Film", "A12" and "x" give
    // "Film A12, x".
    title[0] = 0;
    AppendTitle(line5.Text(), " ");
    AppendTitle(line6.Text(), " ");
    AppendTitle(line8.Text(), ", ");
    return ok;
}

SpectrumImportSettings SpectrumImportSettings::Measurement() {
    SpectrumImportSettings s;
    // A column2 that is not negative makes Merge deal with a second data column.
    s.column2 = 3;
    s.type2 = -1;
    s.typeCount = 10;
    return s;
}

SpectrumImportSettings SpectrumImportSettings::Reference() {
    SpectrumImportSettings s;
    // As in Measurement, a column2 of 0 or more turns on the second-column handling in Merge.
    s.column2 = 3;
    s.type1 = 3;
    s.type2 = -2;
    s.typeCount = 7;
    return s;
}

int32_t UnitPosition(int32_t probeUnit) {
    // The dialog lists units in another order than the probe codes: NM (1) is position 0 and EV
    // (0) is position 3. Seconds and milliseconds share position 5. A code outside the table, such
    // as the -1 of an unknown unit, gives -1.
    static const int32_t positions[8] = {3, 0, 2, 1, 4, 5, 5, 6};
    return probeUnit >= 0 && probeUnit < 8 ? positions[probeUnit] : -1;
}

int32_t ImportUnitCode(int32_t position) {
    // A third numbering, indexed by dialog position: eV is probe code 0, position 3 and import
    // code 1. UnitPositionOfCode searches this table, so the codes must stay distinct for the way
    // back to work.
    static const int32_t codes[7] = {2, 3, 5, 1, 0, 6, 7};
    return position >= 0 && position < 7 ? codes[position] : -1;
}

int32_t ImportDataType(int32_t position, int32_t series) {
    // The two series share the types at positions 0 to 5 and differ at 6 to 8, where 9, 11 and 13
    // stand against 10, 12 and 14. Any series other than 0 uses the second table.
    static const int32_t types1[9] = {0, 1, 2, 3, 4, 5, 9, 11, 13};
    static const int32_t types2[9] = {0, 1, 2, 3, 4, 5, 10, 12, 14};
    if (position < 0 || position >= 9) return -1;
    return series == 0 ? types1[position] : types2[position];
}

int32_t UnitPositionOfCode(int32_t unitCode) {
    // Searching through the forward mapping avoids a second table that would have to be kept in
    // step. An unknown code gives -1.
    for (int32_t position = 0; position < 7; ++position)
        if (ImportUnitCode(position) == unitCode) return position;
    return -1;
}

int32_t DataTypePosition(int32_t dataType, int32_t series) {
    // The series matters for the result: type 10 is position 6 in the second series but gives -1
    // in series 0.
    for (int32_t position = 0; position < 9; ++position)
        if (ImportDataType(position, series) == dataType) return position;
    return -1;
}

ImportDialogEnabling ImportEnabling(int32_t form, int32_t type1, int32_t unitPosition,
                                    bool reference) {
    ImportDialogEnabling e;
    // Form 0 reads the abscissa from a column, form 1 computes it from a start and an increment;
    // Merge sets the same two values.
    e.xColumn = form == 0;
    e.startIncrement = form == 1;
    e.secondColumn = !reference || type1 >= 4;
    // Positions 5 and 6 are time and angle, abscissas that do not carry the photon energy
    // themselves, so it has to be entered.
    e.photonEnergy = !reference && (unitPosition == 5 || unitPosition == 6);
    // When a measurement runs over the angle (position 6), a single fixed angle has no meaning.
    e.angle = reference || unitPosition != 6;
    return e;
}

int16_t StoredTypePosition(int32_t position, int32_t typeCount) {
    // The range is checked on the wide value before it is narrowed: with a count of 7, position 6
    // is kept and 7 becomes -1.
    return static_cast<int16_t>(position < 0 || position >= typeCount ? -1 : position);
}

namespace {

// The radio position for a quantity code, with the scale factor adjusted for
// percentages; the current position for a code without a position of its own.
int32_t TypeForQuantity(int32_t code, int32_t current, double& scale) {
    switch (code) {
    case kQuantityN:
    case kQuantityK:
        return 7;
    case kQuantityEpsReal:
    case kQuantityEpsImag:
        return 6;
    case kQuantityPercentT:
        // The factor is multiplied into the scale and not set, so a factor from the file survives.
        // Merge therefore starts from yFactor; with a yFactor of 1, a reading of 45 %T becomes
        // 0.45.
        scale *= 0.01;
        return 0;
    case kQuantityT:
        return 0;
    case kQuantityPercentR:
        scale *= 0.01;
        return 1;
    case kQuantityR:
        return 1;
    case kQuantityAbsorbance:
        return 3;
    case kQuantityLogAbsorbance:
    // 256 is n and k together, 0 + 256 * 1, as Merge packs two quantities into one code.
    case 256:
        return 4;
    case kQuantityAbsorptivity:
    // 770 is the pair of eps_real and eps_imag, 2 + 256 * 3.
    case 770:
        return 5;
    case kQuantityPsi:
    case kQuantityDelta:
        return 8;
    case kQuantityUnusable:
        return -1;
    default:
        // A pair without a case of its own also ends here and keeps the current choice, or
        // position 0 when nothing was chosen.
        return current < 0 ? 0 : current;
    }
}

} // namespace

void SpectrumImportSettings::SetDataType(int32_t code) {
    // scale1 is passed by reference and may be multiplied by 0.01, so repeating the call for a
    // percentage scales twice unless scale1 is set anew.
    type1 = static_cast<int16_t>(TypeForQuantity(code, type1, scale1));
}

void SpectrumImportSettings::Merge(const SpectrumTextProbe& probe) {
    // A confirmed line count stands unless it is smaller than the probe's first data line; an
    // unconfirmed one is replaced.
    if (!(commentLines & kConfirmed) || CommentLines() < probe.firstDataLine)
        commentLines = probe.firstDataLine;
    const int32_t position = UnitPosition(probe.unit);
    if (position >= 0) {
        unit = static_cast<int16_t>(position);
        xColumn = 1;
    }
    // This must come before SetDataType, which multiplies the percent factor into scale1.
    if (probe.quantity[0] != -1) scale1 = probe.yFactor;
    // A negative angle means that the probe found none. Delta data then start from 0, while for
    // other data the earlier angle stays.
    if (probe.angle >= 0)
        angle = probe.angle;
    else if (probe.quantity[0] == kQuantityDelta || probe.quantity[1] == kQuantityDelta)
        angle = 0;
    if (probe.photonEnergy > 0) photonEnergy = probe.photonEnergy;

    if (probe.format != kFormatColumns) {
        // The keyword formats start from a point as the decimal sign; the last line of this
        // function replaces it if the data showed another.
        decimal[0] = '.';
        const bool firstAndIncrement =
            (probe.found & kFoundFirst) && (probe.found & kFoundIncrement);
        const bool firstAndLast = (probe.found & kFoundFirst) && (probe.found & kFoundLast);
        const bool lastAndIncrement = (probe.found & kFoundLast) && (probe.found & kFoundIncrement);
        // Two of first, last and increment describe an even raster. First and increment do so
        // without a count; the other pairs work with points - 1, so they need more than one point,
        // which also rules out a division by zero.
        if ((firstAndIncrement || firstAndLast || lastAndIncrement) &&
            (probe.points > 1 || firstAndIncrement)) {
            form = 1;
            // 200 to 800 in 301 points gives an increment of 2. In the other direction, last 800
            // with increment 2 and 301 points gives a start of 200.
            increment = (probe.found & kFoundIncrement)
                            ? probe.increment
                            : (probe.last - probe.first) / (probe.points - 1);
            start = (probe.found & kFoundFirst) ? probe.first
                                                : probe.last - (probe.points - 1) * probe.increment;
            column1 = 1;
        } else {
            form = 0;
            // The data column follows the abscissa column; with a computed abscissa the data start
            // in column 1 instead.
            column1 = xColumn + 1;
        }
        if (column2 < 0) {
            SetDataType(probe.quantity[0]);
        } else {
            if (HasSeries2Radio()) {
                // As for scale1, the file's factor is set before TypeForQuantity multiplies the
                // percent factor into it.
                scale2 = probe.yFactor;
                type2 = static_cast<int16_t>(TypeForQuantity(probe.quantity[1], type2, scale2));
                SetDataType(probe.quantity[0]);
            } else if (probe.quantity[1] >= 0) {
                // With one type choice for both columns the two quantities are packed into a
                // single code: n and k give 0 + 256 * 1 = 256, which TypeForQuantity maps to
                // position 4.
                SetDataType(probe.quantity[0] + 256 * probe.quantity[1]);
            } else {
                SetDataType(probe.quantity[0]);
            }
            column2 = column1 + 1;
        }
    } else {
        // A recognised unit means that the file has an abscissa column, set to 1 above. The data
        // then start in column 2, and a second column that stood there moves to 3.
        if (position >= 0) {
            form = 0;
            column1 = 2;
            if (column2 == 2) column2 = 3;
        }
        // A header without a quantity leaves the user's last choice.
        if (probe.quantity[0] != -1) SetDataType(probe.quantity[0]);
        if (column2 >= 0) {
            if (HasSeries2Radio()) {
                if (probe.quantity[1] != -1)
                    type2 = static_cast<int16_t>(TypeForQuantity(probe.quantity[1], type2, scale2));
            } else {
                // Here the codes were not packed, so pairs are found afterwards by looking in both
                // slots, whichever came first. Columns n and k first give position 7 and then 4,
                // the same result as the packed code 256.
                auto has = [&probe](int32_t q) {
                    return probe.quantity[0] == q || probe.quantity[1] == q;
                };
                if (type1 == 6 && has(kQuantityEpsImag))
                    type1 = 5;
                else if (type1 == 7 && has(kQuantityK))
                    type1 = 4;
                else if (type1 == 8 && has(kQuantityDelta))
                    type1 = 6;
            }
            // Both series would otherwise read the same column.
            if (column2 == column1) ++column2;
        }
    }
    // This stands last so that a decimal sign seen in the data overrides the point set above; 0
    // means none was seen.
    if (probe.decimal) decimal[0] = static_cast<char>(probe.decimal);
}
