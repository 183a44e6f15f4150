// Helpers that the client's data-set commands and data-set transforms share: the
// shape of a set, the notices around a change, the error box of a failed
// creation and the hourglass.
#pragma once

#include <cstdint>

class Arry;
class d2DSet;
class Velquo;

namespace dsets {

// Dialog templates and control ids of the data-set dialogs.
inline constexpr int kNewSetsDialog = 17189;
inline constexpr int kNewCountEdit = 101, kNewPositionEdit = 102, kNewAllowCheck = 103;
inline constexpr int kMoveSetsDialog = 17191;
inline constexpr int kMoveFromEdit = 111, kMoveToEdit = 112, kMoveTargetEdit = 113;
inline constexpr int kMeanFilterDialog = 17070;
inline constexpr int kMeanWidthEdit = 121, kMeanOrderEdit = 122, kMeanExtraEdit = 123;
inline constexpr int kMeanOrderLabel = 224, kMeanWeighting = 130;

// The classification bits of a set's arrays (ClassifyXYZ); Z counts only while
// the no-Z flag is clear.
int32_t Classify(const d2DSet& set);
// The windows that show set n let go of what they drew from it before it changes.
void RefreshViews(Velquo& client, int32_t n);
// Bit 2 on set n alone, not on the sets that share its arrays.
void FlagModified(Velquo& client, int32_t n);
// Whether the array holds a NaN (and, with `infinite`, an infinity as well);
// false for an array without elements.
bool HasInvalid(const Arry& array, bool infinite);
// The box "Fehler bei der Erzeugung eines Datensatzes:" with the text, or with
// "Nicht ausreichend Speicher verfügbar!" when none is given.
void CreationError(Velquo& client, const char* text = nullptr);

// The hourglass over the program while an object of this class lives.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace dsets
