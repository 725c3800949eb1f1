// Stand-ins for the platform in engine tests: a GL view that draws into the test process's GL
// context and counts its presents, and an application that records the frame interval it is given.
#pragma once

#include "kiln/core/ApplicationProtocol.h"
#include "kiln/scene/input/GLViewProtocol.h"

#include <GLES2/gl2.h>

#include <vector>

namespace kiln::test {

class TestGLView : public GLViewProtocol {
public:
    // A view of width x height pixels whose design size starts equal to it.
    static TestGLView* create(float width, float height)
    {
        auto* view = new TestGLView();
        view->setFrameSize(width, height);
        view->autorelease();
        return view;
    }

    void end() override { ++ends; }
    bool isOpenGLReady() override { return true; }
    // Presenting flushes the GL, as a real surface does: without it the driver keeps every frame's
    // commands and buffers queued.
    void swapBuffers() override
    {
        glFlush();
        ++swaps;
    }
    void setIMEKeyboardState(bool open) override { keyboardOpen = open; }

    int swaps = 0;
    int ends = 0;
    bool keyboardOpen = false;
};

class TestApplication : public ApplicationProtocol {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    void setAnimationInterval(double interval) override { intervals.push_back(interval); }
    LanguageType getCurrentLanguage() override { return LanguageType::ENGLISH; }
    const char* getCurrentLanguageCode() override { return "en"; }
    Platform getTargetPlatform() override { return Platform::OS_IPAD; }
    void applicationScreenSizeChanged(int, int) override {}

    std::vector<double> intervals;
};

} // namespace kiln::test
