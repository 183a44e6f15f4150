// The adding road of a stack as a timer-driven job: "Bildaddition wird
// ausgeführt:" adds one frame per step, stays modeless so that every window
// keeps painting, pauses on a frame that cannot be read (continuing tries it
// again), and at its end puts the result into a new image window. The source
// window stays disabled while the job runs, so that it cannot be closed or start
// a second stack under it.
#pragma once

#include <memory>
#include <string>

class BitmapView;
class StackDriver;
class StackProgressDialog;

// Starts the job for a prepared driver; the dialog deletes itself (and the
// driver) when it ends. Returns the dialog (for tests), null when it could not
// be started.
StackProgressDialog* StartStackJob(BitmapView& source, std::unique_ptr<StackDriver> driver,
                                   const std::string& description, double offset, double gain);
