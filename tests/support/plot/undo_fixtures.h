// Helpers of the undo tests: a diagram's stored records as bytes, and the
// program-wide undo depth set for the length of a test.
#pragma once

#include "datafiles/xdf_mem_file.h"
#include "plot/model/plot_page.h"
#include "plot/model/plot_records.h"

#include <gtest/gtest.h>

#include <vector>

class Diagram;

using RecordBytes = std::vector<char>;

// The diagram record with its axes and curves, as a container in memory holds it.
inline RecordBytes Records(const Diagram& d) {
    XtdMemFile file;
    file.CreateInMemory(0, "");
    EXPECT_EQ(WriteDiagram(file, d, kDiagramFullId, ""), nullptr);
    EXPECT_EQ(file.Close(true), nullptr);
    return RecordBytes(file.Bytes(), file.Bytes() + file.Size());
}

class UndoDepth {
public:
    explicit UndoDepth(int32_t depth) : saved(DiagramUndoDepth()) { SetDiagramUndoDepth(depth); }
    ~UndoDepth() { SetDiagramUndoDepth(saved); }
    UndoDepth(const UndoDepth&) = delete;
    UndoDepth& operator=(const UndoDepth&) = delete;

private:
    int32_t saved;
};
