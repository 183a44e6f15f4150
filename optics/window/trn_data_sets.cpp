// The optics window and the client's data sets: the derived data or the
// simulation exported into a data set, and a data set imported as the
// measurement or as its second series.
#include "optics/window/trn_frame.h"

#include "core/arrays/arry.h"
#include "optics/display_quantities.h"
#include "optics/optics_types.h"
#include "shell/client/client_request.h"
#include "shell/client/velquo.h"
#include "shell/shell_messages.h"

#include <string>

namespace {

// Both directions of exchange run through one ClientRequest sent to the client. An export puts the
// addresses of its arrays into the request and reads back the number of the data set. An import
// gets array pointers and a name in reply and passes them to TakeDataSet. The target and source
// used last stay in exportTarget and importSource, go out as the proposal of the next request, and
// change only after a transfer has succeeded.
constexpr const char* kNoTransfer = "Datentransfer nicht möglich!";

} // namespace

bool TrnFrame::ExportToDataSet(bool simulation) {
    if (simulation ? !EnsureModelValues()
                   : !DataCurrent(eval, *display) && ComputeShownSeries(eval, *display, *this) != 0)
        return false;
    Arry* series[2] = {simulation ? &eval.model[0] : &eval.derived.Y,
                       simulation ? &eval.model[1] : &eval.derived.Z};
    Arry* present[2] = {};
    std::string names;
    int32_t count = 0;
    for (int32_t s = 0; s < 2; ++s) {
        if (series[s]->NumDims() == 0 || series[s]->Count() == 0) continue;
        // Filled series move up: with only the second one computed, present becomes {second,
        // null}, so ArgB is filled whenever count is above 0.
        present[count++] = series[s];
        if (!names.empty()) names += ", ";
        names += QuantityName(display->selector, s);
    }
    // The model is exported over the derived abscissa too, so X must exist in both cases.
    if (count == 0 || eval.derived.X.NumDims() == 0) return false;
    const std::string name = names + (simulation ? " Modell zu " : " ") + GetWindowText();
    ClientRequest r;
    r.Number = -2;
    r.Value = exportTarget;
    r.ArgA = reinterpret_cast<intptr_t>(&eval.derived.X);
    r.ArgB = reinterpret_cast<intptr_t>(present[0]);
    r.ArgC = reinterpret_cast<intptr_t>(present[1]);
    r.Text = name.c_str();
    if (!Client() ||
        Client()->Send(shell::WM_CLIENTREQUEST, kCrTransferIn, reinterpret_cast<win::LPARAM>(&r)) !=
            shell::kRequestDone ||
        r.Number < 0)
        return false;
    exportTarget = r.Number;
    ClientRequest show;
    show.Number = r.Number;
    Client()->Send(shell::WM_CLIENTREQUEST, kCrShowInView, reinterpret_cast<win::LPARAM>(&show));
    return true;
}

bool TrnFrame::ImportDataSet(bool addMode) {
    ClientRequest r;
    r.Number = -2;
    r.Value = importSource;
    if (!Client() || Client()->Send(shell::WM_CLIENTREQUEST, kCrTransferOut,
                                    reinterpret_cast<win::LPARAM>(&r)) != shell::kRequestDone) {
        ErrorBox("", kNoTransfer);
        return false;
    }
    // A negative number in an answered request ends the import without an error box.
    if (r.Number < 0) return false;
    const int32_t chosen = int32_t(r.Value);
    const auto* x = r.PtrA<const Arry>();
    const auto* y = r.PtrB<const Arry>();
    const auto* z = r.PtrC<const Arry>();
    if (!x || !y) {
        ErrorBox("", kNoTransfer);
        return false;
    }
    // A third array that is not one-dimensional or not as long as y is dropped, and the import
    // goes on with y alone.
    const bool withZ = z && z->NumDims() == 1 && z->Count() == y->Count();
    const std::string error = TakeDataSet(*x, *y, withZ ? z : nullptr, r.Text, addMode);
    if (!error.empty()) {
        ErrorBox("", error.c_str());
        return false;
    }
    importSource = chosen;
    return true;
}
