// Command ids of the client command table (the main menu, its accelerators and
// the client's start-up stages).
#pragma once

namespace shell {

// Project menu (menu resource 7102).
inline constexpr int CM_PROJECTMENU = 7102;
inline constexpr int CM_OPENPROJECT = 7110;
inline constexpr int CM_NEWPROJECT = 7111;
inline constexpr int CM_NEWFROMDEFAULT = 7113;
inline constexpr int CM_CHOOSETEMPLATE = 7114;
inline constexpr int CM_SAVEASDEFAULT = 7115;
inline constexpr int CM_STARTUPPROJECT = 7116;
inline constexpr int CM_SAVEPROJECT = 7117;
inline constexpr int CM_SAVEPROJECTAS = 7118;
inline constexpr int CM_PROJECTDESCRIPTION = 7119;
inline constexpr int CM_RECENTPROJECTS = 7120;
inline constexpr int CM_PROJECTPOPUP = 7121;
inline constexpr int CM_SPLITPROJECT = 7122;

// Start-up stages.
inline constexpr int CM_STARTUPMANAGER = 7107;

} // namespace shell
