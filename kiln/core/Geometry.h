// Sizes and axis-aligned rectangles.
#pragma once

#include <algorithm>

#include "kiln/core/Vec.h"

namespace kiln {

struct Size {
    float width = 0.0f;
    float height = 0.0f;

    // Both sizes default to zero, so a default Size compares equal to ZERO.
    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    // Because the constructor is explicit, a Vec2 becomes a Size only when the conversion is
    // written out.
    constexpr explicit Size(const Vec2& v) : width(v.x), height(v.y) {}

    static const Size ZERO;

    constexpr void setSize(float w, float h)
    {
        width = w;
        height = h;
    }

    // Both components within FLT_EPSILON.
    bool equals(const Size& s) const
    {
        return std::fabs(width - s.width) < FLT_EPSILON && std::fabs(height - s.height) < FLT_EPSILON;
    }

    constexpr explicit operator Vec2() const { return Vec2(width, height); }

    constexpr Size operator+(const Size& s) const { return Size(width + s.width, height + s.height); }
    constexpr Size operator-(const Size& s) const { return Size(width - s.width, height - s.height); }
    constexpr Size operator*(float a) const { return Size(width * a, height * a); }
    constexpr Size operator/(float a) const { return Size(width / a, height / a); }
    // Exact comparison; see equals for the tolerant one.
    constexpr bool operator==(const Size& s) const { return width == s.width && height == s.height; }
    constexpr bool operator!=(const Size& s) const { return !(*this == s); }
};

// An inline constexpr definition in the header, so every translation unit shares the one constant.
inline constexpr Size Size::ZERO{0.0f, 0.0f};

// The min and max getters read origin and origin + size as they stand, so a negative width makes
// getMaxX smaller than getMinX.
struct Rect {
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr Rect(const Vec2& o, const Size& s) : origin(o), size(s) {}

    static const Rect ZERO;

    constexpr void setRect(float x, float y, float w, float h)
    {
        origin.set(x, y);
        size.setSize(w, h);
    }

    constexpr float getMinX() const { return origin.x; }
    // The midpoint is the origin plus half the size: a rect at x 2 with width 6 has its mid at 5.
    constexpr float getMidX() const { return origin.x + size.width * 0.5f; }
    constexpr float getMaxX() const { return origin.x + size.width; }
    constexpr float getMinY() const { return origin.y; }
    constexpr float getMidY() const { return origin.y + size.height * 0.5f; }
    constexpr float getMaxY() const { return origin.y + size.height; }

    bool equals(const Rect& r) const { return origin.equals(r.origin) && size.equals(r.size); }

    // Edges included: a 10 x 10 rect at the origin contains (10, 10).
    constexpr bool containsPoint(const Vec2& p) const
    {
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }

    // True when the rects overlap or touch.
    constexpr bool intersectsRect(const Rect& r) const
    {
        // The rects count as separate only when one max is strictly below the other min. So x
        // 0..10 and x 10..20 intersect.
        return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
                 r.getMaxY() < getMinY());
    }

    // The smallest rect holding both.
    Rect unionWithRect(const Rect& r) const
    {
        // The union is built from edges, so a zero-sized rect still pulls it to its origin. For
        // example, (2, 2, 1, 1) unioned with ZERO gives (0, 0, 3, 3).
        const float minX = std::min(getMinX(), r.getMinX()), minY = std::min(getMinY(), r.getMinY());
        const float maxX = std::max(getMaxX(), r.getMaxX()), maxY = std::max(getMaxY(), r.getMaxY());
        return Rect(minX, minY, maxX - minX, maxY - minY);
    }

    // Compares origin and size exactly as floats, unlike equals.
    constexpr bool operator==(const Rect& r) const { return origin == r.origin && size == r.size; }
    constexpr bool operator!=(const Rect& r) const { return !(*this == r); }
};

inline constexpr Rect Rect::ZERO{0.0f, 0.0f, 0.0f, 0.0f};

} // namespace kiln
