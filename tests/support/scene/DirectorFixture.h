// A director on the test process's GL context, driven by a clock the test sets: each tick is one
// display-link frame at a time the test chooses, and touches reach it through its GL view.
#pragma once

#include "kiln/scene/input/GLViewProtocol.h"
#include "kiln/scene/main/Director.h"
#include "tests/support/core/GLTestContext.h"
#include "tests/support/scene/TestGLView.h"

#include <cstdint>
#include <string>

namespace kiln::test {

// A clock the test sets behind the director's time read, display-link ticks 1/60 s apart, and
// fingers fed through the director's GL view as the platform feeds them.
class DirectorClock {
protected:
    // Puts the director's time read on this clock.
    void attachClock(Director* director)
    {
        director->setClock([this](int64_t* microseconds) {
            *microseconds = now;
            return clockWorks;
        });
    }

    // One display-link tick 1/60 s after the last: a whole frame, drawn by the director.
    void tick()
    {
        now += 16667;
        Director::getInstance()->mainLoop();
    }
    void ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            tick();
    }

    // A finger at a point of the window in design points from the bottom left (GL coordinates).
    void touch(const char* phase, intptr_t id, float x, float y)
    {
        GLViewProtocol* glView = Director::getInstance()->getOpenGLView();
        float xs[1] = {x};
        float ys[1] = {float(kSurfaceHeight) - y};
        intptr_t ids[1] = {id};
        const std::string p = phase;
        if (p == "began")
            glView->handleTouchesBegin(1, ids, xs, ys);
        else if (p == "moved")
            glView->handleTouchesMove(1, ids, xs, ys);
        else if (p == "ended")
            glView->handleTouchesEnd(1, ids, xs, ys);
        else
            glView->handleTouchesCancel(1, ids, xs, ys);
    }

    int64_t now = 0; // microseconds
    bool clockWorks = true;
};

class DirectorGLTest : public GLTest, protected DirectorClock {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        director = Director::getInstance();
        attachClock(director);
        view = TestGLView::create(float(kSurfaceWidth), float(kSurfaceHeight));
        director->setOpenGLView(view);
    }

    TestApplication application;
    Director* director = nullptr;
    TestGLView* view = nullptr;
};

} // namespace kiln::test
