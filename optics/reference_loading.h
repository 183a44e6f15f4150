// Loading reference optical data (n and k over the wavenumber) for a layer or
// for the substrate: from the reference records of XDF containers, or imported
// from text columns holding n and k, epsilon, Psi and Delta, or a transmission,
// reflection or R^2 from which n is derived. The window supplies the dialogs
// through a host.
#pragma once

#include "optics/optics_values.h"
#include "optics/spectrum_import.h"

#include <cstdint>

class OpticsEvaluation;
class OptikRef;
class xdfile;

inline constexpr const char* kNoReferenceDataText = "Kann keine Daten finden!";

class ReferenceLoadHost {
public:
    virtual ~ReferenceLoadHost() = default;
    // The reference import dialog, prefilled; false when cancelled.
    virtual bool RunReferenceImport(SpectrumImportSettings& /*settings*/, const char* /*name*/) {
        return true;
    }
    // The number prompt for the angle of an ellipsometric reference (0.1 to
    // 89.9); false when cancelled.
    virtual bool AskAngle(const char* /*title*/, const char* /*text*/, double& /*angle*/) {
        return false;
    }
    // The prompt for a record number from 1 to count, preset to `number`;
    // false when cancelled.
    virtual bool AskRecord(const char* /*title*/, const char* /*text*/, int32_t /*count*/,
                           int32_t& /*number*/) {
        return false;
    }
    // A message with the file name as title.
    virtual void Message(const char* /*title*/, const char* /*text*/) {}
    // The substrate data over the measurement are stale.
    virtual void UpdateSubstrateData(OpticsEvaluation& /*eval*/) {}
};

// Abscissa units of the reference import: 0 nm, 1 micron, 2 Angstrom, 3 eV,
// 4 1/cm. The values become wavenumbers; an error text for another unit.
const char* ReferenceWavenumbers(int32_t unit, Values& x);
// n and k from the imported columns v and w by the data type (0 T, 1 R, 2 R^2,
// 3 n, 4 n and k, 5 epsilon, 6 Psi and Delta in degrees with the angle of
// incidence in degrees); an error text for another type.
const char* ReferenceConstants(int32_t type, const Values& v, const Values& w, double angle,
                               Values& n, Values& k);
// The record a prompt presets (0-based) for a negative selector.
int32_t PresetReferenceRecord(int32_t selector, int32_t count);

// Reads reference record `record` of the container into the target, or with a
// null target into the evaluation's substrate reference. An error text, null on
// success.
const char* ReadReference(OpticsEvaluation& eval, OptikRef* target, xdfile& file, int32_t record,
                          bool sorted, ReferenceLoadHost& host);

// Loads reference data from the file `name` into the target or the substrate
// reference. Selector: a record number, -1 ask, -2 identify the file first (text
// allowed) and ask, i <= -3 as -2 with record 3 - i preset. Returns an error
// text, null on success, "" when the user cancelled.
const char* LoadReference(OpticsEvaluation& eval, OptikRef* target, const char* name,
                          int32_t selector, SpectrumImportSettings& settings,
                          ReferenceLoadHost& host);
