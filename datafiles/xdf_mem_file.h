// XtdMemFile, the XDF container in a growing memory block of its own, or on a
// borrowed read-only memory image such as clipboard data.
#pragma once

#include "core/containers/nmmgr.h"
#include "datafiles/xdf_container.h"

#include <cstdint>

class XtdMemFile : public xdfile {
public:
    XtdMemFile() = default;
    // Closes with the finish step when records were added, then frees an owned
    // block.
    ~XtdMemFile() override;

    // Closes what was open (finished when written) and starts an empty container
    // in an owned block of 2048 bytes, ready for writing.
    void CreateInMemory(uint32_t kind, const char* description);
    // Closes what was open, frees an owned block and reads the container image of
    // `size` bytes at `data`, which is borrowed read-only until the container is
    // closed or reopened. On an error the image is let go again.
    const char* OpenImage(const char* data, uint64_t size);

    bool IsOpen() const override;
    // Positions may lie beyond the end of an owned block (the gap is filled with
    // zeros when written behind); on a borrowed image they stop at its end.
    int64_t Seek(int64_t position) override;
    int64_t SeekRel(int64_t distance) override;
    int64_t Length() override;
    // 17224 on a borrowed image; 17220 when the block cannot grow (what fits is
    // written).
    int32_t WriteRawCode(const void* buffer, uint32_t count) override;
    const char* WriteRaw(const void* buffer, uint32_t count) override;
    // 17225 when fewer than count bytes are left (those that are left are copied).
    int32_t ReadRawCode(void* buffer, uint32_t count) override;
    const char* ReadRaw(void* buffer, uint32_t count) override;
    // Owned block: the finish step when asked; block and bytes stay for the caller
    // to hand on. Borrowed image: let go (17224 when a finish was asked). The
    // shared-block list is cleared either way.
    const char* Close(bool finish) override;

    // The container's bytes: the owned block or the borrowed image.
    const char* Bytes() const { return foreign ? foreign : block.Data(); }
    uint64_t Size() const { return length; }
    bool IsForeign() const { return foreign != nullptr; }

protected:
    // Frees an owned block and lets go of a borrowed image.
    void DropBlock();

private:
    NewMem<char> block;
    const char* foreign = nullptr;
    uint64_t length = 0;
    uint64_t position = 0;
};
