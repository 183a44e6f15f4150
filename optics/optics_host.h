// OpticsHost: what the optics computation asks of the window that owns the
// evaluation (message boxes, questions, the status line and the message pump of
// long iterations). The computation has no windows of its own; the optics window
// implements this interface, and tests record or script the answers.
#pragma once

class OpticsHost {
public:
    virtual ~OpticsHost() = default;

    // An error box with a caption (the heading) and the error's text.
    virtual void ErrorBox(const char* /*caption*/, const char* /*text*/) {}
    // A note with an information icon.
    virtual void Note(const char* /*title*/, const char* /*text*/) {}
    // A warning; hosts without a warning icon show it as a note.
    virtual void Warning(const char* title, const char* text) { Note(title, text); }
    // A yes/no question with a question icon; true for Yes.
    virtual bool AskYesNo(const char* /*title*/, const char* /*text*/) { return false; }
    // A number between low and high, preset with `value`; false when cancelled.
    virtual bool AskNumber(const char* /*title*/, const char* /*prompt*/, double& /*value*/,
                           double /*low*/, double /*high*/) {
        return false;
    }
    // The status line text; null clears it. The busy cursor goes with it.
    virtual void StatusText(const char* /*text*/) {}
    // Called before each step of an iteration: lets waiting messages through and
    // answers false when the iteration must stop (window closed, restart asked).
    virtual bool ContinueIteration() { return true; }

    // The plot of the evaluation. Axis titles: bit 1 the X title from the abscissa
    // unit, bit 2 the Y titles from the displayed quantity.
    virtual void SetAxisTitles(int /*flags*/) {}
    // The cached picture of the plot's data is stale.
    virtual void PlotDataChanged() {}
    virtual void Redraw() {}
    // Shows the data curves, marks the plot stale and queues a recomputation of
    // the model (the optics window's recompute command).
    virtual void RequestRecompute() {}
};
