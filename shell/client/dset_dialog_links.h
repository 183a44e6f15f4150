// The non-modal data-set dialogs as the client sees them: it keeps them (also
// while their windows are closed), tells them of changes of the data sets and
// closes them when a project is cleared. The data-set management makes them.
#pragma once

#include <cstdint>

// The data-set manager: also told of the active set and of curve styles.
class DataSetDialogs {
public:
    virtual ~DataSetDialogs() = default;
    // The change report with the notification's flag word (0x10 sets added,
    // removed, moved or changed; 0x20 sources or marks set; 0x40 palette and
    // other notices).
    virtual void UpdateDataSetDialogs(uint32_t flagWord) = 0;
    // The active data set changed.
    virtual void RefreshLists() = 0;
    // The curve style of set n (negative: of all) changed.
    virtual void CurveStyleChanged(int32_t n) = 0;
    // The position a project records: the open manager's (x << 16 | y), else
    // 0x80008000.
    virtual int32_t ProjectPosition() const = 0;
    // Opens the manager at a position a project recorded.
    virtual void OpenAtPosition(int32_t position) = 0;
    // A project is cleared: the manager closes and forgets its state.
    virtual void CloseForProject() = 0;
};

// The section dialog.
class SectionDialogs {
public:
    virtual ~SectionDialogs() = default;
    // The change report with the notification's flag word (0x10: sets added,
    // removed, moved or changed).
    virtual void UpdateDataSetDialogs(uint32_t flagWord) = 0;
    virtual void CloseForProject() = 0;
};
