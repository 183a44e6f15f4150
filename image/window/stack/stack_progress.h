// The adding road of a stack as a timer-driven job: "Bildaddition wird
// ausgeführt:" adds one frame per step, stays modeless so that every window
// keeps painting, pauses on a frame that cannot be read (continuing tries it
// again), and at its end puts the result into a new image window. The source
// window stays disabled while the job runs, so that it cannot be closed or start
// a second stack under it.
#pragma once

#include "image/stack/stack_description.h"

#include <memory>
#include <string>

class Arry;
class BitmapView;
class StackDriver;
class StackProgressDialog;
struct StackResultPlace;

// Starts the job for a prepared driver; the dialog deletes itself (and the
// driver) when it ends. The description is completed with the frames added;
// with a master (the option "Master mit (Summen-)Bild kombinieren") the sum is
// mixed with it through "Bilder kombinieren:" at the end, and cancelling that
// leaves no result. Returns the dialog, null when it could not be started.
StackProgressDialog* StartStackJob(BitmapView& source, std::unique_ptr<StackDriver> driver,
                                   const StackDescriptionInput& description,
                                   const StackResultPlace& place, double offset, double gain,
                                   Arry* master);
