// The director's frame drawing for real: renderer, GL defaults, projections, the statistics overlay
// and the teardown of everything the director owns.
#include "kiln/core/Scheduler.h"
#include "kiln/render/GLProgramCache.h"
#include "kiln/render/RenderDirector.h"
#include "kiln/render/Renderer.h"
#include "kiln/render/Texture2D.h"
#include "kiln/render/TextureCache.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/main/LayerColor.h"
#include "kiln/scene/main/Scene.h"
#include "kiln/scene/text/LabelAtlas.h"

#include "tests/support/core/GLTestContext.h"
#include "tests/support/scene/DirectorFixture.h"
#include "tests/support/scene/TestGLView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace kiln;
using kiln::test::readPixels;
using kiln::test::TestApplication;
using kiln::test::TestGLView;

namespace {

// The statistics labels, read through the director's own fields.
struct StatsLabels : DisplayLinkDirector {
    static LabelAtlas* fps(Director* d) { return d->*(&StatsLabels::_fpsLabel); }
    static LabelAtlas* batches(Director* d) { return d->*(&StatsLabels::_drawnBatchesLabel); }
    static LabelAtlas* vertices(Director* d) { return d->*(&StatsLabels::_drawnVerticesLabel); }
};

class DirectorRenderTest : public kiln::test::DirectorGLTest {
protected:
    // Whether any pixel of the rectangle is lit.
    static bool anyInk(int x, int y, int width, int height)
    {
        const std::vector<uint8_t> pixels = readPixels(x, y, width, height);
        for (size_t i = 0; i < pixels.size(); i += 4)
            if (pixels[i] > 64 || pixels[i + 1] > 64 || pixels[i + 2] > 64)
                return true;
        return false;
    }
};

TEST_F(DirectorRenderTest, TheDirectorServesTheRenderCode)
{
    RenderDirector* installed = getRenderDirector();
    EXPECT_EQ(installed, static_cast<RenderDirector*>(director));
    EXPECT_EQ(installed->getRenderer(), director->getRenderer());
    EXPECT_EQ(installed->getScheduler(), director->getScheduler());
    EXPECT_NE(director->getTextureCache(), nullptr);
    EXPECT_NE(director->getConsole(), nullptr);
    EXPECT_EQ(installed->getWinSize(), Size(1024, 768));
    EXPECT_EQ(&installed->getProjectionMatrix(), &director->getMatrix(Director::MatrixStackType::PROJECTION));
    // The configuration's default PNG format.
    EXPECT_EQ(Texture2D::getDefaultAlphaPixelFormat(), Texture2D::PixelFormat::RGBA8888);
}

TEST_F(DirectorRenderTest, GLDefaultsAfterTheViewIsSet)
{
    GLint source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &source);
    glGetIntegerv(GL_BLEND_DST_RGB, &destination);
    EXPECT_EQ(source, GL_ONE);
    EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLfloat clear[4] = {1, 1, 1, 0};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 0.0f);
    EXPECT_EQ(clear[3], 1.0f);
}

TEST_F(DirectorRenderTest, ProjectionMatrices)
{
    auto toNDC = [&](float x, float y) {
        Vec4 v(x, y, 0.0f, 1.0f);
        director->getProjectionMatrix().transformVector(&v);
        return Vec2(v.x / v.w, v.y / v.w);
    };
    const struct {
        Director::Projection projection;
        float corner; // where the window's corners land on the z = 0 plane
    } rows[] = {
        {Director::Projection::_2D, 1.0f},
        // 2 tan 30 / 1.1566 of the height shows: content is magnified by about 0.16 %.
        {Director::Projection::_3D, 1.0f / (2.0f * std::tan(float(M_PI) / 6.0f) / 1.1566f)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.projection));
        director->setProjection(row.projection);
        EXPECT_EQ(director->getMatrix(Director::MatrixStackType::MODELVIEW), Mat4::IDENTITY);
        const Vec2 centre = toNDC(512, 384), low = toNDC(0, 0), high = toNDC(1024, 768);
        EXPECT_NEAR(centre.x, 0.0f, 1e-5);
        EXPECT_NEAR(centre.y, 0.0f, 1e-5);
        EXPECT_NEAR(low.x, -row.corner, 1e-4);
        EXPECT_NEAR(low.y, -row.corner, 1e-4);
        EXPECT_NEAR(high.x, row.corner, 1e-4);
        EXPECT_NEAR(high.y, row.corner, 1e-4);
    }
    // The 2D depth range is -1024 .. 1024.
    director->setProjection(Director::Projection::_2D);
    Vec4 deep(0, 0, 1024.0f, 1.0f);
    director->getProjectionMatrix().transformVector(&deep);
    EXPECT_NEAR(std::fabs(deep.z / deep.w), 1.0f, 1e-5);
}

TEST_F(DirectorRenderTest, AFrameDrawsTheRunningScene)
{
    director->setProjection(Director::Projection::_2D);
    Scene* scene = Scene::create();
    LayerColor* layer = LayerColor::create(Color4B(255, 0, 0, 255), 100, 50);
    layer->setPosition(Vec2(200, 300));
    scene->addChild(layer);
    director->runWithScene(scene);
    tick(); // skipped: nothing is drawn or presented
    EXPECT_EQ(view->swaps, 0);
    tick();
    EXPECT_EQ(readPixels(210, 310, 1, 1), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(readPixels(299, 349, 1, 1), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(readPixels(300, 350, 1, 1), (std::vector<uint8_t>{0, 0, 0, 255}));
    EXPECT_EQ(readPixels(199, 310, 1, 1), (std::vector<uint8_t>{0, 0, 0, 255}));
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 1);
    EXPECT_EQ(view->swaps, 1);

    // The next frame clears what the last one drew.
    layer->setPosition(Vec2(600, 300));
    tick();
    EXPECT_EQ(readPixels(210, 310, 1, 1), (std::vector<uint8_t>{0, 0, 0, 255}));
    EXPECT_EQ(readPixels(610, 310, 1, 1), (std::vector<uint8_t>{255, 0, 0, 255}));
}

TEST_F(DirectorRenderTest, StatisticsShowTheRateAndTheCountsOfTheFrame)
{
    director->setProjection(Director::Projection::_2D);
    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(0, 0, 255, 255), 100, 100));
    scene->getChildren().at(0)->setPosition(Vec2(500, 500));
    director->runWithScene(scene);

    // Off: the corner stays dark, and the characters image is not even decoded.
    tick();
    tick();
    EXPECT_FALSE(anyInk(0, 0, 160, 76));
    EXPECT_EQ(StatsLabels::fps(director), nullptr);
    EXPECT_EQ(director->getTextureCache()->getTextureForKey("/kl_fps_images"), nullptr);

    // The first frame that shows them builds them.
    director->setDisplayStats(true);
    tick();
    LabelAtlas* fps = StatsLabels::fps(director);
    LabelAtlas* batches = StatsLabels::batches(director);
    LabelAtlas* vertices = StatsLabels::vertices(director);
    ASSERT_NE(fps, nullptr);
    ASSERT_NE(batches, nullptr);
    ASSERT_NE(vertices, nullptr);
    EXPECT_EQ(fps->getPosition(), Vec2(0, 0));
    EXPECT_EQ(batches->getPosition(), Vec2(0, 22));
    EXPECT_EQ(vertices->getPosition(), Vec2(0, 44));
    EXPECT_EQ(fps->getTexture(), director->getTextureCache()->getTextureForKey("/kl_fps_images"));
    EXPECT_EQ(fps->getTexture()->getPixelFormat(), Texture2D::PixelFormat::RGBA4444);
    // The default format was only borrowed.
    EXPECT_EQ(Texture2D::getDefaultAlphaPixelFormat(), Texture2D::PixelFormat::RGBA8888);
    for (int i = 0; i < 4; ++i)
        tick();
    EXPECT_EQ(fps->getString(), "00.0"); // 0.1 s have not passed yet
    tick();
    tick();
    EXPECT_EQ(fps->getString(), "60.0 / 0.000");

    // Each frame shows the counts of the frame before; from the second frame with statistics on,
    // they are the same every frame.
    char expected[64];
    snprintf(expected, sizeof expected, "GL calls:%6lu",
             static_cast<unsigned long>(director->getRenderer()->getDrawnBatches()));
    EXPECT_EQ(batches->getString(), expected);
    snprintf(expected, sizeof expected, "GL verts:%6lu",
             static_cast<unsigned long>(director->getRenderer()->getDrawnVertices()));
    EXPECT_EQ(vertices->getString(), expected);
    // The layer and the three labels, which share their texture and batch into one draw.
    EXPECT_EQ(director->getRenderer()->getDrawnBatches(), 2);

    // On screen: the three lines at the bottom left, the layer where it was.
    EXPECT_TRUE(anyInk(0, 0, 160, 22));
    EXPECT_TRUE(anyInk(0, 22, 160, 22));
    EXPECT_TRUE(anyInk(0, 44, 160, 22));
    EXPECT_EQ(readPixels(550, 550, 1, 1), (std::vector<uint8_t>{0, 0, 255, 255}));

    director->setDisplayStats(false);
    tick();
    EXPECT_FALSE(anyInk(0, 0, 160, 76));
}

TEST_F(DirectorRenderTest, ContentScaleRebuildsTheStatistics)
{
    director->setDisplayStats(true);
    director->runWithScene(Scene::create());
    tick();
    tick();
    ASSERT_NE(StatsLabels::fps(director), nullptr);
    EXPECT_FLOAT_EQ(StatsLabels::fps(director)->getScale(), 1.0f);
    director->setContentScaleFactor(2.0f);
    tick();
    ASSERT_NE(StatsLabels::fps(director), nullptr);
    EXPECT_FLOAT_EQ(StatsLabels::fps(director)->getScale(), 0.5f);
    EXPECT_EQ(StatsLabels::batches(director)->getPosition(), Vec2(0, 11));
    EXPECT_EQ(StatsLabels::vertices(director)->getPosition(), Vec2(0, 22));
    director->setContentScaleFactor(1.0f);
}

TEST_F(DirectorRenderTest, PurgeReleasesWhatTheDirectorOwns)
{
    director->setDisplayStats(true);
    Scene* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(0, 255, 0, 255)));
    director->runWithScene(scene);
    tick();
    tick();
    GLProgramCache::getInstance(); // made by the layer in any case; the purge takes it

    view->retain();
    director->end();
    tick();
    // The render code falls back to its stand-in: no renderer, no scheduler.
    EXPECT_EQ(getRenderDirector()->getRenderer(), nullptr);
    EXPECT_EQ(getRenderDirector()->getScheduler(), nullptr);
    EXPECT_EQ(view->ends, 1);
    EXPECT_EQ(view->getReferenceCount(), 1u);
    view->release();

    // A new director starts from scratch and draws again.
    director = Director::getInstance();
    director->setClock([this](int64_t* microseconds) {
        *microseconds = now;
        return true;
    });
    view = TestGLView::create(1024, 768);
    director->setOpenGLView(view);
    director->setProjection(Director::Projection::_2D);
    Scene* again = Scene::create();
    again->addChild(LayerColor::create(Color4B(0, 255, 0, 255)));
    director->runWithScene(again);
    tick();
    tick();
    EXPECT_EQ(readPixels(512, 384, 1, 1), (std::vector<uint8_t>{0, 255, 0, 255}));
}

} // namespace
