// Sending value blocks to the client.
#include "plotwin/pointer_report.h"

#include "uikit/dialogs/client_messages.h"

#include <algorithm>
#include <cmath>

bool ForwardValueBlock(win::Window* sender, const double* block, ValueBlockCopy& lastSent,
                       bool force) {
    if (!block || block[0] == 0) return false;
    // A header that does not describe a block this size is not sent at all.
    const double h = block[0];
    if (!(h >= 2) || h > ValueBlockCopy::kCapacity) return false;
    const int32_t header = int32_t(h);
    const double n = block[header - 1];
    if (!(n >= 0) || header + n > ValueBlockCopy::kCapacity) return false;
    const int32_t count = header - 1 + int32_t(n);
    if (!force && lastSent.values[0] == h &&
        std::equal(block + 1, block + 1 + count, lastSent.values + 1))
        return false;
    std::copy(block + 1, block + 1 + count, lastSent.values + 1);
    lastSent.values[0] = h;
    SendToClient(sender, kCrToolEvent, reinterpret_cast<win::LPARAM>(lastSent.values));
    return true;
}
