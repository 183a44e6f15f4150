// The icons of the document windows and their settings dialogs: each kind of
// window is told apart in the window list and in the title bars by a small
// picture of its own, registered under the resource ids the windows ask for.
#pragma once

#include <cstdint>

// Resource ids of the window icons.
inline constexpr int kPlotWindowIcon = 22;
inline constexpr int kSettingsDialogIcon = 225;
inline constexpr int kDataViewIcon = 7201;
inline constexpr int kCommandWindowIcon = 7290;
inline constexpr int kInputGridIcon = 7291;
inline constexpr int kEditorWindowIcon = 7292;
inline constexpr int kProjectDescriptionIcon = 7293;
inline constexpr int kOpticsWindowIcon = 8302;
inline constexpr int kFitWindowIcon = 9399;
inline constexpr int kDataSetManagerIcon = 11501;
inline constexpr int kImageWindowIcon = 17813;

// Every window icon id, for whoever checks that each kind has its drawing.
inline constexpr int kWindowIconIds[] = {
    kPlotWindowIcon, kSettingsDialogIcon, kDataViewIcon,           kCommandWindowIcon,
    kInputGridIcon,  kEditorWindowIcon,   kProjectDescriptionIcon, kOpticsWindowIcon,
    kFitWindowIcon,  kDataSetManagerIcon, kImageWindowIcon};

// The icon of a document window by its window id, for the kinds that do not
// name one themselves; 0 for an id outside every kind's range.
int WindowIconOfId(int32_t windowId);

// Registers the drawings of the window icons and the tool-bar buttons once
// (later calls do nothing) and makes the program's own icon the one of every
// window that has none of its own; needs the application object. The main
// window and the document windows call it when the first of them is made.
void RegisterWindowIcons();
