// The object that runs the engine: it owns the scheduler, the action manager, the event
// dispatcher, the texture cache, the renderer and the debug console, holds the running scene,
// computes the time step of each frame and runs the frame (update, scene switch, visit, render,
// present), keeps the matrix stacks and the projection, and shows the optional statistics.
#pragma once

#include "kiln/core/Geometry.h"
#include "kiln/core/Mat4.h"
#include "kiln/core/Ref.h"
#include "kiln/core/Vector.h"
#include "kiln/render/RenderDirector.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace kiln {

class ActionManager;
class Console;
class EventCustom;
class EventDispatcher;
class GLViewProtocol;
class LabelAtlas;
class Renderer;
class Scene;
class Scheduler;
class TextureCache;

class Director : public Ref, public RenderDirector {
public:
    enum class MatrixStackType : int32_t { MODELVIEW = 0, PROJECTION = 1, TEXTURE = 2 };
    enum class Projection : int32_t { _2D = 0, _3D = 1, CUSTOM = 2, DEFAULT = _3D };

    // The custom events the director sends every frame, and when the projection changes; the
    // user data of each is the director.
    static constexpr const char* EVENT_PROJECTION_CHANGED = "director_projection_changed";
    static constexpr const char* EVENT_AFTER_UPDATE = "director_after_update";
    static constexpr const char* EVENT_AFTER_VISIT = "director_after_visit";
    static constexpr const char* EVENT_AFTER_DRAW = "director_after_draw";

    // The time source of the frame step: microseconds on a monotonic scale; false when the clock
    // cannot be read.
    using Clock = std::function<bool(int64_t* microseconds)>;

    // The director, created and initialised on first use.
    static Director* getInstance() { return s_sharedDirector ? s_sharedDirector : createInstance(); }

    ~Director() override;

    virtual bool init();
    // Seconds per frame; restarts the animation when it runs.
    virtual void setAnimationInterval(double interval) = 0;
    // Ticks then draw nothing until startAnimation.
    virtual void stopAnimation() = 0;
    virtual void startAnimation() = 0;
    // One tick of the frame driver.
    virtual void mainLoop() = 0;

    // Replaces the clock of the time step (tests step frames with it); null restores the
    // monotonic system clock. The next step is computed from the new clock's current reading.
    void setClock(Clock clock);

    // The platform view. Events are dispatched only once a view is set.
    void setOpenGLView(GLViewProtocol* view);
    GLViewProtocol* getOpenGLView() const { return _openGLView; }

    // Blending, depth test, projection and clear colour.
    void setGLDefaultValues();
    void setProjection(Projection projection);
    Projection getProjection() const { return _projection; }

    // Scenes. runWithScene starts the first scene; replaceScene switches at the next drawn frame.
    void runWithScene(Scene* scene);
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return _runningScene; }

    // While paused the frame is drawn four times a second and the scheduler stands still. Under a
    // frame driver that skips unchanged paused frames, a paused tick draws only when the scene may
    // show something else than the frame last presented: the first paused frame, after an event,
    // work run in the main loop, a scene change, or setNeedsRedraw; otherwise the screen keeps that
    // frame and the tick costs nothing.
    void pause();
    void resume();
    bool isPaused() const { return _paused; }
    // For a frame driver that calls setNeedsRedraw whenever something outside the engine may have
    // changed what the scene shows (the work of its run loop): only then can an unchanged paused
    // frame be told from a changed one. Off by default: every paused tick draws.
    void setSkipUnchangedPausedFrames(bool skip) { _skipUnchangedPausedFrames = skip; }
    bool skipsUnchangedPausedFrames() const { return _skipUnchangedPausedFrames; }
    // Something outside the engine may have changed what the scene shows: the next paused tick draws.
    void setNeedsRedraw() { _pausedFrameShown = false; }
    // Whether a paused tick now would present nothing new.
    bool pausedFrameIsCurrent() const;

    double getAnimationInterval() const override { return _animationInterval; }
    // The time step of the current frame, in seconds.
    float getDeltaTime() const { return _deltaTime; }
    unsigned getTotalFrames() const override { return _totalFrames; }
    // Wall-clock seconds the last drawn frame took; measured while statistics are shown.
    float getSecondsPerFrame() const { return _secondsPerFrame; }

    // One frame: time step, update, scene switch, visit, render and present. The frame driver
    // calls it through mainLoop; the platform view also calls it when laid out again.
    void drawScene();
    // Tears the director down at the next tick.
    void end() { _purgeDirectorInNextLoop = true; }

    // Runs function on the main thread at the start of the next display-link tick, also while
    // paused or stopped, when the scheduler's queue stands still. Any thread.
    void performInMainLoop(std::function<void()> function);

    // Matrix stacks. Every stack keeps at least one matrix: popping the last is refused.
    void pushMatrix(MatrixStackType type);
    // Pushes matrix itself: a push followed by a load, in one step.
    void pushMatrix(MatrixStackType type, const Mat4& matrix);
    void popMatrix(MatrixStackType type);
    void loadMatrix(MatrixStackType type, const Mat4& matrix);
    // The top of the stack; any other type reads the model-view stack.
    const Mat4& getMatrix(MatrixStackType type) const;
    // Empties the three stacks and pushes the identity on each.
    void initMatrixStack() override;
    void resetMatrixStack() { initMatrixStack(); }
    const Mat4& getProjectionMatrix() const override { return _projectionMatrixStack.back(); }
    size_t getMatrixStackDepth(MatrixStackType type) const;

    // The window size in points (the design resolution size), and in pixels.
    Size getWinSize() const override { return _winSizeInPoints; }
    Size getWinSizeInPixels() const { return _winSizeInPoints * _contentScaleFactor; }
    void setContentScaleFactor(float scaleFactor);
    float getContentScaleFactor() const override { return _contentScaleFactor; }

    // The statistics overlay: frame rate and seconds per frame, draw calls and vertices of the
    // previous frame, drawn at the bottom left after the scene.
    void setDisplayStats(bool displayStats) { _displayStats = displayStats; }
    bool isDisplayStats() const { return _displayStats; }

    // A point of the view (origin top left, y down, in points) in GL coordinates (origin bottom
    // left, y up). Without a view the point comes back unchanged.
    Vec2 convertToGL(const Vec2& point) const;
    // Top of the projection stack times top of the model-view stack.
    Mat4 getClipTransform() const;

    Scheduler* getScheduler() const override { return _scheduler; }
    ActionManager* getActionManager() const { return _actionManager; }
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }
    TextureCache* getTextureCache() const { return _textureCache; }
    Renderer* getRenderer() const override { return _renderer; }
    Console* getConsole() const { return _console; }

protected:
    friend class GLViewProtocol;

    Director();
    // Reads the engine configuration: frame rate, statistics, projection.
    void setDefaultValues();
    void calculateDeltaTime();
    void setNextScene();
    // Stops everything and destroys the director.
    void purgeDirector();
    bool readClock(int64_t* microseconds) const;
    void runMainLoopFunctions();
    // The design resolution size of the view changed.
    void setWinSizeFromView(const Size& winSize);
    // Builds the three statistics labels over the embedded characters image; none when it does
    // not decode. Called by the first frame that shows statistics after a view or a content scale
    // was set, so that a program that never shows them never decodes the image.
    void createStatsLabel();
    void releaseStatsLabels();
    void showStats();

    static Director* createInstance();
    static Director* s_sharedDirector;

    std::vector<Mat4> _modelViewMatrixStack;
    std::vector<Mat4> _projectionMatrixStack;
    std::vector<Mat4> _textureMatrixStack;

    bool _purgeDirectorInNextLoop = false;

    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    EventDispatcher* _eventDispatcher = nullptr;
    EventCustom* _eventProjectionChanged = nullptr;
    EventCustom* _eventAfterDraw = nullptr;
    EventCustom* _eventAfterVisit = nullptr;
    EventCustom* _eventAfterUpdate = nullptr;

    float _deltaTime = 0.0f;
    GLViewProtocol* _openGLView = nullptr;
    TextureCache* _textureCache = nullptr;
    double _animationInterval = 1.0 / 60.0;
    double _oldAnimationInterval = 1.0 / 60.0;
    bool _displayStats = false;
    float _accumDt = 0.0f;
    float _frameRate = 0.0f;
    LabelAtlas* _fpsLabel = nullptr;
    LabelAtlas* _drawnBatchesLabel = nullptr;
    LabelAtlas* _drawnVerticesLabel = nullptr;
    // The labels are (re)built by the next frame that shows statistics.
    bool _statsLabelsStale = false;
    // The counts the labels show; -1 before the labels have shown any.
    long _shownBatches = -1;
    long _shownVertices = -1;
    bool _paused = false;
    // A frame was presented while paused, when the dispatcher had dispatched that many events.
    bool _skipUnchangedPausedFrames = false;
    bool _pausedFrameShown = false;
    uint64_t _eventsAtPausedFrame = 0;
    uint32_t _totalFrames = 0;
    uint32_t _frames = 0;
    float _secondsPerFrame = 0.0f;

    Scene* _runningScene = nullptr;
    Scene* _nextScene = nullptr;
    bool _sendCleanupToScene = false;
    Vector<Scene*> _scenesStack;

    Clock _clock;
    int64_t _lastUpdate = 0; // microseconds of the clock
    bool _nextDeltaTimeZero = true;

    Projection _projection = Projection::DEFAULT;
    Size _winSizeInPoints;
    float _contentScaleFactor = 1.0f;

    Renderer* _renderer = nullptr;
    Console* _console = nullptr;

    std::mutex _mainLoopMutex;
    std::vector<std::function<void()>> _mainLoopFunctions;
};

// The director of this engine: the display link of the platform calls mainLoop once per frame
// interval.
class DisplayLinkDirector : public Director {
public:
    DisplayLinkDirector() = default;

    void setAnimationInterval(double interval) override;
    void stopAnimation() override;
    void startAnimation() override;
    void mainLoop() override;

    bool isAnimating() const { return !_invalid; }

private:
    bool _invalid = false;
};

} // namespace kiln
