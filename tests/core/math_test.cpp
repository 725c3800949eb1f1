// The value types of the core: matrices, vectors, rectangles, affine transforms and colours, their
// layout, constants, conversions and arithmetic.
#include "kiln/core/AffineTransform.h"
#include "kiln/core/Color.h"
#include "kiln/core/Geometry.h"
#include "kiln/core/Mat4.h"
#include "kiln/core/Vec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <type_traits>

using namespace kiln;

// Plain records, copied by value, and constants fixed at compile time (a static initialiser in
// another file must never see them still zero).
static_assert(std::is_trivially_copyable<Vec2>::value && std::is_trivially_copyable<Vec3>::value &&
                  std::is_trivially_copyable<Vec4>::value && std::is_trivially_copyable<Size>::value &&
                  std::is_trivially_copyable<Rect>::value && std::is_trivially_copyable<Mat4>::value &&
                  std::is_trivially_copyable<AffineTransform>::value && std::is_trivially_copyable<Color3B>::value &&
                  std::is_trivially_copyable<Color4B>::value && std::is_trivially_copyable<Color4F>::value &&
                  std::is_trivially_copyable<BlendFunc>::value,
              "math types are plain records");
// Mat4 is exactly sixteen floats with no padding, so its m array holds the whole matrix. Rect is
// four floats (origin then size). Color3B is three bytes with no padding byte. BlendFunc's src and
// dst pair fills eight bytes.
static_assert(sizeof(Mat4) == 16 * sizeof(float) && sizeof(Rect) == 4 * sizeof(float) && sizeof(Color4B) == 4 &&
                  sizeof(Color3B) == 3 && sizeof(BlendFunc) == 8,
              "field layout");
// These checks run at compile time, so the constants must be constant expressions. IDENTITY has 1
// at both ends of the diagonal (m[0], m[15]) and 0 off it. ZERO has 0 even on the diagonal.
static_assert(Mat4::IDENTITY.m[0] == 1.0f && Mat4::IDENTITY.m[15] == 1.0f && Mat4::IDENTITY.m[1] == 0.0f &&
                  Mat4::ZERO.m[0] == 0.0f,
              "matrix constants");
// A default-constructed Mat4 is the identity: m[5] is the second diagonal element and m[12] is the
// x translation, which must be 0.
static_assert(Mat4().m[5] == 1.0f && Mat4().m[12] == 0.0f, "a default matrix is the identity");
// Exact float comparison is intended: GRAY's red must be the literal 0.65f. ORANGE's byte green is
// 127 (see the conversion at the end of the colour test).
static_assert(Color4F::GRAY.r == 0.65f && Color3B::ORANGE.g == 127 && Color4B::WHITE.a == 255, "colour constants");
static_assert(BlendFunc::ALPHA_NON_PREMULTIPLIED.src == 0x302 && BlendFunc::ALPHA_PREMULTIPLIED.dst == 0x303 &&
                  BlendFunc::DISABLE.src == 1 && BlendFunc::DISABLE.dst == 0,
              "blend constants");
// Each zero constant is checked on one field only, but at compile time, which is the point of
// these checks.
static_assert(Rect::ZERO.size.height == 0.0f && Size::ZERO.width == 0.0f && Vec2::ZERO.x == 0.0f, "zero constants");

namespace {

// Compares all sixteen elements one by one and names the failing index, so a wrong product or
// inverse shows which element drifted.
void expectMatNear(const Mat4& expected, const Mat4& actual, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected.m[i], actual.m[i], tolerance) << "element " << i;
}

// p is taken by value and transformPoint writes through the pointer, so the caller's point stays
// unchanged and the result comes back as a new value.
Vec3 transformed(const Mat4& m, Vec3 p)
{
    m.transformPoint(&p);
    return p;
}

// Absolute per-component tolerance. A tolerance of 0 demands exact equality, which the translate
// check relies on.
void expectVec3Near(const Vec3& expected, const Vec3& actual, float tolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// A rotation about z, a non-uniform scale and a translation: an invertible affine matrix.
Mat4 randomAffine(std::mt19937& rng)
{
    // Angles stay inside (-pi, pi) and every scale is at least 0.2. The rotation block has
    // determinant 1, so the determinant is sx*sy*sz, at least 0.008, and the matrix is always
    // invertible.
    std::uniform_real_distribution<float> angle(-3.1f, 3.1f), scale(0.2f, 4.0f), shift(-500, 500);
    const float a = angle(rng), sx = scale(rng), sy = scale(rng);
    // Arguments are given row by row (see RowArgumentsAreStoredColumnMajor), so the fourth value
    // of each of the first three rows is that axis's translation.
    return Mat4(std::cos(a) * sx, -std::sin(a) * sy, 0, shift(rng), std::sin(a) * sx, std::cos(a) * sy, 0, shift(rng),
                0, 0, scale(rng), shift(rng), 0, 0, 0, 1);
}

} // namespace

TEST(Vec2, ToleranceAndContainmentBoundaries)
{
    struct Case {
        Vec2 a, b;
        bool equal;
    };
    // The equality tolerance lies between 1e-7 and 2e-7: a difference of 1e-7 in either coordinate
    // passes and 2e-7 fails, whatever its sign.
    const Case cases[] = {
        {{0, 0}, {1e-7f, 0}, true},   {{0, 0}, {2e-7f, 0}, false}, {{0, 0}, {0, -1e-7f}, true},
        {{0, 0}, {0, -2e-7f}, false}, {{5, 5}, {5, 5}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.equal, c.a.equals(c.b)) << c.b.x << "," << c.b.y;

    const Rect r(0, 0, 10, 10);
    struct Point {
        Vec2 p;
        bool inside;
    };
    // containsPoint includes every edge: both corners (0,0) and (10,10) count as inside. A step of
    // 0.001 past any edge is outside.
    const Point points[] = {{{10, 10}, true},      {{0, 0}, true},        {{5, 5}, true},
                            {{10.001f, 5}, false}, {{-0.001f, 5}, false}, {{5, 10.001f}, false}};
    for (const Point& c : points)
        EXPECT_EQ(c.inside, r.containsPoint(c.p)) << c.p.x << "," << c.p.y;

    // The tolerance is absolute: near zero it decides, above 1 only equal floats pass.
    EXPECT_TRUE(Size(0, 2).equals(Size(1e-7f, 2)));
    // 2e-7 is past the tolerance even when only one of the two sizes' fields differs.
    EXPECT_FALSE(Size(0, 2).equals(Size(2e-7f, 2)));
    // The next float above 1 is about 1.19e-7 away. That is already outside the tolerance, so from
    // 1 upward only identical values compare equal.
    EXPECT_FALSE(Size(1, 2).equals(Size(std::nextafter(1.0f, 2.0f), 2)));
    // Rect equality applies the same tolerance to each of origin and size, shown here on origin.x
    // and size.width.
    EXPECT_TRUE(Rect(0, 2, 3, 4).equals(Rect(1e-7f, 2, 3, 4)));
    EXPECT_FALSE(Rect(1, 2, 0, 4).equals(Rect(1, 2, 2e-7f, 4)));
}

TEST(Vec2, IntersectLines)
{
    struct Case {
        Vec2 a, b, c, d;
        bool hit;
        float s, t;
    };
    // s is the parameter along AB and t along CD. In the first case AB lies on the x axis and CD
    // is the vertical line x=2. They meet at (2,0), which is s=2, past B, and t=0.5. Every
    // degenerate pair (parallel, collinear or zero-length) returns false.
    const Case cases[] = {
        {{0, 0}, {1, 0}, {2, -1}, {2, 1}, true, 2.0f, 0.5f}, // lines, not segments
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}, true, 0.5f, 0.5f},  // an X
        {{0, 0}, {1, 0}, {0, 1}, {1, 1}, false, 0, 0},       // parallel
        {{0, 0}, {1, 1}, {2, 2}, {3, 3}, false, 0, 0},       // collinear
        {{1, 1}, {1, 1}, {2, -1}, {2, 1}, false, 0, 0},      // A == B
        {{0, 0}, {1, 0}, {2, 1}, {2, 1}, false, 0, 0},       // C == D
    };
    for (const Case& c : cases) {
        // The -99 sentinels reveal whether a failed call wrote to its outputs.
        float s = -99, t = -99;
        ASSERT_EQ(c.hit, Vec2::intersectLines(c.a, c.b, c.c, c.d, &s, &t));
        if (c.hit) {
            EXPECT_FLOAT_EQ(c.s, s);
            EXPECT_FLOAT_EQ(c.t, t);
        } else {
            EXPECT_EQ(-99, s); // outputs untouched on failure
            EXPECT_EQ(-99, t);
        }
    }
    float t = 0;
    // A null pointer for s is accepted; only t is written.
    EXPECT_TRUE(Vec2::intersectLines({0, 0}, {1, 0}, {2, -1}, {2, 1}, nullptr, &t));
    EXPECT_FLOAT_EQ(0.5f, t);
}

TEST(Vec2, RotateAroundAndArithmetic)
{
    const float halfPi = 1.5707963f;
    // A positive angle turns counterclockwise: (1,0) by pi/2 goes to (0,1).
    const Vec2 a = Vec2(1, 0).rotateAround(Vec2::ZERO, halfPi);
    EXPECT_NEAR(0, a.x, 1e-6f);
    EXPECT_NEAR(1, a.y, 1e-6f);
    // Relative to the centre (1,1) the point is (1,0). Turning it by -pi/2 gives (0,-1), and
    // adding the centre back gives (1,0).
    const Vec2 b = Vec2(2, 1).rotateAround(Vec2(1, 1), -halfPi); // clockwise about (1, 1)
    EXPECT_NEAR(1, b.x, 1e-6f);
    EXPECT_NEAR(0, b.y, 1e-6f);

    Vec2 v(3, 4);
    EXPECT_FLOAT_EQ(5, v.length());
    EXPECT_FLOAT_EQ(5, Vec2::ZERO.distance(v));
    // (3,4)+(1,1)=(4,5), minus (2,3) gives (2,2), times 2 gives (4,4).
    v.add({1, 1});
    v.subtract({2, 3});
    v.scale(2);
    EXPECT_EQ(Vec2(4, 4), v);
    // lerp at 0.5 is the midpoint: (0,1) and (4,5) give (2,3).
    EXPECT_EQ(Vec2(2, 3), Vec2(0, 1).lerp(Vec2(4, 5), 0.5f));
    Vec2 zero;
    // Normalising the zero vector leaves it zero instead of dividing by zero.
    zero.normalize();
    EXPECT_EQ(Vec2::ZERO, zero);
}

TEST(Vec3, NormalizeAndProducts)
{
    struct Case {
        Vec3 in, out;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}}, // no division by zero
        {{3, 4, 0}, {0.6f, 0.8f, 0}},
        {{1e-38f, 0, 0}, {1e-38f, 0, 0}}, // below 2e-37: left alone
        {{0, -2, 0}, {0, -1, 0}},
    };
    // Besides matching the expected output, every case must produce no NaN. The zero and tiny
    // inputs are the ones that would yield NaN from a division.
    for (const Case& c : cases) {
        Vec3 v = c.in;
        v.normalize();
        expectVec3Near(c.out, v, 1e-7f);
        EXPECT_FALSE(std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z));
    }

    Vec3 a(1, 0, 0), b(0, 1, 0);
    // The output is also the first input, so the result is only right if both inputs are read
    // before a is overwritten.
    Vec3::cross(a, b, &a); // output aliasing an input
    EXPECT_EQ(Vec3(0, 0, 1), a);
    // The output here aliases the second operand: (5,5,5)-(0,1,0)=(5,4,5).
    Vec3::subtract(Vec3(5, 5, 5), b, &b);
    EXPECT_EQ(Vec3(5, 4, 5), b);
    // 1*4 + 2*5 + 3*6 = 32.
    EXPECT_FLOAT_EQ(32, Vec3(1, 2, 3).dot(Vec3(4, 5, 6)));
}

TEST(Rect, IntersectAndUnion)
{
    const Rect a(0, 0, 10, 10);
    struct Case {
        Rect b;
        bool intersects;
        Rect united;
    };
    // The union is the smallest rect holding both. (0,0,10,10) with (5,5,10,10) gives (0,0,15,15).
    // With (-5,2,2,2) it reaches left to -5, making width 15. A rect inside leaves the union
    // unchanged.
    const Case cases[] = {
        {{5, 5, 10, 10}, true, {0, 0, 15, 15}},  {{10, 0, 5, 5}, true, {0, 0, 15, 10}}, // touching edges count
        {{11, 11, 2, 2}, false, {0, 0, 13, 13}}, {{-5, 2, 2, 2}, false, {-5, 0, 15, 10}},
        {{2, 2, 1, 1}, true, {0, 0, 10, 10}}, // inside
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.intersects, a.intersectsRect(c.b));
        // Intersection must be symmetric, so each case is checked from both sides.
        EXPECT_EQ(c.intersects, c.b.intersectsRect(a));
        EXPECT_EQ(c.united, a.unionWithRect(c.b));
    }
    // midX = 0 + 10/2 = 5; maxY = origin.y + height = 10.
    EXPECT_FLOAT_EQ(5, a.getMidX());
    EXPECT_FLOAT_EQ(10, a.getMaxY());
}

TEST(Mat4, RowArgumentsAreStoredColumnMajor)
{
    // The value given at row i, column j goes to m[j*4+i]. So m[1] holds row 1, column 0 (the 5),
    // and m[4] holds row 0, column 1 (the 2).
    const Mat4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_EQ(1, m.m[0]);
    EXPECT_EQ(5, m.m[1]);
    EXPECT_EQ(2, m.m[4]);
    EXPECT_EQ(4, m.m[12]); // m14: the x translation
    EXPECT_EQ(16, m.m[15]);
}

TEST(Mat4, ProductsIncludingAliasedOperands)
{
    const Mat4 a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const Mat4 b(2, 0, 1, 0, 0, 1, 0, 3, 1, 0, 0, 1, 0, 2, 1, 0);
    // The products are precomputed in row order. For example, ab's first element is row 0 of a,
    // (1,2,3,4), dotted with column 0 of b, (2,0,1,0): 2+3 = 5.
    const Mat4 ab(5, 10, 5, 9, 17, 22, 13, 25, 29, 34, 21, 41, 41, 46, 29, 57);
    const Mat4 aa(90, 100, 110, 120, 202, 228, 254, 280, 314, 356, 398, 440, 426, 484, 542, 600);
    const Mat4 ba(11, 14, 17, 20, 44, 48, 52, 56, 14, 16, 18, 20, 19, 22, 25, 28);

    // Both orders are checked because the product does not commute; ab and ba differ.
    EXPECT_EQ(ab, a * b);
    EXPECT_EQ(ba, b * a);

    Mat4 x = a;
    // The matrix multiplies itself, so the operands must be copied before any element of x is
    // written. aa's first element is (1,2,3,4)·(1,5,9,13) = 90.
    x.multiply(x); // this x this
    EXPECT_EQ(aa, x);

    x = a;
    // The static form must give a*b whether out aliases the first operand or the second.
    Mat4::multiply(x, b, &x); // out is the first operand
    EXPECT_EQ(ab, x);
    x = b;
    Mat4::multiply(a, x, &x); // out is the second operand
    EXPECT_EQ(ab, x);

    x = a;
    // Scalar multiply in place halves every element.
    x.multiply(0.5f, &x);
    EXPECT_EQ(Mat4(0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 4.5f, 5, 5.5f, 6, 6.5f, 7, 7.5f, 8), x);

    // translate is this x translation: a scaled frame moves in its own units.
    Mat4 s(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1);
    // Starting from scale (2,3,4), translate(1,2,3) moves the origin to (2*1, 3*2, 4*3) =
    // (2,6,12). The check uses zero tolerance.
    s.translate(1, 2, 3);
    expectVec3Near(Vec3(2, 6, 12), transformed(s, Vec3::ZERO), 0);
}

TEST(Mat4, InverseOfAffineAndSingular)
{
    // The fixed seed makes the same twenty matrices every run, so a failure repeats.
    std::mt19937 rng(7);
    for (int i = 0; i < 20; ++i) {
        const Mat4 m = randomAffine(rng);
        Mat4 inv = m;
        ASSERT_TRUE(inv.inverse());
        // Both inv*m and m*inverse must give the identity. The 1e-4 tolerance allows for
        // translations up to 500.
        expectMatNear(Mat4::IDENTITY, inv * m, 1e-4f);
        expectMatNear(Mat4::IDENTITY, m * m.getInversed(), 1e-4f);
    }

    // The second column is all zero, so the determinant is 0.
    Mat4 zeroColumn(1, 0, 3, 4, 5, 0, 7, 8, 9, 0, 11, 12, 13, 0, 15, 16);
    const Mat4 before = zeroColumn;
    EXPECT_FALSE(zeroColumn.inverse());
    // A failed inverse leaves the matrix exactly as it was, and getInversed then returns an
    // unchanged copy.
    EXPECT_EQ(before, zeroColumn);
    EXPECT_EQ(before, before.getInversed()); // the unchanged copy

    Mat4 scaleZero; // a node at scale 0
    // Zeroing the x and y scales of the identity makes the determinant 0.
    scaleZero.m[0] = scaleZero.m[5] = 0;
    EXPECT_FALSE(scaleZero.inverse());
    Mat4 nan = Mat4::IDENTITY;
    // A single NaN element makes inversion fail instead of filling the result with NaN.
    nan.m[0] = std::nanf("");
    EXPECT_FALSE(nan.inverse());
}

TEST(Mat4, Perspective)
{
    Mat4 p = Mat4::IDENTITY;
    // The field of view is in degrees. m[5] is the cotangent of 30 degrees, about 1.732. m[0] is
    // that divided by the aspect, 1.732/1.333, about 1.299. m[10] is -(far+near)/(far-near) =
    // -1010/990. m[14] is -2*far*near/(far-near) = -20000/990. m[11] = -1 copies -z into w.
    Mat4::createPerspective(60, 4.0f / 3.0f, 10, 1000, &p);
    // Within 2 ulp of the single-precision results.
    EXPECT_NEAR(1.7320509f, p.m[5], 2 * 1.2e-7f);
    EXPECT_NEAR(1.2990382f, p.m[0], 2 * 1.2e-7f);
    EXPECT_EQ(-1.0f, p.m[11]);
    EXPECT_FLOAT_EQ(-1010.0f / 990.0f, p.m[10]);
    EXPECT_FLOAT_EQ(-20000.0f / 990.0f, p.m[14]);
    EXPECT_EQ(0.0f, p.m[15]);
    EXPECT_EQ(0.0f, p.m[1]);

    // No projection for a half-angle that is a multiple of pi/2: the output is left exactly.
    const Mat4 sentinel(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    // 180, 0 and 360 give half-angles of 90, 0 and 180 degrees, where the tangent is infinite or
    // zero.
    for (float fov : {180.0f, 0.0f, 360.0f}) {
        Mat4 out = sentinel;
        Mat4::createPerspective(fov, 4.0f / 3.0f, 10, 1000, &out);
        EXPECT_EQ(sentinel, out) << fov;
    }
}

TEST(Mat4, OrthographicLookAtAndRotations)
{
    Mat4 o;
    // x 0..480 and y 0..320 map to -1..1. With near = -1024, the point z = 1024 maps to -1 and z =
    // -1024 maps to +1. The centre (240,160,0) maps to the origin.
    Mat4::createOrthographicOffCenter(0, 480, 0, 320, -1024, 1024, &o);
    expectVec3Near(Vec3(-1, -1, -1), transformed(o, Vec3(0, 0, 1024)), 1e-6f);
    expectVec3Near(Vec3(1, 1, 1), transformed(o, Vec3(480, 320, -1024)), 1e-6f);
    expectVec3Near(Vec3(0, 0, 0), transformed(o, Vec3(240, 160, 0)), 1e-6f);

    const Vec3 eye(240, 160, 277), target(240, 160, 0);
    Mat4 view;
    // The eye sits 277 above the target and looks down -z with y up. So the eye goes to the
    // origin, the target to 277 straight ahead, and a point 10 to the right of the target to x =
    // 10.
    Mat4::createLookAt(eye, target, Vec3(0, 2, 0), &view); // up is normalised
    expectVec3Near(Vec3::ZERO, transformed(view, eye), 1e-4f);
    expectVec3Near(Vec3(0, 0, -277), transformed(view, target), 1e-4f);
    expectVec3Near(Vec3(10, 0, -277), transformed(view, Vec3(250, 160, 0)), 1e-4f);

    const float halfPi = 1.5707963f;
    Mat4 rx, ry;
    // A positive quarter turn about x takes +y to +z, and a positive quarter turn about y takes +z
    // to +x.
    Mat4::createRotationX(halfPi, &rx);
    Mat4::createRotationY(halfPi, &ry);
    expectVec3Near(Vec3(0, 0, 1), transformed(rx, Vec3(0, 1, 0)), 1e-6f);
    expectVec3Near(Vec3(1, 0, 0), transformed(ry, Vec3(0, 0, 1)), 1e-6f);
}

TEST(Mat4, TransformInPlace)
{
    // The rows are (0,-1,0,5), (1,0,0,6) and (0,0,2,7). Point (1,2,3) gives x = -2+5 = 3, y = 1+6
    // = 7 and z = 6+7 = 13.
    const Mat4 m(0, -1, 0, 5, 1, 0, 0, 6, 0, 0, 2, 7, 0, 0, 0, 1); // rotate, scale z, translate
    Vec3 p(1, 2, 3);
    m.transformPoint(&p);
    EXPECT_EQ(Vec3(3, 7, 13), p);

    Vec4 v(1, 2, 3, 0); // a direction: no translation
    m.transformVector(&v);
    EXPECT_EQ(Vec4(-2, 1, 6, 0), v);
    Vec4 w(1, 2, 3, 1);
    // w = 1 picks up the translation, and the output aliases the input.
    m.transformVector(w, &w);
    EXPECT_EQ(Vec4(3, 7, 13, 1), w);

    Vec3 out;
    // The five-argument form takes the components separately and writes only xyz.
    m.transformVector(1, 2, 3, 0, &out);
    EXPECT_EQ(Vec3(-2, 1, 6), out);
}

TEST(AffineTransform, ConcatInvertAndFromMat4)
{
    const AffineTransform t1(0.8f, 0.6f, -0.6f, 0.8f, 10, 20); // rotation + translation
    const AffineTransform t2(2, 0, 0.5f, 3, -4, 7);            // scale + shear + translation
    // concatAffineTransforms(t1, t2) applies t1 first and then t2, as the comparison with two
    // successive transforms shows.
    const AffineTransform both = concatAffineTransforms(t1, t2);
    for (const Vec2 p : {Vec2(0, 0), Vec2(1, 0), Vec2(-3, 5), Vec2(100, -40)}) {
        const Vec2 expected = transformPointByAffine(transformPointByAffine(p, t1), t2);
        const Vec2 actual = transformPointByAffine(p, both);
        EXPECT_NEAR(expected.x, actual.x, 1e-3f);
        EXPECT_NEAR(expected.y, actual.y, 1e-3f);
    }

    const AffineTransform id = concatAffineTransforms(invertAffineTransform(both), both);
    // Reads six consecutive floats starting at field a, relying on the all-float layout of the
    // trivially copyable record.
    const float* got = &id.a;
    const float* want = &AffineTransform::IDENTITY.a;
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(want[i], got[i], 1e-5f) << i;

    // A translated, rotated (about z) and depth-shifted matrix keeps its 2D part.
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    const Mat4 m(c, -s, 0, 30, s, c, 0, 40, 0, 0, 1, 99, 0, 0, 0, 1);
    AffineTransform fromM;
    affineTransformFromMat4(m, &fromM);
    // a and b come from column 0 of m (c, s), c and d from column 1 (-s, c), and tx, ty from the
    // translation (30, 40). The z row and the depth shift of 99 are dropped.
    EXPECT_EQ(AffineTransform(c, s, -s, c, 30, 40), fromM);
    const Vec2 q = transformPointByAffine(Vec2(3, 4), fromM);
    const Vec3 r = transformed(m, Vec3(3, 4, 0));
    EXPECT_FLOAT_EQ(r.x, q.x);
    EXPECT_FLOAT_EQ(r.y, q.y);

    // A quarter turn of a 10 x 20 rect: the box around the corners.
    const Rect box = transformRectByAffine(Rect(0, 0, 10, 20), AffineTransform(0, 1, -1, 0, 5, 5));
    EXPECT_TRUE(box.equals(Rect(-15, 5, 20, 10)))
        << box.origin.x << "," << box.origin.y << " " << box.size.width << "x" << box.size.height;

    // No determinant check: a singular inverse maps nothing into a rect.
    const AffineTransform singular = invertAffineTransform(AffineTransform(0, 0, 0, 0, 1, 1));
    // The rect spans ±1e30, so any finite point lands inside. The check passes only when the
    // mapped point is not finite.
    EXPECT_FALSE(Rect(-1e30f, -1e30f, 2e30f, 2e30f).containsPoint(transformPointByAffine(Vec2(1, 1), singular)));
}

TEST(Color, ConstantsConversionsAndComparison)
{
    struct Named {
        Color3B b3;
        Color4B b4;
        Color4F f;
    };
    const Named named[] = {
        {Color3B::WHITE, Color4B::WHITE, Color4F::WHITE}, {Color3B::YELLOW, Color4B::YELLOW, Color4F::YELLOW},
        {Color3B::GREEN, Color4B::GREEN, Color4F::GREEN}, {Color3B::BLUE, Color4B::BLUE, Color4F::BLUE},
        {Color3B::RED, Color4B::RED, Color4F::RED},       {Color3B::MAGENTA, Color4B::MAGENTA, Color4F::MAGENTA},
        {Color3B::BLACK, Color4B::BLACK, Color4F::BLACK}, {Color3B::ORANGE, Color4B::ORANGE, Color4F::ORANGE},
        {Color3B::GRAY, Color4B::GRAY, Color4F::GRAY},
    };
    for (const Named& n : named) {
        // Widening a Color3B gives alpha 255, and Color3B compares equal to that Color4B directly.
        EXPECT_EQ(Color4B(n.b3), n.b4);
        EXPECT_TRUE(n.b3 == n.b4);
        EXPECT_EQ(1.0f, n.f.a);
        // The float forms agree with the bytes to within the rounding of ORANGE and GRAY.
        const Color4F fromBytes(n.b4);
        // 0.003 is below one byte step (1/255, about 0.0039), so the float and byte forms may
        // differ only by the rounding within a step.
        EXPECT_NEAR(n.f.r, fromBytes.r, 0.003f);
        EXPECT_NEAR(n.f.g, fromBytes.g, 0.003f);
        EXPECT_NEAR(n.f.b, fromBytes.b, 0.003f);
    }

    // A colour and a four-byte colour differ when a channel differs or alpha is below 255.
    EXPECT_TRUE(Color3B(1, 2, 3) == Color4B(1, 2, 3, 255));
    EXPECT_TRUE(Color3B(1, 2, 3) != Color4B(1, 2, 3, 254));
    EXPECT_TRUE(Color3B(1, 2, 3) != Color4B(1, 2, 4, 255));
    EXPECT_TRUE(Color4B(1, 2, 3, 0) != Color3B(1, 2, 3));

    // Every byte survives the trip through floats; out-of-range floats clamp.
    for (int v = 0; v < 256; ++v) {
        // Every byte value passes through each channel, with green running in reverse.
        const Color4B b(uint8_t(v), uint8_t(255 - v), uint8_t(v), uint8_t(v));
        EXPECT_EQ(b, Color4B(Color4F(b))) << v;
    }
    // -2 clamps to 0, 7 to 255 and NaN to 0.
    EXPECT_EQ(Color4B(0, 255, 0, 0), Color4B(Color4F(-2, 7, std::nanf(""), 0)));
    // Converting the float ORANGE gives green 128, while the byte constant Color3B::ORANGE has
    // green 127.
    EXPECT_EQ(Color3B(255, 128, 0), Color3B(Color4F::ORANGE));
}
