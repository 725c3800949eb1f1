// Interpolation curves and the modifiers that drive audio properties along them.
#include "kiln/audio/ios/KAPropertyModifier.h"

#include <gtest/gtest.h>

#include <cmath>

// Each case builds an interpolator for one curve and compares one point; the S-curve at 0.25 gives
// 3·0.0625 − 2·0.015625 = 0.15625, and type 7, which is not a named curve, gives the start except
// at t = 1.
TEST(Faders, InterpolationCurves)
{
    struct Case {
        int type;
        float start, end, t, expected;
    } cases[] = {
        {kKAInterpolationLinear, 0, 1, 0.25f, 0.25f},
        {kKAInterpolationLinear, 0, 1, 1.5f, 1.0f},
        {kKAInterpolationLinear, 0, 1, -0.5f, -0.5f},
        {kKAInterpolationLinear, 2, 4, 0.5f, 3.0f},
        {kKAInterpolationSCurve, 0, 1, 0.5f, 0.5f},
        {kKAInterpolationSCurve, 0, 1, 0.25f, 0.15625f},
        {kKAInterpolationExponential, 0, 1, 0.0f, 0.0f},
        {kKAInterpolationExponential, 0, 1, 0.5f, 0.03125f - 0.001f},
        {kKAInterpolationExponential, 0, 1, 1.0f, 1.0f},
        {kKAInterpolationExponential, 1, 0, 0.5f, 0.03125f},
        {kKAInterpolationExponential, 1, 0, 0.0f, 1.0f},
        {7, 0, 1, 0.5f, 0.0f},
        {7, 0, 1, -3.0f, 0.0f},
        {7, 0, 1, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " t " << c.t);
        KAFloatInterpolator interpolator(c.type, c.start, c.end);
        EXPECT_NEAR(interpolator.interpolate(c.t), c.expected, 1e-6);
    }
    // Exact equality: past the end the result must be the end value itself, which start plus the
    // scaled difference need not give in float arithmetic.
    EXPECT_EQ(KAFloatInterpolator(kKAInterpolationLinear, 0.1f, 0.7f).interpolate(1.5f), 0.7f) << "exactly the end";
}

namespace {

// A modifier whose target records what it is told.
class Recording : public KAPropertyModifier {
public:
    using KAPropertyModifier::KAPropertyModifier;
    // Every value the modifier hands to the target, in order.
    std::vector<float> sets;
    // How many times the modifier asked the target to stop.
    int stops = 0;

protected:
    void _setTargetProperty(float value) override { sets.push_back(value); }
    void _stopTarget() override { ++stops; }
};

} // namespace

TEST(Faders, ModifyDrivesTheTarget)
{
    Recording fade(kKAInterpolationLinear, 1.0f, 0.0f);
    // Linear from 1 to 0: t = 0.5 sets 0.5, and t = 1 sets 0.
    fade.modify(0.5f);
    ASSERT_EQ(fade.sets.size(), 1u);
    EXPECT_FLOAT_EQ(fade.sets[0], 0.5f);
    fade.modify(1.0f);
    EXPECT_FLOAT_EQ(fade.sets.back(), 0.0f);
    EXPECT_EQ(fade.stops, 0) << "without the flag the target keeps playing";

    fade.setStopTargetWhenComplete(true);
    // With the flag set, t = 0.9 does not stop the target, while t = 2 stops it once.
    fade.modify(0.9f);
    EXPECT_EQ(fade.stops, 0);
    fade.modify(2.0f);
    EXPECT_EQ(fade.stops, 1);

    fade.setEndValue(2.0f);
    EXPECT_EQ(fade.interpolator().end(), 2.0f);
    fade.setStartValue(0.0f);
    // The curve now runs linear from 0 to 2, so t = 0.5 sets 1.
    fade.modify(0.5f);
    EXPECT_FLOAT_EQ(fade.sets.back(), 1.0f);
    fade.setInterpolationType(kKAInterpolationSCurve);
    EXPECT_EQ(fade.interpolator().interpolationType(), kKAInterpolationSCurve);
}
