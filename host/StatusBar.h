// The status bar's idea of the interface orientation, which the iOS layer reads to turn device axes
// into interface axes.
#pragma once

namespace host {

enum class InterfaceOrientation : int {
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,
    LandscapeLeft = 4,
};

// LandscapeRight until set: the game runs in landscape.
InterfaceOrientation statusBarOrientation();
void setStatusBarOrientation(InterfaceOrientation orientation);

} // namespace host
