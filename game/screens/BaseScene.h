// The base of every screen of the game: one swallowing touch listener that ends in the screen's own
// virtual handlers, a per-frame hook with the screen's clock, a hit test for buttons, background music
// by track with a volume cross-fade, sound effects that follow the sound switch, and the change to
// another screen through a one-second fade through black, made at most once per screen.
#pragma once

#include "kiln/scene/main/Layer.h"
#include "kiln/scene/main/Scene.h"

namespace kiln {
class Event;
class EventListenerTouchOneByOne;
class Node;
class Scene;
class Sprite;
class Touch;
} // namespace kiln

class BaseScene : public kiln::Layer {
public:
    // The music tracks of playMusic; any other number is silence too.
    enum MusicTrack : int { MENU_MUSIC = 0, GAME_MUSIC = 1, NO_MUSIC = 2 };

    ~BaseScene() override;

    // Schedules update every frame, takes the window size and builds the screen.
    bool init() override;
    // Advances the screen's clock, carries out a deferred scene change, then runs onFrame.
    void update(float dt) override;

    bool onTouchBegan(kiln::Touch* touch, kiln::Event* event) override;
    void onTouchMoved(kiln::Touch* touch, kiln::Event* event) override;
    void onTouchEnded(kiln::Touch* touch, kiln::Event* event) override;
    void onTouchCancelled(kiln::Touch* touch, kiln::Event* event) override;

    // The screen's content, built once by init with the window size in points.
    virtual void buildScene(float width, float height);
    // Per-frame hook after the clock advanced; this body steps the music cross-fade, and a screen
    // that overrides it and wants the cross-fade calls it.
    virtual void onFrame(float dt);
    virtual void reservedHook();
    // True claims the touch: its moves and end follow, and it reaches no listener below. A
    // cancelled touch reaches no handler (the listener binds no cancel).
    virtual bool handleTouchBegan(kiln::Touch* touch, kiln::Event* event);
    virtual void handleTouchMoved(kiln::Touch* touch, kiln::Event* event);
    virtual void handleTouchEnded(kiln::Touch* touch, kiln::Event* event);
    virtual void handleTouchCancelled(kiln::Touch* touch, kiln::Event* event);

    // Seconds of frames this screen has seen, counted from its first timer tick.
    float getElapsedTime() const { return elapsedTime; }
    int getSceneWidth() const { return sceneWidth; }
    int getSceneHeight() const { return sceneHeight; }

    // Strictly inside the node's bounding-box size, in the node's own space; false for null. The
    // size is taken in the parent's space, so it holds for unscaled, unrotated buttons only.
    bool isTouchInside(kiln::Node* node, kiln::Touch* touch) const;

    // A one-second fade through black to next. A screen changes scene once: later calls are
    // ignored. Asked while this screen is still fading in, the change is made when that fade ends.
    void changeScene(kiln::Scene* next);
    // True once this screen has asked for its change of scene.
    bool isChangingScene() const { return sceneChangeRequested; }

    // Starts a track looping at volume 1 unless it already plays; nothing while the music is off.
    void playMusic(int track);
    // The effect's id, or 0 when nothing plays: the sound switch is off or the audio refused it.
    unsigned int playEffect(const char* path, bool loop = false);
    // Id 0 is ignored.
    void stopEffect(unsigned int soundId);
    // Fades the music out over duration seconds, plays nextPath once (unless empty), and fades the
    // volume back in over the same time; nothing while the music is off. A path of 300 characters
    // or more is refused.
    void crossFadeMusic(const char* nextPath, float duration);

    static int getCurrentMusicTrack() { return currentMusicTrack; }

    // The music and sound levers of the menu and of the pause panel. A lever is two sprites: the lever
    // drawn off at (x, y), and, flipped and gap of its widths to the left, the lever drawn on, which is
    // the off lever's user data. Both are added to panel.
    static void placeLever(kiln::Node* panel, kiln::Sprite* off, kiln::Sprite* on, float x, float y, float gap);
    // Shows the lever and the label naming the setting on as on or off; nothing unless both exist.
    static void showLever(kiln::Node* offLever, kiln::Node* onLabel, bool on);
    // Stores the setting and saves it. Music on starts track; off stops the music.
    void switchMusic(bool on, int track);
    void switchSound(bool on);

protected:
    BaseScene();

    int sceneWidth = 0;
    int sceneHeight = 0;
    float elapsedTime = 0.0f;
    kiln::EventListenerTouchOneByOne* touchListener = nullptr; // retained
    char nextMusicPath[300] = {};
    bool fadingOut = false;
    // 0: the running fade phase takes its start at its first frame.
    float fadeStartTime = 0.0f;
    bool fadingIn = false;
    float fadeDuration = 1.0f;

    // The track last started by playMusic, shared by every screen; 2 (none) at start.
    static int currentMusicTrack;

private:
    // Hands next to the director behind a fade; false while another transition runs.
    bool startFade(kiln::Scene* next);

    bool sceneChangeRequested = false;
    // A change asked for while this screen was fading in, made when that fade ends.
    kiln::Scene* deferredScene = nullptr; // retained
};

// The factory every screen shares: Screen<MainScene>::create() builds and initialises the screen (null
// when init fails, autoreleased otherwise) and createScene puts it, as the first child, in a fresh
// scene (left empty when the screen cannot be built). A screen derives from Screen<itself> and names
// Screen<itself> a friend, so its constructor stays out of reach of everyone else.
template <class Self>
class Screen : public BaseScene {
public:
    template <class... Args>
    static Self* create(Args... args)
    {
        auto* screen = new Self(args...);
        if (!screen->init()) {
            delete screen;
            return nullptr;
        }
        screen->autorelease();
        return screen;
    }

    template <class... Args>
    static kiln::Scene* createScene(Args... args)
    {
        kiln::Scene* scene = kiln::Scene::create();
        if (Self* screen = create(args...))
            scene->addChild(screen);
        return scene;
    }
};
