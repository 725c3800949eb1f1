// A director on the test process's GL context, driven by a clock the test sets: each tick is one
// display-link frame at a time the test chooses.
#pragma once

#include "kiln/scene/main/Director.h"
#include "tests/support/core/GLTestContext.h"
#include "tests/support/scene/TestGLView.h"

#include <cstdint>

namespace kiln::test {

class DirectorGLTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        director = Director::getInstance();
        director->setClock([this](int64_t* microseconds) {
            *microseconds = now;
            return clockWorks;
        });
        view = TestGLView::create(float(kSurfaceWidth), float(kSurfaceHeight));
        director->setOpenGLView(view);
    }

    // One display-link tick 1/60 s after the last.
    void tick()
    {
        now += 16667;
        director->mainLoop();
    }

    TestApplication application;
    Director* director = nullptr;
    TestGLView* view = nullptr;
    int64_t now = 0; // microseconds
    bool clockWorks = true;
};

} // namespace kiln::test
