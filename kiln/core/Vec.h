// Plain float vectors: Vec2 is the engine's position type, Vec3 and Vec4 serve the matrices.
#pragma once

#include <cfloat>
#include <cmath>

namespace kiln {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2() = default;
    constexpr Vec2(float xx, float yy) : x(xx), y(yy) {}

    static const Vec2 ZERO;

    constexpr void set(float xx, float yy)
    {
        x = xx;
        y = yy;
    }
    constexpr void add(const Vec2& v)
    {
        x += v.x;
        y += v.y;
    }
    constexpr void subtract(const Vec2& v)
    {
        x -= v.x;
        y -= v.y;
    }
    constexpr void scale(float s)
    {
        x *= s;
        y *= s;
    }

    // Each coordinate within FLT_EPSILON: the tolerant comparison used for positions and anchors.
    bool equals(const Vec2& v) const { return std::fabs(x - v.x) < FLT_EPSILON && std::fabs(y - v.y) < FLT_EPSILON; }

    constexpr float dot(const Vec2& v) const { return x * v.x + y * v.y; }
    constexpr float lengthSquared() const { return x * x + y * y; }
    float length() const { return std::sqrt(lengthSquared()); }
    float distance(const Vec2& v) const { return (v - *this).length(); }

    // Scales to length 1; a vector of (almost) zero length is left as it is.
    void normalize()
    {
        const float n = lengthSquared();
        if (n == 1.0f)
            return;
        const float len = std::sqrt(n);
        if (len < 2e-37f)
            return;
        x /= len;
        y /= len;
    }
    Vec2 getNormalized() const
    {
        Vec2 v(*this);
        v.normalize();
        return v;
    }

    constexpr Vec2 lerp(const Vec2& to, float alpha) const
    {
        return Vec2(x + (to.x - x) * alpha, y + (to.y - y) * alpha);
    }

    // This point rotated by angle radians (counter-clockwise) about pivot.
    Vec2 rotateAround(const Vec2& pivot, float angle) const
    {
        const float c = std::cos(angle), s = std::sin(angle);
        const float dx = x - pivot.x, dy = y - pivot.y;
        return Vec2(pivot.x + dx * c - dy * s, pivot.y + dx * s + dy * c);
    }

    // Intersects the infinite lines AB and CD. On success A + S (B - A) = C + T (D - C) is the
    // crossing point; S and T may be null. False for a degenerate line (A == B or C == D) and for
    // parallel lines.
    static bool intersectLines(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D, float* S, float* T)
    {
        if ((A.x == B.x && A.y == B.y) || (C.x == D.x && C.y == D.y))
            return false;
        const float denom = (D.y - C.y) * (B.x - A.x) - (D.x - C.x) * (B.y - A.y);
        if (denom == 0.0f)
            return false;
        if (S)
            *S = ((D.x - C.x) * (A.y - C.y) - (D.y - C.y) * (A.x - C.x)) / denom;
        if (T)
            *T = ((B.x - A.x) * (A.y - C.y) - (B.y - A.y) * (A.x - C.x)) / denom;
        return true;
    }

    constexpr Vec2 operator+(const Vec2& v) const { return Vec2(x + v.x, y + v.y); }
    constexpr Vec2 operator-(const Vec2& v) const { return Vec2(x - v.x, y - v.y); }
    constexpr Vec2 operator-() const { return Vec2(-x, -y); }
    constexpr Vec2 operator*(float s) const { return Vec2(x * s, y * s); }
    constexpr Vec2 operator/(float s) const { return Vec2(x / s, y / s); }
    constexpr Vec2& operator+=(const Vec2& v)
    {
        add(v);
        return *this;
    }
    constexpr Vec2& operator-=(const Vec2& v)
    {
        subtract(v);
        return *this;
    }
    constexpr Vec2& operator*=(float s)
    {
        scale(s);
        return *this;
    }
    constexpr Vec2& operator/=(float s)
    {
        x /= s;
        y /= s;
        return *this;
    }
    // Exact comparison; see equals for the tolerant one.
    constexpr bool operator==(const Vec2& v) const { return x == v.x && y == v.y; }
    constexpr bool operator!=(const Vec2& v) const { return !(*this == v); }
};

inline constexpr Vec2 Vec2::ZERO{0.0f, 0.0f};

constexpr Vec2 operator*(float s, const Vec2& v) { return v * s; }

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vec3() = default;
    constexpr Vec3(float xx, float yy, float zz) : x(xx), y(yy), z(zz) {}

    static const Vec3 ZERO;

    constexpr void set(float xx, float yy, float zz)
    {
        x = xx;
        y = yy;
        z = zz;
    }
    constexpr float dot(const Vec3& v) const { return x * v.x + y * v.y + z * v.z; }
    constexpr float lengthSquared() const { return x * x + y * y + z * z; }
    float length() const { return std::sqrt(lengthSquared()); }

    // Divides by the length, except when the squared length is exactly 1 or the length is below
    // 2e-37 (a zero vector stays zero rather than becoming NaN).
    void normalize()
    {
        const float n = lengthSquared();
        if (n == 1.0f)
            return;
        const float len = std::sqrt(n);
        if (len < 2e-37f)
            return;
        x /= len;
        y /= len;
        z /= len;
    }
    Vec3 getNormalized() const
    {
        Vec3 v(*this);
        v.normalize();
        return v;
    }

    // out = a x b; out may be a or b.
    static void cross(const Vec3& a, const Vec3& b, Vec3* out)
    {
        *out = Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    }
    // out = a - b; out may be a or b.
    static void subtract(const Vec3& a, const Vec3& b, Vec3* out) { *out = Vec3(a.x - b.x, a.y - b.y, a.z - b.z); }

    constexpr Vec3 operator+(const Vec3& v) const { return Vec3(x + v.x, y + v.y, z + v.z); }
    constexpr Vec3 operator-(const Vec3& v) const { return Vec3(x - v.x, y - v.y, z - v.z); }
    constexpr Vec3 operator*(float s) const { return Vec3(x * s, y * s, z * s); }
    constexpr bool operator==(const Vec3& v) const { return x == v.x && y == v.y && z == v.z; }
    constexpr bool operator!=(const Vec3& v) const { return !(*this == v); }
};

inline constexpr Vec3 Vec3::ZERO{0.0f, 0.0f, 0.0f};

struct Vec4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vec4() = default;
    constexpr Vec4(float xx, float yy, float zz, float ww) : x(xx), y(yy), z(zz), w(ww) {}

    constexpr bool operator==(const Vec4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    constexpr bool operator!=(const Vec4& v) const { return !(*this == v); }
};

} // namespace kiln
