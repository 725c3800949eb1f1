// The action that plays a frame animation on a sprite: it sets the sprite's frame at each frame's
// start time, loop after loop, and can give the sprite its former frame back when it stops.
#pragma once

#include "kiln/core/Value.h"
#include "kiln/scene/actions/ActionInterval.h"

#include <cstdint>
#include <vector>

namespace kiln {

class Animation;
class EventCustom;
class Sprite;
class SpriteFrame;

class Animate : public ActionInterval {
public:
    // The custom event sent when a frame with user information is shown; its user data points to
    // a FrameDisplayedInfo.
    static constexpr const char* FRAME_DISPLAYED_NOTIFICATION = "KLAnimationFrameDisplayedNotification";
    struct FrameDisplayedInfo {
        Node* target = nullptr;
        const ValueMap* userInfo = nullptr;
    };

    // Null for a null animation.
    static Animate* create(Animation* animation);

    ~Animate() override;

    Animation* getAnimation() const { return _animation; }

    // An Animate of a clone of the animation.
    Animate* clone() const override;
    // An Animate of copies of the frames in reverse order.
    Animate* reverse() const override;
    // The target must be a sprite; on any other node the action runs its time and shows nothing.
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    Animate() = default;
    bool initWithAnimation(Animation* animation);

    std::vector<float> _splitTimes; // start of each frame as a fraction of one loop
    int _nextFrame = 0;
    SpriteFrame* _origFrame = nullptr; // retained
    uint32_t _executedLoops = 0;
    Animation* _animation = nullptr;             // retained
    EventCustom* _frameDisplayedEvent = nullptr; // owned, made on first use
    FrameDisplayedInfo _frameDisplayedEventInfo;
    Sprite* _sprite = nullptr; // the target as a sprite, while running
};

} // namespace kiln
