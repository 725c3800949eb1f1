// A spinning activity indicator, shaped after the platform's: a style, started and stopped, hidden
// while stopped when it hides when stopped. The host draws nothing for it; its state is all there is.
#pragma once

#include "host/View.h"

namespace host {

enum class ActivityIndicatorStyle { WhiteLarge = 0, White = 1, Gray = 2 };

class ActivityIndicatorView : public View {
public:
    explicit ActivityIndicatorView(ActivityIndicatorStyle style);

    ActivityIndicatorStyle style() const { return _style; }
    bool hidesWhenStopped() const { return _hidesWhenStopped; }
    void setHidesWhenStopped(bool hides);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return _animating; }

private:
    ActivityIndicatorStyle _style;
    bool _hidesWhenStopped = true;
    bool _animating = false;
};

} // namespace host
