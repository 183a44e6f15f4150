// NMMgr, a growable block of equal-sized raw elements whose element size every call
// passes, and NewMem, its typed form.
#pragma once

#include <cstddef>
#include <cstdint>

class NMMgr {
public:
    NMMgr() = default;
    ~NMMgr();
    NMMgr(const NMMgr&) = delete;
    NMMgr& operator=(const NMMgr&) = delete;

    // Allocates n * s bytes on an empty block and returns them.
    void* Alloc(size_t n, size_t s);
    // Makes `index` a valid element index: a block filled index after index doubles,
    // a jump far beyond the end grows to exactly index + 1 elements.
    void Reserve(size_t index, size_t s);
    // Grows by n elements: an empty block gets n (16 for n = 0), otherwise n = 0
    // doubles. False, and nothing changed, when the growth cannot be represented.
    bool Grow(size_t n, size_t s);
    bool GrowFill(size_t n, size_t s, const void* pattern);
    void FillFrom(size_t index, size_t s, const void* pattern);
    // Copies n elements from `source`, replacing the block by exactly n elements
    // first when it is smaller (the old contents are dropped).
    void Assign(const void* source, size_t n, size_t s);
    // The first of the first n elements equal to *value, -1 when none is.
    int64_t IndexOf(size_t s, const void* value, size_t n) const;

    void Free();
    size_t Count() const { return count; }
    void* Data() const { return elements; }

private:
    // Replaces the block by one of `newCount` elements holding the old ones.
    void Resize(size_t newCount, size_t s);
    // Replaces the block by an uninitialised one of exactly n elements.
    void Replace(size_t n, size_t s);

    size_t count = 0;
    unsigned char* elements = nullptr;
};

// The typed form: elements of a trivially copyable type T.
template <typename T> class NewMem : public NMMgr {
public:
    T* Alloc(size_t n) { return static_cast<T*>(NMMgr::Alloc(n, sizeof(T))); }
    void Reserve(size_t index) { NMMgr::Reserve(index, sizeof(T)); }
    bool Grow(size_t n) { return NMMgr::Grow(n, sizeof(T)); }
    bool GrowFill(size_t n, const T& pattern) { return NMMgr::GrowFill(n, sizeof(T), &pattern); }
    void FillFrom(size_t index, const T& pattern) { NMMgr::FillFrom(index, sizeof(T), &pattern); }
    void Assign(const T* source, size_t n) { NMMgr::Assign(source, n, sizeof(T)); }
    int64_t IndexOf(const T& value, size_t n) const { return NMMgr::IndexOf(sizeof(T), &value, n); }

    T* Data() const { return static_cast<T*>(NMMgr::Data()); }
    T& operator[](size_t i) const { return Data()[i]; }
};
