// The data sets of the optics evaluation: OpticData (a measurement of up to two
// series over one abscissa) and OptikRef (reference optical data n, k over the
// wavenumber with the file they came from).
#pragma once

#include "core/datasets/dset.h"
#include "core/strings/new_str.h"

#include <cstdint>

class xdfile;

// X the abscissa, Y the first series, Z the second series parallel to X.
class OpticData : public d3DSet {
public:
    // 2 when Z holds data, 1 when only Y does, else 0.
    int32_t SeriesCount() const;

    // Data type of the second series: -1 or an index into OpticsDataTypes.
    int32_t dataType2 = -1;
};

// X the wavenumber (1/cm), Y the refractive index n, Z the extinction coefficient
// k (may be absent).
class OptikRef : public d3DSet {
public:
    static constexpr int32_t kDescriptionSize = 80;

    OptikRef() = default;
    // Everything: arrays (copied), source text, source id and description.
    void Assign(const OptikRef& other);

    // X holds at least two points.
    bool HasData() const;
    // Case-insensitive comparison with the source text; false when that is empty.
    bool SourceIs(const char* name) const;
    // Sets the source text (an empty or null text frees it) and its record id.
    void SetSource(const char* text);
    void SetSource(const char* text, int16_t id);
    const char* Source() const { return source.Text(); }
    int16_t SourceId() const { return sourceId; }

    // Reads text record n of the container into the source text and remembers the
    // id of that record. The container's error text, null on success.
    const char* ReadSource(xdfile& file, int32_t n);
    // Writes the reference record (X, Y, Z, description) and, when there is a
    // source text, the source as a text record with the stored id.
    const char* Write(xdfile& file) const;

    NewStr source;
    int16_t sourceId = 0;
    char description[kDescriptionSize] = {};
};

// Copies three arrays into the set as double arrays of as many points as the
// shortest of them; with `sorted` the points are taken in the order of ascending
// x (NaN x last). A null z gives a Z of zeros as long as X.
void CopyDataSet(d2DSet& set, const Arry& x, const Arry& y, const Arry* z, bool sorted);
