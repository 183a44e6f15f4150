// The requests through which document windows, dialogs and the command
// language's host ask the MDI client for work (WM_USER+120, the record
// ClientRequest of the dialog kit): the request kinds and sub-kinds, and the bridge that turns the
// interpreter's host requests into client requests.
#pragma once

#include "uikit/dialogs/client_messages.h"
#include "uikit/dialogs/message_boxes.h"

#include <cstdint>

class IndexList;
class Velquo;

// The data view's requests: kind 3 (show a set in the data view) and the window
// requests of kind 13, sub-kind 3, given the kind and the record; the answer is
// the message's result. The document windows hand the handler in at start-up;
// without one both are refused.
using DataViewRequestHandler = intptr_t (*)(Velquo& client, int32_t kind, ClientRequest& record);
void SetDataViewRequestHandler(DataViewRequestHandler handler);

// Data-set code 18 with ArgA 0: the user picks one set in the data-set selection
// dialog, starting at set `start`, captioned by `caption` (null: the dialog's
// own); the set's number or -1. The document windows hand the handler in at
// start-up; without one the code is refused.
using DataSetChoiceHandler = int32_t (*)(Velquo& client, int32_t start, const char* caption);
void SetDataSetChoiceHandler(DataSetChoiceHandler handler);
// The chooser of several data sets to save or export together (list kind as the
// save and export commands give it); it appends the chosen numbers and answers
// false when cancelled. Installed by the data-set dialogs.
using DataSetsChooser = bool (*)(Velquo& client, int32_t kind, IndexList& chosen);
void SetDataSetsChooser(DataSetsChooser chooser);
DataSetsChooser InstalledDataSetsChooser();

// Kind 9: the text (Text, the caption) and the calling window's binding (ArgA,
// the command window's record of the caller, or null) go to the command window,
// which opens when needed; Value := 1 when there is a command window afterwards.
// The command window hands the handler in at start-up; without one the kind is
// refused.
using CommandTextHandler = void (*)(Velquo& client, ClientRequest& record);
void SetCommandTextHandler(CommandTextHandler handler);

// Kind 16 with a set number: opens the data-entry grid window of set n, or
// brings up the one it has (a number naming no set lets the user choose); true
// when a grid window was opened or brought up, answered 1001 then. The document
// windows hand the handler in at start-up; lParam -1 only asks whether the
// client is there and is answered 1000 with or without one.
inline constexpr intptr_t kInputGridOpened = 1001;
using InputGridHandler = bool (*)(Velquo& client, int32_t n);
void SetInputGridHandler(InputGridHandler handler);

// Kinds 10 and 11: the section dialog for set Number (its bitwise complement: a
// fixed set) and field Value (0 X, 1 Y), captioned Text; kind 11 adds in ArgA the
// address of two doubles, the lower and upper bound to preset. The data-set
// management hands the handler in at start-up; without one both are refused.
using SectionRequestHandler = bool (*)(Velquo& client, int32_t number, int32_t field,
                                       const char* caption, const double* bounds);
void SetSectionRequestHandler(SectionRequestHandler handler);

// The command language's requests to fit, optics and image windows (sub-kinds
// 5 to 7): each window library installs the router of its kind at start-up. A
// router answers kRequestDone with the result in Value, or 0 when it refuses.
using ObjectKindHandler = intptr_t (*)(Velquo& client, ClientRequest& record);
void SetObjectKindHandler(int32_t subKind, ObjectKindHandler handler);

// A new plot window of the diagram, titled as given, made through the client's
// request (so that windows which know the client only by its messages can ask
// for one): the client takes the diagram, and a diagram it could not take is
// deleted here. The window, or null; its window id in *windowId when given.
class Diagram;
class PlotWindow;
PlotWindow* RequestNewPlot(Velquo* client, Diagram* diagram, const char* title, int32_t* windowId);

// The most data sets the chain may hold.
inline constexpr int64_t kMaxDataSets = 1000000;
