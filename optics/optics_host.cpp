// The host of optics computations without a window.
#include "optics/optics_host.h"

OpticsHost& SilentOpticsHost() {
    static OpticsHost host;
    return host;
}
