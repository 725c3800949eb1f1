// Animations and the Animate action: durations, clones, frames shown at their start times loop after
// loop, the original frame restored on stop, and the frame-displayed event.
#include "kiln/scene/actions/ActionManager.h"
#include "kiln/scene/input/EventCustom.h"
#include "kiln/scene/input/EventDispatcher.h"
#include "kiln/scene/input/EventListenerCustom.h"
#include "kiln/scene/sprites/Animate.h"
#include "kiln/scene/sprites/Animation.h"
#include "kiln/scene/sprites/AnimationCache.h"
#include "kiln/scene/sprites/Sprite.h"
#include "kiln/scene/sprites/SpriteFrame.h"
#include "tests/support/scene/SpriteFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kiln;

namespace {

// Frames i = 0.. of one sheet, each an 8 x 8 cell at x = 8 i.
Vector<SpriteFrame*> cells(int count, Texture2D* texture = nullptr)
{
    // Each cell is built untrimmed at its own 8 x 8 size with no offset, so cell i has the rect (8
    // i, 0, 8, 8); the clone test relies on this when it recognises cell 1 by the rect (8, 0, 8,
    // 8).
    Vector<SpriteFrame*> frames;
    for (int i = 0; i < count; ++i)
        frames.pushBack(
            SpriteFrame::createWithTexture(texture, Rect(8.0f * i, 0, 8, 8), false, Vec2::ZERO, Size(8, 8)));
    return frames;
}

// Builds one AnimationFrame per entry, wrapping cell i with that many delay units and empty user
// info. For example, {1, 2, 3} gives frames of 1, 2 and 3 units, 6 units in all.
Vector<AnimationFrame*> framesWithUnits(std::initializer_list<float> units)
{
    const Vector<SpriteFrame*> sprites = cells(int(units.size()));
    Vector<AnimationFrame*> frames;
    // A range-for over an initializer_list gives no index, so i is kept in step by hand to pick
    // the matching cell.
    size_t i = 0;
    for (float u : units)
        frames.pushBack(AnimationFrame::create(sprites.at(i++), u, ValueMap()));
    return frames;
}

class AnimationTest : public ::testing::Test {
protected:
    // Objects made with create() sit in the current autorelease pool; clearing it after each test
    // keeps one test's objects from living on into the next.
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }
};

class AnimateTest : public kiln::test::SpriteGLTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, because the texture below needs what it provides.
        SpriteGLTest::SetUp();
        // The four 8 x 8 cells take up x = 0 to 32 of this 64 x 8 sheet.
        sheet = solidTexture({255, 255, 255, 255}, 64, 8);
        frames = cells(4, sheet);
        // The sprite shows the whole sheet, which matches none of the four cells, so shown()
        // starts at -1.
        sprite = Sprite::createWithTexture(sheet);
        // Kept so the restore test can check that the sprite is back on this frame after the
        // animation.
        original = sprite->getSpriteFrame();
    }

    // Index of the frame the sprite shows, -1 for none of them.
    int shown() const
    {
        // Returns the first cell the sprite displays, checked in order 0 to 3.
        for (size_t i = 0; i < frames.size(); ++i)
            if (sprite->isFrameDisplayed(frames.at(i)))
                return int(i);
        return -1;
    }

    Texture2D* sheet = nullptr;
    Vector<SpriteFrame*> frames;
    Sprite* sprite = nullptr;
    SpriteFrame* original = nullptr;
};

} // namespace

TEST_F(AnimationTest, DurationIsDelayUnitsTimesDelayPerUnit)
{
    Animation* eight = Animation::createWithSpriteFrames(cells(8), 1.0f / 24, 1);
    EXPECT_FLOAT_EQ(eight->getTotalDelayUnits(), 8);
    // 8 units × 1/24 s = 1/3 s.
    EXPECT_FLOAT_EQ(eight->getDuration(), 1.0f / 3);
    EXPECT_EQ(eight->getFrames().size(), 8u);
    EXPECT_FLOAT_EQ(eight->getFrames().at(3)->getDelayUnits(), 1);

    // An empty frame list has 0 delay units, so its duration is 0 whatever the delay per unit.
    EXPECT_FLOAT_EQ(Animation::createWithSpriteFrames(Vector<SpriteFrame*>(), 0.1f, 1)->getDuration(), 0);

    Animation* uneven = Animation::create(framesWithUnits({1, 2, 3}), 0.1f, 2);
    EXPECT_FLOAT_EQ(uneven->getTotalDelayUnits(), 6);
    // (1 + 2 + 3) units × 0.1 s = 0.6 s. Near rather than exact equality allows for rounding in
    // 0.1f.
    EXPECT_NEAR(uneven->getDuration(), 0.6f, 1e-6);
    EXPECT_EQ(uneven->getLoops(), 2u);
    // Restoring the original frame is off unless it is asked for.
    EXPECT_FALSE(uneven->getRestoreOriginalFrame());
}

TEST_F(AnimationTest, CloneSharesFramesAndFrameCloneCopiesTheSpriteFrame)
{
    Animation* animation = Animation::createWithSpriteFrames(cells(3), 0.5f, 4);
    animation->setRestoreOriginalFrame(true);
    Animation* copy = animation->clone();
    ASSERT_NE(copy, animation);
    // The clone holds the same frames rather than copies; only the Animation object itself is new.
    EXPECT_EQ(copy->getFrames(), animation->getFrames());
    EXPECT_TRUE(copy->getRestoreOriginalFrame());
    EXPECT_EQ(copy->getLoops(), 4u);
    EXPECT_FLOAT_EQ(copy->getDuration(), animation->getDuration());

    ValueMap info{{"sound", Value("step")}};
    AnimationFrame* frame = AnimationFrame::create(cells(2).at(1), 2.5f, info);
    // Unlike the Animation clone, a frame clone gets its own SpriteFrame. It keeps cell 1's rect,
    // the 2.5 delay units and the user info.
    AnimationFrame* frameCopy = frame->clone();
    ASSERT_NE(frameCopy->getSpriteFrame(), frame->getSpriteFrame());
    EXPECT_TRUE(frameCopy->getSpriteFrame()->getRect().equals(Rect(8, 0, 8, 8)));
    EXPECT_FLOAT_EQ(frameCopy->getDelayUnits(), 2.5f);
    EXPECT_EQ(frameCopy->getUserInfo().at("sound").asString(), "step");
}

TEST_F(AnimationTest, TheAnimationCacheStartsEmpty)
{
    EXPECT_EQ(AnimationCache::getInstance()->getAnimation("walk"), nullptr);
    // Destroying the singleton makes the next getInstance build a fresh cache, which must also be
    // empty, even when asked for an empty name.
    AnimationCache::destroyInstance();
    EXPECT_EQ(AnimationCache::getInstance()->getAnimation(""), nullptr);
    // Destroyed again so that no cache is left over for later tests.
    AnimationCache::destroyInstance();
}

TEST_F(AnimateTest, FramesChangeAtTheirStartTimesLoopAfterLoop)
{
    // Four frames of 0.25 s, two loops: 2 s in all, a new frame every 1/8 of it.
    Animate* animate = Animate::create(Animation::createWithSpriteFrames(frames, 0.25f, 2));
    ASSERT_NE(animate, nullptr);
    EXPECT_FLOAT_EQ(animate->getDuration(), 2.0f);
    animate->startWithTarget(sprite);
    // Each step's dt is added to a running total, and the frame expected is the one whose start
    // time was last passed. One loop lasts 1 s with starts at 0, 0.25, 0.5 and 0.75. So 0.375 s
    // shows frame 1 and 0.625 s frame 2, 1.0 s begins loop two on frame 0, and 1.5 s shows frame
    // 2. The last step reaches 2.375 s, past the end, and stays on frame 3.
    const struct {
        float dt;
        int frame;
    } steps[] = {{0, 0},      {0.125f, 0}, {0.25f, 1},  {0.25f, 2},  {0.25f, 3},
                 {0.125f, 0}, {0.125f, 0}, {0.375f, 2}, {0.375f, 3}, {0.5f, 3}};
    float elapsed = 0;
    for (const auto& s : steps) {
        elapsed += s.dt;
        animate->step(s.dt);
        EXPECT_EQ(shown(), s.frame) << "at " << elapsed << " s";
    }
    EXPECT_TRUE(animate->isDone());
}

TEST_F(AnimateTest, OneLongStepAndAZeroDelayShowTheLastFrame)
{
    Animate* animate = Animate::create(Animation::createWithSpriteFrames(frames, 0.25f, 1));
    animate->startWithTarget(sprite);
    animate->step(0);
    // 10 s is far past the 1 s duration; the action ends on the last frame rather than wrapping
    // round.
    animate->step(10);
    EXPECT_EQ(shown(), 3);

    // A delay per unit of 0 makes the whole action last 0 s, even over three loops.
    Animate* instant = Animate::create(Animation::createWithSpriteFrames(frames, 0.0f, 3));
    // Put back on the sheet frame so that the frame seen next comes from this action and not from
    // the last one.
    sprite->setSpriteFrame(original);
    instant->startWithTarget(sprite);
    instant->step(0);
    EXPECT_EQ(shown(), 0);
    // Any step after the zero-length start finishes the action, which leaves the last frame shown.
    instant->step(1.0f / 60);
    EXPECT_EQ(shown(), 3);
    EXPECT_TRUE(instant->isDone());

    // Frames that all last 0 units: no division by zero either.
    Vector<AnimationFrame*> zero;
    for (SpriteFrame* f : frames)
        zero.pushBack(AnimationFrame::create(f, 0, ValueMap()));
    Animate* none = Animate::create(Animation::create(zero, 0.1f, 1));
    sprite->setSpriteFrame(original);
    none->startWithTarget(sprite);
    // With every split time at 0, the first step already lands on the last frame.
    none->step(0);
    EXPECT_EQ(shown(), 3);
}

TEST_F(AnimateTest, FramesGivenToTheAnimationAfterwardsAreNotReadPastTheSplitTimes)
{
    // The split times are fixed when the action is made: a longer frame list set later must not
    // make the action read beyond them.
    Vector<SpriteFrame*> two;
    two.pushBack(frames.at(0));
    two.pushBack(frames.at(1));
    Animation* animation = Animation::createWithSpriteFrames(two, 0.25f, 1);
    Animate* animate = Animate::create(animation);
    ASSERT_NE(animate, nullptr);
    Vector<AnimationFrame*> four;
    for (SpriteFrame* f : frames)
        four.pushBack(AnimationFrame::create(f, 1, ValueMap()));
    // The Animate was made from two frames of 0.25 s each, 0.5 s in all. Replacing the list
    // afterwards must not make it use entries 2 and 3.
    animation->setFrames(four);

    animate->startWithTarget(sprite);
    animate->step(0);
    EXPECT_EQ(shown(), 0);
    animate->step(10);
    // The end of the action shows the second entry of the new list, frames.at(1), because only two
    // split times exist.
    EXPECT_EQ(shown(), 1);
    EXPECT_TRUE(animate->isDone());
}

TEST_F(AnimateTest, RestoresTheOriginalFrameOnStopWhenAsked)
{
    Animation* animation = Animation::createWithSpriteFrames(frames, 0.25f, 1);
    animation->setRestoreOriginalFrame(true);
    Animate* animate = Animate::create(animation);
    animate->startWithTarget(sprite);
    animate->step(0);
    // 0.6 of the 1 s action is past the 0.5 start of frame 2 and before 0.75.
    animate->step(0.6f);
    EXPECT_EQ(shown(), 2);
    // stop() puts the sprite back on the frame it had when the action started.
    animate->stop();
    EXPECT_TRUE(sprite->isFrameDisplayed(original));

    // Turned on only after the start: there is no frame to restore, and the sprite keeps its own.
    Animation* late = Animation::createWithSpriteFrames(frames, 0.25f, 1);
    Animate* lateAnimate = Animate::create(late);
    lateAnimate->startWithTarget(sprite);
    lateAnimate->step(0);
    // The flag is read at start time, so switching it on now leaves stop() nothing to restore.
    late->setRestoreOriginalFrame(true);
    lateAnimate->stop();
    EXPECT_EQ(shown(), 0);
}

TEST_F(AnimateTest, FramesWithUserInfoSendTheDisplayedEvent)
{
    Vector<AnimationFrame*> withInfo;
    withInfo.pushBack(AnimationFrame::create(frames.at(0), 1, ValueMap()));
    // Only this second frame carries user info, so it is the only one that should produce the
    // event.
    withInfo.pushBack(AnimationFrame::create(frames.at(1), 1, ValueMap{{"step", Value(2)}}));
    Animate* animate = Animate::create(Animation::create(withInfo, 0.5f, 1));

    std::vector<std::pair<Node*, int>> received;
    auto* listener = EventListenerCustom::create(Animate::FRAME_DISPLAYED_NOTIFICATION, [&](EventCustom* event) {
        // The event's user data is taken to be a FrameDisplayedInfo that names the target sprite
        // and the frame's user info.
        auto* info = static_cast<Animate::FrameDisplayedInfo*>(event->getUserData());
        received.emplace_back(info->target, info->userInfo->at("step").asInt());
    });
    EventDispatcher* dispatcher = director->getEventDispatcher();
    dispatcher->addEventListenerWithFixedPriority(listener, 1);

    animate->startWithTarget(sprite);
    animate->step(0);
    // Frame 0 is shown on the first step, but it has empty user info, so no event goes out.
    EXPECT_TRUE(received.empty());
    // Two frames of 0.5 s each: at 0.5 s the second frame starts, and its event carries step = 2.
    animate->step(0.5f);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].first, sprite);
    EXPECT_EQ(received[0].second, 2);
    // The listener's lambda holds a reference to the local vector, so it must be removed before
    // the vector goes out of scope.
    dispatcher->removeEventListener(listener);
}

TEST_F(AnimateTest, ReverseCloneAndOtherTargets)
{
    Animation* animation = Animation::createWithSpriteFrames(frames, 0.25f, 1);
    animation->setRestoreOriginalFrame(true);
    Animate* animate = Animate::create(animation);

    Animate* reversed = animate->reverse();
    ASSERT_NE(reversed, nullptr);
    const Vector<AnimationFrame*>& back = reversed->getAnimation()->getFrames();
    ASSERT_EQ(back.size(), 4u);
    EXPECT_TRUE(back.at(0)->getSpriteFrame()->getRect().equals(frames.at(3)->getRect()));
    // The reversed animation holds copies of the frames, equal in rect but not the same objects.
    EXPECT_NE(back.at(0)->getSpriteFrame(), frames.at(3));
    EXPECT_TRUE(reversed->getAnimation()->getRestoreOriginalFrame());
    reversed->startWithTarget(sprite);
    reversed->step(0);
    reversed->step(0.3f);
    // 0.3 s into the 1 s reversed run is the second reversed frame, cell 2. The rect is compared
    // because the frame shown is a copy, which shown() would not recognise.
    EXPECT_TRUE(sprite->getTextureRect().equals(frames.at(2)->getRect()));

    Animate* copy = animate->clone();
    EXPECT_NE(copy->getAnimation(), animation);
    EXPECT_EQ(copy->getAnimation()->getFrames(), animation->getFrames());
    // Four frames × 0.25 s = 1 s.
    EXPECT_FLOAT_EQ(copy->getDuration(), 1.0f);

    EXPECT_EQ(Animate::create(nullptr), nullptr);

    // On a node that is not a sprite the action only runs its time.
    Node* plain = Node::create();
    animate->startWithTarget(plain);
    animate->step(0);
    // 2 s is past the 1 s duration, so the action finishes even though no frame could be set on
    // this node.
    animate->step(2);
    animate->stop();
    EXPECT_TRUE(animate->isDone());
}

TEST_F(AnimateTest, RunsThroughTheActionManager)
{
    // The sprite is entered before it runs the action and exited at the end, so the action manager
    // sees it the way it sees a node in a scene.
    sprite->onEnter();
    sprite->runAction(Animate::create(Animation::createWithSpriteFrames(frames, 0.1f, 1)));
    ActionManager* actions = director->getActionManager();
    actions->update(0);
    EXPECT_EQ(shown(), 0);
    actions->update(0.15f);
    // Four frames of 0.1 s: at 0.15 s, frame 1, which starts at 0.1 s, is shown.
    EXPECT_EQ(shown(), 1);
    actions->update(0.3f);
    EXPECT_EQ(shown(), 3);
    // At 0.45 s the 0.4 s action is done, and the manager has dropped it from the sprite.
    EXPECT_EQ(actions->getNumberOfRunningActionsInTarget(sprite), 0u);
    sprite->onExit();
}
