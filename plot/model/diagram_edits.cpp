// The backup and layout marks of diagram_edits.h, forwarded to the diagram.
#include "plot/model/diagram_edits.h"

#include "plot/model/diagram.h"

bool BackupIfNone(Diagram& diagram) {
    return diagram.BackupIfNone();
}

void MarkLayoutDirty(Diagram& diagram) {
    diagram.layoutDirty = 1;
}
