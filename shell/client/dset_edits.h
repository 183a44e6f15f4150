// The client's data-set commands and transforms: new, moved, deleted, copied and
// cleared sets, their sources, and the transforms that work in place on a set or
// on the first three sets (D1 = 0, D2 = 1, D3 = 2). Numbers count from 0; dialogs
// and messages show them from 1. The commands return -1 when nothing was done.
#pragma once

#include <cstdint>
#include <vector>

class Velquo;
namespace win {
struct CommandEnabler;
}

class DataSetEdits {
public:
    explicit DataSetEdits(Velquo& client) : client_(client) {}
    DataSetEdits(const DataSetEdits&) = delete;
    DataSetEdits& operator=(const DataSetEdits&) = delete;

    bool CheckDataSetDims(int32_t n, int32_t dims);
    bool ChooseActiveDataSet();
    int32_t AskActiveDataSet(int32_t proposal);
    int32_t CmNewDataSets(int32_t position, int32_t count);
    int32_t CmMoveDataSets(int32_t first, int32_t count);
    int32_t CmDeleteDataSets(int32_t first, int32_t ask);
    void ClearDataSet(int32_t n);
    void ExchangeDataSets(int32_t a, int32_t b);
    bool CopyDataSet(int32_t dest, int32_t src);
    void CopyDataSetArrays(int32_t dest, int32_t src, int32_t mask, int32_t field,
                           int32_t copyFlags);
    void SetDataSetSource(int32_t n, const char* text);
    // The text becomes the source of the listed sets (saved into that file), and
    // they alone are the sets a data view shows.
    void SetSourceForSelection(const std::vector<int32_t>& sets, const char* text);

    // Transforms (dset_transforms.cpp).
    void GridTransform(int32_t id, int32_t n);
    void AxisArithmetic(int32_t id, int32_t n);
    void CombineDataSets(int32_t op);
    void FourierTransform(int32_t kind);
    void CanSmooth(win::CommandEnabler& ce, int32_t mode);
    void SmoothDataSet(int32_t type, int32_t n);
    void Differentiate(int32_t n);
    void AntiDifferentiate(int32_t n);
    void IntegrateTrapezoid(int32_t n);
    void SwapDataSetXY(int32_t n);
    void ResampleDataSet(int32_t field, int32_t n);
    void SortDataSet(int32_t n, int32_t field, bool ascending);
    void ReverseDataSet(int32_t n);
    void ReduceToSection(int32_t n);
    void InterpolateGrid(int32_t n, int32_t mode);

private:
    Velquo& client_;
};
