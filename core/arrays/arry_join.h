// Joined and complex arrays: two arrays joined end to end or stacked along a new
// first dimension, complex arrays built from parts or split into them.
#pragma once

#include "core/arrays/arry.h"

#include <cstdint>

// What the two inputs of ArryNewComplex are: arrays (const Arry*) or one number each
// (const double*).
enum : int32_t {
    kArryComplexArrays = 0,      // first array, second array (same counts)
    kArryComplexNumberArray = 1, // first one number, second array
    kArryComplexArrayNumber = 2, // first array, second one number
    kArryComplexNumbers = 3,     // two numbers: a one-element array
};

// Modes of ArrySplitComplex.
enum : int32_t {
    kArrySplitAssign = 0,   // element by element into the targets' existing views
    kArrySplitFitShape = 1, // element by element into a target of the source's counts,
                            // else a compact copy of the target's own element type
    kArrySplitCopy = 2,     // always a compact copy of the target's own element type
};

// A new compact array from A and B of the larger of their type codes, the elements
// copied with conversion. Without `stack`, B follows A along the last dimension: both
// need as many dimensions (else ArryError 5 naming B, value: A's number of
// dimensions) and equal counts but in the last (else value: 1 + the position of the
// first differing dimension). With `stack`, the dimension numbers may differ by one
// at most (else value: A's number); the trailing counts must agree (else value: A's
// first differing count); equal numbers d (at most 9, else value d) give a new first
// dimension of 2 slices, A and B; an array with one dimension less becomes the first
// (A) or the last (B) slice of the other's first dimension.
// ArryError 3 for an operand without dimensions or block, 4 (value 0) when the
// result would be too large. Built aside: a refused join leaves `result` as it was.
void ArryNewJoin(Arry& result, const Arry& a, int32_t stack, const Arry& b);

// A new compact complex array from two inputs read as doubles (`kind` above says
// whether each is an array or one number; a number is used for every element).
// polar 0: first = real parts, second = imaginary parts; otherwise first = magnitude
// r and second = phase p in radians, giving (r cos p, r sin p). The result has the
// counts of the array input (of the first for two arrays; one element for two
// numbers). Two arrays: ArryError 10 (naming the second, value: its number of
// dimensions) for different numbers of dimensions, 5 (value: the second's differing
// count) for different counts. ArryError 8 (value 6) for a complex input array, 3 for
// an input array without dimensions or block, 0 (value: kind) for an unknown kind.
// Built aside: a refused call leaves `result` as it was.
void ArryNewComplex(Arry& result, const void* first, const void* second, int32_t polar,
                    int32_t kind);

// The real parts of the complex source into `realTarget` and its imaginary parts
// into `imagTarget` (either may be null), by `mode` above; element-by-element writes
// follow the element-wise assignment (conversion, trailing-count broadcasting). A
// source that is not complex raises ArryError 8 (value: its type), one without
// dimensions 3; a target that does not fit raises the assignment's error. Everything
// is checked and built before either target changes, so a refused split changes
// neither; a target may share the source's block.
void ArrySplitComplex(const Arry& source, Arry* realTarget, Arry* imagTarget, int32_t mode);
