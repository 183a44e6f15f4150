// Sigma clipping and mean-deviation limits pass by pass over the whole image, for
// a caller that looks at (and may change) what a pass gave before the next one.
// Not for use outside image/stack/combine: StackCombiner runs it.
#pragma once

#include "image/stack/combine/stack_combine_p.h"

#include <cstdint>
#include <memory>

namespace stack_internal {

class PassByPass {
public:
    enum class Outcome { Running, Done, Stopped };

    virtual ~PassByPass() = default;
    // The steps of the passes asked for: a band of each, and the question after it.
    virtual int32_t Steps() const = 0;
    // The next band of the running pass (beginning it where needed), or the
    // question after its last band. Stopped: the result says why, or `finish`
    // names what to finish with.
    virtual Outcome Step(FinishRequest& finish) = 0;
};

// The clipping of the source's frames pass by pass into `result` (sized by the
// caller), in bands of `bandRows` rows; the source, the options and the result
// stay alive until the last step.
std::unique_ptr<PassByPass> MakePassByPass(StackFrameSource& source,
                                           const StackCombineOptions& options, int32_t bandRows,
                                           StackCombineResult& result);

} // namespace stack_internal
