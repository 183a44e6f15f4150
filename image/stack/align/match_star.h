// One star of a star-matching list: a list node or an array element.
#pragma once

#include <cstdint>

struct MatchStar {
    int32_t id = 0;    // unique within its list
    int32_t rank = -1; // place by magnitude, 0 = brightest; -1 unranked
    double x = 0.0;    // position in the star list's coordinates
    double y = 0.0;
    double mag = 0.0;          // negated amplitude: smaller is brighter
    int32_t position = -1;     // index when copied into an array, -1 in a list
    MatchStar* next = nullptr; // next node in a list; unused in an array
};
