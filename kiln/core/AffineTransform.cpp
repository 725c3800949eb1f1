/*
 * Free functions on AffineTransform: taking the 2D part of a Mat4, mapping points and rects,
 * composing and inverting.
 */
#include "kiln/core/AffineTransform.h"

#include <algorithm>

namespace kiln {

void affineTransformFromMat4(const Mat4& matrix, AffineTransform* out)
{
    const float* m = matrix.m;
    *out = AffineTransform(m[0], m[1], m[4], m[5], m[12], m[13]);
}

Vec2 transformPointByAffine(const Vec2& point, const AffineTransform& t)
{
    // Products and sums are done in double, with one rounding to float at the end.
    const double x = point.x, y = point.y;
    return Vec2(static_cast<float>(double(t.a) * x + double(t.c) * y + t.tx),
                static_cast<float>(double(t.b) * x + double(t.d) * y + t.ty));
}

Rect transformRectByAffine(const Rect& rect, const AffineTransform& t)
{
    // All four corners are needed because a rotation or shear can send any of them to an extreme.
    // A 90° rotation maps rect (0, 0, 2, 1) to (-1, 0, 1, 2).
    const float left = rect.getMinX(), right = rect.getMaxX();
    const float bottom = rect.getMinY(), top = rect.getMaxY();
    const Vec2 p1 = transformPointByAffine(Vec2(left, bottom), t);
    const Vec2 p2 = transformPointByAffine(Vec2(right, bottom), t);
    const Vec2 p3 = transformPointByAffine(Vec2(left, top), t);
    const Vec2 p4 = transformPointByAffine(Vec2(right, top), t);

    const float minX = std::min({p1.x, p2.x, p3.x, p4.x});
    const float maxX = std::max({p1.x, p2.x, p3.x, p4.x});
    const float minY = std::min({p1.y, p2.y, p3.y, p4.y});
    const float maxY = std::max({p1.y, p2.y, p3.y, p4.y});
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

AffineTransform concatAffineTransforms(const AffineTransform& t1, const AffineTransform& t2)
{
    // Each term applies t1 first, then t2. For example, the translation is t1's translation mapped
    // through t2's linear part, plus t2's own translation.
    return AffineTransform(t1.a * t2.a + t1.b * t2.c, t1.a * t2.b + t1.b * t2.d, t1.c * t2.a + t1.d * t2.c,
                           t1.c * t2.b + t1.d * t2.d, t1.tx * t2.a + t1.ty * t2.c + t2.tx,
                           t1.tx * t2.b + t1.ty * t2.d + t2.ty);
}

AffineTransform invertAffineTransform(const AffineTransform& t)
{
    // k is 1 / determinant. A scale of 2 with tx = 4 gives k = 0.25, a = 0.5 and tx = 0.25 × (0 −
    // 2 × 4) = −2, which is x ↦ (x − 4) / 2.
    const float k = 1.0f / (t.a * t.d - t.b * t.c);
    return AffineTransform(k * t.d, -k * t.b, -k * t.c, k * t.a, k * (t.c * t.ty - t.d * t.tx),
                           k * (t.b * t.tx - t.a * t.ty));
}

} // namespace kiln
