// The GL view: resolution policies, viewport and scissor in points, and touches mapped from pixels
// to design points (five fingers at most).
#include "kiln/scene/input/EventDispatcher.h"
#include "kiln/scene/input/EventListenerTouchAllAtOnce.h"
#include "kiln/scene/input/GLViewProtocol.h"
#include "kiln/scene/input/Touch.h"
#include "kiln/scene/main/Director.h"

#include "tests/support/core/GLTestContext.h"
#include "tests/support/scene/TestGLView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kiln;
using kiln::test::TestGLView;

namespace {

// Each test gets a fresh GL test context plus the director singleton.
class GLViewTest : public kiln::test::GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        director = Director::getInstance();
    }
    Director* director = nullptr;
};

TEST_F(GLViewTest, ResolutionPolicies)
{
    // Each row pairs a frame size and policy for the 1024 x 768 design with the expected scales,
    // design size, pixel viewport and visible area in points.
    struct Row {
        const char* what;
        Size screen;
        // SHOW_ALL takes the smaller scale and centres the result: 1024 * 0.8333 = 853.33 wide at
        // (1136 - 853.33) / 2 = 141.33. NO_BORDER takes the larger scale: 768 * 1.109375 = 852
        // tall at (640 - 852) / 2 = -106. So only 640 / 1.109375 = 576.9 points show, starting
        // 95.55 up. EXACT_FIT scales each axis on its own.
        ResolutionPolicy policy;
        float scaleX, scaleY;
        Size design;
        Rect viewport;
        Size visibleSize;
        Vec2 visibleOrigin;
    };
    // FIXED_HEIGHT on 1136 x 640: the scale is 640 / 768 = 0.8333 and the width becomes 1136 /
    // 0.8333 = 1363.2, rounded up to 1364. The viewport is then 1364 * 0.8333 = 1136.67 wide at
    // (1136 - 1136.67) / 2 = -0.333. FIXED_WIDTH works the same way on height: 1136 / 1024 =
    // 1.109375 and 640 / 1.109375 = 576.9, which becomes 577.
    const Row rows[] = {
        {"same size, fixed height",
         {1024, 768},
         ResolutionPolicy::FIXED_HEIGHT,
         1,
         1,
         {1024, 768},
         {0, 0, 1024, 768},
         {1024, 768},
         {0, 0}},
        {"double size, fixed height",
         {2048, 1536},
         ResolutionPolicy::FIXED_HEIGHT,
         2,
         2,
         {1024, 768},
         {0, 0, 2048, 1536},
         {1024, 768},
         {0, 0}},
        {"wide screen, fixed height",
         {1136, 640},
         ResolutionPolicy::FIXED_HEIGHT,
         0.8333333f,
         0.8333333f,
         {1364, 768},
         {-0.333313f, 0, 1136.6666f, 640},
         {1364, 768},
         {0, 0}},
        {"wide screen, fixed width",
         {1136, 640},
         ResolutionPolicy::FIXED_WIDTH,
         1.109375f,
         1.109375f,
         {1024, 577},
         {0, -0.0546875f, 1136, 640.109375f},
         {1024, 577},
         {0, 0}},
        {"wide screen, show all",
         {1136, 640},
         ResolutionPolicy::SHOW_ALL,
         0.8333333f,
         0.8333333f,
         {1024, 768},
         {141.33334f, 0, 853.3333f, 640},
         {1024, 768},
         {0, 0}},
        {"wide screen, no border",
         {1136, 640},
         ResolutionPolicy::NO_BORDER,
         1.109375f,
         1.109375f,
         {1024, 768},
         {0, -106, 1136, 852},
         {1024, 576.9014f},
         {0, 95.549286f}},
        {"wide screen, exact fit",
         {1136, 640},
         ResolutionPolicy::EXACT_FIT,
         1.109375f,
         0.8333333f,
         {1024, 768},
         {0, 0, 1136, 640},
         {1024, 768},
         {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TestGLView* view = TestGLView::create(row.screen.width, row.screen.height);
        // The request is always 1024 x 768. Only the FIXED policies change the design size that
        // results.
        view->setDesignResolutionSize(1024, 768, row.policy);
        EXPECT_NEAR(view->getScaleX(), row.scaleX, 1e-5);
        EXPECT_NEAR(view->getScaleY(), row.scaleY, 1e-5);
        EXPECT_EQ(view->getDesignResolutionSize(), row.design);
        const Rect& viewport = view->getViewPortRect();
        EXPECT_NEAR(viewport.origin.x, row.viewport.origin.x, 1e-3);
        EXPECT_NEAR(viewport.origin.y, row.viewport.origin.y, 1e-3);
        EXPECT_NEAR(viewport.size.width, row.viewport.size.width, 1e-3);
        EXPECT_NEAR(viewport.size.height, row.viewport.size.height, 1e-3);
        EXPECT_NEAR(view->getVisibleSize().width, row.visibleSize.width, 1e-3);
        EXPECT_NEAR(view->getVisibleSize().height, row.visibleSize.height, 1e-3);
        EXPECT_NEAR(view->getVisibleOrigin().x, row.visibleOrigin.x, 1e-3);
        EXPECT_NEAR(view->getVisibleOrigin().y, row.visibleOrigin.y, 1e-3);
        // The director's window is the design area.
        EXPECT_EQ(director->getWinSize(), row.design);
    }
}

TEST_F(GLViewTest, ZeroDesignSizeChangesNothing)
{
    TestGLView* view = TestGLView::create(1136, 640);
    view->setDesignResolutionSize(1024, 768, ResolutionPolicy::SHOW_ALL);
    // A zero width or height is ignored completely, policy included.
    view->setDesignResolutionSize(0, 768, ResolutionPolicy::NO_BORDER);
    view->setDesignResolutionSize(1024, 0, ResolutionPolicy::NO_BORDER);
    EXPECT_EQ(view->getResolutionPolicy(), ResolutionPolicy::SHOW_ALL);
    EXPECT_EQ(view->getDesignResolutionSize(), Size(1024, 768));
    EXPECT_NEAR(view->getScaleX(), 0.8333333f, 1e-6);
}

TEST_F(GLViewTest, ViewportAndScissorInPoints)
{
    TestGLView* view = TestGLView::create(1136, 640);
    view->setDesignResolutionSize(1024, 768, ResolutionPolicy::FIXED_HEIGHT);
    // The origin of -0.33 pixels truncates toward zero.
    view->setViewPortInPoints(0, 0, 1364, 768);
    GLint box[4];
    glGetIntegerv(GL_VIEWPORT, box);
    EXPECT_EQ(box[0], 0);
    EXPECT_EQ(box[1], 0);
    EXPECT_EQ(box[2], 1136);
    EXPECT_EQ(box[3], 640);

    // The scissor is stored in whole pixels, so reading it back in points can be off by up to
    // about 1.5.
    view->setScissorInPoints(120, 60, 240, 120);
    glEnable(GL_SCISSOR_TEST);
    // isScissorEnabled follows the GL_SCISSOR_TEST state set just before.
    EXPECT_TRUE(view->isScissorEnabled());
    const Rect scissor = view->getScissorRect();
    EXPECT_NEAR(scissor.origin.x, 120, 1.5);
    EXPECT_NEAR(scissor.origin.y, 60, 1.5);
    EXPECT_NEAR(scissor.size.width, 240, 1.5);
    EXPECT_NEAR(scissor.size.height, 120, 1.5);
    glDisable(GL_SCISSOR_TEST);
    EXPECT_FALSE(view->isScissorEnabled());
}

// Touches

class TouchTest : public GLViewTest {
protected:
    void SetUp() override
    {
        GLViewTest::SetUp();
        // The frame equals the design, so pixels and points coincide in most tests that follow.
        view = TestGLView::create(1024, 768);
        view->setDesignResolutionSize(1024, 768, ResolutionPolicy::FIXED_HEIGHT);
        director->setOpenGLView(view);
        director->setProjection(Director::Projection::_2D);
        auto* listener = EventListenerTouchAllAtOnce::create();
        // Each callback logs every touch it receives with the phase, slot and view positions at
        // that moment.
        auto record = [this](const char* what) {
            return [this, what](const std::vector<Touch*>& touches, Event*) {
                for (Touch* touch : touches)
                    seen.push_back(
                        {what, touch, touch->getId(), touch->getLocationInView(), touch->getPreviousLocationInView()});
            };
        };
        listener->onTouchesBegan = record("began");
        listener->onTouchesMoved = record("moved");
        listener->onTouchesEnded = record("ended");
        listener->onTouchesCancelled = record("cancelled");
        director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, -1);
    }

    void send(void (GLViewProtocol::*handler)(int, intptr_t[], float[], float[]), std::vector<intptr_t> ids,
              float x = 0, float y = 0)
    {
        // Every finger in one call shares the same x and y.
        std::vector<float> xs(ids.size(), x), ys(ids.size(), y);
        (view->*handler)(static_cast<int>(ids.size()), ids.data(), xs.data(), ys.data());
    }

    struct Seen {
        std::string what;
        Touch* touch;
        int slot;
        Vec2 point, previous;
    };
    TestGLView* view = nullptr;
    std::vector<Seen> seen;
};

TEST_F(TouchTest, FiveSlotsAndTheSixthFingerIgnored)
{
    // Six fingers arrive together. Slots 0 to 4 are handed out and the sixth is dropped.
    send(&GLViewProtocol::handleTouchesBegin, {101, 102, 103, 104, 105, 106});
    ASSERT_EQ(seen.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(seen[i].slot, i);
    Touch* second = seen[1].touch;

    // The sixth finger stays ignored for its whole life.
    seen.clear();
    // The dropped finger produces no move or end events later either.
    send(&GLViewProtocol::handleTouchesMove, {106});
    send(&GLViewProtocol::handleTouchesEnd, {106});
    EXPECT_TRUE(seen.empty());

    // A finger already down adds nothing; unknown ids are skipped.
    send(&GLViewProtocol::handleTouchesBegin, {101});
    send(&GLViewProtocol::handleTouchesMove, {999});
    EXPECT_TRUE(seen.empty());

    // Finger 2 lifts: the same touch object ends, and the next new finger gets its slot.
    second->retain();
    send(&GLViewProtocol::handleTouchesEnd, {102});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].touch, second);
    EXPECT_EQ(second->getReferenceCount(), 1u); // the slot's reference is gone
    second->release();
    seen.clear();
    // The freed slot 1 is reused by the next new finger.
    send(&GLViewProtocol::handleTouchesBegin, {107});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].slot, 1);

    send(&GLViewProtocol::handleTouchesCancel, {101, 103, 104, 105, 107});
    // 1 earlier begin + 5 cancelled fingers = 6 entries.
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen.back().what, "cancelled");
}

TEST_F(TouchTest, PositionsInDesignPoints)
{
    send(&GLViewProtocol::handleTouchesBegin, {7}, 0, 0);
    ASSERT_EQ(seen.size(), 1u);
    Touch* touch = seen[0].touch;
    EXPECT_EQ(seen[0].point, Vec2(0, 0));
    EXPECT_EQ(seen[0].previous, Vec2(0, 0));
    const Vec2 location = touch->getLocation();
    EXPECT_NEAR(location.x, 0, 1e-3);
    // View coordinates start at the top, so view (0, 0) becomes (0, 768) in the flipped space.
    EXPECT_NEAR(location.y, 768, 1e-3);

    send(&GLViewProtocol::handleTouchesMove, {7}, 100, 200);
    send(&GLViewProtocol::handleTouchesMove, {7}, 110, 190);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].touch, touch);
    EXPECT_EQ(seen[2].point, Vec2(110, 190));
    EXPECT_EQ(seen[2].previous, Vec2(100, 200));
    EXPECT_EQ(touch->getStartLocationInView(), Vec2(0, 0));
    const Vec2 delta = touch->getDelta();
    EXPECT_NEAR(delta.x, 10, 1e-3);
    // The view moved by (10, -10). Flipping y gives a delta of (10, 10).
    EXPECT_NEAR(delta.y, 10, 1e-3); // y flips upwards
    send(&GLViewProtocol::handleTouchesEnd, {7}, 110, 190);
}

TEST_F(TouchTest, PixelsThroughTheViewportAndScale)
{
    view->setFrameSize(1136, 640);
    view->setDesignResolutionSize(1024, 768, ResolutionPolicy::SHOW_ALL);
    send(&GLViewProtocol::handleTouchesBegin, {1}, 141.33334f, 0);
    send(&GLViewProtocol::handleTouchesBegin, {2}, 568, 320);
    ASSERT_EQ(seen.size(), 2u);
    // The viewport origin is subtracted and the result divided by the scale. (141.33 - 141.33) /
    // 0.8333 = 0, (568 - 141.33) / 0.8333 = 512 and 320 / 0.8333 = 384.
    EXPECT_NEAR(seen[0].point.x, 0, 1e-3);
    EXPECT_NEAR(seen[0].point.y, 0, 1e-3);
    EXPECT_NEAR(seen[1].point.x, 512, 1e-3);
    EXPECT_NEAR(seen[1].point.y, 384, 1e-3);
    send(&GLViewProtocol::handleTouchesEnd, {1, 2});
}

} // namespace
