// Grey samples made into pixel records (R = G = B = sample and a tag word): the
// one conversion behind a grey frame's reading and a grey plane's expansion.
#pragma once

#include <cstdint>

// How the tag word (word 3) of each record is made.
struct GreyTag {
    bool sample = false; // each record's own sample
    uint16_t value = 0;  // else this value in every record
};

// Writes record (x, y), for x < w and y < h, R = G = B = the sample of picture
// row y (row 0 the bottom), at `first` + x × columnStep + y × 8 bytes: each
// column keeps its rows together, as a pixel array does. Row y of the picture is
// row h − 1 − y of `samples` (w samples a row) with `topFirst`, else row y.
// Bands of whole columns run on the array threads; nothing is written outside
// the w × h records.
void GreySamplesToColumns(char* first, int64_t columnStep, const uint16_t* samples, int32_t w,
                          int32_t h, bool topFirst, GreyTag tag);
