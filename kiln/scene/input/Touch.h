// One finger: its slot and its start, current and previous positions.
#pragma once

#include "kiln/core/Ref.h"
#include "kiln/core/Vec.h"

namespace kiln {

class Touch : public Ref {
public:
    Touch() = default;

    // Positions in design points measured from the top left of the design area, y downwards.
    void setTouchInfo(int id, float x, float y);

    int getId() const { return _id; }
    // The position in GL coordinates (origin bottom left, y upwards).
    Vec2 getLocation() const;
    Vec2 getPreviousLocation() const;
    Vec2 getStartLocation() const;
    Vec2 getDelta() const { return getLocation() - getPreviousLocation(); }
    // The raw positions, y downwards.
    const Vec2& getLocationInView() const { return _point; }
    const Vec2& getPreviousLocationInView() const { return _previousPoint; }
    const Vec2& getStartLocationInView() const { return _startPoint; }

private:
    int _id = 0;
    bool _startPointCaptured = false;
    Vec2 _startPoint;
    Vec2 _point;
    Vec2 _previousPoint;
};

} // namespace kiln
