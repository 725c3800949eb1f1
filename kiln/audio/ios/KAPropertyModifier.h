// Property modifiers: move one audio property (a music channel's volume, a sound source's gain, pan or
// pitch, the effects' master gain) from a start to an end value along a curve, as the owner advances a
// fraction from 0 to 1 (for example once a frame). They keep no clock of their own.
#pragma once

#include <memory>

class KALongAudioSource;
class KASoundEngine;
class KASoundSource;

enum KAInterpolationType {
    kKAInterpolationLinear = 0,
    kKAInterpolationSCurve = 1,
    kKAInterpolationExponential = 2,
};

class KAFloatInterpolator {
public:
    KAFloatInterpolator(int type, float startVal, float endVal);
    // t >= 1 gives the end; t below 0 is not clamped; an unknown type gives 0.
    float interpolate(float t) const;

    float start() const { return start_; }
    void setStart(float start) { start_ = start; }
    float end() const { return end_; }
    void setEnd(float end) { end_ = end; }
    int interpolationType() const { return interpolationType_; }
    void setInterpolationType(int type) { interpolationType_ = type; }

private:
    float start_;
    float end_;
    int interpolationType_;
};

class KAPropertyModifier {
public:
    KAPropertyModifier(int type, float startVal, float endVal);
    virtual ~KAPropertyModifier();

    // Sets the property for fraction t; from 1 on, the end value, then stops the target when asked to.
    void modify(float t);

    float startValue() const { return interpolator_.start(); }
    void setStartValue(float value) { interpolator_.setStart(value); }
    float endValue() const { return interpolator_.end(); }
    void setEndValue(float value) { interpolator_.setEnd(value); }
    int interpolationType() const { return interpolator_.interpolationType(); }
    void setInterpolationType(int type) { interpolator_.setInterpolationType(type); }
    bool stopTargetWhenComplete() const { return stopTargetWhenComplete_; }
    void setStopTargetWhenComplete(bool stop) { stopTargetWhenComplete_ = stop; }
    const KAFloatInterpolator& interpolator() const { return interpolator_; }

protected:
    virtual void _setTargetProperty(float) {}
    virtual void _stopTarget() {}

private:
    KAFloatInterpolator interpolator_;
    bool stopTargetWhenComplete_ = false;
};

// A music channel's volume; stopping pauses it.
class KALongAudioSourceFader : public KAPropertyModifier {
public:
    KALongAudioSourceFader(std::shared_ptr<KALongAudioSource> target, int type, float startVal, float endVal);
    const std::shared_ptr<KALongAudioSource>& target() const { return target_; }

protected:
    void _setTargetProperty(float value) override;
    void _stopTarget() override;

private:
    std::shared_ptr<KALongAudioSource> target_;
};

// A sound source's gain, pan or pitch; stopping stops it.
class KASoundSourceFader : public KAPropertyModifier {
public:
    KASoundSourceFader(std::shared_ptr<KASoundSource> target, int type, float startVal, float endVal);
    const std::shared_ptr<KASoundSource>& target() const { return target_; }

protected:
    void _setTargetProperty(float value) override;
    void _stopTarget() override;

    std::shared_ptr<KASoundSource> target_;
};

class KASoundSourcePanner : public KASoundSourceFader {
public:
    using KASoundSourceFader::KASoundSourceFader;

protected:
    void _setTargetProperty(float value) override;
};

class KASoundSourcePitchBender : public KASoundSourceFader {
public:
    using KASoundSourceFader::KASoundSourceFader;

protected:
    void _setTargetProperty(float value) override;
};

// The sound-effect engine's master gain; stopping stops every sound.
class KASoundEngineFader : public KAPropertyModifier {
public:
    KASoundEngineFader(std::shared_ptr<KASoundEngine> target, int type, float startVal, float endVal);
    const std::shared_ptr<KASoundEngine>& target() const { return target_; }

protected:
    void _setTargetProperty(float value) override;
    void _stopTarget() override;

private:
    std::shared_ptr<KASoundEngine> target_;
};
