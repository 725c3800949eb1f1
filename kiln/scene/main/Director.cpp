/*
 * Runs the engine's frame loop: it owns the scheduler, action manager, event dispatcher, texture
 * cache, renderer and console, and keeps three matrix stacks plus the running scene and a stack of
 * scenes. Each mainLoop call first runs the work other threads queued, then either purges the
 * director or draws a frame. A frame measures the time since the last one, steps the scheduler,
 * swaps in a pending scene, visits the running scene into the renderer, draws the statistics
 * labels and swaps buffers. A window size is required before setProjection builds matrices, and
 * the destructor tears down the console and texture loader before the scheduler they post into.
 */
#include "kiln/scene/main/Director.h"

#include "kiln/core/ApplicationProtocol.h"
#include "kiln/core/Configuration.h"
#include "kiln/core/FileUtils.h"
#include "kiln/core/FrameTimings.h"
#include "kiln/core/Log.h"
#include "kiln/core/Scheduler.h"
#include "kiln/render/GLProgramCache.h"
#include "kiln/render/GLProgramState.h"
#include "kiln/render/GLStateCache.h"
#include "kiln/render/Image.h"
#include "kiln/render/Renderer.h"
#include "kiln/render/Texture2D.h"
#include "kiln/render/TextureCache.h"
#include "kiln/scene/actions/ActionManager.h"
#include "kiln/scene/input/EventCustom.h"
#include "kiln/scene/input/EventDispatcher.h"
#include "kiln/scene/input/GLViewProtocol.h"
#include "kiln/scene/main/Console.h"
#include "kiln/scene/main/Scene.h"
#include "kiln/scene/main/StatsImage.h"
#include "kiln/scene/sprites/AnimationCache.h"
#include "kiln/scene/sprites/SpriteFrameCache.h"
#include "kiln/scene/text/FontFNT.h"
#include "kiln/scene/text/FontFreeType.h"
#include "kiln/scene/text/LabelAtlas.h"

#include <GLES2/gl2.h>

#include <cassert>
#include <cfloat>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace kiln {

namespace {

// The paused loop ticks four times a second; resume restores the interval saved in pause.
constexpr double kPausedAnimationInterval = 0.25;
constexpr size_t kMatrixStackReserve = 32;
constexpr const char* kStatsTextureKey = "/kl_fps_images";

// The console that log text goes to after standard output. Log may run on any thread, so the
// pointer is only read and cleared under the lock.
std::mutex logConsoleMutex;
Console* logConsole = nullptr;

// Installed as the log forwarder. It runs on whatever thread logged, so it takes the lock that
// setLogConsole holds while swapping the pointer.
void forwardLogToConsole(const char* text)
{
    std::lock_guard<std::mutex> lock(logConsoleMutex);
    if (logConsole)
        logConsole->log(text);
}

// The order is deliberate. When clearing, the forwarder is removed before the pointer goes. When
// setting, the pointer is in place before the forwarder is installed. Either way the forwarder is
// only installed while a console is set.
void setLogConsole(Console* console)
{
    if (!console)
        setLogForwarder(nullptr);
    {
        std::lock_guard<std::mutex> lock(logConsoleMutex);
        logConsole = console;
    }
    if (console)
        setLogForwarder(forwardLogToConsole);
}

// Works on a null pointer too; the pointer is always null afterwards.
template <typename T>
void releaseAndNull(T*& object)
{
    if (object)
        object->release();
    object = nullptr;
}

// Fails only when the clock cannot be read. Example: 5 s and 250,000,000 ns give 5,250,000 µs.
bool monotonicMicroseconds(int64_t* microseconds)
{
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return false;
    *microseconds = static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    return true;
}

// Null for a value outside the three enumerators; every caller then does nothing.
std::vector<Mat4>* selectStack(Director::MatrixStackType type, std::vector<Mat4>& modelView,
                               std::vector<Mat4>& projection, std::vector<Mat4>& texture)
{
    switch (type) {
    case Director::MatrixStackType::MODELVIEW:
        return &modelView;
    case Director::MatrixStackType::PROJECTION:
        return &projection;
    case Director::MatrixStackType::TEXTURE:
        return &texture;
    }
    return nullptr;
}

} // namespace

Director* Director::s_sharedDirector = nullptr;

// Always builds the display-link subclass, whose start, stop and interval overrides drive the
// loop.
Director* Director::createInstance()
{
    DisplayLinkDirector* director = new DisplayLinkDirector();
    // Published before init: init builds objects that ask for the director.
    s_sharedDirector = director;
    director->init();
    return director;
}

Director::Director() = default;

// The director may be built before a view exists: the window size stays zero and the projection
// waits until a view or setWinSizeFromView supplies a size.
bool Director::init()
{
    setDefaultValues();

    _runningScene = nullptr;
    _nextScene = nullptr;
    _scenesStack.reserve(15);
    _totalFrames = 0;
    _secondsPerFrame = 0.0f;
    _deltaTime = 0.0f;
    _paused = false;
    _purgeDirectorInNextLoop = false;
    _sendCleanupToScene = false;
    _winSizeInPoints = Size::ZERO;
    _openGLView = nullptr;
    _contentScaleFactor = 1.0f;
    // A failed clock read leaves 0; the first delta is forced to zero anyway, so this value is
    // never used as a step.
    if (!readClock(&_lastUpdate))
        _lastUpdate = 0;
    _nextDeltaTimeZero = true;

    // The render code reads the projection, the frame clock and the scheduler from here.
    setRenderDirector(this);

    _scheduler = new Scheduler();
    // Actions step before every other per-frame callback.
    _actionManager = new ActionManager();
    // The action manager is scheduled with the system priority, which the comment above relies on
    // to run it first.
    _scheduler->scheduleUpdate(_actionManager, Scheduler::PRIORITY_SYSTEM, false);

    _eventDispatcher = new EventDispatcher();
    // The lambda captures this, which is why the destructor clears it before releasing the
    // dispatcher.
    _eventDispatcher->setRunningSceneSource([this]() -> Node* { return _runningScene; });
    _eventAfterDraw = new EventCustom(EVENT_AFTER_DRAW);
    _eventAfterDraw->setUserData(this);
    _eventAfterVisit = new EventCustom(EVENT_AFTER_VISIT);
    _eventAfterVisit->setUserData(this);
    _eventAfterUpdate = new EventCustom(EVENT_AFTER_UPDATE);
    _eventAfterUpdate->setUserData(this);
    _eventProjectionChanged = new EventCustom(EVENT_PROJECTION_CHANGED);
    _eventProjectionChanged->setUserData(this);

    _textureCache = new TextureCache();
    initMatrixStack();
    _renderer = new Renderer();
    _console = new Console();
    // From here on, log text from any thread is also queued in the console.
    setLogConsole(_console);
    return true;
}

// The order matters: console, scenes and view first; then the texture loader is stopped before the
// scheduler is released; then the shared render director and instance pointers are cleared only if
// they still point here.
Director::~Director()
{
    // The console goes first: nothing may queue work for the scheduler or log into it any more.
    if (_console == logConsole)
        setLogConsole(nullptr);
    releaseAndNull(_console);

    releaseStatsLabels();
    releaseAndNull(_runningScene);
    // The pending scene is also on the stack, so clearing the stack covers it.
    _nextScene = nullptr;
    _scenesStack.clear();
    releaseAndNull(_openGLView);

    // Its worker may still be decoding; it leaves the scheduler while both exist.
    if (_textureCache)
        _textureCache->waitForQuit();
    releaseAndNull(_textureCache);

    _scheduler->release();
    _actionManager->release();
    _eventAfterDraw->release();
    _eventAfterVisit->release();
    _eventAfterUpdate->release();
    _eventProjectionChanged->release();
    // Nodes that outlive the director may still hold the dispatcher: it must not ask us for the scene.
    _eventDispatcher->setRunningSceneSource(nullptr);
    _eventDispatcher->release();
    delete _renderer;
    _renderer = nullptr;

    if (getRenderDirector() == this)
        setRenderDirector(nullptr);
    Configuration::destroyInstance();
    if (s_sharedDirector == this)
        s_sharedDirector = nullptr;
}

// Reads configuration keys once at init. Unknown projection or pixel-format strings leave the
// earlier value. Example: kiln.fps 30 gives an interval of 1/30 ≈ 0.0333 s, while 0 or a negative
// rate gives 1/60.
void Director::setDefaultValues()
{
    Configuration* configuration = Configuration::getInstance();

    // A rate of 0 or less has no interval: keep the default.
    const double fps = configuration->getValue("kiln.fps", Value(60)).asDouble();
    _oldAnimationInterval = _animationInterval = fps > 0.0 ? 1.0 / fps : 1.0 / 60.0;

    _displayStats = configuration->getValue("kiln.display_fps", Value(false)).asBool();

    // Only the field: the projection itself is set once a view gives the window its size.
    const std::string projection = configuration->getValue("kiln.gl.projection", Value("3d")).asString();
    if (projection == "3d")
        _projection = Projection::_3D;
    else if (projection == "2d")
        _projection = Projection::_2D;
    else if (projection == "custom")
        _projection = Projection::CUSTOM;

    const std::string pixelFormat =
        configuration->getValue("kiln.texture.pixel_format_for_png", Value("rgba8888")).asString();
    if (pixelFormat == "rgba8888")
        Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::RGBA8888);
    else if (pixelFormat == "rgba4444")
        Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::RGBA4444);
    else if (pixelFormat == "rgba5551")
        Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::RGB5A1);

    Texture2D::setPVRImagesPremultipliedDefault(
        configuration->getValue("kiln.texture.pvrv2_has_alpha_premultiplied", Value(false)).asBool());
}

// Resetting _lastUpdate to the new clock's reading keeps the next delta from mixing readings of
// two clocks.
void Director::setClock(Clock clock)
{
    _clock = std::move(clock);
    int64_t now = 0;
    if (readClock(&now))
        _lastUpdate = now;
}

// A custom clock wins when set; otherwise the monotonic clock is used.
bool Director::readClock(int64_t* microseconds) const
{
    return _clock ? _clock(microseconds) : monotonicMicroseconds(microseconds);
}

// View and projection

void Director::setOpenGLView(GLViewProtocol* view)
{
    // Setting the same view again does nothing, so GL state is not reset twice.
    if (view == _openGLView)
        return;
    if (view)
        Configuration::getInstance()->gatherGLInfo();
    setRetained(_openGLView, view);

    // A null view leaves a zero size, so later setProjection calls only store the choice.
    _winSizeInPoints = view ? view->getDesignResolutionSize() : Size::ZERO;
    if (view) {
        // The statistics labels depend on the view's visible origin, so they are rebuilt on the
        // next showStats.
        _statsLabelsStale = true;
        setGLDefaultValues();
        _renderer->initGLView();
        _eventDispatcher->setEnabled(true);
    }
}

// Reapplies blend, depth and projection for the new size, so a resize rebuilds the matrices.
void Director::setWinSizeFromView(const Size& winSize)
{
    _winSizeInPoints = winSize;
    setGLDefaultValues();
}

void Director::setGLDefaultValues()
{
    GLStateCache::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    setProjection(_projection);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
}

// Loads both the projection and model-view tops: _2D an orthographic box, _3D a perspective times
// a look-at. CUSTOM leaves both matrices to the caller but still sets the viewport and fires the
// change event.
void Director::setProjection(Projection projection)
{
    const Size size = _winSizeInPoints;
    // A window without an area has no projection yet: the choice waits for a size.
    if (!(size.width > 0.0f && size.height > 0.0f)) {
        _projection = projection;
        return;
    }
    if (_openGLView)
        _openGLView->setViewPortInPoints(0.0f, 0.0f, size.width, size.height);

    switch (projection) {
    case Projection::_2D: {
        Mat4 orthographic;
        Mat4::createOrthographicOffCenter(0.0f, size.width, 0.0f, size.height, -1024.0f, 1024.0f, &orthographic);
        loadMatrix(MatrixStackType::PROJECTION, orthographic);
        loadMatrix(MatrixStackType::MODELVIEW, Mat4::IDENTITY);
        break;
    }
    case Projection::_3D: {
        // Example: a height of 320 gives zEye ≈ 276.7 and a far plane at 276.7 + 160 ≈ 436.7, with
        // the eye centred over the window.
        const float zEye = size.height / 1.1566f;
        Mat4 perspective, lookAt;
        Mat4::createPerspective(60.0f, size.width / size.height, 10.0f, zEye + size.height / 2.0f, &perspective);
        const Vec3 eye(size.width / 2.0f, size.height / 2.0f, zEye);
        const Vec3 centre(size.width / 2.0f, size.height / 2.0f, 0.0f);
        Mat4::createLookAt(eye, centre, Vec3(0.0f, 1.0f, 0.0f), &lookAt);
        loadMatrix(MatrixStackType::PROJECTION, perspective * lookAt);
        loadMatrix(MatrixStackType::MODELVIEW, Mat4::IDENTITY);
        break;
    }
    case Projection::CUSTOM:
        break;
    }

    _projection = projection;
    GLStateCache::setProjectionMatrixDirty();
    _eventDispatcher->dispatchEvent(_eventProjectionChanged);
}

Mat4 Director::getClipTransform() const
{
    return getMatrix(MatrixStackType::PROJECTION) * getMatrix(MatrixStackType::MODELVIEW);
}

// Maps a view point to world space through the inverse of projection × model-view. x and y go to
// -1..1 against the design size, with y flipped. Example: on 480x320, point (240,160) becomes clip
// (0,0). Depth comes from entries 14 and 15 of the transform. Without a view the point is returned
// as is.
Vec2 Director::convertToGL(const Vec2& point) const
{
    if (!_openGLView)
        return point;
    const Mat4 transform = getClipTransform();
    const Mat4 inverse = transform.getInversed();
    const float zClip = transform.m[14] / transform.m[15];
    const Size& glSize = _openGLView->getDesignResolutionSize();
    Vec4 clip(2.0f * point.x / glSize.width - 1.0f, 1.0f - 2.0f * point.y / glSize.height, zClip, 1.0f);
    inverse.transformVector(&clip);
    return Vec2(clip.x / clip.w, clip.y / clip.w);
}

void Director::setContentScaleFactor(float scaleFactor)
{
    // Rejects the current value, zero, negatives and NaN, since NaN fails the greater-than test.
    if (scaleFactor == _contentScaleFactor || !(scaleFactor > 0.0f))
        return;
    _contentScaleFactor = scaleFactor;
    // The labels are sized for the old scale; without a view there is no GL to build them with.
    if (_openGLView)
        _statsLabelsStale = true;
}

// Matrix stacks

void Director::initMatrixStack()
{
    // Every stack starts with one identity; popMatrix never removes that last entry, so back() is
    // always valid.
    for (std::vector<Mat4>* stack : {&_modelViewMatrixStack, &_projectionMatrixStack, &_textureMatrixStack}) {
        stack->clear();
        stack->reserve(kMatrixStackReserve);
        stack->push_back(Mat4::IDENTITY);
    }
}

void Director::pushMatrix(MatrixStackType type)
{
    if (std::vector<Mat4>* stack =
            selectStack(type, _modelViewMatrixStack, _projectionMatrixStack, _textureMatrixStack)) {
        const Mat4 top = stack->back(); // push_back may move the storage the top lives in
        stack->push_back(top);
    }
}

void Director::pushMatrix(MatrixStackType type, const Mat4& matrix)
{
    if (std::vector<Mat4>* stack =
            selectStack(type, _modelViewMatrixStack, _projectionMatrixStack, _textureMatrixStack))
        stack->push_back(matrix);
}

// A pop on a depth-1 stack is ignored rather than emptying it.
void Director::popMatrix(MatrixStackType type)
{
    std::vector<Mat4>* stack = selectStack(type, _modelViewMatrixStack, _projectionMatrixStack, _textureMatrixStack);
    if (stack && stack->size() > 1)
        stack->pop_back();
}

void Director::loadMatrix(MatrixStackType type, const Mat4& matrix)
{
    if (std::vector<Mat4>* stack =
            selectStack(type, _modelViewMatrixStack, _projectionMatrixStack, _textureMatrixStack))
        stack->back() = matrix;
}

// An out-of-range type falls through to the model-view stack.
const Mat4& Director::getMatrix(MatrixStackType type) const
{
    switch (type) {
    case MatrixStackType::PROJECTION:
        return _projectionMatrixStack.back();
    case MatrixStackType::TEXTURE:
        return _textureMatrixStack.back();
    case MatrixStackType::MODELVIEW:
        break;
    }
    return _modelViewMatrixStack.back();
}

size_t Director::getMatrixStackDepth(MatrixStackType type) const
{
    switch (type) {
    case MatrixStackType::PROJECTION:
        return _projectionMatrixStack.size();
    case MatrixStackType::TEXTURE:
        return _textureMatrixStack.size();
    case MatrixStackType::MODELVIEW:
        break;
    }
    return _modelViewMatrixStack.size();
}

// Scenes

void Director::runWithScene(Scene* scene)
{
    // In builds without asserts, a null scene or an already filled stack is still refused here.
    assert(scene && !_runningScene && _scenesStack.empty() && "runWithScene starts the first scene, once");
    if (!scene || !_scenesStack.empty())
        return;
    _sendCleanupToScene = false;
    // The scene only becomes current in setNextScene on the next drawn frame; startAnimation makes
    // that frame's delta zero.
    _scenesStack.pushBack(scene);
    _nextScene = scene;
    startAnimation();
}

void Director::replaceScene(Scene* scene)
{
    // Replacing with the scene already pending is a no-op, so it is not cleaned up and re-added.
    if (!scene || scene == _nextScene)
        return;
    // Before the first scene there is nothing to replace: start with this one.
    if (_scenesStack.empty()) {
        runWithScene(scene);
        return;
    }
    if (_nextScene) {
        // The pending scene is taken back. It is released below with the top of the stack.
        if (_nextScene->isRunning())
            _nextScene->onExit();
        _nextScene->cleanup();
        _nextScene = nullptr;
    }
    // The outgoing running scene will be cleaned up when the swap happens, unlike the first scene
    // started by runWithScene.
    _sendCleanupToScene = true;
    _scenesStack.replace(_scenesStack.size() - 1, scene);
    _nextScene = scene;
}

// Called from drawScene only when _nextScene is set. It takes its own retain of the new scene and
// drops the one on the previous scene.
void Director::setNextScene()
{
    Scene* previous = _runningScene;
    const bool runningIsTransition = previous && previous->getTransitionInScene();
    const bool nextIsTransition = _nextScene->getTransitionInScene() != nullptr;

    // A transition takes the outgoing scene off the stage itself.
    if (!nextIsTransition && previous) {
        previous->onExitTransitionDidStart();
        previous->onExit();
        if (_sendCleanupToScene)
            previous->cleanup();
    }

    _runningScene = _nextScene;
    _runningScene->retain();
    _nextScene = nullptr;

    // A transition that ends has already brought its own incoming scene on; any other scene that
    // follows it (one replaced in while it ran) enters here.
    const bool enteredByTransition = runningIsTransition && previous->getTransitionInScene() == _runningScene;
    if (previous)
        previous->release();
    if (!enteredByTransition) {
        _runningScene->onEnter();
        _runningScene->onEnterTransitionDidFinish();
    }
}

void Director::pause()
{
    if (_paused)
        return;
    // A second pause returns early above, so the saved interval is never overwritten with the
    // paused one.
    _oldAnimationInterval = _animationInterval;
    setAnimationInterval(kPausedAnimationInterval);
    _paused = true;
    _pausedFrameShown = false;
}

// True only when skipping is on, paused, a paused frame has been shown, no stats or pending scene,
// and no event was dispatched since that frame.
bool Director::pausedFrameIsCurrent() const
{
    return _skipUnchangedPausedFrames && _paused && _pausedFrameShown && !_displayStats && !_nextScene &&
           _eventDispatcher->dispatchedEventCount() == _eventsAtPausedFrame;
}

void Director::resume()
{
    if (!_paused)
        return;
    setAnimationInterval(_oldAnimationInterval);
    _paused = false;
    _pausedFrameShown = false;
    // The time spent paused must not become one large step, so the first resumed frame has a zero
    // delta.
    _deltaTime = 0.0f;
    _nextDeltaTimeZero = true;
}

// The frame

void Director::calculateDeltaTime()
{
    // On a failed read, delta is zero and _lastUpdate is kept, so that frame draws nothing.
    int64_t now = 0;
    if (!readClock(&now)) {
        _deltaTime = 0.0f;
        return;
    }
    if (_nextDeltaTimeZero) {
        _deltaTime = 0.0f;
        _nextDeltaTimeZero = false;
    } else {
        // Example: 16,667 µs since the last frame gives 0.016667 s; a clock going backwards gives
        // 0.
        const float dt = static_cast<float>(static_cast<double>(now - _lastUpdate) / 1000000.0);
        _deltaTime = dt > 0.0f ? dt : 0.0f;
    }
    _lastUpdate = now;
}

// A frame runs in a fixed order. Input is polled, then the scheduler and after-update event run
// unless paused. The screen is cleared, a pending scene is swapped in, the scene is visited, stats
// are added, the renderer draws, and buffers are swapped. Timing sections are marked along the
// way.
void Director::drawScene()
{
    calculateDeltaTime();
    // Nothing happened since the last frame (the first frame after a start or a resume).
    if (_deltaTime < FLT_EPSILON)
        return;

    if (_openGLView)
        _openGLView->pollInputEvents();

    if (!_paused) {
        FrameTimings::enter(FrameTimings::UPDATE);
        _scheduler->update(_deltaTime);
        _eventDispatcher->dispatchEvent(_eventAfterUpdate);
    }

    if (_openGLView) {
        FrameTimings::enter(FrameTimings::CLEAR);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        _renderer->beginFrame(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    FrameTimings::enter(FrameTimings::OTHER);

    // The swap happens after the update, so a scene replaced during update is shown in the same
    // frame.
    if (_nextScene)
        setNextScene();

    // The push and pop around the visit undo any model-view change the scene leaves on top.
    pushMatrix(MatrixStackType::MODELVIEW);
    if (_runningScene) {
        FrameTimings::enter(FrameTimings::VISIT);
        _runningScene->visit(_renderer, Mat4::IDENTITY, 0);
        _eventDispatcher->dispatchEvent(_eventAfterVisit);
        FrameTimings::enter(FrameTimings::OTHER);
    }
    if (_displayStats)
        showStats();
    _renderer->render();
    _eventDispatcher->dispatchEvent(_eventAfterDraw);
    popMatrix(MatrixStackType::MODELVIEW);
    ++_totalFrames;

    if (_openGLView)
        _openGLView->swapBuffers();
    // Records the dispatcher's event count so pausedFrameIsCurrent can tell whether anything
    // happened since.
    if (_paused) {
        _pausedFrameShown = true;
        _eventsAtPausedFrame = _eventDispatcher->dispatchedEventCount();
    }

    if (_displayStats) {
        int64_t now = 0;
        // Measured from this frame's start, so _secondsPerFrame is the time the frame itself took,
        // shown on the next stats update.
        if (readClock(&now))
            _secondsPerFrame = static_cast<float>(static_cast<double>(now - _lastUpdate) / 1000000.0);
    }
}

// Runs from mainLoop when _purgeDirectorInNextLoop is set. It stops scheduling and input, exits
// the scene, stops the texture loader before the shared caches and file utilities are destroyed,
// and ends the view.
void Director::purgeDirector()
{
    _scheduler->unscheduleAll();
    _eventDispatcher->setEnabled(false);

    if (_runningScene) {
        _runningScene->onExit();
        _runningScene->cleanup();
        _runningScene->release();
    }
    _runningScene = nullptr;
    _nextScene = nullptr;
    _scenesStack.clear();

    stopAnimation();
    releaseStatsLabels();

    // The loader thread decodes through the file utilities: it stops before they go.
    _textureCache->waitForQuit();
    FontFNT::purgeCachedData();
    // Faces still held by font atlases keep the library until they close.
    FontFreeType::shutdownFreeType();
    AnimationCache::destroyInstance();
    SpriteFrameCache::destroyInstance();
    GLProgramCache::destroyInstance();
    GLProgramStateCache::destroyInstance();
    FileUtils::destroyInstance();
    GLStateCache::invalidateStateCache();
    releaseAndNull(_textureCache);

    if (_openGLView) {
        _openGLView->end();
        _openGLView->release();
        _openGLView = nullptr;
    }
    // This drops the director's own reference and may destroy it, so nothing may touch members
    // after this call.
    release();
}

// Any thread: the function runs at the start of the next mainLoop on the loop's thread.
void Director::performInMainLoop(std::function<void()> function)
{
    std::lock_guard<std::mutex> lock(_mainLoopMutex);
    _mainLoopFunctions.push_back(std::move(function));
}

void Director::runMainLoopFunctions()
{
    std::vector<std::function<void()>> functions;
    {
        std::lock_guard<std::mutex> lock(_mainLoopMutex);
        if (_mainLoopFunctions.empty())
            return;
        // Swapping under the lock and running outside it lets a queued function queue more work,
        // which then runs on the following loop.
        functions.swap(_mainLoopFunctions);
    }
    // Queued work may change the scene, so a paused director draws again.
    _pausedFrameShown = false;
    for (auto& function : functions)
        function();
}

// Statistics

void Director::releaseStatsLabels()
{
    releaseAndNull(_fpsLabel);
    releaseAndNull(_drawnBatchesLabel);
    releaseAndNull(_drawnVerticesLabel);
}

// Rebuilds three atlas labels from the embedded digits image. The default alpha format is switched
// to RGBA4444 for the texture and restored on every exit path. If any label fails, none is kept
// and showStats then draws nothing.
void Director::createStatsLabel()
{
    if (_fpsLabel || _drawnBatchesLabel || _drawnVerticesLabel) {
        releaseStatsLabels();
        // Drops the old texture under the same key so the new one is built at the current scale.
        _textureCache->removeTextureForKey(kStatsTextureKey);
        FileUtils::getInstance()->purgeCachedEntries();
    }
    _shownBatches = -1;
    _shownVertices = -1;
    _frames = 0;
    _accumDt = 0.0f;

    const Texture2D::PixelFormat previousFormat = Texture2D::getDefaultAlphaPixelFormat();
    Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::RGBA4444);
    Texture2D* texture = nullptr;
    auto* image = new Image();
    if (image->initWithImageData(getStatsDigitsImage(), static_cast<std::int64_t>(getStatsDigitsImageSize())))
        texture = _textureCache->addImageWithKey(image, kStatsTextureKey);
    image->release();
    if (!texture) {
        Texture2D::setDefaultAlphaPixelFormat(previousFormat);
        return;
    }

    auto makeLabel = [&](const char* text) -> LabelAtlas* {
        LabelAtlas* label = LabelAtlas::create();
        label->setIgnoreContentScaleFactor(true);
        // Glyph cells of 12x32 starting at '.'. On failure the label is not retained.
        if (!label->initWithString(text, texture, 12, 32, '.'))
            return nullptr;
        label->retain();
        label->setScale(1.0f / _contentScaleFactor);
        return label;
    };
    _fpsLabel = makeLabel("00.0");
    _drawnBatchesLabel = makeLabel("000");
    _drawnVerticesLabel = makeLabel("00000");
    Texture2D::setDefaultAlphaPixelFormat(previousFormat);
    if (!_fpsLabel || !_drawnBatchesLabel || !_drawnVerticesLabel) {
        releaseStatsLabels();
        return;
    }

    // Truncated to whole points. Example: scale 2 gives 11, scale 3 gives 7.
    const float lineHeight = static_cast<float>(static_cast<int>(22.0f / _contentScaleFactor));
    const Vec2 origin = _openGLView ? _openGLView->getVisibleOrigin() : Vec2::ZERO;
    _drawnVerticesLabel->setPosition(Vec2(0.0f, 2.0f * lineHeight) + origin);
    _drawnBatchesLabel->setPosition(Vec2(0.0f, lineHeight) + origin);
    _fpsLabel->setPosition(origin);
}

void Director::showStats()
{
    if (_statsLabelsStale) {
        _statsLabelsStale = false;
        createStatsLabel();
    }
    // Frames and time are counted even without labels, so the rate is right once labels exist.
    ++_frames;
    _accumDt += _deltaTime;
    if (!_fpsLabel || !_drawnBatchesLabel || !_drawnVerticesLabel)
        return;

    char text[64];
    // The rate is refreshed about every 0.1 s. Example: 7 frames in 0.116 s show 60.3.
    if (_accumDt > 0.1f) {
        _frameRate = static_cast<float>(_frames) / _accumDt;
        _frames = 0;
        _accumDt = 0.0f;
        snprintf(text, sizeof text, "%.1f / %.3f", _frameRate, _secondsPerFrame);
        _fpsLabel->setString(text);
    }
    // The counts of the previous frame: the renderer counts while it draws, after this.
    const long batches = static_cast<long>(_renderer->getDrawnBatches());
    // A label's string is changed only when its count changes.
    if (batches != _shownBatches) {
        _shownBatches = batches;
        snprintf(text, sizeof text, "GL calls:%6lu", static_cast<unsigned long>(batches));
        _drawnBatchesLabel->setString(text);
    }
    const long vertices = static_cast<long>(_renderer->getDrawnVertices());
    if (vertices != _shownVertices) {
        _shownVertices = vertices;
        snprintf(text, sizeof text, "GL verts:%6lu", static_cast<unsigned long>(vertices));
        _drawnVerticesLabel->setString(text);
    }

    _drawnVerticesLabel->visit(_renderer, Mat4::IDENTITY, 0);
    _drawnBatchesLabel->visit(_renderer, Mat4::IDENTITY, 0);
    _fpsLabel->visit(_renderer, Mat4::IDENTITY, 0);
}

// DisplayLinkDirector

void DisplayLinkDirector::setAnimationInterval(double interval)
{
    // While stopped, only the value is stored; the next startAnimation hands it to the
    // application.
    _animationInterval = interval;
    if (!_invalid) {
        stopAnimation();
        startAnimation();
    }
}

void DisplayLinkDirector::stopAnimation() { _invalid = true; }

// Resets the frame clock and forces the next delta to zero, so the time spent stopped is not
// simulated.
void DisplayLinkDirector::startAnimation()
{
    if (!readClock(&_lastUpdate))
        _lastUpdate = 0;
    _invalid = false;
    if (ApplicationProtocol* application = ApplicationProtocol::getSharedApplication())
        application->setAnimationInterval(_animationInterval);
    _nextDeltaTimeZero = true;
}

// Called once per display-link tick. Queued functions always run, even while the animation is
// stopped.
void DisplayLinkDirector::mainLoop()
{
    FrameTimings::Scope frame(FrameTimings::OTHER);
    runMainLoopFunctions();
    if (_purgeDirectorInNextLoop) {
        _purgeDirectorInNextLoop = false;
        purgeDirector();
    } else if (!_invalid) {
        if (pausedFrameIsCurrent()) {
            // The screen still shows this scene as it is: only the clock moves on.
            calculateDeltaTime();
        } else {
            drawScene();
        }
        // Objects autoreleased during the frame are freed here, once per drawn or skipped frame.
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

} // namespace kiln
