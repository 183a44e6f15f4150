// The in-place element-wise operation of two arrays (ArryOp): the target's view is
// changed element by element with the corresponding elements of the operand, a
// smaller operand repeating over the target's leading dimensions.
#pragma once

#include "core/arrays/arry.h"
#include "core/arrays/arry_arith.h"

// Applies operation `code` (kArryAssign ... kArryMagAtMost) to every element of the
// target's view with the operand element at the same trailing position, the operand
// converted to the target's type first. The target's block is written even when
// shared (call MakeUnique first to keep other arrays unchanged); the operand is only
// read. All checks come before the first element changes:
// - ArryError 3 when either array has no dimensions (or descriptors but no block);
// - ArryError 10 (value: the operand's dimension count) when the operand has more
//   real dimensions, or (value: 1 + storage position of the target descriptor) when
//   a trailing count differs; a dimension of size 1 is never stretched;
// - ArryError 8 (value 6) for a complex operand with a target of another type,
//   except for the real and imaginary part codes 24 and 25.
// Unknown codes pass the checks and change nothing.
void ArryOp(Arry& target, int32_t code, const Arry& operand);

// The checks of ArryOp alone.
void ArryCheckOperands(const Arry& target, int32_t code, const Arry& operand);
