// A 4 x 4 float matrix, column-major like OpenGL: m[0..3] is the first column and m[12], m[13],
// m[14] the translation. Products read right to left: (A x B) v applies B first.
#pragma once

#include "kiln/core/Vec.h"

namespace kiln {

struct Mat4 {
    float m[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    // The identity.
    constexpr Mat4() = default;

    // Elements given row by row (m11, m12, ... m44) and stored transposed: m[1] = m21, m[4] = m12.
    constexpr Mat4(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24, float m31,
                   float m32, float m33, float m34, float m41, float m42, float m43, float m44)
        : m{m11, m21, m31, m41, m12, m22, m32, m42, m13, m23, m33, m43, m14, m24, m34, m44}
    {}

    static const Mat4 IDENTITY;
    static const Mat4 ZERO;

    // A view matrix looking from eye at target, up giving the vertical.
    static void createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up, Mat4* dst);
    // A perspective projection; fieldOfView in degrees. A half-angle that is a multiple of pi/2
    // (a field of view of 0 or 180 degrees) has no projection: dst is then left as it was.
    static void createPerspective(float fieldOfView, float aspectRatio, float zNear, float zFar, Mat4* dst);
    static void createOrthographicOffCenter(float left, float right, float bottom, float top, float zNear, float zFar,
                                            Mat4* dst);
    static void createTranslation(float x, float y, float z, Mat4* dst);
    // Rotations by angle radians about the x or y axis.
    static void createRotationX(float angle, Mat4* dst);
    static void createRotationY(float angle, Mat4* dst);

    // Inverts in place and returns true; a singular matrix (|det| <= 2e-37) returns false and is
    // left unchanged.
    bool inverse();
    // An inverted copy; for a singular matrix the copy is this matrix unchanged.
    Mat4 getInversed() const;

    // this = this x other.
    void multiply(const Mat4& other);
    // dst = first x second. dst may be first or second.
    static void multiply(const Mat4& first, const Mat4& second, Mat4* dst);
    // dst = this with every element times scalar. dst may be this.
    void multiply(float scalar, Mat4* dst) const;

    // this = this x translation(x, y, z).
    void translate(float x, float y, float z);

    // M x (x, y, z, 1), keeping x, y, z.
    void transformPoint(Vec3* point) const { transformVector(point->x, point->y, point->z, 1.0f, point); }
    void transformPoint(const Vec3& point, Vec3* dst) const { transformVector(point.x, point.y, point.z, 1.0f, dst); }
    // The first three rows of M x (x, y, z, w).
    void transformVector(float x, float y, float z, float w, Vec3* dst) const
    {
        // The inputs are values, so dst may alias the vector they came from.
        *dst = Vec3(m[0] * x + m[4] * y + m[8] * z + m[12] * w, m[1] * x + m[5] * y + m[9] * z + m[13] * w,
                    m[2] * x + m[6] * y + m[10] * z + m[14] * w);
    }
    // M x v; dst may be &v.
    void transformVector(const Vec4& v, Vec4* dst) const
    {
        const Vec4 s = v;
        *dst = Vec4(
            m[0] * s.x + m[4] * s.y + m[8] * s.z + m[12] * s.w, m[1] * s.x + m[5] * s.y + m[9] * s.z + m[13] * s.w,
            m[2] * s.x + m[6] * s.y + m[10] * s.z + m[14] * s.w, m[3] * s.x + m[7] * s.y + m[11] * s.z + m[15] * s.w);
    }
    void transformVector(Vec4* v) const { transformVector(*v, v); }

    Mat4 operator*(const Mat4& other) const
    {
        Mat4 r;
        multiply(*this, other, &r);
        return r;
    }
    Mat4& operator*=(const Mat4& other)
    {
        multiply(other);
        return *this;
    }
    // Exact, element by element.
    bool operator==(const Mat4& other) const;
    bool operator!=(const Mat4& other) const { return !(*this == other); }
};

inline constexpr Mat4 Mat4::IDENTITY{};
inline constexpr Mat4 Mat4::ZERO{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};

} // namespace kiln
