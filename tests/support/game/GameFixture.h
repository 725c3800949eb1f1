// The set-up every game test shares: the headless director driven by a test clock over a 1024 x 768
// view, the platform text renderer, the baked bundle as the game reads it (search path "ipad"), a
// documents folder of the test's own, a recording audio facade, recording platform services and a
// progress store read fresh from that folder. Helpers run a screen, step time, feed touches, load
// sheets as the splash screen does, and read "pref.ini".
#pragma once

#include "game/Preferences.h"
#include "game/SystemUtils.h"
#include "host/Folders.h"
#include "kiln/core/Configuration.h"
#include "kiln/core/FileUtils.h"
#include "kiln/core/Ref.h"
#include "kiln/platform/ios/Device.h"
#include "kiln/render/Texture2D.h"
#include "kiln/render/TextureCache.h"
#include "kiln/scene/input/GLViewProtocol.h"
#include "kiln/scene/main/Scene.h"
#include "kiln/scene/sprites/SpriteBatchNode.h"
#include "kiln/scene/sprites/SpriteFrameCache.h"
#include "tests/support/core/TempFolder.h"
#include "tests/support/game/RecordingAudio.h"
#include "tests/support/game/RecordingSystemUtils.h"
#include "tests/support/scene/DirectorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#ifndef KILN_BAKED_BUNDLE
#error "game tests read the baked bundle: define KILN_BAKED_BUNDLE"
#endif

namespace game::test {

class GameTest : public kiln::test::DirectorGLTest {
protected:
    void SetUp() override
    {
        DirectorGLTest::SetUp();
        kiln::Configuration::getInstance()->gatherGLInfo();
        kiln::Texture2D::setTextRenderer(&kiln::Device::getTextureDataForText);

        folder = std::make_unique<kiln::test::TempFolder>("kiln-game");
        scratch = folder->root();
        documents = scratch + "/Documents";
        host::setDocumentsDir(documents);
        host::setBundleRoot(KILN_BAKED_BUNDLE);
        kiln::FileUtils::getInstance()->purgeCachedEntries();
        kiln::FileUtils::getInstance()->setSearchPaths({"ipad"});

        // Frames and textures of an earlier test in the same process are not this test's to find.
        kiln::SpriteFrameCache::destroyInstance();
        director->getTextureCache()->removeAllTextures();
        SystemUtils::setInstance(&services);
        // Read from this test's own folder, not left over from an earlier test in the process.
        Preferences::destroyInstance();
        // Game tests check the scenes and the rules, not pixels: every frame is drawn (each GL call
        // made, errors caught) but rasterised into one pixel, so that minutes of play take seconds on
        // the software renderer however loaded the machine. A test that reads pixels asks for whole
        // frames.
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 1, 1);
    }

    // Every frame from here on rasterised in full, for a test that reads the pixels.
    static void drawWholeFrames() { glDisable(GL_SCISSOR_TEST); }

    void TearDown() override
    {
        // The screens leave the stage while the recording doubles still stand in.
        if (director->getRunningScene()) {
            director->replaceScene(kiln::Scene::create());
            for (int i = 0; i < 3; ++i)
                tick();
        }
        kiln::PoolManager::getInstance()->getCurrentPool()->clear();
        Preferences::destroyInstance();
        SystemUtils::setInstance(nullptr);
        folder.reset();
        drawWholeFrames();
        DirectorGLTest::TearDown();
    }

    // Puts scene on the stage: the director's first scene (its first frame has a step of 0 and is
    // skipped), or, after an earlier test of the same process, in place of that test's empty scene.
    // Returns with scene running and its screens' clocks not yet started.
    void run(kiln::Scene* scene)
    {
        if (director->getRunningScene())
            director->replaceScene(scene);
        else
            director->runWithScene(scene);
        for (int i = 0; i < 3 && director->getRunningScene() != scene; ++i)
            tick();
        EXPECT_EQ(director->getRunningScene(), scene);
    }

    // Ticks until the test clock has moved on by seconds (rounded to whole frames).
    void advance(double seconds)
    {
        const int frames = int(seconds * 60.0 + 0.5);
        for (int i = 0; i < frames; ++i)
            tick();
    }

    // A finger at a point of the window in design points from the bottom left.
    void touch(const char* phase, float x, float y, intptr_t id = 1) { DirectorClock::touch(phase, id, x, y); }
    void tap(float x, float y, intptr_t id = 1)
    {
        touch("began", x, y, id);
        touch("ended", x, y, id);
    }

    // The screen of the running scene: its first child, also while a transition brings it in.
    template <typename Screen>
    Screen* screen() const
    {
        kiln::Scene* scene = director->getRunningScene();
        if (!scene)
            return nullptr;
        if (kiln::Scene* incoming = scene->getTransitionInScene())
            scene = incoming;
        if (scene->getChildren().empty())
            return nullptr;
        return dynamic_cast<Screen*>(scene->getChildren().at(0));
    }

    // Loads a sheet of the bundle as the splash screen does: the texture "<name>.pvr.gz", then the
    // frame list "<name>.plist". False when the texture cannot be loaded.
    static bool loadSheet(const std::string& name)
    {
        kiln::SpriteBatchNode* batch = kiln::SpriteBatchNode::createWithFile(name + ".pvr.gz", 29);
        if (!batch)
            return false;
        kiln::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(name + ".plist");
        return true;
    }
    // The sheets the splash screen loads; a game screen built directly needs "common" at least.
    static bool loadMenuSheets() { return loadSheet("common") && loadSheet("main0") && loadSheet("main1"); }

    // From here on the bundle is a copy of the baked one (links to its files) without the named files
    // of "ipad/": a test of what the game does when art is missing.
    void useBundleWithout(const std::vector<std::string>& missing)
    {
        namespace fs = std::filesystem;
        const fs::path baked = KILN_BAKED_BUNDLE;
        const fs::path copy = scratch + "/bundle";
        fs::remove_all(copy);
        fs::create_directories(copy / "ipad");
        for (const fs::directory_entry& entry : fs::directory_iterator(baked))
            if (entry.path().filename() != "ipad")
                fs::create_directory_symlink(entry.path(), copy / entry.path().filename());
        for (const fs::directory_entry& entry : fs::directory_iterator(baked / "ipad")) {
            const std::string name = entry.path().filename().string();
            if (std::find(missing.begin(), missing.end(), name) != missing.end())
                continue;
            if (entry.is_directory())
                fs::create_directory_symlink(entry.path(), copy / "ipad" / name);
            else
                fs::create_symlink(entry.path(), copy / "ipad" / name);
        }
        host::setBundleRoot(copy.string());
        kiln::FileUtils::getInstance()->purgeCachedEntries();
    }

    // Back to the baked bundle itself.
    void useBakedBundle()
    {
        host::setBundleRoot(KILN_BAKED_BUNDLE);
        kiln::FileUtils::getInstance()->purgeCachedEntries();
    }

    // Puts a frame of no area under name into the sprite-frame cache; a sheet loaded later keeps it
    // (a cached name is never replaced).
    static void plantEmptyFrame(const std::string& name)
    {
        const uint8_t pixels[16] = {};
        auto* texture = new kiln::Texture2D();
        texture->initWithData(pixels, sizeof pixels, kiln::Texture2D::PixelFormat::RGBA8888, 2, 2, kiln::Size(2, 2));
        kiln::ValueMap frames;
        frames[name] = kiln::Value(kiln::ValueMap());
        kiln::ValueMap sheet;
        sheet["frames"] = kiln::Value(frames);
        kiln::SpriteFrameCache::getInstance()->addSpriteFramesWithDictionary(sheet, texture);
        texture->release();
    }

    std::string prefsPath() const { return documents + "/pref.ini"; }
    std::vector<uint8_t> prefsBytes() const
    {
        std::ifstream in(prefsPath(), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void writePrefsBytes(const std::vector<uint8_t>& bytes) const
    {
        std::filesystem::create_directories(documents);
        std::ofstream out(prefsPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    RecordingAudio audio;
    RecordingSystemUtils services;
    std::unique_ptr<kiln::test::TempFolder> folder;
    std::string scratch;
    std::string documents;
};

} // namespace game::test
