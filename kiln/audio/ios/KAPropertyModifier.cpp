/*
 * Eases one float from a start to an end value along a linear, S-curve or exponential curve, and
 * writes each result into a target through virtual setters that subclasses override. Only modify
 * drives this: the caller passes the elapsed fraction, and at or past 1 modify writes the exact
 * end value and can stop the target. The panner and pitch bender reuse the sound-source fader's
 * target and stop action, and change only which property is set.
 */
#include "kiln/audio/ios/KAPropertyModifier.h"

#include "kiln/audio/ios/KALongAudioSource.h"
#include "kiln/audio/ios/KASoundEngine.h"

#include <cmath>

KAFloatInterpolator::KAFloatInterpolator(int type, float startVal, float endVal)
    : start_(startVal), end_(endVal), interpolationType_(type)
{}

float KAFloatInterpolator::interpolate(float t) const
{
    const float s = start_;
    const float e = end_;
    // Any t at or past 1 returns the exact end for every type, so the exponential offset never
    // leaves a residue.
    if (t >= 1.0f)
        return e;
    switch (interpolationType_) {
    case kKAInterpolationLinear:
        return s + (e - s) * t;
    case kKAInterpolationSCurve: {
        const float t2 = t * t;
        // Smoothstep 3t²−2t³: t=0.5 gives 0.25×2=0.5, exactly halfway, with a slow start and a
        // slow end.
        const auto factor = static_cast<float>(static_cast<double>(t2) * (3.0 - 2.0 * static_cast<double>(t)));
        return s + factor * (e - s);
    }
    case kKAInterpolationExponential:
        if (e > s) {
            // Rising curve: t=0.5 gives 0.03125−0.001=0.03025 of the way; t=0 is forced to 0 so
            // the start value is exact.
            const float f = t == 0.0f ? 0.0f : std::exp2f(10.0f * (t - 1.0f)) - 0.001f;
            return s + (e - s) * f;
        }
        // Falling curve moves fast at first: t=0.5 gives 1−0.03125=0.96875 of the way.
        return s + (e - s) * (1.0f - std::exp2f(-10.0f * t));
    default:
        return 0.0f;
    }
}

KAPropertyModifier::KAPropertyModifier(int type, float startVal, float endVal) : interpolator_(type, startVal, endVal)
{}

KAPropertyModifier::~KAPropertyModifier() = default;

void KAPropertyModifier::modify(float t)
{
    if (t >= 1.0f) {
        // Uses the stored end rather than interpolate, so t=1.3 still lands exactly on it.
        _setTargetProperty(interpolator_.end());
        if (stopTargetWhenComplete_)
            _stopTarget();
    } else {
        _setTargetProperty(interpolator_.interpolate(t));
    }
}

KALongAudioSourceFader::KALongAudioSourceFader(std::shared_ptr<KALongAudioSource> target, int type, float startVal,
                                               float endVal)
    : KAPropertyModifier(type, startVal, endVal), target_(std::move(target))
{}

void KALongAudioSourceFader::_setTargetProperty(float value) { target_->setVolume(value); }
void KALongAudioSourceFader::_stopTarget() { target_->pause(); }

KASoundSourceFader::KASoundSourceFader(std::shared_ptr<KASoundSource> target, int type, float startVal, float endVal)
    : KAPropertyModifier(type, startVal, endVal), target_(std::move(target))
{}

void KASoundSourceFader::_setTargetProperty(float value) { target_->setGain(value); }
void KASoundSourceFader::_stopTarget() { target_->stop(); }

void KASoundSourcePanner::_setTargetProperty(float value) { target_->setPan(value); }

void KASoundSourcePitchBender::_setTargetProperty(float value) { target_->setPitch(value); }

KASoundEngineFader::KASoundEngineFader(std::shared_ptr<KASoundEngine> target, int type, float startVal, float endVal)
    : KAPropertyModifier(type, startVal, endVal), target_(std::move(target))
{}

void KASoundEngineFader::_setTargetProperty(float value) { target_->setMasterGain(value); }
void KASoundEngineFader::_stopTarget() { target_->stopAllSounds(); }
