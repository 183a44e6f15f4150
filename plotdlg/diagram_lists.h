// The small lists of the diagram settings dialogs: axis groups, axes, curves (with
// or without the curve template), numbered entries and the diagrams of a page.
// Each supplies the text of one value to the kit's index-mapped filling; the
// selected value is the group index, axis id, curve index or diagram index the
// dialog works on.
#pragma once

#include "uikit/controls/idx_sel.h"

#include <cstdint>
#include <string>

class Curve;
class Diagram;
class PlotPage;

// Filter modes of AxGrpList.
enum : int32_t {
    kGroupsEmptyOnly = -1, // only groups without any axis
    kGroupsAll = 0,
    kGroupsWithAxis = 1, // groups with at least one axis
    kGroupsComplete = 2, // groups with an axis of every tested kind
};

// The standard name of an axis id ("X1-Achse" for the X axis of group 0).
std::string StandardAxisName(int32_t id);
// The list text of an axis: its name when that begins with the standard name's
// letter and digits, else "X1: " and the name.
std::string AxisListText(int32_t id, const char* name);
// Whether group g of the diagram passes the filter mode.
bool GroupPassesFilter(const Diagram& diagram, int32_t group, int32_t mode);

class AxGrpList : public IdxListBox {
public:
    AxGrpList(win::Window* parent, int id, Diagram* diagram, int32_t preselect, int32_t mode);
    int AddEntry(int value) override;
    void Refill(Diagram* diagram, int32_t mode, int32_t wanted);
    int32_t Mode() const { return mode_; }

private:
    Diagram* diagram_;
    int32_t mode_;
};

// The text of an axis entry, shared by the combo and list forms: 1 added, 0
// skipped (no axis), -1 past the diagram's groups.
int AxisEntryText(const Diagram* diagram, int value, bool standardPrefix, std::string& out);

class AxisBox : public IdxComboBox {
public:
    AxisBox(win::Window* parent, int id, Diagram* diagram, int32_t preselect);
    int AddEntry(int value) override;
    // Refills without preselection; `edited` is the axis the owner edits.
    void Refill(Diagram* diagram, int32_t edited);

protected:
    Diagram* diagram_;
    int32_t edited_ = -1;
};

// The axes another axis may take its scale from: the edited axis itself stands
// as "(eigene Skalierung)"; axes whose chain of links is broken, comes back to
// where it started or leads to the edited axis are left out.
class AxisLinkBox : public AxisBox {
public:
    AxisLinkBox(win::Window* parent, int id, Diagram* diagram, int32_t preselect)
        : AxisBox(parent, id, diagram, preselect) {}
    int AddEntry(int value) override;
};
// Whether the axis `id` may be offered as the link of `edited`.
bool LinkChainAllowed(const Diagram& diagram, int32_t id, int32_t edited);

class AxisList : public IdxListBox {
public:
    AxisList(win::Window* parent, int id, Diagram* diagram, int32_t preselect);
    int AddEntry(int value) override;
    void Refill(Diagram* diagram, int32_t wanted);

private:
    Diagram* diagram_;
};

class CrvBox : public IdxComboBox {
public:
    CrvBox(win::Window* parent, int id, Diagram* diagram, int32_t preselect);
    int AddEntry(int value) override;
    void Refill(Diagram* diagram, int32_t wanted);

private:
    Diagram* diagram_;
};

class CrvList : public IdxListBox {
public:
    CrvList(win::Window* parent, int id, Diagram* diagram, int32_t preselect);
    // A list that receives its diagram later.
    CrvList(win::Window* parent, int id);
    int AddEntry(int value) override;
    // A null diagram keeps the present one.
    virtual void Refill(Diagram* diagram, int32_t wanted);
    // The curve of the selected value (the template for value = curve count);
    // null without diagram or selection.
    Curve* SelectedCurve() const;
    // The same for a list position; null when the position does not exist.
    Curve* CurveAtPos(int32_t position) const;
    Diagram* ListedDiagram() const { return diagram_; }

protected:
    Curve* CurveOfValue(int32_t value) const;
    virtual uint32_t NameStyle() const;

    Diagram* diagram_ = nullptr;
};

// CrvList with one more entry, "Kurvenvorlage", standing for the curve template.
class CrvXList : public CrvList {
public:
    CrvXList(win::Window* parent, int id, Diagram* diagram, int32_t preselect);
    void Refill(Diagram* diagram, int32_t wanted) override;

protected:
    uint32_t NameStyle() const override;
};

// Values 0 .. n - 1 with a printf format of the owner; n is given at filling.
class EnumComboBox : public IdxComboBox {
public:
    EnumComboBox(win::Window* parent, int id, const char* format);
    int AddEntry(int value) override;
    int FillCount(int32_t n, int32_t wanted);

private:
    std::string format_;
    int32_t count_ = 0;
};

// The diagrams of a plot page, "Diagramm %d".
class DiagBox : public EnumComboBox {
public:
    DiagBox(win::Window* parent, int id, const PlotPage* page);
    // Refills with the page's diagram count and selects `wanted`.
    int Refill(int32_t wanted);
    Diagram* SelectedDiagram() const;

private:
    const PlotPage* page_;
};
