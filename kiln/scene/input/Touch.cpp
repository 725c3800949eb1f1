/*
 * Stores a touch's positions in design points and converts them to GL coordinates through the
 * director each time they are read.
 */
#include "kiln/scene/input/Touch.h"

#include "kiln/scene/main/Director.h"

namespace kiln {

void Touch::setTouchInfo(int id, float x, float y)
{
    _id = id;
    // Moves the last position into the previous one; the start point is captured only on the first
    // call, and later moves keep it.
    _previousPoint = _point;
    _point = Vec2(x, y);
    if (!_startPointCaptured) {
        _startPoint = _point;
        _startPointCaptured = true;
    }
}

Vec2 Touch::getLocation() const { return Director::getInstance()->convertToGL(_point); }

Vec2 Touch::getPreviousLocation() const { return Director::getInstance()->convertToGL(_previousPoint); }

Vec2 Touch::getStartLocation() const { return Director::getInstance()->convertToGL(_startPoint); }

} // namespace kiln
