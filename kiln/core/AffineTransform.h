// A 2D affine transform: (x, y) maps to (a x + c y + tx, b x + d y + ty).
#pragma once

#include "kiln/core/Geometry.h"
#include "kiln/core/Mat4.h"

namespace kiln {

struct AffineTransform {
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
    float tx = 0.0f, ty = 0.0f;

    constexpr AffineTransform() = default;
    constexpr AffineTransform(float aa, float bb, float cc, float dd, float x, float y)
        : a(aa), b(bb), c(cc), d(dd), tx(x), ty(y)
    {}

    static const AffineTransform IDENTITY;

    constexpr bool operator==(const AffineTransform& t) const
    {
        return a == t.a && b == t.b && c == t.c && d == t.d && tx == t.tx && ty == t.ty;
    }
    constexpr bool operator!=(const AffineTransform& t) const { return !(*this == t); }
};

inline constexpr AffineTransform AffineTransform::IDENTITY{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

// The 2D part of a 4 x 4 matrix: a = m[0], b = m[1], c = m[4], d = m[5], tx = m[12], ty = m[13].
void affineTransformFromMat4(const Mat4& matrix, AffineTransform* out);

// The point mapped by t, computed in double precision.
Vec2 transformPointByAffine(const Vec2& point, const AffineTransform& t);

// The smallest axis-aligned rect holding the four mapped corners of rect.
Rect transformRectByAffine(const Rect& rect, const AffineTransform& t);

// t1 followed by t2: concat(t1, t2)(p) == t2(t1(p)).
AffineTransform concatAffineTransforms(const AffineTransform& t1, const AffineTransform& t2);

// The inverse of t. A singular t (a d == b c) has none: the result is then infinite or NaN,
// which no point lies in.
AffineTransform invertAffineTransform(const AffineTransform& t);

} // namespace kiln
