/*
 * Answers the host's rotation questions with fixed orientation sets. After each completed rotation
 * it tells the engine application the OpenGL view's width and height, so the engine can lay out
 * for the new shape.
 */
#include "game/ios/RootViewController.h"

#include "kiln/platform/ios/Application.h"
#include "kiln/platform/ios/GLView.h"
#include "kiln/platform/ios/KLEAGLView.h"
#include "kiln/scene/main/Director.h"

bool RootViewController::shouldAutorotateToInterfaceOrientation(host::InterfaceOrientation orientation)
{
    return orientation == host::InterfaceOrientation::LandscapeLeft ||
           orientation == host::InterfaceOrientation::LandscapeRight;
}

unsigned RootViewController::supportedInterfaceOrientations()
{
    return host::orientationMask(host::InterfaceOrientation::Portrait) |
           host::orientationMask(host::InterfaceOrientation::LandscapeLeft) |
           host::orientationMask(host::InterfaceOrientation::LandscapeRight);
}

void RootViewController::didRotateFromInterfaceOrientation(host::InterfaceOrientation from)
{
    host::ViewController::didRotateFromInterfaceOrientation(from);
    auto* glView = dynamic_cast<kiln::GLView*>(kiln::Director::getInstance()->getOpenGLView());
    kiln::Application* application = kiln::Application::getInstance();
    // Any missing link stops the report silently: the director's view not being an engine GL view,
    // that view lacking its native view, or no application.
    if (!glView || !glView->getEAGLView() || !application)
        return;
    const std::shared_ptr<KLEAGLView>& view = glView->getEAGLView();
    application->applicationScreenSizeChanged(view->getWidth(), view->getHeight());
}
