// The hook through which the fit windows answer the client's fit requests
// (WM_USER+120, kind 13, sub-kind 5).
#pragma once

#include <cstdint>

struct ClientRequest;
class Velquo;

// Value is the request code in and the result out, ArgA the window id, ArgB and
// ArgC the arguments; the answer is the message's result. The fit windows hand
// the handler in at start-up; without one the requests are refused.
using FitRequestHandler = intptr_t (*)(Velquo& client, ClientRequest& record);
void SetFitRequestHandler(FitRequestHandler handler);
