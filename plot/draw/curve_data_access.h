// The expression context of one curve while it is drawn or measured: texts and
// label formats of the curve compute with its arrays under the names X, Y and Z.
#pragma once

#include "cmdlang/data_set_access.h"
#include "core/datasets/dset.h"

class Curve;
class Diagram;

class CurveDataAccess {
public:
    // Views on the curve's arrays (no copies), offered with the data sets of the
    // global access; the diagram's expression context points here until the
    // destructor clears it.
    CurveDataAccess(Diagram& diagram, const Curve& curve);
    ~CurveDataAccess();
    CurveDataAccess(const CurveDataAccess&) = delete;
    CurveDataAccess& operator=(const CurveDataAccess&) = delete;

    DataSetAccess& Access() { return access; }

private:
    Diagram& diagram;
    DataSetAccess access;
    d3DSet arrays;
};
