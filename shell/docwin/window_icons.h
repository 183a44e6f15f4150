// The icons of the document windows and their settings dialogs: each kind of
// window is told apart in the window list and in the title bars by a small
// picture of its own, registered under the resource ids the windows ask for.
#pragma once

#include <cstdint>

// Resource ids of the window icons.
inline constexpr int kPlotWindowIcon = 22;
inline constexpr int kSettingsDialogIcon = 225;
inline constexpr int kDataViewIcon = 7201;
inline constexpr int kOpticsWindowIcon = 8302;
inline constexpr int kFitWindowIcon = 9399;
inline constexpr int kImageWindowIcon = 17813;

// Registers the icons once (later calls do nothing); needs the application
// object. Document windows call it when the first of them is made.
void RegisterWindowIcons();
