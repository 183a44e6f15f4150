// What the grid window's sources share: the grid's view of a set's arrays and
// bringing a grid window up.
#pragma once

#include <cstdint>

class d2DSet;
class GridFrame;
class Velquo;
namespace win {
class Window;
}

// A Z of more than two dimensions is not offered to the grid.
bool HidesZ(const d2DSet& set);
// The classification of the arrays the grid is offered.
int32_t GridClasses(const d2DSet& set);
bool CanShowInGrid(const d2DSet& set);
// The user's choice of the set to edit; -1 when cancelled.
int32_t AskSetToEdit(Velquo& client, win::Window* parent, int32_t current);
