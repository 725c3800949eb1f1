// Set-up shared by the tests of scenes, layers, transitions, menus and progress timers: the sprite
// tests' drawing fixture plus a clock the test steps, display-link ticks, and touches fed through
// the director's view as the platform would.
#pragma once

#include "kiln/scene/input/GLViewProtocol.h"
#include "tests/support/scene/SpriteFixtures.h"

#include <cstdint>

namespace kiln::test {

class SceneTest : public SpriteGLTest {
protected:
    void SetUp() override
    {
        SpriteGLTest::SetUp();
        director->setClock([this](int64_t* microseconds) {
            *microseconds = now;
            return true;
        });
    }

    // One display-link tick, 1/60 s after the last: a whole frame, drawn by the director.
    void tick()
    {
        now += 16667;
        director->mainLoop();
    }
    void ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            tick();
    }

    // A finger at a point of the window in design points from the bottom left (GL coordinates).
    void touch(const char* phase, intptr_t id, float x, float y)
    {
        GLViewProtocol* glView = director->getOpenGLView();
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

    int64_t now = 0;
};

} // namespace kiln::test
