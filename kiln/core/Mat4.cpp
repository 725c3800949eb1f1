/*
 * Builds view, projection, translation and rotation matrices in the column-major m array, and
 * implements inversion, products and in-place translation. Every matrix product goes through the
 * static multiply. That function computes into a local array, so the destination may alias either
 * operand.
 */
#include "kiln/core/Mat4.h"

#include <cmath>
#include <cstring>

namespace kiln {

void Mat4::createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up, Mat4* dst)
{
    Vec3 upv = up;
    upv.normalize();
    Vec3 zaxis;
    // z points from target to eye, so the view looks down -z. x = up × z and y = z × x complete a
    // right-handed basis.
    Vec3::subtract(eye, target, &zaxis);
    zaxis.normalize();
    Vec3 xaxis;
    Vec3::cross(upv, zaxis, &xaxis);
    xaxis.normalize();
    Vec3 yaxis;
    Vec3::cross(zaxis, xaxis, &yaxis);
    yaxis.normalize();

    float* m = dst->m;
    // Each camera axis is written across a row of the rotation part (m[0], m[4], m[8] for x). The
    // rotation is therefore the transpose of the camera's basis.
    m[0] = xaxis.x;
    m[1] = yaxis.x;
    m[2] = zaxis.x;
    m[3] = 0.0f;
    m[4] = xaxis.y;
    m[5] = yaxis.y;
    m[6] = zaxis.y;
    m[7] = 0.0f;
    m[8] = xaxis.z;
    m[9] = yaxis.z;
    m[10] = zaxis.z;
    m[11] = 0.0f;
    // The translation is the eye's coordinate on each axis, negated, so the eye maps to the
    // origin.
    m[12] = -xaxis.dot(eye);
    m[13] = -yaxis.dot(eye);
    m[14] = -zaxis.dot(eye);
    m[15] = 1.0f;
}

void Mat4::createPerspective(float fieldOfView, float aspectRatio, float zNear, float zFar, Mat4* dst)
{
    // Converts degrees to radians and halves the result: 60 degrees gives about 0.5236.
    const float half = fieldOfView * 0.017453292f * 0.5f;
    // A remainder near zero after dividing by pi/2 marks half-angles where the tangent is zero or
    // unbounded.
    if (std::fabs(std::fmod(static_cast<double>(half), 1.5707963705062866)) < 1e-6)
        return;
    const float f = 1.0f / std::tan(half);
    const float k = 1.0f / (zFar - zNear);
    *dst = ZERO;
    dst->m[0] = f / aspectRatio;
    dst->m[5] = f;
    // After the divide by w = -z, these entries send z = -zNear to -1 and z = -zFar to +1.
    dst->m[10] = -(zNear + zFar) * k;
    dst->m[11] = -1.0f;
    dst->m[14] = -2.0f * zFar * zNear * k;
}

void Mat4::createOrthographicOffCenter(float left, float right, float bottom, float top, float zNear, float zFar,
                                       Mat4* dst)
{
    *dst = ZERO;
    // Maps left..right to -1..1. For example, left 0 and right 100 give a scale of 0.02 and m[12]
    // = 100 / -100 = -1, so x 0 goes to -1 and x 100 to 1.
    dst->m[0] = 2.0f / (right - left);
    dst->m[5] = 2.0f / (top - bottom);
    // Because the denominator is zNear - zFar, the z axis flips and z = -zNear maps to -1.
    dst->m[10] = 2.0f / (zNear - zFar);
    dst->m[12] = (left + right) / (left - right);
    dst->m[13] = (bottom + top) / (bottom - top);
    dst->m[14] = (zNear + zFar) / (zNear - zFar);
    dst->m[15] = 1.0f;
}

void Mat4::createTranslation(float x, float y, float z, Mat4* dst)
{
    *dst = IDENTITY;
    dst->m[12] = x;
    dst->m[13] = y;
    dst->m[14] = z;
}

void Mat4::createRotationX(float angle, Mat4* dst)
{
    const float c = std::cos(angle), s = std::sin(angle);
    *dst = IDENTITY;
    dst->m[5] = c;
    // In column-major order m[6] is row 3, column 2 and holds s, while m[9] is row 2, column 3 and
    // holds -s.
    dst->m[6] = s;
    dst->m[9] = -s;
    dst->m[10] = c;
}

void Mat4::createRotationY(float angle, Mat4* dst)
{
    const float c = std::cos(angle), s = std::sin(angle);
    *dst = IDENTITY;
    dst->m[0] = c;
    // Here the signs sit the other way round: m[2] (row 3, column 1) holds -s and m[8] (row 1,
    // column 3) holds s.
    dst->m[2] = -s;
    dst->m[8] = s;
    dst->m[10] = c;
}

bool Mat4::inverse()
{
    // Laplace expansion over the 2 x 2 minors of the upper and lower halves.
    const float a0 = m[0] * m[5] - m[1] * m[4];
    const float a1 = m[0] * m[6] - m[2] * m[4];
    const float a2 = m[0] * m[7] - m[3] * m[4];
    const float a3 = m[1] * m[6] - m[2] * m[5];
    const float a4 = m[1] * m[7] - m[3] * m[5];
    const float a5 = m[2] * m[7] - m[3] * m[6];
    const float b0 = m[8] * m[13] - m[9] * m[12];
    const float b1 = m[8] * m[14] - m[10] * m[12];
    const float b2 = m[8] * m[15] - m[11] * m[12];
    const float b3 = m[9] * m[14] - m[10] * m[13];
    const float b4 = m[9] * m[15] - m[11] * m[13];
    const float b5 = m[10] * m[15] - m[11] * m[14];

    const float det = a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0;
    if (!(std::fabs(det) > 2e-37f))
        return false; // also refuses a NaN determinant

    Mat4 inv;
    // Each entry is a cofactor built from the shared minors, already placed in transposed
    // (adjugate) position.
    inv.m[0] = m[5] * b5 - m[6] * b4 + m[7] * b3;
    inv.m[1] = -m[1] * b5 + m[2] * b4 - m[3] * b3;
    inv.m[2] = m[13] * a5 - m[14] * a4 + m[15] * a3;
    inv.m[3] = -m[9] * a5 + m[10] * a4 - m[11] * a3;
    inv.m[4] = -m[4] * b5 + m[6] * b2 - m[7] * b1;
    inv.m[5] = m[0] * b5 - m[2] * b2 + m[3] * b1;
    inv.m[6] = -m[12] * a5 + m[14] * a2 - m[15] * a1;
    inv.m[7] = m[8] * a5 - m[10] * a2 + m[11] * a1;
    inv.m[8] = m[4] * b4 - m[5] * b2 + m[7] * b0;
    inv.m[9] = -m[0] * b4 + m[1] * b2 - m[3] * b0;
    inv.m[10] = m[12] * a4 - m[13] * a2 + m[15] * a0;
    inv.m[11] = -m[8] * a4 + m[9] * a2 - m[11] * a0;
    inv.m[12] = -m[4] * b3 + m[5] * b1 - m[6] * b0;
    inv.m[13] = m[0] * b3 - m[1] * b1 + m[2] * b0;
    inv.m[14] = -m[12] * a3 + m[13] * a1 - m[14] * a0;
    inv.m[15] = m[8] * a3 - m[9] * a1 + m[10] * a0;

    // This matrix is written only here, after every cofactor has been read. So the false path
    // above leaves it untouched.
    inv.multiply(1.0f / det, this);
    return true;
}

Mat4 Mat4::getInversed() const
{
    Mat4 copy = *this;
    copy.inverse();
    return copy;
}

void Mat4::multiply(const Mat4& other) { multiply(*this, other, this); }

void Mat4::multiply(const Mat4& first, const Mat4& second, Mat4* dst)
{
    // Into a temporary first: dst may be either operand.
    const float* a = first.m;
    const float* b = second.m;
    float r[16];
    // Each result column is first's four columns weighted by that column of second. This gives
    // first × second in the sense of first applied last.
    for (int col = 0; col < 4; ++col) {
        const float b0 = b[col * 4], b1 = b[col * 4 + 1], b2 = b[col * 4 + 2], b3 = b[col * 4 + 3];
        for (int row = 0; row < 4; ++row)
            r[col * 4 + row] = a[row] * b0 + a[4 + row] * b1 + a[8 + row] * b2 + a[12 + row] * b3;
    }
    std::memcpy(dst->m, r, sizeof r);
}

void Mat4::multiply(float scalar, Mat4* dst) const
{
    for (int i = 0; i < 16; ++i)
        dst->m[i] = m[i] * scalar;
}

void Mat4::translate(float x, float y, float z)
{
    // Adds x, y and z times the first three columns to the fourth. For example, the identity
    // translated by (1, 2, 3) gets m[12..14] = 1, 2, 3.
    for (int row = 0; row < 4; ++row)
        m[12 + row] += m[row] * x + m[4 + row] * y + m[8 + row] * z;
}

bool Mat4::operator==(const Mat4& other) const
{
    // The comparison is exact float comparison: -0 equals +0, and any NaN element makes two
    // matrices unequal.
    for (int i = 0; i < 16; ++i)
        if (m[i] != other.m[i])
            return false;
    return true;
}

} // namespace kiln
