// The optics window's measurements: loader records and data sets taken into the
// evaluation, and the hook through which measurement files are read.
#include "optics/window/trn_frame.h"

#include "core/arrays/arry.h"
#include "optics/dat_ldr.h"
#include "optics/optics_types.h"
#include "optics/window/trn_window.h"
#include "shell/client/velquo.h"
#include "shell/client/velquo_data.h"
#include "uikit/controls/dset_drop.h"

#include <algorithm>
#include <cstdio>

namespace {

MeasurementFileLoader theLoader = nullptr;

constexpr const char* kDataSetUnsuitable = "Die Daten haben keine geeignete 2D-Form!";
constexpr const char* kNoLoaderText = "Messdateien können hier noch nicht gelesen werden.";

} // namespace

void SetMeasurementFileLoader(MeasurementFileLoader loader) {
    theLoader = loader;
}

bool TrnFrame::TakeMeasurement(DatLdr& record) {
    plotWindow->SetDrawingStopped(true);
    const bool second = record.loadMode == 2 && eval.SeriesCount() > 0;
    if (!::TakeMeasurement(eval, measurement, record, *this)) {
        plotWindow->SetDrawingStopped(false);
        plotWindow->Redraw(true);
        return false;
    }
    if (!second) settings.resampling = int16_t(measurement.abscissaKind);
    eval.modelMask = eval.SeriesCount() >= 2 ? 3 : 1;
    ModifiedState(1);
    return ShowTakenMeasurement(!second);
}

const char* TrnFrame::TakeDataSet(const Arry& x, const Arry& y, const Arry* z, const char* name) {
    if (x.NumDims() != 1 || y.NumDims() != 1 || x.Count() < 2 || x.Count() != y.Count())
        return kDataSetUnsuitable;
    DatLdr record(name);
    record.X.CopyConstruct(x, kArryDouble, 0);
    record.Y.CopyConstruct(y, kArryDouble, 0);
    // A series 2 of another length than X is dropped.
    const bool two = z && z->NumDims() == 1 && z->Count() == x.Count();
    if (two) record.Z.CopyConstruct(*z, kArryDouble, 0);
    double low = x.Value1D(0), high = low;
    for (int32_t i = 1; i < x.Count(); ++i) {
        low = std::min(low, x.Value1D(i));
        high = std::max(high, x.Value1D(i));
    }
    record.unitCode = low < 50      ? int32_t(kUnitEv)
                      : high > 3400 ? int32_t(kUnitWavenumber)
                                    : int32_t(kUnitNm);
    record.dataType[0] = two ? int32_t(kTypeN) : int32_t(eval.dataType);
    record.dataType[1] = two ? int32_t(kTypeK) : DatLdr::kNoDataType;
    record.angle = eval.angle;
    if (eval.kind != kMeasureSpectral) record.photonEnergy = eval.fixedWavenumber / kEvToWavenumber;
    record.takeOverMode = 2;
    record.caption[0].Assign(name);
    if (!TakeMeasurement(record)) return record.message.IsEmpty() ? nullptr : kDataSetUnsuitable;
    return nullptr;
}

bool TrnFrame::LoadFile(const char* fileName, int32_t mode) {
    if (!fileName || !*fileName) return false;
    DatLdr record(fileName);
    record.loadMode = mode == 1 ? 2 : -1;
    if (!theLoader) {
        ErrorBox("", kNoLoaderText);
        return false;
    }
    if (!theLoader(fileName, mode, record) || !TakeMeasurement(record)) {
        if (!record.message.IsEmpty()) ErrorBox("", record.message.Text());
        return false;
    }
    return true;
}

void TrnFrame::CmLoadMeasurement() {
    // The open dialog with the measurement formats belongs to the loaders; the
    // pending file of a window made for a file is loaded in its set-up.
    if (!pendingFile.empty()) LoadFile(pendingFile.c_str(), 0);
}

win::LRESULT TrnFrame::EvDropDataSets(win::WPARAM code, win::LPARAM record) {
    const auto* drop = reinterpret_cast<const DropRecord*>(record);
    switch (code) {
    case kDropQuery:
        return eval.SeriesCount() > 0 ? 5 : 1;
    case kDropTake: {
        if (!drop || drop->sets.Count() < 1 || !Client()) return 1;
        VelquoData* set = Client()->At(drop->sets.At(0));
        if (!set) return 1;
        char name[32];
        std::snprintf(name, sizeof name, "D%d", int(drop->sets.At(0) + 1));
        if (const char* error = TakeDataSet(set->X, set->Y, set->noZ ? nullptr : &set->Z, name))
            ErrorBox("", error);
        return 1;
    }
    default:
        return kDropRefused;
    }
}
