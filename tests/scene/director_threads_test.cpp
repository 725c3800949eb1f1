// The director's teardown while other threads still work: the texture cache's loader with requests
// in flight, and log text arriving from another thread while the console goes away.
#include "kiln/core/Log.h"
#include "kiln/render/Texture2D.h"
#include "kiln/render/TextureCache.h"
#include "kiln/scene/main/Console.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/main/Scene.h"
#include "kiln/scene/main/StatsImage.h"
#include "tests/support/core/Eventually.h"

#include "tests/support/core/GLTestContext.h"
#include "tests/support/scene/DirectorFixture.h"
#include "tests/support/scene/TestGLView.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace kiln;
using kiln::test::TestApplication;
using kiln::test::TestGLView;

namespace {

class DirectorThreadsTest : public kiln::test::DirectorGLTest {
protected:
    void SetUp() override
    {
        DirectorGLTest::SetUp();
        director->runWithScene(Scene::create());
        tick();
    }
    void TearDown() override
    {
        for (const std::string& path : files)
            unlink(path.c_str());
        DirectorGLTest::TearDown();
    }

    // A PNG file the loader can decode: the statistics image.
    std::string writeImage(int index)
    {
        char path[64];
        snprintf(path, sizeof path, "/tmp/kiln_director_%d_%d.png", int(getpid()), index);
        FILE* file = fopen(path, "wb");
        EXPECT_NE(file, nullptr);
        if (file) {
            fwrite(getStatsDigitsImage(), 1, getStatsDigitsImageSize(), file);
            fclose(file);
        }
        files.push_back(path);
        return path;
    }

    std::vector<std::string> files;
};

TEST_F(DirectorThreadsTest, PurgeStopsTheLoaderWithRequestsInFlight)
{
    TextureCache* cache = director->getTextureCache();
    int delivered = 0;
    const int requests = 12;
    for (int i = 0; i < requests; ++i)
        cache->addImageAsync(writeImage(i), [&](Texture2D* texture) {
            EXPECT_NE(texture, nullptr);
            ++delivered;
        });
    tick(); // at most one result becomes a texture a frame
    director->end();
    tick();
    EXPECT_LE(delivered, 1);

    // Nothing is left behind that still runs: a new director loads the same file normally.
    director = Director::getInstance();
    director->setClock([this](int64_t* microseconds) {
        *microseconds = now;
        return true;
    });
    director->setOpenGLView(TestGLView::create(1024, 768));
    director->runWithScene(Scene::create());
    Texture2D* loaded = nullptr;
    director->getTextureCache()->addImageAsync(files[0], [&](Texture2D* texture) { loaded = texture; });
    // The worker decodes on its own time: a loaded machine running the sanitizer builds may take long.
    ASSERT_TRUE(kiln::test::eventually([&] { return loaded != nullptr; }, [&] { tick(); }))
        << "the image never arrived";
    EXPECT_EQ(loaded->getPixelsWide(), 12 * ('~' - '.' + 1));
}

TEST_F(DirectorThreadsTest, LogFromAnotherThreadWhileTheDirectorGoes)
{
    director->getConsole()->runCommand(-1, "debugmsg on");
    std::atomic<bool> started{false}, stop{false};
    std::thread logger([&] {
        for (int i = 0; !stop.load(); ++i) {
            kiln::log("from the worker %d", i);
            started.store(true);
        }
    });
    while (!started.load())
        std::this_thread::yield();
    // The console keeps the worker's lines while it exists...
    const bool heard = kiln::test::eventually([&] {
        bool found = false;
        for (const std::string& line : director->getConsole()->takeDebugStrings())
            found = found || line.find("from the worker") != std::string::npos;
        return found;
    });
    EXPECT_TRUE(heard) << "the worker's lines never reached the console";
    // ...and goes with the director while the worker still logs.
    director->end();
    tick();
    stop.store(true);
    logger.join();
}

TEST_F(DirectorThreadsTest, ConsoleKeepsEveryLineFromTwoThreads)
{
    Console* console = director->getConsole();
    console->runCommand(-1, "debugmsg on");
    auto write = [console](char tag) {
        for (int i = 0; i < 200; ++i)
            console->log((std::string(1, tag) + std::to_string(i)).c_str());
    };
    std::thread a(write, 'a'), b(write, 'b');
    a.join();
    b.join();
    const std::vector<std::string> kept = console->takeDebugStrings();
    ASSERT_EQ(kept.size(), 400u);
    // Each thread's lines arrive whole and in order.
    int nextA = 0, nextB = 0;
    for (const std::string& line : kept) {
        int& next = line[0] == 'a' ? nextA : nextB;
        EXPECT_EQ(line.substr(1), std::to_string(next));
        ++next;
    }
}

} // namespace
