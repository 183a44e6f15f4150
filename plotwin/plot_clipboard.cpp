// The clipboard exchange of diagram elements and the paste of whole diagrams onto
// a plot window's page.
#include "plotwin/plot_clipboard.h"

#include "core/arrays/arry.h"
#include "core/datasets/dptr_set.h"
#include "core/datasets/dset_classify.h"
#include "core/strings/new_str.h"
#include "core/strings/text_helpers.h"
#include "datafiles/clip_formats.h"
#include "datafiles/xdf_clipboard.h"
#include "platform/base/clipboard.h"
#include "plot/model/axis.h"
#include "plot/model/curve.h"
#include "plot/model/diagram.h"
#include "plot/model/element_address.h"
#include "plot/model/hit_test.h"
#include "platform/qt/menu.h"
#include "plot/model/plot_records.h"
#include "plotwin/menu_text.h"
#include "plotwin/plot_window.h"
#include "uikit/dialogs/message_boxes.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

// Copies a diagram element, a diagram or a whole plot to the clipboard, and pastes clipboard
// content into a diagram or onto a plot window's page. Copying branches on the type of the marked
// element; pasting branches on the clipboard format first, and the marked element then decides
// whether the content arrives as an object or as text. The copy and paste functions returning
// const char* give null for success or nothing to do, otherwise a message; a refused plot paste
// gives an empty string. The marked element is input and output, since many pastes change it to
// name what was pasted. Further functions format a hit curve point, with few digits for a menu and
// more for copying.
const char* const kClipNotCopyableFormatText =
    "Das gewünschte Format kann nicht in die Zwischenablage kopiert werden!";
const char* const kClipNotPlottableText = "Die Daten sind nicht als Kurve darstellbar!";
const char* const kClipNoSuitableFormatText = "Kein geeignetes Datenformat!";
const char* const kPasteErrorCaption = "Fehler beim Einfügen";

namespace {

// Element types that can take a pasted text, combined as bit flags so that membership is a single
// AND. kElemPolynomial is not among them, so a marked polynomial takes no text. A type added here
// also needs a case in PasteText, which otherwise answers with the "no suitable format" message.
constexpr int32_t kTextBearing = kElemDiagram | kElemDataArea | kElemLegend | kElemAxis |
                                 kElemAxisTitle | kElemCurve | kElemCurveText | kElemTitle |
                                 kElemCaption;

bool IsDiagramElement(int32_t type) {
    return type == kElemDiagram || type == kElemDataArea;
}

// A new array 0, 1, 2, ... of n doubles.
Arry* IndexArray(int32_t n) {
    // The caller owns the array. The ramp's end value is inclusive, hence n - 1: n = 4 gives 0, 1,
    // 2, 3.
    auto* a = new Arry;
    a->Construct1D(kArryDouble, n);
    a->Ramp(0, n - 1);
    return a;
}

// Element texts keep line breaks as the two characters backslash and n.
std::string EscapeLineBreaks(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        // Only the pair CR LF is replaced; a lone CR or LF passes through unchanged. The extra ++p
        // skips the LF, which would otherwise be copied after the escape.
        if (p[0] == '\r' && p[1] == '\n') {
            out += "\\n";
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// Cuts a text that is too long for the fixed character field and still terminates it. The size
// must be that of the whole target array, terminator included.
void CopyBounded(char* target, size_t size, const std::string& text) {
    std::snprintf(target, size, "%s", text.c_str());
}

// The number as "%.<digits>g" formats it in the "C" locale, whatever locale the
// process runs in (the copied values must read back anywhere).
std::string Number(double value, int digits) {
    char buffer[64];
    // to_chars ignores the locale, so the decimal separator is a point. With 6 digits 1234567
    // becomes 1.23457e+06. The result is not terminated, so the string is built from the end
    // pointer; the 6 and 13 digits used here stay far below 64 characters.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    return std::string(buffer, result.ptr);
}

const char* CopyCurve(win::HWND window, const Curve& curve) {
    XtdClipbdFile clip;
    if (const char* error = WriteCurve(clip, curve, 0, "", false)) return error;
    return clip.CopyToClipboard(window, nullptr, kClipCurve);
}

// The curve's data combined with its polynomial, as a data set; nothing when the
// curve has no polynomial or the evaluation fails.
const char* CopyPolynomial(win::HWND window, const Curve& curve, int32_t dims) {
    // Null here also means success to the caller, so a copy that had no polynomial to evaluate
    // leaves the clipboard as it was and reports no error.
    if (curve.polyKind <= 0) return nullptr;
    Arry arrays[3];
    if (!curve.GetArrays(arrays, -dims, nullptr)) return nullptr;
    const Arry* const parts[3] = {&arrays[0], &arrays[1], dims == 3 ? &arrays[2] : nullptr};
    XtdClipbdFile clip;
    if (const char* error = clip.WriteDataSetArrays(parts, dims, 0, "Polynomfit an Kurve", 0))
        return error;
    return clip.CopyToClipboard(window, nullptr, kClipDataSet);
}

// The text a paste puts into an element: the plain text, else the private item's.
const char* PastedText(win::HWND window, int32_t format, bool plain, std::string& out) {
    NewStr text;
    // Plain text wins over the private item when both are present. The line breaks are escaped for
    // either source, so the callers can store the result directly.
    if (plain) {
        if (const char* error = GetClipboardText(window, text)) return error;
    } else {
        if (const char* error = ReadClipboardBlock(window, nullptr, 0, &text, ClipFormatId(format)))
            return error;
    }
    out = EscapeLineBreaks(text.Text());
    return nullptr;
}

// Puts the text into the marked element (see CanTextPaste); may mark the element
// that took it.
const char* PasteText(win::HWND window, Diagram& d, DiagElement& e, int32_t format, bool plain) {
    std::string text;
    if (const char* error = PastedText(window, format, plain, text)) return error;
    switch (e.type) {
    case kElemDiagram:
    case kElemDataArea:
    case kElemTitle:
        // A backup is requested only when an existing text is about to be overwritten; filling an
        // empty title needs none. A text pasted on the diagram or its data area becomes the title,
        // and the mark moves to that title.
        if (d.title[0]) d.BackupIfNone();
        CopyBounded(d.title, sizeof d.title, text);
        e.type = kElemTitle;
        return nullptr;
    case kElemLegend: {
        // The legend is read, changed and written back as a whole record, so everything except its
        // title keeps its value.
        LegendRecord legend;
        d.GetLegend(legend);
        if (legend.legendTitle[0]) d.BackupIfNone();
        CopyBounded(legend.legendTitle, sizeof legend.legendTitle, text);
        d.SetLegend(legend);
        return nullptr;
    }
    case kElemAxis:
    case kElemAxisTitle: {
        Axis* axis = d.AxisById(e.index);
        if (!axis) return kClipReadErrorText;
        if (e.type == kElemAxis && axis->title[0]) d.BackupIfNone();
        axis->SetTitle(text.c_str());
        e.type = kElemAxisTitle;
        return nullptr;
    }
    case kElemCurve: {
        Curve* curve = d.CurveAt(e.index);
        if (!curve) return kClipReadErrorText;
        NewStr existing;
        int32_t slot = 0;
        // Text 0 is used while it is empty, otherwise text 2. If text 2 is filled as well, it is
        // overwritten after a backup. The chosen number goes into subIndex, so that the mark names
        // the text that was really changed.
        curve->TextOf(0, existing);
        if (existing.Text()[0]) {
            slot = 2;
            curve->TextOf(2, existing);
            if (existing.Text()[0]) d.BackupIfNone();
        }
        double position[2];
        // ReadClipboardBlock returns null on success, hence the negation. The position that
        // CopyDiagramElement stored with a curve text is used only if no plain text is on the
        // clipboard; in the other cases, and when reading the position fails, the text is set
        // without one.
        if (format == kClipCurveText && !plain &&
            !ReadClipboardBlock(window, position, sizeof position, nullptr,
                                ClipFormatId(kClipCurveText)))
            curve->SetTextAt(slot, position[0], position[1], text.c_str());
        else
            curve->SetText(slot, text.c_str());
        e.type = kElemCurveText;
        e.subIndex = slot;
        return nullptr;
    }
    case kElemCurveText: {
        Curve* curve = d.CurveAt(e.index);
        if (!curve) return kClipReadErrorText;
        curve->SetText(e.subIndex, text.c_str());
        return nullptr;
    }
    case kElemCaption:
        if (d.caption[0]) d.BackupIfNone();
        CopyBounded(d.caption, sizeof d.caption, text);
        return nullptr;
    default:
        return kClipNoSuitableFormatText;
    }
}

// An axis pasted where no axis is marked: its kind from its name, into the group
// after the last that has an axis of that kind.
const char* PasteNewAxis(Diagram& d, const Axis& pasted, DiagElement& e) {
    // Names starting with R or Y give kind 1, those starting with Z give kind 2, in either case;
    // any other name, an empty one included, falls back to kind 0.
    const char first = pasted.axisName[0];
    int32_t kind = 0;
    if (first == 'R' || first == 'r' || first == 'Y' || first == 'y') kind = 1;
    if (first == 'Z' || first == 'z') kind = 2;
    int32_t group = 0;
    // The last match wins, so gaps between groups are not filled: with axes of this kind in groups
    // 0 and 2 the new one goes into group 3. The result can be one past the last existing group,
    // which InsertAxis has to accept.
    for (int32_t g = 0; g < d.axisGroups.Count(); ++g)
        if (d.AxisAt(kind, g)) group = g + 1;
    AxisDesc desc;
    if (d.diagramType == kDiagram2D)
        desc.InitDefaultName(kind, group);
    else
        desc.Init(kind, group);
    std::unique_ptr<Axis> axis(Axis::ConstructFromDesc(&d, desc));
    if (!axis) return kClipReadErrorText;
    axis->CopySettings(pasted);
    // The diagram owns the axis once InsertAxis has succeeded, and only then is the unique_ptr
    // released. On failure the unique_ptr still deletes the axis.
    if (!d.InsertAxis(kind, group, axis.get())) return kClipReadErrorText;
    axis.release();
    e = DiagElement{};
    e.type = kElemAxis;
    // Axis ids interleave the three kinds group by group: kind 1 in group 2 has id 1 + 3 * 2 = 7.
    // AxisById is called with such an index.
    e.index = kind + 3 * group;
    return nullptr;
}

// Overwrites the settings of a marked axis, or adds a new axis when none is marked or the marked
// id no longer finds one. In the first case the mark stays, in the second it moves to the new
// axis.
const char* PasteAxis(win::HWND window, Diagram& d, DiagElement& e) {
    // A short block leaves the defaults in the fields it does not reach.
    Axis pasted;
    // The reference covers just the AxisRecord base of the axis. That part is what
    // CopyDiagramElement puts on the clipboard, so both sides must agree on its layout.
    AxisRecord& record = pasted;
    if (const char* error =
            ReadClipboardBlock(window, &record, sizeof record, nullptr, ClipFormatId(kClipAxis)))
        return error;
    // Cleared before either use of the record below, so that no link from the axis's former
    // diagram reaches this one.
    record.link = 0;
    if (e.type == kElemAxis) {
        if (Axis* target = d.AxisById(e.index)) {
            target->CopySettings(pasted);
            return nullptr;
        }
    }
    return PasteNewAxis(d, pasted, e);
}

// Adds the clipboard's curve as a new curve, even when another curve is marked, and marks the new
// one. The curve is handed to the diagram only after it was read completely; until then the
// unique_ptr deletes it on an early return.
const char* PasteCurve(win::HWND window, Diagram& d, DiagElement& e) {
    XtdClipbdFile clip(window, kClipCurve);
    if (const char* error = clip.OpenError()) return error;
    // Curves travel in the 2-D form whatever diagram they came from.
    std::unique_ptr<Curve> curve(Curve::ConstructEmpty(kDiagram2D));
    const char* error = ReadCurve(clip, 0, *curve, nullptr, false, false);
    clip.Release();
    if (error) return kClipReadErrorText;
    d.AddCurve(curve.release());
    e = DiagElement{};
    e.type = kElemCurve;
    // Relies on AddCurve appending at the end of the curve list.
    e.index = d.curveCount - 1;
    return nullptr;
}

// Gives a marked curve new data, or makes a new curve when none is marked. MakePlottable runs
// first, so that after it the first array exists and the others are ordered as x, y, z. Ownership
// of the arrays then moves to the curve through Release.
const char* PasteData(win::HWND window, Diagram& d, DiagElement& e) {
    ArrayTriple triple;
    char name[80] = {};
    if (ReadClipboardArrays(window, triple.arrays, kArryDouble, name)) return kClipReadErrorText;
    if (const char* error = triple.MakePlottable()) return error;
    Arry* arrays[3];
    Curve* curve = e.type == kElemCurve ? d.CurveAt(e.index) : nullptr;
    if (curve) {
        // The per-point extras stay when they still fit the new points.
        const bool samePoints =
            triple.arrays[0]->NumDims() == 1 && triple.arrays[0]->DimSize(0) == curve->PointCount();
        triple.Release(arrays);
        curve->SetArrays(arrays[0], arrays[1], arrays[2], true, samePoints);
    } else {
        triple.Release(arrays);
        curve = d.AddCurveFromArrays(arrays[0], arrays[1], arrays[2], 0, true, false);
        if (!curve) return kClipReadErrorText;
        if (d.diagramType == kDiagramContour) curve->InitContourParams(0);
    }
    // Data without a name leave the curve's name untouched.
    if (name[0]) curve->SetName(name, 0);
    return nullptr;
}

// Builds the refusal text for a format that does not fit the marked element; a negative format
// means that no known one was found. The text lives in a static buffer, so the next call
// overwrites it.
const char* PasteFailure(int32_t format) {
    static char text[96];
    if (format < 0) return kClipNoSuitableFormatText;
    std::snprintf(text, sizeof text, "%s können hier nicht eingefügt werden!",
                  ClipFormatPluralName(format));
    return text;
}

} // namespace

// Deletes the arrays and resets the pointers, so a second call does nothing.
void ArrayTriple::Clear() {
    for (Arry*& a : arrays) {
        delete a;
        a = nullptr;
    }
}

// Hands the arrays to the caller, who owns them from then on. The pointers are set to null so that
// a later Clear cannot delete them.
void ArrayTriple::Release(Arry* out[3]) {
    for (int32_t i = 0; i < 3; ++i) {
        out[i] = arrays[i];
        arrays[i] = nullptr;
    }
}

// Moves the arrays to the front, then checks whether they can form a curve or a surface, and
// completes a lone array with index arrays. Arrays that do not fit are deleted before the error is
// returned, so the caller has nothing left to release.
const char* ArrayTriple::MakePlottable() {
    Arry*& x = arrays[0];
    Arry*& y = arrays[1];
    Arry*& z = arrays[2];
    // The arrays close up without changing their order: y and z without x become x and y, and z
    // alone becomes x. The next step does the same for x and z without y.
    if (!x) {
        x = y ? y : z;
        if (y) {
            y = z;
            z = nullptr;
        } else {
            z = nullptr;
        }
    }
    if (!y && z) {
        y = z;
        z = nullptr;
    }
    if (!x) return kClipNotPlottableText;
    if (y) {
        const int32_t bits = ClassifyXYZ(x, y, z);
        // A grid or a list of points needs z and keeps it. If the arrays fit only as a plain
        // curve, z is superfluous and is deleted.
        if (bits & (kXyzGrid | kXyzPointList)) return nullptr;
        if (bits & kXyzCurve) {
            delete z;
            z = nullptr;
            return nullptr;
        }
        Clear();
        return kClipNotPlottableText;
    }
    // A lone array: values over their indexes; an empty one shows nothing.
    for (int32_t d = 0; d < x->NumDims(); ++d) {
        if (x->DimSize(d) == 0) {
            Clear();
            return kClipNotPlottableText;
        }
    }
    if (x->NumDims() == 1) {
        y = x;
        x = IndexArray(y->DimSize(0));
    } else if (x->NumDims() == 2) {
        // The array moves to z before x is replaced, so its pointer is not lost. A 3 by 5 array
        // gets x = 0..2 along its first dimension and y = 0..4 along its second.
        z = x;
        x = IndexArray(z->DimSize(0));
        y = IndexArray(z->DimSize(1));
    }
    return nullptr;
}

// Writes the marked element in its own private format, where it has one together with a text that
// other elements can take. Null is returned both for success and when nothing is marked or the
// marked axis or curve does not exist.
const char* CopyDiagramElement(win::HWND window, const Diagram* diagram,
                               const DiagElement* marked) {
    if (!diagram || !marked || marked->type == kElemNone) return nullptr;
    auto& d = const_cast<Diagram&>(*diagram);
    switch (marked->type) {
    case kElemDiagram:
    case kElemDataArea: {
        XtdClipbdFile clip;
        if (const char* error = WriteDiagram(clip, d, kDiagramFullId, "")) return error;
        return clip.CopyToClipboard(window, nullptr, kClipDiagram);
    }
    case kElemLegend: {
        LegendRecord legend;
        // The legend goes out as record and as text: PasteIntoDiagram restores the record on a
        // legend or the diagram, but puts the text into a title or caption.
        d.GetLegend(legend);
        std::string text;
        d.LegendText(-1, text);
        return PutXdfOnClipboard(window, &legend, sizeof legend, text.c_str(), kClipLegend);
    }
    case kElemAxis:
    case kElemAxisTitle: {
        const Axis* axis = d.AxisById(marked->index);
        if (!axis) return nullptr;
        if (marked->type == kElemAxisTitle)
            return PutXdfOnClipboard(window, nullptr, 0, axis->title, kClipAxisText);
        const AxisRecord& record = *axis;
        return PutXdfOnClipboard(window, &record, sizeof record, nullptr, kClipAxis);
    }
    case kElemCurve:
    case kElemPolynomial: {
        const Curve* curve = d.CurveAt(marked->index);
        if (!curve) return nullptr;
        // A marked curve with polyKind 0 or 1 is copied as a curve. From 2 on it is copied like a
        // marked polynomial, as a data set evaluated in two dimensions for a 2-D diagram and in
        // three for the others.
        if (marked->type == kElemCurve && curve->polyKind <= 1) return CopyCurve(window, *curve);
        return CopyPolynomial(window, *curve, d.diagramType == kDiagram2D ? 2 : 3);
    }
    case kElemCurveText: {
        const Curve* curve = d.CurveAt(marked->index);
        if (!curve) return nullptr;
        NewStr text;
        curve->TextOf(marked->subIndex, text);
        // The two doubles are the block that PasteText reads back to place the text; their order
        // and size must match there.
        double position[2] = {};
        curve->TextPos(marked->subIndex, position[0], position[1]);
        return PutXdfOnClipboard(window, position, sizeof position, text.Text(), kClipCurveText);
    }
    case kElemTitle:
        return PutXdfOnClipboard(window, nullptr, 0, d.title, kClipTitle);
    case kElemCaption:
        return PutXdfOnClipboard(window, nullptr, 0, d.caption, kClipSubtitle);
    default:
        return kClipNotCopyableFormatText;
    }
}

// Tells whether a paste command should be enabled, without reading the content. PasteIntoDiagram
// can still fail afterwards.
bool CanPasteIntoDiagram(const Diagram* diagram, const DiagElement* marked) {
    const int32_t format = FindClipboardFormat();
    bool possible = false;
    // A whole diagram is excluded because it cannot go into another diagram as an object;
    // PlotWindow::CePaste accepts it separately. If the first test fails, a text-bearing element
    // can still take a text format or plain text.
    if (diagram && format != kClipDiagram &&
        (ClipFormatProvides(kClipDiagram, format) || format == kClipDataSetObject)) {
        possible = true;
    } else if (marked && (marked->type & kTextBearing)) {
        possible = IsTextClipFormat(format);
        if (!possible && win::Clipboard::Open(win::HWND::Null)) {
            possible = win::Clipboard::IsFormatAvailable(win::CF_TEXT);
            win::Clipboard::Close();
        }
    }
    // Opening the clipboard is tried once more as a final test, since it fails while another
    // window holds it open. Each successful open must be closed again, or other programs stay
    // locked out.
    if (!possible || !win::Clipboard::Open(win::HWND::Null)) return false;
    win::Clipboard::Close();
    return true;
}

const char* PasteIntoDiagram(win::HWND window, Diagram* diagram, DiagElement* marked) {
    const int32_t format = FindClipboardFormat();
    if (!diagram) return PasteFailure(format);
    // Stands in when the caller passes no element, so that the code below can work with a
    // reference; what is written to it is then lost.
    DiagElement none;
    DiagElement& e = marked ? *marked : none;
    bool plain = false;
    if (win::Clipboard::Open(window)) {
        plain = win::Clipboard::IsFormatAvailable(win::CF_TEXT);
        win::Clipboard::Close();
    }
    // The clipboard had to be opened for the plain-text test; if that failed, a text paste is
    // still possible through a private text format.
    const bool textPaste = (e.type & kTextBearing) && (plain || IsTextClipFormat(format));
    const bool onDiagram = IsDiagramElement(e.type);
    const char* error = nullptr;
    // Separates a refused combination from an attempted one. With done false the refusal message
    // is returned; with done true a null error means success.
    bool done = false;
    auto text = [&] {
        error = PasteText(window, *diagram, e, format, plain);
        done = true;
    };
    switch (format) {
    case kClipLegend:
        // With a title marked, a copied legend is pasted as text; with the diagram, its data area,
        // the legend or nothing marked it is pasted as a legend.
        if (textPaste && !onDiagram && e.type != kElemLegend) {
            text();
        } else {
            LegendRecord legend;
            // Starting from the present legend keeps its values in fields that a short block does
            // not reach.
            diagram->GetLegend(legend);
            error = ReadClipboardBlock(window, &legend, sizeof legend, nullptr,
                                       ClipFormatId(kClipLegend));
            if (!error) {
                diagram->SetLegend(legend);
                e = DiagElement{};
                e.type = kElemLegend;
            }
            done = true;
        }
        break;
    case kClipAxis:
        if (textPaste && !onDiagram) {
            text();
        } else {
            error = PasteAxis(window, *diagram, e);
            done = true;
        }
        break;
    case kClipCurve:
    case kClipDataSet:
    case kClipArray:
    case kClipDataSetObject:
        // A marked curve is excepted from the text paste because it can take data itself:
        // PasteData replaces its arrays. With an axis title marked, the same data arrive as text
        // if there is any.
        if (textPaste && !onDiagram && e.type != kElemCurve) {
            text();
        } else {
            error = format == kClipCurve ? PasteCurve(window, *diagram, e)
                                         : PasteData(window, *diagram, e);
            done = true;
        }
        break;
    case kClipDiagram:
        // A diagram is never inserted as an object here. Its text may go into a marked title,
        // legend or axis, while on the diagram itself or a curve the paste is refused.
        if (textPaste && !onDiagram && e.type != kElemCurve) text();
        break;
    default:
        if (textPaste) text();
        break;
    }
    if (!done) return PasteFailure(format);
    return error;
}

std::string PastedPlotTitle(const char* previous, const char* pasted) {
    // "Plot " and at least one digit, then the number's digits: the end of the
    // number, 0 when the title has none.
    const auto numberEnd = [](const char* t) -> size_t {
        if (std::strncmp(t, "Plot ", 5) != 0 || !std::isdigit(uint8_t(t[5]))) return 0;
        size_t i = 5;
        while (std::isdigit(uint8_t(t[i])))
            ++i;
        return i;
    };
    const size_t end = numberEnd(pasted);
    if (!end) return pasted;
    // The window keeps its own number and takes over the rest: "Plot 3" and a pasted "Plot 12:
    // abc" give "Plot 3: abc".
    const std::string rest = pasted + end;
    if (std::strncmp(previous, "Plot ", 5) == 0) {
        size_t i = 5;
        while (std::isdigit(uint8_t(previous[i])))
            ++i;
        return std::string(previous, i) + rest;
    }
    // The window's title has no number to keep, so the colons and blanks after the pasted number
    // go too: "Plot 12: abc" becomes "abc".
    size_t i = 0;
    while (i < rest.size() && rest[i] == ':')
        ++i;
    while (i < rest.size() && rest[i] == ' ')
        ++i;
    return rest.substr(i);
}

namespace {

// The plot of the clipboard replaces the window's plot (after the save question);
// its numbered title takes the window's own number. Null, "" when the question
// was refused, or the error text.
const char* PastePlot(PlotWindow& window) {
    XtdClipbdFile clip(window.GetHandle(), kClipPlot);
    const char* error = clip.OpenError();
    // Must be copied before InsertPlot, because window.title holds the pasted plot's title
    // afterwards.
    const std::string previous = window.title;
    if (!error) error = window.InsertPlot(clip, 0, true);
    clip.Release();
    if (error) return error;
    const std::string merged = PastedPlotTitle(previous.c_str(), window.title);
    StrCopyN(window.title, merged.c_str(), sizeof window.title);
    window.UpdateCaption(nullptr);
    return nullptr;
}

} // namespace

// Pastes by format: a plot replaces the window's plot, a diagram is added to the page, and
// anything else goes into the current diagram. Returns true only when something was pasted.
bool PasteIntoPlot(PlotWindow& window, DiagElement* marked, bool report) {
    const win::HWND handle = window.GetHandle();
    const char* error = nullptr;
    const int32_t format = FindClipboardFormat();
    if (format == kClipPlot) {
        error = PastePlot(window);
        if (!error) {
            window.selection.CloseContext();
            // The element belonged to the plot that has just been replaced, so the caller's mark
            // is emptied.
            if (marked) *marked = DiagElement{};
            return true;
        }
        // An empty message means that the user refused the replacement, which is not an error and
        // gets no box.
        if (!*error) return false;
    } else if (format == kClipDiagram) {
        XtdClipbdFile clip(handle, kClipDiagram);
        error = clip.OpenError();
        auto diagram = std::make_unique<Diagram>();
        char description[80] = {};
        if (!error && ReadDiagram(clip, 0, *diagram, kReadAll, description, false))
            error = kClipReadErrorText;
        clip.Release();
        if (!error) {
            window.selection.CloseContext();
            // AddDiagram takes ownership. The new diagram has to be added before it can be
            // selected by its index and its body marked; the change is announced last.
            const int32_t index = window.AddDiagram(diagram.release(), 1, description, -1);
            window.SelectDiagram(index, 1);
            window.MarkCurrentBody();
            if (marked) {
                *marked = DiagElement{};
                marked->type = kElemDiagram;
            }
            window.OnDiagramChanged(nullptr);
            return true;
        }
    } else {
        Diagram* current = window.Current();
        if (!current) return false;
        // Without an element of the caller's the paste goes into the window's
        // marked element, which then follows what was pasted.
        if (!marked && window.MarkedObject()) marked = &window.selection.element;
        error = PasteIntoDiagram(handle, current, marked);
        if (!error) {
            // The undo entry and the change notice follow only a successful paste, so a refused
            // one leaves no empty undo step.
            window.undoList.PushBackup(window.page, current);
            window.OnDiagramChanged(nullptr);
            return true;
        }
    }
    if (report) ErrorBoxTitled(&window, error, kPasteErrorCaption);
    return false;
}

namespace {

// A cut through Z data drawn flat, at point i along it: the section's index (the
// nearer one for a position between two), its position and the cut's value.
struct CutPoint {
    int32_t index = -1;
    double position = std::numeric_limits<double>::quiet_NaN();
    double value = std::numeric_limits<double>::quiet_NaN();
};

// `hit` is the section hit in the all-sections mode, -1 when not known.
CutPoint CutThrough(const Curve& curve, const Arry& z, int32_t i, int32_t hit) {
    CutPoint cut;
    // swapXY decides which dimension of z counts the sections. A 4 by 10 array has 10 sections of
    // 4 points, or 4 sections of 10 points when swapped.
    const bool swapped = curve.swapXY != 0;
    const int32_t sections = z.DimSize(swapped ? 0 : 1);
    const int32_t along = z.DimSize(swapped ? 1 : 0);
    const Arry* across = curve.DataArray(1);
    // The positions are usable only when there is exactly one for each section.
    const bool axis = across && across->NumDims() == 1 && across->Length() == sections;
    // This check also guarantees a valid range for the clamp below, which needs at least one
    // section.
    if (sections <= 0 || i >= along) return cut;
    if (curve.sectionMode >= 0 || curve.sectionMode == kSectionAll) {
        // A fixed section comes first, then the section that was hit, then the curve's own
        // counter. The clamp keeps an outdated number inside the array.
        const int32_t k = curve.sectionMode >= 0 ? curve.sectionMode
                          : hit >= 0             ? hit
                                                 : curve.sectionCounter;
        cut.index = std::clamp(k, 0, sections - 1);
        if (axis) cut.position = across->Value1D(cut.index);
        cut.value = swapped ? z.Array2DElement(cut.index, i) : z.Array2DElement(i, cut.index);
        return cut;
    }
    // Here the cut lies at a position rather than on a section. Position and value are those of
    // the cut itself; the index merely names the nearest section, or 0 without usable positions.
    cut.position = curve.SectionValue();
    Arry values;
    if (curve.AxisData2D(values, 1) && values.NumDims() == 1 && i < values.Length())
        cut.value = values.Value1D(i);
    cut.index = 0;
    if (!axis) return cut;
    double nearest = std::numeric_limits<double>::infinity();
    for (int32_t k = 0; k < sections; ++k) {
        const double distance = std::fabs(across->Value1D(k) - cut.position);
        // The strict comparison keeps the lower index on a tie: sections at 0, 1 and 2 with a cut
        // at 1.5 give index 1.
        if (distance < nearest) {
            nearest = distance;
            cut.index = k;
        }
    }
    return cut;
}

bool SameShape(const Arry& a, const Arry& b) {
    if (a.NumDims() != b.NumDims()) return false;
    for (int32_t d = 0; d < a.NumDims(); ++d)
        if (a.DimSize(d) != b.DimSize(d)) return false;
    return true;
}

// The colour a curve takes for the point at (a, b) of its last data array (b -1
// for one dimension) from the extra data field it is coloured from: a palette
// index, an RGB value, or none.
std::string PointColour(const Curve& curve, int32_t a, int32_t b) {
    // Colour sources 7 to 12 stand for the extra fields 0 to 5; other sources do not colour by a
    // field and give no text.
    const int32_t field = curve.colorSource - 7;
    if (field < 0 || field > 5) return "";
    const Arry* colours = curve.ExtraSlotAt(field).array;
    const d3DPtrSet& data = curve.DataArrays();
    const Arry* last = data.Z && data.Z->NumDims() > 0 ? data.Z : data.Y;
    if (!colours || !last || colours->NumDims() == 0 || !SameShape(*colours, *last)) return "";
    double v = 0;
    if (colours->NumDims() == 1 && b == -1 && a >= 0 && a < colours->Length())
        v = colours->Value1D(a);
    else if (colours->NumDims() == 2 && a >= 0 && b >= 0 && a < colours->DimSize(0) &&
             b < colours->DimSize(1))
        v = colours->Array2DElement(a, b);
    char text[40];
    // Positive values are palette indices and negative ones RGB values, so -255 is shown as
    // 0000FF. The fmod keeps the low 24 bits, which also makes the conversion to unsigned well
    // defined. Zero, NaN and infinity mean no colour.
    if (std::isfinite(v) && v > 0)
        std::snprintf(text, sizeof text, ", Farbe=%.0lf", v);
    else if (std::isfinite(v) && v < 0)
        std::snprintf(text, sizeof text, ", Farbe=%06X",
                      unsigned(std::fmod(std::trunc(-v), double(1 << 24))));
    else
        std::snprintf(text, sizeof text, ", Farbe=(keine)");
    return text;
}

} // namespace

bool FormatPointCoordinates(const Curve& curve, int32_t i, int32_t j, bool flat, std::string& shown,
                            std::string& copied) {
    const Arry* x = curve.DataArray(0);
    const Arry* y = curve.DataArray(1);
    const Arry* z = curve.DataArray(2);
    if (i < 0) return false;
    // Only a surface drawn in a flat diagram is treated as a cut; j is then the section that was
    // hit, not the second index of a grid point.
    const bool cutting = flat && curve.dataKind == 3 && z && z->NumDims() == 2;
    const CutPoint cut = cutting ? CutThrough(curve, *z, i, j) : CutPoint{};
    // The point's indices in the last data array, for its colour.
    int32_t a = i, b = -1;
    shown = "[" + std::to_string(i);
    if (cutting) {
        shown += ", " + std::to_string(cut.index);
        // The order must follow the array's dimensions, which swapXY exchanges, or the colour of a
        // different point would be read.
        a = curve.swapXY ? cut.index : i;
        b = curve.swapXY ? i : cut.index;
    } else if (j != -1) {
        shown += ", " + std::to_string(j);
        b = j;
    }
    shown += "]: ";
    copied.clear();
    if (x && x->NumDims() == 1 && i < x->DimSize(0)) {
        const double v = x->Value1D(i);
        shown += "x=" + Number(v, 6);
        copied += Number(v, 13);
    }
    // On a grid y runs along the second dimension and is therefore read with j; for a simple curve
    // it shares the index i with x.
    const int32_t yi = j != -1 ? j : i;
    if (y && y->NumDims() == 1 && (cutting ? cut.index >= 0 : yi < y->DimSize(0))) {
        const double v = cutting ? cut.position : y->Value1D(yi);
        shown += ", y=" + Number(v, 6);
        copied += "\t" + Number(v, 13);
    }
    if (cutting) {
        if (cut.index >= 0) {
            shown += ", z=" + Number(cut.value, 6);
            copied += "\t" + Number(cut.value, 13);
        }
    } else if (z && z->NumDims() == 1 && j == -1 && i < z->DimSize(0)) {
        const double v = z->Value1D(i);
        shown += ", z=" + Number(v, 6);
        copied += "\t" + Number(v, 13);
    } else if (z && z->NumDims() == 2 && j >= 0 && i < z->DimSize(0) && j < z->DimSize(1)) {
        const double v = z->Array2DElement(i, j);
        shown += ", z=" + Number(v, 6);
        copied += "\t" + Number(v, 13);
    }
    // The colour appears in the menu text only; the copied text holds just the tab-separated
    // numbers with up to 13 digits.
    shown += PointColour(curve, a, b);
    return !copied.empty();
}

// Appends the coordinates of the curve point at the page position to a context menu and returns
// the number of added entries, 0 when no point was hit. The hit test gives one index for a simple
// curve and two for a grid. `copied` receives the text that CopyCoordinatesText later puts on the
// clipboard.
int32_t AppendPointCoordinates(std::vector<win::MenuItem>& items, const Diagram& diagram,
                               int32_t index, double pageX, double pageY, std::string& copied) {
    const Curve* curve = diagram.CurveAt(index);
    if (!curve) return 0;
    std::vector<int32_t> points;
    if (HitTestCurve(diagram, index, kHitTestData | kHitTestPointsOnly, pageX, pageY, &points) ==
            kHitNothing ||
        points.empty())
        return 0;
    const int32_t j = points.size() > 1 ? points[1] : -1;
    std::string shown;
    if (!FormatPointCoordinates(*curve, points[0], j, diagram.diagramType == kDiagram2D, shown,
                                copied))
        return 0;
    const int32_t entries = AppendMenuFromText(items, shown.c_str(), kCmPointCoordinates);
    if (entries == 0) return 0;
    items.push_back({kCmCopyCoordinates, "... Koordinaten kopieren", win::MF_STRING, {}});
    return entries + 2; // with the separator and the copy entry
}

const char* CopyCoordinatesText(win::HWND window, const std::string& copied) {
    return CopyTextToClipboard(window, copied.c_str(), true);
}

void PlotWindow::CmPaste() {
    PasteIntoPlot(*this, nullptr, true);
}

void PlotWindow::CePaste(win::CommandEnabler& ce) {
    // Whole diagrams and plots are accepted here directly, since PasteIntoPlot handles them itself
    // and needs no current diagram for them.
    const int32_t format = FindClipboardFormat();
    ce.Enable(format == kClipDiagram || format == kClipPlot ||
              CanPasteIntoDiagram(Current(), MarkedObject()));
}

// False covers both failures, writing the plot and handing it to the clipboard; CmCopyPlot shows
// the same message for either.
bool PlotWindow::CopyPlot() {
    XtdClipbdFile clip;
    if (WritePlot(clip)) return false;
    return clip.CopyToClipboard(GetHandle(), nullptr, kClipPlot) == nullptr;
}

void PlotWindow::CmCopyPlot() {
    if (!CopyPlot()) ErrorBox(this, "Kann Plot nicht kopieren!");
}
