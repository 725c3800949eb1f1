/*
 * Visibility follows two flags: the view starts hidden and is hidden only while stopped with
 * hidesWhenStopped set.
 */
#include "host/ActivityIndicatorView.h"

namespace host {

namespace {

Rect frameForStyle(ActivityIndicatorStyle style)
{
    // WhiteLarge gets a 37-point square and White and Gray a 20-point one, all at the origin.
    const double side = style == ActivityIndicatorStyle::WhiteLarge ? 37.0 : 20.0;
    return makeRect(0.0, 0.0, side, side);
}

} // namespace

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorStyle style) : View(frameForStyle(style)), _style(style)
{
    setHidden(true);
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    _hidesWhenStopped = hides;
    // Setting the flag while animating keeps the view visible, and clearing it shows a stopped
    // view.
    setHidden(hides && !_animating);
}

void ActivityIndicatorView::startAnimating()
{
    _animating = true;
    setHidden(false);
}

void ActivityIndicatorView::stopAnimating()
{
    _animating = false;
    // With the flag off, stopping leaves the visibility unchanged.
    if (_hidesWhenStopped)
        setHidden(true);
}

} // namespace host
