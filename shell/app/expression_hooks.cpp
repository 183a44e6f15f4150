#include "shell/app/expression_hooks.h"

#include "cmdlang/cmd_eval.h"
#include "cmdlang/data_set_access.h"
#include "plot/draw/rich_text.h"
#include "uikit/controls/hedit.h"
#include "uikit/grid/dset_grid.h"

namespace {

const char* NumberField(const char* text, double* result) {
    return EvalScalarExpression(text, nullptr, result, 0);
}

// A cell sees the grid's own arrays as DX, DY and DZ.
const char* GridCell(const char* text, d2DSet* arrays, double* result) {
    static const char* const names[] = {"DX", "DY", "DZ"};
    DataSetAccess access;
    access.SetDataSets(nullptr);
    access.SetArrays(1, &arrays, 3, names);
    return EvalScalarExpression(text, &access, result, 0);
}

// An expression inside a diagram text: the text's first `length` characters.
const char* DiagramText(const char* text, int32_t length, void* context, double* out) {
    return EvalScalarExpression(text, static_cast<DataSetAccess*>(context), out,
                                length > 0 ? -length : 0);
}

} // namespace

void InstallExpressionHooks() {
    SetScalarEvaluator(&NumberField);
    SetDataSetCellEvaluator(&GridCell);
    SetRichTextEvaluator(&DiagramText);
}
