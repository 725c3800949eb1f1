/*
 * Holds the status bar's orientation in one global, landscape right until set; setting it only
 * stores the value.
 */
#include "host/StatusBar.h"

namespace host {

namespace {
InterfaceOrientation s_orientation = InterfaceOrientation::LandscapeRight;
}

InterfaceOrientation statusBarOrientation() { return s_orientation; }

void setStatusBarOrientation(InterfaceOrientation orientation) { s_orientation = orientation; }

} // namespace host
