// A view controller, shaped after the platform's: it holds its view and answers the orientation and
// status-bar questions. Rotation is never started by the host's screen, which keeps one orientation;
// tests call rotate() to play a device rotation. Main thread only.
#pragma once

#include "host/StatusBar.h"

#include <memory>

namespace host {

class View;

// Bits of supportedInterfaceOrientations, by orientation value.
constexpr unsigned orientationMask(InterfaceOrientation o) { return 1u << static_cast<int>(o); }

class ViewController {
public:
    ViewController() = default;
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    const std::shared_ptr<View>& view() const { return _view; }
    void setView(const std::shared_ptr<View>& view) { _view = view; }
    bool wantsFullScreenLayout() const { return _wantsFullScreenLayout; }
    void setWantsFullScreenLayout(bool wants) { _wantsFullScreenLayout = wants; }

    // Systems before 6.0 ask this per orientation; later ones ask the two below.
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) { return false; }
    virtual unsigned supportedInterfaceOrientations() { return 0; }
    virtual bool shouldAutorotate() { return false; }
    virtual bool prefersStatusBarHidden() { return false; }
    virtual void didRotateFromInterfaceOrientation(InterfaceOrientation) {}
    virtual void didReceiveMemoryWarning() {}
    virtual void viewDidUnload() {}

    // A device rotation to orientation, as the system decides it (systemVersion: the device's, read
    // as a number): when the controller allows it, the status bar takes the orientation and
    // didRotateFromInterfaceOrientation follows with the old one. True when it rotated.
    bool rotate(InterfaceOrientation orientation, double systemVersion);

private:
    std::shared_ptr<View> _view;
    bool _wantsFullScreenLayout = false;
};

} // namespace host
