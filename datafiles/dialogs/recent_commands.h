// The menu commands of the recent lists, the same in every window kind: the
// files' entries stand in front of "Beenden" and take the first run of
// commands, the folders' pop-up the second, the client's projects the third.
// Every window that shows or answers such an entry takes the numbers from here.
#pragma once

inline constexpr int kExitCommand = 24310;
inline constexpr int kRecentFileFirst = 15900;
inline constexpr int kRecentFileLast = 15912;
inline constexpr int kRecentFolderFirst = 15920;
inline constexpr int kRecentFolderLast = 15942;
inline constexpr int kRecentProjectFirst = 15950;
inline constexpr int kRecentProjectLast = 15962;
