/*
 * Sets the engine up at launch and runs the first scene: the director's GL view is kept or one is
 * made, then 60 frames a second, a 1024 x 768 design resolution with a fixed height, a content
 * scale of 1 and the "ipad" resource folder are set before Navigation's first scene runs. Going to
 * the background stops the director's animation and returning starts it again.
 */
#include "game/AppDelegate.h"

#include "game/SystemUtils.h"
#include "game/screens/Navigation.h"
#include "kiln/core/FileUtils.h"
#include "kiln/core/Log.h"
#include "kiln/platform/ios/GLView.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/main/Scene.h"

const ResourceDirectory RESOURCE_DIRECTORIES[3] = {
    {kiln::Size(960.0f, 640.0f), "iphone"},
    {kiln::Size(1024.0f, 768.0f), "ipad"},
    {kiln::Size(2048.0f, 1536.0f), "ipadhd"},
};

const kiln::Size DESIGN_RESOLUTION_SIZE = RESOURCE_DIRECTORIES[1].size;

namespace {

constexpr double kFrameInterval = 1.0 / 60.0;

} // namespace

AppDelegate::AppDelegate(SystemUtils* utils) { SystemUtils::setInstance(utils); }

AppDelegate::~AppDelegate() = default;

bool AppDelegate::applicationDidFinishLaunching()
{
    kiln::Director* director = kiln::Director::getInstance();
    kiln::GLViewProtocol* glView = director->getOpenGLView();
    // A view already set on the director is kept; one is made here only when there is none.
    if (!glView) {
        glView = kiln::GLView::create("Gorbel");
        if (!glView) {
            kiln::log("AppDelegate: no GL view can be made");
            return false;
        }
        director->setOpenGLView(glView);
    }

    director->setAnimationInterval(kFrameInterval);
    glView->setDesignResolutionSize(DESIGN_RESOLUTION_SIZE.width, DESIGN_RESOLUTION_SIZE.height,
                                    kiln::ResolutionPolicy::FIXED_HEIGHT);
    // 768 / 768 gives a content scale of 1.
    director->setContentScaleFactor(RESOURCE_DIRECTORIES[1].size.height / DESIGN_RESOLUTION_SIZE.height);
    kiln::FileUtils::getInstance()->setSearchPaths({RESOURCE_DIRECTORIES[1].directory});

    kiln::Scene* splash = Navigation::firstScene();
    // On either false return, runWithScene is never reached.
    if (!splash) {
        kiln::log("AppDelegate: the splash screen cannot be built");
        return false;
    }
    director->runWithScene(splash);
    return true;
}

void AppDelegate::applicationDidEnterBackground() { kiln::Director::getInstance()->stopAnimation(); }

void AppDelegate::applicationWillEnterForeground() { kiln::Director::getInstance()->startAnimation(); }
