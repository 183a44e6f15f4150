// The interpreter's nesting limit, measured as the stack the calling thread has
// left rather than as a count of levels: a level's frames differ by road (a
// command file through the command window costs more than an EVAL) and by
// build (the address sanitizer's frames are several times larger), while the
// room a single statement needs below the deepest level does not depend on how
// the levels above it were reached.
#include "cmdlang/cmd_nesting.h"

#include "core/errors/any_error.h"

#include <pthread.h>

#include <algorithm>
#include <cstdint>

const char kCmdNestedTooDeep[] = "Zu tief verschachtelte Befehlsdateien oder Aufrufe!";

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// What one level may need below its check: parsing and evaluating a statement
// of the deepest expression the parser accepts (measured: about 0.25 MB in the
// optimised build, several times that with the sanitizer's frames), the
// handler it calls and what that calls in turn (a modal dialog's event loop,
// drawing, a file reader), with room to spare. One level of EXEC costs about
// 1.2 kB through the interpreter alone and a few kB through the command
// window, so the main thread's 8 MB stack still holds far more levels than any
// real nesting of command files needs.
constexpr size_t kReserve = 1024 * 1024;
constexpr size_t kSanitizedReserve = 3 * 1024 * 1024;

// The lowest address a check may find its frame at on this thread; 0 when the
// thread's stack is not known (no limit then).
uintptr_t StackFloor() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
    void* low = nullptr;
    size_t size = 0;
    const int failed = pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);
    if (failed || !low || size == 0) return 0;
    // The stack grows down from low + size towards low.
    return reinterpret_cast<uintptr_t>(low) + CmdNestingReserve(size);
}

} // namespace

size_t CmdNestingReserve(size_t stackSize) {
    // A small stack (a worker thread's) keeps three quarters for its levels.
    return std::min(kSanitized ? kSanitizedReserve : kReserve, stackSize / 4);
}

bool CmdStackRoomLeft(size_t extra) {
    thread_local const uintptr_t floor = StackFloor();
    // The frame's own address: a local variable may live on the sanitizer's
    // separate stack of frames.
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    return floor == 0 || here > floor + extra;
}

void CmdCheckNesting(size_t extra) {
    if (!CmdStackRoomLeft(extra)) throw MathError(kCmdNestedTooDeep);
}
