/*
 * Decides a played device rotation from the controller's answers and, when it is allowed, moves
 * the status bar and notifies the controller.
 */
#include "host/ViewController.h"

#include "host/View.h"

namespace host {

ViewController::~ViewController() = default;

bool ViewController::rotate(InterfaceOrientation orientation, double systemVersion)
{
    const bool allowed = systemVersion < 6.0
                             ? shouldAutorotateToInterfaceOrientation(orientation)
                             : shouldAutorotate() && (supportedInterfaceOrientations() & orientationMask(orientation));
    if (!allowed)
        return false;
    const InterfaceOrientation old = statusBarOrientation();
    setStatusBarOrientation(orientation);
    didRotateFromInterfaceOrientation(old);
    return true;
}

} // namespace host
