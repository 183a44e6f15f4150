// The router of the command language's image-window requests (sub-kind 7 of the
// client's object requests), installed at start-up.
#pragma once

#include <cstdint>

class Velquo;
struct ClientRequest;

intptr_t RouteImageRequest(Velquo& client, ClientRequest& request);
