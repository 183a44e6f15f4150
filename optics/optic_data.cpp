// Measurement and reference data sets of the optics evaluation.
#include "optics/optic_data.h"

#include "core/strings/text_helpers.h"
#include "datafiles/xdf_container.h"
#include "optics/optics_records.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <strings.h>
#include <vector>

// Keeps the optics data sets consistent as they are copied, stored and rebuilt. A reference
// travels in two parts: the arrays with the description, and the source text, which has its own
// text record in the container. ReadSource notes the id under which that text was found, and Write
// stores it again under the same id. CopyDataSet rebuilds a set through one index order, so the x,
// y and z of a point stay together.
int32_t OpticData::SeriesCount() const {
    if (Z.Count() > 0) return 2;
    if (Y.Count() > 0) return 1;
    return 0;
}

void OptikRef::Assign(const OptikRef& other) {
    if (this == &other) return;
    CopyFrom(other, 0);
    SetSource(other.source.IsEmpty() ? nullptr : other.source.Text(), other.sourceId);
    StrCopyN(description, other.description, kDescriptionSize);
}

bool OptikRef::HasData() const {
    return X.Count() >= 2;
}

bool OptikRef::SourceIs(const char* name) const {
    if (source.IsEmpty() || !name) return false;
    return strcasecmp(source.Text(), name) == 0;
}

void OptikRef::SetSource(const char* text) {
    if (!text || !*text) {
        source = NewStr();
        return;
    }
    source = NewStr::NewStrCopy(text);
}

void OptikRef::SetSource(const char* text, int16_t id) {
    SetSource(text);
    sourceId = id;
}

const char* OptikRef::ReadSource(xdfile& file, int32_t n) {
    NewStr text;
    if (const char* error = file.ReadString(n, text)) return error;
    // Reached only after a successful read, so a failed one leaves the old text and id in place.
    SetSource(text.Text(), static_cast<int16_t>(file.GetCurrentId()));
    return nullptr;
}

const char* OptikRef::Write(xdfile& file) const {
    const Arry* const arrays[3] = {&X, &Y, HasZ() ? &Z : nullptr};
    if (const char* error = WriteOpticsReference(file, arrays, description)) return error;
    if (source.IsEmpty()) return nullptr;
    return file.WriteText(source.Text(), static_cast<uint16_t>(sourceId), kXdfText);
}

void CopyDataSet(d2DSet& set, const Arry& x, const Arry& y, const Arry* z, bool sorted) {
    // An array that is not one-dimensional counts as empty. Lengths 5, 4 and 3 give 3 points.
    auto length = [](const Arry& a) { return a.NumDims() == 1 ? a.Length() : 0; };
    int32_t n = std::min(length(x), length(y));
    if (z) n = std::min(n, length(*z));
    std::vector<int32_t> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    if (sorted) {
        std::vector<double> keys(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            keys[i] = x.Value1D(i);
        std::stable_sort(order.begin(), order.end(), [&keys](int32_t a, int32_t b) {
            // NaN compares false with everything, which would break the ordering stable_sort
            // needs, so it is ranked after all numbers. Keys 3, NaN, 1 give the order 2, 0, 1;
            // equal x keep their input order.
            if (std::isnan(keys[a])) return false;
            if (std::isnan(keys[b])) return true;
            return keys[a] < keys[b];
        });
    }
    // Built aside, so that a failed allocation leaves the set as it was.
    Arry outX, outY, outZ;
    if (n > 0) {
        outX.Construct1D(kArryDouble, n);
        outY.Construct1D(kArryDouble, n);
        outZ.Construct1D(kArryDouble, n);
    }
    for (int32_t i = 0; i < n; ++i) {
        const int32_t k = order[i];
        outX.At1D<double>(i) = x.Value1D(k);
        outY.At1D<double>(i) = y.Value1D(k);
        outZ.At1D<double>(i) = z ? z->Value1D(k) : 0.0;
    }
    set.X = std::move(outX);
    set.Y = std::move(outY);
    set.Z = std::move(outZ);
    set.noZ = 0;
}
