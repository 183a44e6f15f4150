// The plot window: the page of diagrams, its drawing onto screen, printer and
// metafile, the caption, the settings and undo and redo of diagram changes.
#include "plotwin/plot_window.h"

#include "datafiles/dialogs/recent_files.h"

#include "plotwin/fill_rect_p.h"
#include "plotwin/menu_text.h"
#include "plotwin/plot_elements.h"
#include "plotwin/plot_curves.h"
#include "plotwin/plot_diagrams.h"
#include "plotwin/plotwin_resources.h"
#include "plotwin/plot_print.h"

#include "core/strings/text_helpers.h"
#include "datafiles/dialogs/file_info_dialog.h"
#include "platform/qt/dc.h"
#include "platform/qt/menu.h"
#include "plot/draw/rich_text.h"
#include "plot/model/diagram.h"
#include "uikit/controls/color_picker.h"
#include "uikit/dialogs/color_dialog.h"
#include "uikit/dialogs/input_dialogs.h"
#include "uikit/dialogs/message_boxes.h"
#include "uikit/settings/profile_key.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

using win::DC;
using win::RECT;

namespace {

constexpr int32_t kOutsidePage = 0xE0E0E0;
// A COLORREF keeps red in its low byte, so 0x0000FF is pure red.
constexpr int32_t kErrorTextColour = 0x0000FF;
// Counts the terminating zero: MakeCaption adds 1 to the string lengths before it compares them
// with this size.
constexpr int32_t kCaptionSize = 80;

// Set while a drawing error of a plot window is reported, so that a persisting
// error is shown once; a clean drawing re-arms it.
bool drawErrorReported = false;

// The outline colour of the printable area: each component moved by 64 towards
// the middle, so that it stays a valid colour and contrasts with the page.
win::COLORREF OutlineColour(int32_t background) {
    // White 0xFFFFFF gives 0xBFBFBF and black gives 0x404040. Either branch ends between 64 and
    // 191, so no component can carry or borrow into its neighbour.
    win::COLORREF out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int c = (background >> shift) & 0xFF;
        out |= win::COLORREF(c >= 128 ? c - 64 : c + 64) << shift;
    }
    return out;
}

// A dotted rectangle outline, one pixel on and one off.
void DottedRect(DC& dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // LineTo leaves out its end point, so each MoveToEx and LineTo pair sets a single pixel. The
    // right and bottom coordinates are drawn on, so callers pass the last pixel inside the area.
    for (int32_t x = left; x <= right; x += 2) {
        dc.MoveToEx(x, top);
        dc.LineTo(x + 1, top);
        dc.MoveToEx(x, bottom);
        dc.LineTo(x + 1, bottom);
    }
    for (int32_t y = top; y <= bottom; y += 2) {
        dc.MoveToEx(left, y);
        dc.LineTo(left, y + 1);
        dc.MoveToEx(right, y);
        dc.LineTo(right, y + 1);
    }
}

} // namespace

// A range entry sends consecutive ids to one handler. CmMetafile, for example, gets 6824 to 6827,
// so the four export ids have to stay adjacent. The numbers listed for CmSettingsDialog are also
// used as plain literals in ContextMenu, so changing one here means changing it there.
VQ_DEFINE_RESPONSE_TABLE(
    PlotWindow, DiagWindow, win::OnCommand<&PlotWindow::CmUndo>(CM_PLOT_UNDO),
    win::OnCommand<&PlotWindow::CmRedo>(CM_PLOT_REDO),
    win::OnCommand<&PlotWindow::CmUndoDepth>(CM_PLOT_UNDODEPTH),
    win::OnCommandEnable<&PlotWindow::CeUndo>(CM_PLOT_UNDO),
    win::OnCommandEnable<&PlotWindow::CeRedo>(CM_PLOT_REDO),
    win::OnCommand<&PlotWindow::CmDraft>(CM_DRAFT),
    win::OnCommand<&PlotWindow::CmDraftAll>(CM_DRAFT_ALL),
    win::OnCommandRange<&PlotWindow::CmAspect>(CM_ASPECT_WINDOW, CM_ASPECT_WINDOW + 3),
    win::OnCommand<&PlotWindow::CmZoom>(CM_ZOOM),
    win::OnCommand<&PlotWindow::CmShowPrintable>(CM_SHOW_PRINTABLE),
    win::OnCommand<&PlotWindow::CmShowIndexes>(CM_SHOW_INDEXES),
    win::OnCommand<&PlotWindow::CmPortrait>(CM_PORTRAIT),
    win::OnCommand<&PlotWindow::CmLandscape>(CM_LANDSCAPE),
    win::OnCommandRange<&PlotWindow::CmFileNamePos>(CM_FILENAME_BOTTOMLEFT,
                                                    CM_FILENAME_BOTTOMLEFT + 3),
    win::OnCommand<&PlotWindow::CmStandardPalette>(CM_STANDARD_PALETTE),
    win::OnCommandRange<&PlotWindow::CmTemplateRule>(CM_RULE_COLOURS, CM_RULE_COLOURS + 4),
    win::OnCommand<&DiagWindow::EditCaptureRange>(CM_CAPTURE_RANGE),
    win::OnCommand<&DiagWindow::EditHitTolerance>(CM_HIT_TOLERANCE),
    win::OnCommand<&PlotWindow::CmDeleteMarked>(CM_DELETE_MARKED),
    win::OnMouse<&PlotWindow::EvRButtonDown>(win::WM_RBUTTONDOWN),
    win::OnMessage<&PlotWindow::EvContextMenu>(win::WM_CONTEXTMENU),
    win::OnMessage<&PlotWindow::EvSaveSettings>(WM_SAVESETTINGS),
    win::OnCommand<&PlotWindow::CmPaste>(CM_PLOT_PASTE),
    win::OnCommandEnable<&PlotWindow::CePaste>(CM_PLOT_PASTE),
    win::OnCommand<&PlotWindow::CmPrint>(CM_PLOT_PRINT),
    win::OnCommandRange<&PlotWindow::CmMetafile>(CM_METAFILE_FILE, CM_METAFILE_CLIP_HIGH),
    // The marked element and data handed over.
    win::OnCommand<&PlotWindow::CmEditMarked>(CM_EDIT_MARKED),
    win::OnCommandRange<&PlotWindow::CmSettingsDialog>(6723, 6723),
    win::OnCommandRange<&PlotWindow::CmSettingsDialog>(6742, 6744),
    win::OnCommandRange<&PlotWindow::CmSettingsDialog>(6748, 6748),
    win::OnCommandRange<&PlotWindow::CmSettingsDialog>(6900, 6900),
    win::OnCommandRange<&PlotWindow::CmSettingsDialog>(6902, 6903),
    win::OnCommandRange<&PlotWindow::CmSettingsDialog>(6912, 6912),
    win::OnCommandRange<&PlotWindow::CmSettingsDialog>(6915, 6915),
    win::OnCommandRange<&PlotWindow::CmSettingsDialog>(6941, 6941),
    win::OnCommandRange<&PlotWindow::CmSettingsDialog>(6946, 6946),
    win::OnCommandRange<&PlotWindow::CmMarkFromList>(CM_MARK_DIAGRAM, CM_MARK_AXIS),
    win::OnCommand<&PlotWindow::CmCopyPlot>(CM_COPY_PLOT),
    win::OnCommand<&PlotWindow::CmCopyMarked>(CM_COPY_MARKED),
    win::OnCommand<&PlotWindow::CmCutMarked>(CM_CUT_MARKED),
    win::OnCommand<&PlotWindow::CmEditMarkedText>(CM_EDIT_MARKED_TEXT),
    win::OnCommand<&PlotWindow::CmEditMarkedCurveData>(CM_EDIT_MARKED_CURVE_DATA),
    win::OnMouse<&PlotWindow::EvLButtonDblClk>(win::WM_LBUTTONDBLCLK),
    win::OnMessage<&PlotWindow::EvDropDataSets>(WM_DROPDATASETS),
    win::OnMessage<&PlotWindow::EvDropFiles>(win::WM_DROPFILES),
    win::OnMessage<&PlotWindow::EvDataSetNotice>(WM_DATASETNOTICE),
    // Curve commands.
    win::OnCommandRange<&PlotWindow::CmCurveStyle>(CM_CURVES_LINEON, CM_CURVES_LINEON + 1),
    win::OnCommandRange<&PlotWindow::CmCurveStyle>(CM_CURVES_SYMBOLON, CM_CURVES_BORDERCOLOUR),
    win::OnCommandRange<&PlotWindow::CmCurveDialog>(CM_CURVE_STYLEDIALOG, CM_CURVE_STYLEDIALOG),
    win::OnCommandRange<&PlotWindow::CmCurveDialog>(CM_CURVE_COLOURSCALES, CM_CURVE_COLOURSCALES),
    win::OnNotify<&PlotWindow::EvBorderColourChosen>(kBorderPickerId, kPickerChosen),
    win::OnCommandRange<&PlotWindow::CmCurveTemplate>(CM_TEMPLATE_FROMCURVE, CM_TEMPLATE_DELETE),
    win::OnCommandRange<&PlotWindow::CmCurveTemplate>(CM_TEMPLATE_RUNRULES, CM_TEMPLATE_RUNRULES),
    win::OnCommand<&PlotWindow::CmNewCurve>(CM_CURVE_NEW),
    win::OnCommand<&PlotWindow::CmDeleteCurves>(CM_CURVE_DELETE),
    win::OnCommand<&PlotWindow::CmOrderCurves>(CM_CURVE_ORDER),
    win::OnCommand<&PlotWindow::CmSwapCurveXY>(CM_CURVE_SWAPXY),
    win::OnCommand<&PlotWindow::CmEditCurveData>(CM_CURVE_EDITDATA),
    win::OnCommandRange<&PlotWindow::CmCurvesFromDataSets>(CM_CURVE_FROMSETCOPY,
                                                           CM_CURVE_DEREFERENCE),
    win::OnCommandRange<&PlotWindow::CmCurvesToDataSets>(CM_CURVE_MOVETOSET, CM_CURVE_EXPORTTOSET),
    win::OnCommandRange<&PlotWindow::CmCurveFromCurve>(CM_CURVE_FROMCURVE, CM_CURVE_FROMCURVEALL),
    win::OnCommand<&PlotWindow::CmCurveDataFromFile>(CM_CURVE_FROMFILE),
    win::OnMessage<&PlotWindow::EvCurveEditor>(WM_GRIDOWNERREQUEST),
    win::OnCommand<&PlotWindow::CmNewPlot>(CM_NEW_PLOT),
    win::OnCommand<&PlotWindow::CmLoadPlot>(CM_LOAD_PLOT),
    win::OnCommand<&PlotWindow::CmSavePlot>(CM_SAVE_PLOT),
    win::OnCommand<&PlotWindow::CmLoadElements>(CM_LOAD_ELEMENTS),
    win::OnCommand<&PlotWindow::CmExportObject>(CM_EXPORT_OBJECT),
    win::OnCommand<&PlotWindow::EditDescription>(CM_PLOT_DESCRIPTION),
    win::OnCommand<&PlotWindow::CmFileInfo>(CM_PLOT_FILE_INFO),
    win::OnMessage<&PlotWindow::LoadFileObject>(WM_FILEINFO_REQUEST),
    // Diagram management.
    win::OnCommand<&PlotWindow::CmSaveDiagrams>(CM_SAVE_DIAGRAMS),
    win::OnCommand<&PlotWindow::CmChooseDiagram>(CM_CHOOSE_DIAGRAM),
    win::OnCommand<&PlotWindow::CmNewDiagram>(CM_NEW_DIAGRAM),
    win::OnCommand<&PlotWindow::CmDeleteDiagrams>(CM_DELETE_DIAGRAMS),
    win::OnCommand<&PlotWindow::CmOrderDiagrams>(CM_ORDER_DIAGRAMS),
    win::OnCommand<&PlotWindow::CmArrangeDiagrams>(CM_ARRANGE_DIAGRAMS),
    win::OnCommand<&PlotWindow::CmComment>(CM_DIAGRAM_COMMENT),
    win::OnCommand<&PlotWindow::CmSaveDefaults>(CM_SAVE_DEFAULTS),
    win::OnCommand<&PlotWindow::CmFitAllAxes>(CM_FIT_ALL_AXES),
    win::OnCommand<&PlotWindow::CmSwapXY>(CM_SWAP_XY),
    win::OnCommandRange<&PlotWindow::CmAxisStyle>(CM_AXIS_STYLE_FIRST, CM_AXIS_STYLE_LAST),
    win::OnCommand<&PlotWindow::CmSelectedToParent>(CM_SELECTED_TO_PARENT),
    win::OnMessage<&PlotWindow::QuickSelect>(WM_QUICKSELECT),
    win::OnMessage<&PlotWindow::LoadRecent>(WM_OPENRECENT));

// The sign of count carries a flag: with -3 the diagrams 0 to 2 are added with the undo flag 1,
// with 3 the same diagrams are added with flag 0. A null array adds none.
PlotWindow::PlotWindow(win::Window* parent, const char* titleText, int32_t count,
                       Diagram* const* diagrams)
    : DiagWindow(parent, titleText) {
    RegisterPlotwinResources();
    // The export writes Enhanced Metafiles or pictures; each export command
    // chooses the kind its dialog proposes.
    metafileFile.SetFilter(kMetafileFilter);
    const uint8_t undo = count < 0 ? 1 : 0;
    const int32_t n = count < 0 ? -count : count;
    for (int32_t i = 0; diagrams && i < n; ++i)
        AddDiagram(diagrams[i], undo, nullptr, -1);
}

// The page is emptied first, because that step closes the curve editors of each diagram while the
// diagram still exists.
PlotWindow::~PlotWindow() {
    RemoveAllDiagrams();
    undoList.Clear();
}

// Page ------------------------------------------------------------------------------

int32_t PlotWindow::AddDiagram(Diagram* diagram, uint8_t undoFlag, const char* name,
                               int32_t position) {
    // Returns the index at which the page placed the entry, or -1 for a null diagram. The caller
    // has to use this result, not the position it asked for.
    if (!diagram) return -1;
    auto* entry = new PlotPageEntry(diagram, undoFlag);
    if (name) StrCopyN(entry->name, name, sizeof entry->name);
    const int32_t index = page.InsertAt(entry, position);
    // The first diagram on an empty page becomes the current one at once. A pending request to
    // paint just the current diagram is dropped, because the page must now be drawn in full.
    if (page.Count() == 1) {
        paintCurrentOnly = 0;
        page.current = 0;
        SetDiagram(diagram);
        UpdateCaption(nullptr);
        page.selected = -1;
    } else if (page.Count() == 2 && Parent()) {
        // MakeCaption names the diagram number once the page holds more than one, so the step from
        // one to two needs a new caption.
        UpdateCaption(nullptr);
    }
    return index;
}

// Index -1 keeps the current diagram and just refreshes. Any other index outside the page returns
// false and changes nothing. A positive redrawMode repaints everything, 0 repaints as little as
// the view allows, and a negative one leaves the painting to the caller.
bool PlotWindow::SelectDiagram(int32_t index, int32_t redrawMode) {
    if (index != -1 && (index < 0 || index >= page.Count())) return false;
    if (index >= 0) page.SetCurrent(index);
    if (redrawMode > 0) {
        Redraw(true);
    } else if (redrawMode == 0) {
        // In draft mode 1 the current diagram is drawn differently from the others, and zoom
        // follows the current one, so a new selection changes the whole picture. In draft mode -1
        // all diagrams are drawn alike and nothing needs repainting.
        if (draftMode == 1 || zoom) {
            Redraw(true);
        } else if (draftMode == 0) {
            // The newly current diagram is painted over the others.
            paintCurrentOnly = 1;
            Redraw(false);
        }
    }
    SetDiagram(Current());
    UpdateCaption(nullptr);
    return true;
}

// With keepForUndo the diagram is detached and handed to the undo list together with its name and
// index, which CmUndo needs to put it back. Otherwise the page drops it for good. An index without
// an entry is ignored.
void PlotWindow::RemoveDiagram(int32_t index, bool keepForUndo) {
    PlotPageEntry* entry = page.EntryAt(index);
    if (!entry) return;
    // The editors are closed before the entry goes, while the index still means this diagram.
    CloseCurveEditors(index, -1);
    if (keepForUndo) {
        // The name is copied out first, because the entry is not to be used once DetachAt has
        // taken it off the page.
        char name[kPlotNameSize];
        StrCopyN(name, entry->name, sizeof name);
        Diagram* diagram = page.DetachAt(index);
        undoList.PushRemoval(diagram, name, index);
    } else {
        page.RemoveAt(index);
    }
    // Moves the window on to the diagram that is current now, so that it does not hold on to the
    // one just removed.
    SetDiagram(Current());
}

void PlotWindow::RemoveAllDiagrams() {
    // The entry at 0 is removed until the page is empty, because the remaining entries move down.
    // Nothing here goes to the undo list, so these removals cannot be undone.
    while (page.Count() > 0) {
        CloseCurveEditors(0, -1);
        page.RemoveAt(0);
        SetDiagram(Current());
    }
}

// Records the current diagram for undo and returns it for editing. Call it before the change, or
// the snapshot would hold the changed state. On an empty page it returns null and records nothing.
Diagram* PlotWindow::SnapshotCurrent() {
    const int32_t i = page.CurrentIndex();
    if (i < 0) return nullptr;
    undoList.PushSnapshot(page.EntryAt(i));
    return page.DiagramAt(i);
}

// Drawing ---------------------------------------------------------------------------

void PlotWindow::DrawPage(DC& dc, bool, const RECT&, const RECT& output, const RECT* sub) {
    // An attached context means that a drawing is still under way, so a nested call returns at
    // once instead of replacing it. An empty page without a paper colour has nothing to draw.
    if (OutputContext() || (page.Count() == 0 && backgroundColor == kNoColor)) return;
    AttachOutput(&dc);
    const int32_t tech = dc.GetDeviceCaps(win::TECHNOLOGY);
    const bool metafile = tech == win::DT_METAFILE;
    const bool printer = tech == win::DT_PLOTTER || tech == win::DT_RASPRINTER;
    const bool screen = !metafile && !printer;
    // When just the current diagram is painted on the screen, the paper must not be filled, or the
    // other diagrams would vanish without being redrawn.
    if (backgroundColor != kNoColor && !(screen && paintCurrentOnly))
        FillWith(dc, sub ? *sub : output, backgroundColor);

    // A printout leaves the screen's scaling as it found it.
    const double savedScale[2] = {scaleX, scaleY};
    const int32_t savedOrigin[4] = {originX, originY, outputWidth, outputHeight};
    const uint8_t savedScaled = scaled;

    bool redraw = false, aborted = false;
    DrawStatus worst;
    char caption[kCaptionSize] = {};
    if (page.Count() > 0 && SetOutputRect(output, sub)) {
        const int32_t cur = page.CurrentIndex();
        Diagram* current = Current();
        double zoomFactor = 0, zoomMargin = 0;
        if (screen) {
            // Only the screen fits the page to an aspect and zooms; printer and metafile use the
            // output rectangle as SetOutputRect took it.
            FitPageAspect();
            if (zoom && current) {
                DblRect r;
                // The longer side of the plot is to fill 95 % of the view, or 90 % when PlotRect
                // returns false. A plot from 0.2 to 0.6 across and 0.3 to 0.5 up has the extent
                // 0.4, which gives the factor 0.95 / 0.4 = 2.375.
                zoomMargin = current->PlotRect(r) ? 0.95 : 0.9;
                const double extent = std::max(r.x1 - r.x0, r.y1 - r.y0);
                if (extent > 0) {
                    zoomFactor = zoomMargin / extent;
                    ZoomView(zoomFactor, zoomFactor);
                    // The view shows 1 / zoomFactor of the page, so half of that is taken off the
                    // plot's centre. With the centre 0.4 and the factor 2.375 the origin is 0.4 -
                    // 0.21 = 0.19.
                    SetViewOrigin((r.x0 + r.x1) / 2 - 0.5 / zoomFactor,
                                  (r.y0 + r.y1) / 2 - 0.5 / zoomFactor);
                }
            }
            // The page in pixels. The origin is the lower left corner and page coordinates grow
            // upwards, so the top edge is originY minus the height.
            const int32_t px0 = originX, px1 = originX + int32_t(std::lround(scaleX));
            const int32_t py0 = originY - int32_t(std::lround(scaleY)), py1 = originY;
            // The area around the page is filled in four strips. Right and left take the full
            // height; the ones below and above span just the page's width and one pixel more on
            // either side, so that no gap shows at the corners.
            FillWith(dc, RECT{px1, output.top, output.right, output.bottom}, kOutsidePage);
            FillWith(dc, RECT{output.left, output.top, px0, output.bottom}, kOutsidePage);
            FillWith(dc, RECT{px0 - 1, py1, px1 + 1, output.bottom}, kOutsidePage);
            FillWith(dc, RECT{px0 - 1, output.top, px1 + 1, py0}, kOutsidePage);
            // In this size mode nothing may be drawn beyond the page. Paint saves and restores the
            // context around this call, which also removes the clipping again.
            if (sizeMode == 3) dc.IntersectClipRect(px0, py0, px1, py1);
        }
        // Drawn from the last to the first, so the diagram at index 0 ends up on top.
        for (int32_t i = page.Count() - 1; i >= 0; --i) {
            if (screen && paintCurrentOnly && i != cur) continue;
            Diagram* d = page.DiagramAt(i);
            // A number of 0 asks for the normal drawing, any other for the draft one. With draft
            // mode 1, three diagrams and index 1 current, the numbers are 1, 0 and 3. Printer and
            // metafile get 0 throughout, whatever the screen's mode.
            const int32_t number =
                draftMode == 0 || (i == cur && draftMode == 1) || !screen ? 0 : i + 1;
            const DrawStatus& status = d->Draw(this, number, showIndexes && screen ? 1 : 0);
            // Strictly greater, so that among equally severe problems the first one drawn is kept,
            // and the caption goes on naming the diagram it belongs to.
            if (status.Severity() > worst.Severity()) {
                worst.TakeIfWorse(status);
                std::snprintf(caption, sizeof caption,
                              "Fehler beim Zeichnen von Diagramm %d:", int(i + 1));
            }
            // From severity 3 on the drawing stops, and the message is also written onto the
            // screen in place of the diagram's missing part.
            if (worst.Severity() >= 3) {
                std::snprintf(caption, sizeof caption,
                              "Abbruch nach Fehler beim Zeichnen von Diagramm %d!", int(i + 1));
                if (screen) {
                    d->EnableOutput(true);
                    TextParams params;
                    params.Init(d);
                    params.SetRelative(0, 1);
                    // The same value that DrawPageTexts uses for a text in the top left corner.
                    params.flags = 48;
                    params.colour = kErrorTextColour;
                    // The diagram gets this window as its output just for the one text; the
                    // pointer is cleared afterwards so that it does not outlast the drawing.
                    d->output = this;
                    d->DrawRichText(worst.Message(), params, false, nullptr);
                    d->output = nullptr;
                }
                aborted = true;
                break;
            }
            if (screen && zoom && i == cur && zoomFactor > 0) {
                DblRect r;
                d->PlotRect(r);
                const double extent = std::max(r.x1 - r.x0, r.y1 - r.y0);
                // The rectangle is read again because drawing can change it. The view is repeated
                // if the plot is now too large for it or could be over 1.5 times larger. At the
                // factor 2.375 an extent of 0.4 wants 2.5 and is kept, while 0.44 wants 2.27 and
                // causes another pass.
                const double wanted = extent > 0 ? 1 / extent : zoomFactor;
                if (zoomFactor > wanted || wanted > 1.5 * zoomFactor) {
                    redraw = true;
                    break;
                }
            }
        }
        // Page texts are left out of metafiles, after an abort, and when the page is about to be
        // drawn again anyway.
        if (!aborted && !metafile && !redraw) DrawPageTexts(screen);
    }
    // The request holds for one drawing; left set, the next repaint would skip the other diagrams.
    paintCurrentOnly = 0;
    DetachOutput();
    if (printer) {
        scaleX = savedScale[0];
        scaleY = savedScale[1];
        originX = savedOrigin[0];
        originY = savedOrigin[1];
        outputWidth = savedOrigin[2];
        outputHeight = savedOrigin[3];
        scaled = savedScaled;
    }
    // This has to follow DetachOutput, because DrawPage returns at once while a context is
    // attached. Problems are not reported here, as the repeated drawing finds them again.
    if (redraw) {
        Redraw(true);
        return;
    }
    ReportDrawProblem(worst, caption);
}

void PlotWindow::DrawPageTexts(bool screen) {
    DC* dc = OutputContext();
    // Margins as fractions of the paper; the screen has none of its own.
    const double mx = screen ? 0 : PaperMetric(dc, 3);
    const double my = screen ? 0 : PaperMetric(dc, 11);
    std::string name;
    // A plot without a file shows a placeholder on the screen, while on paper the name stays empty
    // and no text is printed.
    if (boundToFile)
        name = plotFileName;
    else if (screen)
        name = "(unbenannt)";
    if (fNamePrnPos >= 1 && fNamePrnPos <= 4 && !name.empty()) {
        std::string escaped;
        for (char c : name) {
            // A backslash is doubled so that the rich text shows it as a character: C:\a is passed
            // on as C:\\a. Control characters are dropped. The cast matters where char is signed,
            // since an umlaut would otherwise compare as negative and be lost.
            if (c == '\\') escaped += '\\';
            if (uint8_t(c) >= 0x20) escaped += c;
        }
        // A temporary diagram serves to draw the one text with the window as its output. It is
        // never put on the page.
        Diagram text(kDiagram2D);
        text.PrepareOutput(this);
        TextParams params;
        params.Init(&text);
        params.colour = 0;
        // The base font's height is kept in tenths of a point, so 70 stands for 7 pt. With the 12
        // pt default the factor is 70 / 120 = 0.58. A height that is not positive falls back to
        // the factor 1.
        params.size = baseFont.lfHeight > 0 ? 70.0 / baseFont.lfHeight : 1;
        static const int32_t flags[4] = {16, 18, 48, 50};
        // The positions are 1 bottom left, 2 bottom right, 3 top left and 4 top right. The flags
        // array is in the same order and has to match the point chosen here.
        const bool right = fNamePrnPos == 2 || fNamePrnPos == 4;
        const bool top = fNamePrnPos >= 3;
        params.SetAbsolute(right ? 1 - mx : mx, top ? 1 - my : my);
        params.flags = flags[fNamePrnPos - 1];
        text.DrawRichText(escaped.c_str(), params, false, nullptr);
        text.output = nullptr;
    }
    if (screen && showPrintable && dc) {
        const int32_t background =
            backgroundColor == kNoColor ? defaultBackground : backgroundColor;
        const win::HGDIOBJ pen = dc->CreatePen(win::PS_SOLID, 1, OutlineColour(background));
        const win::HGDIOBJ old = dc->SelectObject(pen);
        // Page coordinates grow upwards, so the top left corner is at 1 - my and the bottom right
        // one at my. DottedRect draws on its last row and column, hence the 1 taken off below.
        const win::POINT a = Map(mx, 1 - my), b = Map(1 - mx, my);
        DottedRect(*dc, a.x, a.y, b.x - 1, b.y - 1);
        // The old pen goes back first, because GDI does not delete a pen that is still selected
        // into a context.
        dc->SelectObject(old);
        dc->DeleteObject(pen);
    }
}

void PlotWindow::ReportDrawProblem(const DrawStatus& worst, const char* caption) {
    if (worst.Severity() != 0 && !drawErrorReported) {
        // Set before the box opens: a message box runs its own message loop, and a repaint in the
        // meantime would otherwise open a second box for the same problem.
        drawErrorReported = true;
        // An aborted drawing puts the caption that names the diagram into the box's title. Milder
        // problems get a fixed title and do not use the caption.
        if (worst.Severity() >= 3)
            ErrorBoxTitledHelp(this, worst.Message(), caption, worst.Code());
        else
            HelpMessageBox(this, worst.Code(), worst.Message(),
                           "Fehler bei der Datenanzeige:", win::MB_ICONEXCLAMATION);
    }
    drawErrorReported = worst.Severity() != 0;
}

void PlotWindow::Paint(DC& dc, bool erase) {
    // Saving and restoring the context undoes the clipping that DrawPage may set for the page.
    const int32_t level = dc.SaveDC();
    const RECT client = GetClientRect();
    // Without a paper colour the window's own background shows, as erasing does.
    if (erase && !paintCurrentOnly) FillWith(dc, client, defaultBackground);
    // DrawPage clears paintCurrentOnly, so the test for erasing has to come before it.
    DrawPage(dc, erase, client, client);
    dc.RestoreDC(level);
    redrawPending = 0;
}

// Caption ---------------------------------------------------------------------------

const char* PlotWindow::MakeCaption(const char* text, bool withDiagram) {
    // The result lies in a static buffer and is valid until the next call. The caller must neither
    // free nor keep it.
    static char buffer[kCaptionSize];
    std::string prefix;
    if (!text && (boundToFile || fileInCaption)) {
        const size_t slash = plotFileName.find_last_of("/\\");
        // Just the part after the last slash is used, so C:\plots\kurve.plt gives the prefix
        // "kurve.plt: ". Up to 76 characters and the two of the separator make at most 78, the
        // same limit as for a given text.
        prefix = plotFileName.substr(slash == std::string::npos ? 0 : slash + 1, 76) + ": ";
    } else if (text) {
        prefix.assign(text, std::min<size_t>(std::strlen(text), 78));
    }
    char suffix[32] = {};
    if (withDiagram && page.Count() > 1)
        std::snprintf(suffix, sizeof suffix, ", Diagramm %d", int(page.CurrentIndex() + 1));
    const std::string name = title;
    auto total = [&] { return int32_t(name.size() + prefix.size() + std::strlen(suffix) + 1); };
    // The first thing to be shortened is the word in the suffix, which wins five characters.
    if (total() > kCaptionSize && suffix[0])
        std::snprintf(suffix, sizeof suffix, ", Dgm %d", int(page.CurrentIndex() + 1));
    // If the caption is still too long, the title is cut before the prefix. With a title of 40, a
    // prefix of 50 and no suffix the total is 91 and the excess 11: 40 - 11 - 4 = 25 characters
    // and the dots remain, 78 in all.
    const int32_t excess = total() - kCaptionSize;
    const int32_t nameLength = int32_t(name.size());
    std::string out;
    if (excess <= 0) {
        out = prefix + name;
    } else if (excess < nameLength - 6) {
        out = prefix + name.substr(0, size_t(nameLength - excess - 4)) + "...";
    } else {
        // The title would keep fewer than three characters, so it is dropped, and the prefix is
        // cut only if that is not enough. With a prefix of 78 and the suffix ", Dgm 2" it keeps 76
        // - 7 = 69 characters, which gives 79 with dots and suffix.
        const int32_t rest = excess - nameLength;
        out = prefix;
        if (rest > 0) {
            if (rest < int32_t(prefix.size()) - 6)
                out = prefix.substr(0, size_t(std::max(0, 76 - int32_t(std::strlen(suffix))))) +
                      "...";
            else
                out.clear();
        }
    }
    out += suffix;
    StrCopyN(buffer, out.c_str(), sizeof buffer);
    return buffer;
}

// The caption belongs to the parent frame, so without a parent nothing happens. A null text stands
// for the plot's own file name.
void PlotWindow::UpdateCaption(const char* text) {
    if (Parent()) Parent()->SetWindowText(MakeCaption(text, true));
}

// The parent is told when the flag is set, on each such call, but not when it is cleared.
void PlotWindow::SetModified(bool flag) {
    if (flag && Parent()) Parent()->Send(WM_CHANGESTATE, 0, 1);
    modified = flag ? 1 : 0;
}

// Packs the view into one word: bits 0 and 1 hold the draft mode, with 3 for -1, bit 2 the
// indexes, bit 3 the printable area, bit 4 the zoom, and bits 5 and 6 the size mode. Draft mode 1
// with indexes, printable area and size mode 2 gives 1 + 4 + 8 + 64 = 77.
int32_t PlotWindow::ViewState() const {
    const int32_t draft = draftMode < 0 ? 3 : draftMode & 3;
    return draft | (showIndexes ? 4 : 0) | (showPrintable ? 8 : 0) | (zoom ? 16 : 0) |
           ((sizeMode & 3) << 5);
}

// The inverse of ViewState: 77 gives back draft mode 1, both displays on, zoom off and size mode
// 2. Higher bits are ignored. It just sets the members; redrawing is left to the caller.
void PlotWindow::SetViewState(int32_t word) {
    const int32_t draft = word & 3;
    draftMode = draft == 3 ? -1 : draft;
    showIndexes = (word >> 2) & 1;
    showPrintable = (word >> 3) & 1;
    zoom = (word >> 4) & 1;
    sizeMode = int16_t((word >> 5) & 3);
}

// Settings --------------------------------------------------------------------------

void PlotWindow::SetupWindow() {
    DiagWindow::SetupWindow();
    DragAcceptFiles(true);
    BindKindRecentLists(this, kPlotRecentKind);
    if (std::unique_ptr<ProfileKey> key{SettingsSection("PlotWin", nullptr)}) {
        sizeMode = int16_t(key->ReadInt("AspectMode", 2));
        showIndexes = uint8_t(key->ReadInt("Indexing", 0) != 0);
        showPrintable = uint8_t(key->ReadInt("ShowPrintable", 1) != 0);
        templateRules = int16_t(key->ReadInt("TemplateRules", 15));
        // The depth is read once per program run; later the dialog sets it.
        if (DiagramUndoDepth() < 0) SetDiagramUndoDepth(key->ReadInt("MaxUndoLevels", 10));
    }
    // Still negative if the section could not be opened or holds a negative number, so the default
    // applies here too.
    if (DiagramUndoDepth() < 0) SetDiagramUndoDepth(10);
    ReadPlotDefaults();
    UpdateCaption(nullptr);
}

void PlotWindow::ReadPlotDefaults() {
    std::unique_ptr<ProfileKey> key{SettingsSection("Plot", nullptr)};
    // Without the section the members keep the values they had.
    if (!key) return;
    // Filled with the present size first; a missing or non-positive entry leaves the paper as it
    // is.
    double paper[2] = {paperWidth, paperHeight};
    if (key->ReadDoubles("PaperWidth", paper, 1) == 1 && paper[0] > 0) paperWidth = paper[0];
    if (key->ReadDoubles("PaperHeight", paper + 1, 1) == 1 && paper[1] > 0) paperHeight = paper[1];
    fNamePrnPos = int16_t(key->ReadInt("FNamePrnPos", 1));
    decimalChar = int16_t(key->ReadInt("DecimalChar", 0));
    multiplChar = int16_t(key->ReadInt("MultiplChar", 0));
    // The setting is in points, the member in tenths of a point: 12.0 becomes 120. DrawPageTexts
    // relies on this unit.
    baseFont.lfHeight = int32_t(std::lround(key->ReadDouble("FontHeight", 12.0) * 10));
    baseFont.lfWidth = key->ReadInt("fWidth", 0);
    baseFont.lfEscapement = key->ReadInt("fEscapement", 0);
    baseFont.lfOrientation = key->ReadInt("fOrientation", 0);
    baseFont.lfWeight = key->ReadInt("fWeight", 400);
    baseFont.lfItalic = uint8_t(key->ReadInt("fItalic", 0));
    baseFont.lfUnderline = uint8_t(key->ReadInt("fUnderline", 0));
    baseFont.lfStrikeOut = uint8_t(key->ReadInt("fStrikeOut", 0));
    baseFont.lfCharSet = uint8_t(key->ReadInt("fCharSet", 0));
    baseFont.lfOutPrecision = uint8_t(key->ReadInt("fOutPrecision", 0));
    baseFont.lfClipPrecision = uint8_t(key->ReadInt("fClipPrecision", 0));
    baseFont.lfQuality = uint8_t(key->ReadInt("fQuality", 2));
    baseFont.lfPitchAndFamily = uint8_t(key->ReadInt("fPitchAndFamily", 34));
    key->ReadString("fFaceName", baseFont.lfFaceName, sizeof baseFont.lfFaceName, "Arial");
    // The palette has to be read before the paper colour, which may be looked up in it below.
    ReadPackedColors(palette, *key, "RGB%d", 0);
    const int32_t index = key->ReadInt("PaperColor", 0);
    // An explicit colour value takes precedence over the palette index. With neither a value nor
    // an index above 0 the plot has no paper colour.
    backgroundColor = key->ReadInt("PaperColorVal", index > 0 ? PaletteColor(index) : kNoColor);
    // A font made earlier no longer matches the values just read.
    fontMade = false;
}

// Writes the entries that SetupWindow reads back from the same section. The page and font defaults
// of the "Plot" section are not written here. Returns false if the section cannot be opened.
bool PlotWindow::WriteSettings() {
    std::unique_ptr<ProfileKey> key{SettingsSection("PlotWin", nullptr)};
    if (!key) return false;
    key->WriteInt("AspectMode", sizeMode);
    key->WriteInt("Indexing", showIndexes);
    key->WriteInt("ShowPrintable", showPrintable);
    key->WriteInt("TemplateRules", templateRules);
    key->WriteInt("MaxUndoLevels", DiagramUndoDepth());
    key->WriteString("RcntDir", plotFileName.c_str());
    return true;
}

win::LRESULT PlotWindow::EvSaveSettings(win::WPARAM, win::LPARAM) {
    WriteSettings();
    return 0;
}

// Each question can keep the window open: first a running printout, then the curve editors, then
// unsaved changes. The settings are written last, once nothing objects any more.
bool PlotWindow::CanClose() {
    if (printing) {
        const int answer = TitledMessageBox(this, "Laufenden Ausdruck abbrechen?", title,
                                            win::MB_YESNO | win::MB_ICONQUESTION);
        if (answer != win::IDYES) return false;
        // Cleared at once, so the printout stays cancelled even if one of the later questions
        // keeps the window open.
        printing = 0;
    }
    for (int32_t i = 0; i < page.Count(); ++i)
        if (!CurveEditorsMayClose(i, nullptr)) return false;
    if (!QuerySave(kCloseQuestion)) return false;
    WriteSettings();
    return true;
}

// Undo ------------------------------------------------------------------------------

void PlotWindow::CmUndo() {
    // Undoing a change has priority. Only if the list has none to swap in is a deleted diagram
    // looked for. CeUndo tests in the same order, so that the menu text names what will happen.
    if (undoList.Swap(page, -1, false)) {
        OnDiagramChanged(nullptr);
        SetDiagram(Current());
        return;
    }
    for (int32_t i = 0; i < undoList.Count(); ++i) {
        const DiagramUndoEntry* entry = undoList.EntryAt(i);
        // State 0 without the live mark is the record of a deleted diagram; other entries are
        // passed over.
        if (entry->state != 0 || entry->live) continue;
        // Name and index are read before TakeDiagramAt, since the entry may no longer be valid
        // after it.
        char name[kPlotNameSize];
        StrCopyN(name, entry->name, sizeof name);
        const int32_t position = entry->index;
        Diagram* diagram = undoList.TakeDiagramAt(i);
        const int32_t index = AddDiagram(diagram, 1, name, position);
        // The returned index is used because the saved position may not fit the page as it is now.
        // The mode 1 repaints the whole page with the diagram back in place.
        SelectDiagram(index, 1);
        OnDiagramChanged(nullptr);
        return;
    }
}

void PlotWindow::CmRedo() {
    // Redo only swaps changes back in. A deletion that CmUndo has reversed is not repeated from
    // here.
    if (!undoList.Swap(page, -1, true)) return;
    OnDiagramChanged(nullptr);
    SetDiagram(Current());
}

void PlotWindow::CmUndoDepth() {
    // A depth not read yet is negative; the dialog starts at 0 then, the lower end of its range.
    int32_t depth = std::max(0, DiagramUndoDepth());
    IntInputDialog dialog(this, "Anzahl 'Rückgängig' einstellen",
                          "Maximale Anzahl von Wiederherstellungsebenen:", &depth, 0, 100,
                          CM_PLOT_UNDODEPTH);
    if (dialog.RunModal() == win::IDOK) SetDiagramUndoDepth(depth);
    // Applies the depth to this window's list at once, so a smaller one does not wait for the next
    // change. It also runs after a cancel.
    undoList.TrimTo();
}

void PlotWindow::CeUndo(win::CommandEnabler& ce) {
    char text[64];
    if (undoList.FindEntry(Current(), kFindUndo) >= 0) {
        ce.Enable(true);
        // With a single diagram the number would say nothing, so the plain text is used.
        if (page.Count() < 2)
            ce.SetText("Rückgängig");
        else {
            std::snprintf(text, sizeof text, "Rückgängig Diagramm %d",
                          int(page.CurrentIndex() + 1));
            ce.SetText(text);
        }
        return;
    }
    for (int32_t i = 0; i < undoList.Count(); ++i) {
        const DiagramUndoEntry* entry = undoList.EntryAt(i);
        // The same test as in CmUndo; the two have to change together, or the command would be
        // enabled with nothing to do.
        if (entry->state == 0 && !entry->live) {
            ce.Enable(true);
            ce.SetText("Rückgängig Diagramm löschen");
            return;
        }
    }
    ce.Enable(false);
}

void PlotWindow::CeRedo(win::CommandEnabler& ce) {
    // Looks at the current diagram alone, so selecting another one can enable or disable the
    // command.
    if (undoList.FindEntry(Current(), kFindRedo) < 0) {
        ce.Enable(false);
        return;
    }
    ce.Enable(true);
    char text[64];
    if (page.Count() < 2) {
        ce.SetText("Wiederherstellen");
        return;
    }
    std::snprintf(text, sizeof text, "Wiederherstellen Diagramm %d", int(page.CurrentIndex() + 1));
    ce.SetText(text);
}

// Right-button menu -----------------------------------------------------------------

void PlotWindow::ContextMenu(win::POINT at) {
    const bool several = page.Count() > 1;
    auto item = [](int id, const char* text) {
        win::MenuItem i;
        i.id = id;
        i.text = text;
        return i;
    };
    win::MenuItem separator;
    separator.flags = win::MF_SEPARATOR;
    // The entries carry command ids that the response table routes: 6846 is CM_PLOT_PRINT, while
    // 6941, 6900 and 6902 go to CmSettingsDialog. The part after the tab shows the shortcut.
    std::vector<win::MenuItem> items = {
        item(6675, "&Einfügen\tStrg+V"),
        item(6711, "&Kurven + Symbole...\tStrg+K"),
        item(6941, "&Achsen skalieren...\tStrg+A"),
        separator,
        item(6846, "Drucken...\tStrg+P"),
    };
    char name[128] = {};
    // The diagram's index is passed on only if there are several; -1 stands for a page where it
    // need not be told.
    if (MarkedObjectName(name, sizeof name, several ? int32_t(page.CurrentIndex()) : -1)) {
        win::MenuItem element{0, name, win::MF_POPUP, {}};
        AppendMenuFromText(element.items, MarkedObjectText(), CM_EDIT_MARKED_TEXT);
        CopyCoordinates(element.items, at);
        // An element without a text or a point to show offers nothing to choose.
        if (element.items.empty()) element.flags |= win::MF_GRAYED;
        // The marked element goes to the top, as a submenu with its text and the coordinates of
        // the clicked point.
        items.insert(items.begin(), std::move(element));
    }
    if (several) items.push_back(item(6891, "&Diagramm auswählen...\tStrg+D"));
    items.push_back(item(6900, "Diagramm &Größe, Lage...\tStrg+G"));
    items.push_back(item(6902, "Diagramm &Beschriftung...\tStrg+B"));
    items.push_back(separator);
    if (several) items.push_back(item(CM_DRAFT, "Ent&wurfsmodus\tStrg+E"));
    items.push_back(item(CM_ZOOM, "&Zoom\tStrg+Z"));
    const win::Menu menu(std::move(items));
    // The point arrives in client coordinates, which CopyCoordinates needs, but a popup menu is
    // placed in screen coordinates.
    const win::POINT screen = ClientToScreen(at);
    win::TrackPopupMenu(menu, win::TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

void PlotWindow::EvRButtonDown(win::UINT, const win::POINT& at) {
    ContextMenu(at);
}

win::LRESULT PlotWindow::EvContextMenu(win::WPARAM, win::LPARAM screenPoint) {
    // These macros keep the sign of the 16-bit halves. A keyboard request sends -1, which becomes
    // the point (-1, -1) that the test below looks for; read as unsigned it would be 65535 and
    // pass for a real point.
    const win::POINT screen{win::GET_X_LPARAM(screenPoint), win::GET_Y_LPARAM(screenPoint)};
    // A request from the keyboard has no point: the window's origin stands in.
    ContextMenu(screen.x < 0 && screen.y < 0 ? win::POINT{0, 0} : ScreenToClient(screen));
    return 0;
}
