// The root view controller: the OpenGL view as its view, the landscape orientations (and from system
// 6.0 on, every orientation but upside-down portrait), no status bar, and rotations reported to the
// application with the view's new size in pixels.
#pragma once

#include "host/ViewController.h"

class RootViewController : public host::ViewController {
public:
    // Systems before 6.0: the two landscape orientations only.
    bool shouldAutorotateToInterfaceOrientation(host::InterfaceOrientation orientation) override;
    // Portrait, landscape left and landscape right (26).
    unsigned supportedInterfaceOrientations() override;
    bool shouldAutorotate() override { return true; }
    bool prefersStatusBarHidden() override { return true; }
    // applicationScreenSizeChanged with the OpenGL view's size, when the director's view has one.
    void didRotateFromInterfaceOrientation(host::InterfaceOrientation from) override;
};
