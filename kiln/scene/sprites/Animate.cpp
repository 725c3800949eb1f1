/*
 * Plays an Animation on a sprite by mapping the action's progress to frame start times.
 * initWithAnimation sets the duration to one loop times the loop count and precomputes each
 * frame's start as a fraction of a loop. startWithTarget resolves the sprite and saves its frame.
 * update turns progress into a loop number and a place in the loop, shows every frame whose start
 * has passed, and sends a custom event for frames that carry user information. stop puts the saved
 * frame back.
 */
#include "kiln/scene/sprites/Animate.h"

#include "kiln/core/Log.h"
#include "kiln/scene/input/EventCustom.h"
#include "kiln/scene/input/EventDispatcher.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/sprites/Animation.h"
#include "kiln/scene/sprites/Sprite.h"
#include "kiln/scene/sprites/SpriteFrame.h"

#include <algorithm>
#include <cmath>

namespace kiln {

Animate* Animate::create(Animation* animation)
{
    if (!animation)
        return nullptr;
    auto* animate = new Animate();
    animate->initWithAnimation(animation);
    animate->autorelease();
    return animate;
}

Animate::~Animate()
{
    if (_animation)
        _animation->release();
    if (_origFrame)
        _origFrame->release();
    if (_frameDisplayedEvent)
        _frameDisplayedEvent->release();
}

bool Animate::initWithAnimation(Animation* animation)
{
    // Three loops of a 0.5 s animation give a 1.5 s action.
    ActionInterval::initWithDuration(animation->getDuration() * static_cast<float>(animation->getLoops()));
    // The new animation is retained before the old one is released, so passing the animation
    // already held keeps it alive.
    animation->retain();
    if (_animation)
        _animation->release();
    _animation = animation;
    _nextFrame = 0;
    _executedLoops = 0;

    // Fractions of the delay units, not of seconds: a delay per unit of 0 still gives each frame
    // its place, and the last frame is shown at the end.
    const Vector<AnimationFrame*>& frames = animation->getFrames();
    const float totalUnits = animation->getTotalDelayUnits();
    _splitTimes.clear();
    _splitTimes.reserve(frames.size());
    float accumulatedUnits = 0.0f;
    for (AnimationFrame* frame : frames) {
        // Delay units of 1, 2 and 1 give a total of 4 and start times of 0, 0.25 and 0.75.
        _splitTimes.push_back(totalUnits > 0.0f ? accumulatedUnits / totalUnits : 0.0f);
        accumulatedUnits += frame->getDelayUnits();
    }
    return true;
}

Animate* Animate::clone() const { return create(_animation->clone()); }

Animate* Animate::reverse() const
{
    const Vector<AnimationFrame*>& frames = _animation->getFrames();
    Vector<AnimationFrame*> reversed(frames.size());
    // Copying stops at the first null frame.
    for (auto it = frames.rbegin(); it != frames.rend() && *it; ++it)
        reversed.pushBack((*it)->clone());
    Animation* animation = Animation::create(reversed, _animation->getDelayPerUnit(), _animation->getLoops());
    animation->setRestoreOriginalFrame(_animation->getRestoreOriginalFrame());
    return create(animation);
}

void Animate::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _sprite = dynamic_cast<Sprite*>(target);
    if (!_sprite && target)
        log("Animate: the target is not a sprite");
    if (_origFrame) {
        _origFrame->release();
        _origFrame = nullptr;
    }
    if (_sprite && _animation->getRestoreOriginalFrame()) {
        _origFrame = _sprite->getSpriteFrame();
        // The frame stays retained until the next start or destruction, so stop can restore it
        // even if the sprite's frame has changed since.
        _origFrame->retain();
    }
    // These are reset so that a reused action starts again from the first frame and the first
    // loop.
    _nextFrame = 0;
    _executedLoops = 0;
}

void Animate::stop()
{
    if (_animation->getRestoreOriginalFrame() && _target && _sprite && _origFrame)
        _sprite->setSpriteFrame(_origFrame);
    ActionInterval::stop();
}

void Animate::update(float t)
{
    if (!_sprite || !_target)
        return;
    // At t of 1 or more the value is left as it is, so every remaining frame with a start of at
    // most 1 is shown and the last frame ends the action.
    if (t < 1.0f) {
        const double scaled = static_cast<double>(t) * _animation->getLoops();
        // The value is clamped so that a huge loop count cannot overflow the cast.
        const auto loopNumber = static_cast<uint32_t>(std::min(scaled, 4294967295.0));
        // The counter advances by one per call, and each new loop restarts from frame 0. With 2
        // loops at t = 0.6, scaled is 1.2: loop 1 begins and t becomes 0.2, so only the frame
        // starting at 0 is shown.
        if (loopNumber > _executedLoops) {
            _nextFrame = 0;
            ++_executedLoops;
        }
        t = static_cast<float>(std::fmod(scaled, 1.0));
    }

    // Frames given to the animation after this action was made have no split time: they are not
    // shown.
    const Vector<AnimationFrame*>& frames = _animation->getFrames();
    const int count = static_cast<int>(std::min(frames.size(), _splitTimes.size()));
    for (int i = _nextFrame; i < count; ++i) {
        if (!(_splitTimes[static_cast<size_t>(i)] <= t))
            break;
        AnimationFrame* frame = frames.at(static_cast<size_t>(i));
        _sprite->setSpriteFrame(frame->getSpriteFrame());
        _nextFrame = i + 1;
        if (!frame->getUserInfo().empty()) {
            if (!_frameDisplayedEvent)
                _frameDisplayedEvent = new EventCustom(FRAME_DISPLAYED_NOTIFICATION);
            _frameDisplayedEventInfo.target = _target;
            _frameDisplayedEventInfo.userInfo = &frame->getUserInfo();
            _frameDisplayedEvent->setUserData(&_frameDisplayedEventInfo);
            Director::getInstance()->getEventDispatcher()->dispatchEvent(_frameDisplayedEvent);
            // A listener may have stopped this action.
            if (!_target)
                return;
        }
    }
}

} // namespace kiln
