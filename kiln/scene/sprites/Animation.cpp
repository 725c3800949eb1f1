/*
 * An animation frame pairs a retained sprite frame with a length in delay units and optional user
 * information. An Animation keeps these frames together with their total delay units, the seconds
 * per unit and the loop count, and from these it derives the duration of one loop.
 */
#include "kiln/scene/sprites/Animation.h"

#include "kiln/scene/sprites/SpriteFrame.h"

namespace kiln {

// AnimationFrame

AnimationFrame* AnimationFrame::create(SpriteFrame* spriteFrame, float delayUnits, const ValueMap& userInfo)
{
    auto* frame = new AnimationFrame();
    frame->initWithSpriteFrame(spriteFrame, delayUnits, userInfo);
    frame->autorelease();
    return frame;
}

AnimationFrame::~AnimationFrame()
{
    if (_spriteFrame)
        _spriteFrame->release();
}

bool AnimationFrame::initWithSpriteFrame(SpriteFrame* spriteFrame, float delayUnits, const ValueMap& userInfo)
{
    setSpriteFrame(spriteFrame);
    _delayUnits = delayUnits;
    // Guards against assigning the map to itself.
    if (&userInfo != &_userInfo)
        _userInfo = userInfo;
    return true;
}

void AnimationFrame::setSpriteFrame(SpriteFrame* frame) { setRetained(_spriteFrame, frame); }

AnimationFrame* AnimationFrame::clone() const
{
    // A null sprite frame stays null in the copy.
    return create(_spriteFrame ? _spriteFrame->clone() : nullptr, _delayUnits, _userInfo);
}

// Animation

Animation* Animation::createWithSpriteFrames(const Vector<SpriteFrame*>& frames, float delayPerUnit, unsigned int loops)
{
    auto* animation = new Animation();
    animation->initWithSpriteFrames(frames, delayPerUnit, loops);
    animation->autorelease();
    return animation;
}

Animation* Animation::create(const Vector<AnimationFrame*>& frames, float delayPerUnit, unsigned int loops)
{
    auto* animation = new Animation();
    animation->initWithAnimationFrames(frames, delayPerUnit, loops);
    animation->autorelease();
    return animation;
}

bool Animation::initWithSpriteFrames(const Vector<SpriteFrame*>& frames, float delayPerUnit, unsigned int loops)
{
    _delayPerUnit = delayPerUnit;
    _loops = loops;
    static const ValueMap noUserInfo;
    // Frames are appended to any already held, each with one delay unit and no user information.
    // Four frames add 4 units, so at 0.1 s per unit one loop lasts 0.4 s.
    _frames.reserve(_frames.size() + frames.size());
    for (SpriteFrame* spriteFrame : frames) {
        _frames.pushBack(AnimationFrame::create(spriteFrame, 1.0f, noUserInfo));
        _totalDelayUnits += 1.0f;
    }
    return true;
}

bool Animation::initWithAnimationFrames(const Vector<AnimationFrame*>& frames, float delayPerUnit, unsigned int loops)
{
    _delayPerUnit = delayPerUnit;
    _loops = loops;
    setFrames(frames);
    // The total is the sum of the frames' delay units: frames of 1, 2 and 1 units add 4.
    for (AnimationFrame* frame : _frames)
        _totalDelayUnits += frame->getDelayUnits();
    return true;
}

Animation* Animation::clone() const
{
    auto* animation = new Animation();
    // The clone shares the same frame objects and keeps the restore flag.
    animation->initWithAnimationFrames(_frames, _delayPerUnit, _loops);
    animation->setRestoreOriginalFrame(_restoreOriginalFrame);
    animation->autorelease();
    return animation;
}

} // namespace kiln
