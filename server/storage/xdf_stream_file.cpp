// The XDF container on a storage stream: the byte transport of the container's
// file operations.
#include "server/storage/xdf_stream_file.h"

#include "datafiles/file_errors.h"
#include "server/storage/object_storage.h"

XtdEmbFile::~XtdEmbFile() {
    Close(written != 0);
}

const char* XtdEmbFile::OpenRead(StorageStream* stream) {
    Close(written != 0);
    written = 0;
    ResetState();
    if (!stream) return FileErrorText(kFileNotOpenForRead);
    stream_ = stream;
    stream_->Seek(0);
    if (const int32_t code = ReadDirectory()) {
        Close(false);
        SetupHeader(0, nullptr);
        return FileErrorText(code);
    }
    // The record readers check every size read against the stream's length.
    readOnlyLength = Length();
    objects.Reset(XdfObjectList::kReading);
    return nullptr;
}

void XtdEmbFile::OpenWrite(StorageStream* stream, uint32_t kind, const char* description) {
    Close(written != 0);
    written = 0;
    ResetState();
    stream_ = stream;
    // A stream written anew holds only the new container, not the tail of an
    // older, longer one.
    if (stream_) stream_->Truncate();
    SetupHeader(kind, description);
    objects.Reset(XdfObjectList::kWriting);
}

int64_t XtdEmbFile::Seek(int64_t position) {
    return stream_ ? stream_->Seek(position) : -1;
}

int64_t XtdEmbFile::SeekRel(int64_t distance) {
    return stream_ ? stream_->SeekRelative(distance) : -1;
}

int64_t XtdEmbFile::Length() {
    return stream_ ? int64_t(stream_->Size()) : -1;
}

int32_t XtdEmbFile::WriteRawCode(const void* buffer, uint32_t count) {
    if (!stream_) return kFileNotOpenForWrite;
    return stream_->Write(buffer, count) ? 0 : kFileDiskFull;
}

const char* XtdEmbFile::WriteRaw(const void* buffer, uint32_t count) {
    return FileErrorText(WriteRawCode(buffer, count));
}

int32_t XtdEmbFile::ReadRawCode(void* buffer, uint32_t count) {
    if (!stream_) return kFileNotOpenForRead;
    return stream_->Read(buffer, count) == count ? 0 : kFileUnexpectedEnd;
}

const char* XtdEmbFile::ReadRaw(void* buffer, uint32_t count) {
    return FileErrorText(ReadRawCode(buffer, count));
}

const char* XtdEmbFile::Close(bool finish) {
    int32_t code = 0;
    if (stream_) {
        if (finish) code = Finish();
        stream_ = nullptr;
    }
    written = 0;
    directory.clear();
    objects.Reset(XdfObjectList::kIdle);
    return FileErrorText(code);
}
