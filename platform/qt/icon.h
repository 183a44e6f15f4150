// Icon resources of the window layer: images registered by numeric id at start-up,
// loaded at a size as icon objects (the layer's icon handles) and given to a
// window with WM_SETICON.
#pragma once

#include <QIcon>

#include <memory>
#include <string>
#include <string_view>

namespace win {

// An icon at one size; whoever loaded it owns it. A window given the icon by
// WM_SETICON keeps its own copy of the image.
class Icon {
public:
    Icon(QIcon icon, int cx, int cy) : icon_(std::move(icon)), cx_(cx), cy_(cy) {}
    const QIcon& GetQIcon() const { return icon_; }
    int Width() const { return cx_; }
    int Height() const { return cy_; }

private:
    QIcon icon_;
    int cx_, cy_;
};

// Registers an icon resource (an image in one or more sizes) under its id,
// replacing one registered before; a null icon removes it.
void RegisterIconResource(int id, const QIcon& icon);
// The icon resource of an id at the given size (the best of its sizes, scaled),
// or at its normal size (SM_CXICON) with 0 by 0; null when none is registered.
std::unique_ptr<Icon> LoadIconResource(int id, int cx = 0, int cy = 0);
// The registered icon of an id in all its sizes; null when none is registered.
QIcon IconResource(int id);

// Registers an icon drawn as SVG, named by its resource path ("icons/11016.svg"):
// a file named by a number is the icon resource of that id, any other is found
// by its base name ("velquo") through NamedIconResource. The drawing is rendered
// at whatever size and pixel density it is asked for. Returns 1, or -1 with a
// message in `error` when the drawing cannot be read.
int RegisterSvgIcon(const char* name, const std::string& svg, std::string* error = nullptr);
// An icon registered by its base name; null when none is.
QIcon NamedIconResource(std::string_view name);

} // namespace win
