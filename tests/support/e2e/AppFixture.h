// The program in the test's own process, as main builds it: the platform services, the game's
// application object and the app shell, launched headless on the host's run loop in virtual time
// over the baked bundle, with a documents folder of the test process's own. Helpers run time, tap
// the screen in points of the window, and find the screen that shows.
#pragma once

#include "game/AppDelegate.h"
#include "game/ios/AppController.h"
#include "game/ios/SystemUtilsIOS.h"
#include "host/AdClient.h"
#include "host/AnalyticsClient.h"
#include "host/Application.h"
#include "host/CallRecorder.h"
#include "host/HostConfig.h"
#include "host/RunLoop.h"
#include "host/Touch.h"
#include "kiln/platform/ios/Application.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/main/Scene.h"
#include "tests/support/scene/RunningScreen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#ifndef KILN_BAKED_BUNDLE
#error "end-to-end tests read the baked bundle: define KILN_BAKED_BUNDLE"
#endif

namespace e2e::test {

class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::HostConfig& config = host::hostConfig();
        config = host::HostConfig();
        std::string ignored;
        host::readHostEnvironment(config, &ignored); // the process's own documents folder
        config.headless = true;
        config.bundleDir = KILN_BAKED_BUNDLE;
        host::CallRecorder::clear();
        host::CallRecorder::setFile("");
        host::AdClient::reset();
        host::AnalyticsClient::reset();
    }

    void TearDown() override
    {
        if (controller) {
            kiln::Application::shutdown();
            controller.reset();
        }
        application.reset();
        services.reset();
        host::endRun();
    }

    // Builds the program as main does and launches it; settings are read from host::hostConfig().
    void launch()
    {
        ASSERT_TRUE(host::beginRun());
        services = std::make_unique<SystemUtilsIOS>();
        application = std::make_unique<AppDelegate>(services.get());
        controller = std::make_unique<AppController>();
        launched = host::Application::shared().launch(*controller);
    }

    static host::RunLoop& loop() { return host::RunLoop::main(); }
    static kiln::Director* director() { return kiln::Director::getInstance(); }
    static void runSeconds(double seconds) { loop().runFrames(std::lround(seconds * 60.0)); }

    // A finger down and up one refresh later, in points of the window from its top left.
    void tap(double x, double y)
    {
        const uint64_t id = ++nextTouch;
        host::TouchInput::touchDown(id, x, y);
        loop().runFrames(1);
        host::TouchInput::touchUp(id, x, y);
        loop().runFrames(1);
    }

    // The screen the running scene shows, when it is a T (none during a fade).
    template <class T>
    static T* screen()
    {
        return kiln::test::runningScreen<T>();
    }

    template <class T>
    bool waitForScreen(double maxSeconds)
    {
        return loop().runUntil([] { return screen<T>() != nullptr; }, std::lround(maxSeconds * 60.0));
    }

    // Whether the analytics client heard of the event.
    static bool eventLogged(const std::string& name)
    {
        for (const host::RecordedCall& call : host::CallRecorder::callsOf("analytics", "logEvent")) {
            if (call.arg("name") == name)
                return true;
        }
        return false;
    }

    std::unique_ptr<SystemUtilsIOS> services;
    std::unique_ptr<AppDelegate> application;
    std::unique_ptr<AppController> controller;
    bool launched = false;
    uint64_t nextTouch = 100;
};

} // namespace e2e::test
