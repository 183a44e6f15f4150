// XtdEmbFile, the XDF container whose bytes live in a stream of a storage (the
// diagram object's "Diagramm" stream) instead of a disk file: all record and
// directory work is the container's, this class only carries the bytes.
#pragma once

#include "datafiles/xdf_container.h"

#include <cstdint>

class StorageStream;

class XtdEmbFile : public xdfile {
public:
    XtdEmbFile() = default;
    // Writes the directory first when records were written (its result is lost:
    // callers that care close with Close(true)), then lets go of the stream.
    ~XtdEmbFile() override;

    // Closes what is open (with its directory when written), attaches the stream
    // and reads the header and directory from its start. On an error the stream
    // is let go again and the container's error text returned; null on success.
    const char* OpenRead(StorageStream* stream);
    // Closes what is open, attaches the stream and starts an empty container of
    // the kind and description for writing, from the stream's start on.
    void OpenWrite(StorageStream* stream, uint32_t kind, const char* description);

    bool IsOpen() const override { return stream_ != nullptr; }
    int64_t Seek(int64_t position) override;
    int64_t SeekRel(int64_t distance) override;
    int64_t Length() override;
    // 17224 without a stream, 17220 when the stream cannot take the bytes.
    int32_t WriteRawCode(const void* buffer, uint32_t count) override;
    const char* WriteRaw(const void* buffer, uint32_t count) override;
    // 17221 without a stream, 17225 when the stream ends before count bytes.
    int32_t ReadRawCode(void* buffer, uint32_t count) override;
    const char* ReadRaw(void* buffer, uint32_t count) override;
    // With `finish`: writes the directory (header at the stream's start, extension
    // blocks at their offsets). Always lets go of the stream, which stays the
    // caller's, and empties the directory. The directory write's error text.
    const char* Close(bool finish) override;

    StorageStream* Stream() const { return stream_; }

private:
    StorageStream* stream_ = nullptr;
};
