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

    void Free();
    size_t Count() const { return count; }
    void* Data() const { return elements; }

private:
    // Replaces the block by one of `newCount` elements holding the old ones.
    void Resize(size_t newCount, size_t s);

    size_t count = 0;
    unsigned char* elements = nullptr;
};

// The typed form: elements of a trivially copyable type T.
template <typename T> class NewMem : public NMMgr {
public:
    T* Alloc(size_t n) { return static_cast<T*>(NMMgr::Alloc(n, sizeof(T))); }
    void Reserve(size_t index) { NMMgr::Reserve(index, sizeof(T)); }

    T* Data() const { return static_cast<T*>(NMMgr::Data()); }
    T& operator[](size_t i) const { return Data()[i]; }
};
