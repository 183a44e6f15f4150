// The resources of the plot windows (the plot menu and its keys), registered
// explicitly when the first plot window is made.
#pragma once

void RegisterPlotwinResources();

// The ids of the plot menu and of its accelerator table.
inline constexpr int kPlotMenu = 6800;
inline constexpr int kPlotAccelerators = 6800;
