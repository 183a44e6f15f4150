// The client's window layers: switching, moving and copying windows between
// layers, emptying them, their names, the layer entries of the menu bar and the
// z order that each layer keeps.
#pragma once

#include "platform/base/win_types.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class DMDIChild;
class Velquo;
namespace win {
struct CommandEnabler;
}

class ClientLayers {
public:
    static constexpr int kLayerCount = 9;
    static constexpr int kLayerNameSize = 32;

    explicit ClientLayers(Velquo& client) : client_(client) {}
    ClientLayers(const ClientLayers&) = delete;
    ClientLayers& operator=(const ClientLayers&) = delete;

    using NameTable = char[kLayerCount][kLayerNameSize];

    int32_t CurrentLayer() const { return currentLayer_; }
    // The current layer and the names as a project stores them and a kept
    // workspace exchanges them; nothing is shown anew.
    int32_t& Current() { return currentLayer_; }
    NameTable& Names() { return layerNames_; }
    const char* LayerName(int k) const { return layerNames_[k - 1]; }
    void SetLayerName(int k, const char* name);
    void SwitchLayer(int32_t k);
    void MoveActiveToLayer(int32_t k);
    // The window joins the current layer (not layer 0) and shows itself; true
    // when it was not on it.
    bool AddToCurrentLayer(DMDIChild* window);
    // The window leaves the current layer (not layer 0) and hides itself; the
    // window below it becomes active. True when it was on the layer.
    bool RemoveFromCurrentLayer(DMDIChild* window);
    // When the window (null: the active one) is hidden, the frame keeps its menu
    // without it. True when a placeholder window exists (never here).
    bool EnsureVisibleActive(DMDIChild* window);
    // With a window: shows it for the current layer, activates it and gives it
    // the focus (a new window is shown this way). Without: no hidden window stays
    // active and the layer menu is rebuilt.
    void ShowWindowLayer(DMDIChild* window);
    // The visible document window on top, null when none is visible.
    DMDIChild* TopVisibleWindow() const;
    bool AddActiveToLayer(int32_t target);
    bool EmptyLayer(int32_t k); // 0 current, -1 all
    bool SelectWindowsForLayer(bool add);
    bool RenameLayer();
    void UpdateLayerMenu(DMDIChild* active, bool notify);
    std::vector<DMDIChild*> RecordZOrder();
    void ShowLayer(std::vector<DMDIChild*>* order);
    // Duplicates the current layer into another, or (target = current) takes the
    // windows that are on other layers too out of it.
    void DuplicateOrReduceLayer(int32_t target, bool onlySingle);
    // The text of a layer entry for layer k with the name (base: the resource text).
    static std::string LayerEntryText(const std::string& base, int k, const char* name);
    // No hidden window stays the active one; the menus are rebuilt.
    void ShowPlaceholder();

    // The layer commands of the client's menu.
    void CmLayer(win::UINT id);
    void CmMoveLayer(win::UINT id);
    void CmEmptyLayer(win::UINT id);
    void CmAddToLayer();
    void CmSelectForLayer();
    void CmDeselectFromLayer();
    void CmRenameLayer();
    void CmDuplicateLayer();
    void CeNeedsLayer(win::CommandEnabler& ce);
    // The layer entries of the menus show the layers' names; the current one is ticked.
    void CeLayerEntry(win::CommandEnabler& ce);

private:
    Velquo& client_;
    NameTable layerNames_ = {};
    int32_t currentLayer_ = 0;
    int32_t addTarget_ = 1;
    std::vector<std::pair<int, std::string>> layerMenu_;
};
