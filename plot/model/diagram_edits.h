// What a settings dialog or a request does around a change of a diagram, for
// code that needs no more of the diagram: the backup copy for undo made first,
// the layout marked for a new computation after.
#pragma once

class Diagram;

// Diagram::BackupIfNone: the backup copy for undo, unless the diagram has one.
bool BackupIfNone(Diagram& diagram);
// The layout is computed again before the diagram is next drawn or measured.
void MarkLayoutDirty(Diagram& diagram);
