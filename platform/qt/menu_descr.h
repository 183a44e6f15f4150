// Menu descriptors: a menu bar whose pop-ups fall into the six groups of the
// class library's MDI frames, and the merge of an active child window's
// descriptor into its frame's; helpers that compare menus and name commands.
#pragma once

#include "platform/qt/menu.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace win {

// Whether two item lists are the same: ids, texts, flags and pop-ups alike.
bool SameMenuItems(const std::vector<MenuItem>& a, const std::vector<MenuItem>& b);

// The text of a command as a person reads it in a menu: mnemonic marks and the
// key name after the tab dropped, trailing "..." removed. Looked up first in
// `preferred` (when given), then in every registered menu resource in id order;
// empty when no menu holds the command.
std::string CommandMenuText(int id, const std::vector<MenuItem>* preferred = nullptr);

// A menu descriptor: a menu bar whose pop-ups fall, in order, into six groups
// (file, edit, container, object, window, help), each holding the number of
// pop-ups its count says. A frame's descriptor and the descriptor of its active
// child window merge group by group: a child's count above 0 puts the child's
// pop-ups in place of the frame's, 0 keeps the frame's group and -1 removes it.
struct MenuDescr {
    enum Group { kFileGroup, kEditGroup, kContainerGroup, kObjectGroup, kWindowGroup, kHelpGroup };
    static constexpr int kGroupCount = 6;

    int id = 0; // the menu resource it was made from (0: none)
    Menu menu;
    std::array<int, kGroupCount> groupCounts{};

    MenuDescr() = default;
    MenuDescr(int resourceId, Menu items, std::array<int, kGroupCount> counts)
        : id(resourceId), menu(std::move(items)), groupCounts(counts) {}
    // A descriptor of the menu resource of an id; an empty one (id 0) when none
    // is registered.
    static MenuDescr Load(int id, std::array<int, kGroupCount> counts);
    bool IsEmpty() const { return menu.Items().empty(); }

    // The pop-ups of one group: the first index into the menu's items and the
    // number there (fewer than the count when the menu has fewer pop-ups).
    std::pair<std::size_t, std::size_t> GroupRange(int group) const;
};

// The menu bar of a frame's descriptor with a child's descriptor merged in. Items
// after the frame's last group (appended entries) stay at the end.
Menu MergeMenuDescr(const MenuDescr& frame, const MenuDescr& child);

} // namespace win
