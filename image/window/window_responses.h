// The image window's response table in fragments, one per room: each takes the
// commands and messages of its room to its part and hands on to the next table
// (`next`, fixed at the first call). The window chains them below its own.
#pragma once

#include "platform/qt/response_table.h"

// files/: documents, images, the clipboard and data sets.
const win::ResponseTable& FileResponses(const win::ResponseTable& next);
// view/: the display, zoom, scrolling, formats and the keys' pop-ups.
const win::ResponseTable& ViewResponses(const win::ResponseTable& next);
// mouse/: the mouse, its tools, sections and regions.
const win::ResponseTable& MouseResponses(const win::ResponseTable& next);
// masters/: master frames, corrections, bad pixels and the result image.
const win::ResponseTable& MasterResponses(const win::ResponseTable& next);
// process/: new images from the current one.
const win::ResponseTable& ProcessResponses(const win::ResponseTable& next);
// align/: aligning the list's frames and the distortion templates.
const win::ResponseTable& AlignResponses(const win::ResponseTable& next);
// list/: the image list.
const win::ResponseTable& ListResponses(const win::ResponseTable& next);
// stack/: stacking and converting the list's frames.
const win::ResponseTable& StackResponses(const win::ResponseTable& next);
// script/: the Script menu.
const win::ResponseTable& ScriptResponses(const win::ResponseTable& next);
