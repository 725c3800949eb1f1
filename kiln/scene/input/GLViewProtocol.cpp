/*
 * Maps the platform's pixel screen onto the game's design resolution and turns raw touches into
 * Touch objects in design points. setDesignResolutionSize stores a design size and policy, and
 * updateDesignResolutionSize derives the per-axis scales and a centred viewport rectangle from
 * them and the screen size. The viewport, scissor, visible-area and touch methods all read those
 * values, so they follow only the last update. Touch state lives in file-level slots shared by
 * every view: a bit mask of used slots, the Touch held in each slot, and a map from platform id to
 * slot, which the begin and end handlers keep in step.
 */
#include "kiln/scene/input/GLViewProtocol.h"

#include "kiln/scene/input/EventDispatcher.h"
#include "kiln/scene/input/Touch.h"
#include "kiln/scene/main/Director.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace kiln {

namespace {

// The touch slots, shared by every view: a finger keeps its slot from its start to its end.
uint32_t indexBitsUsed = 0;
// Holds the one reference to each live Touch; an entry is non-null while its bit in indexBitsUsed
// is set and an id in touchIdReorderMap points at it.
Touch* touchSlots[GLViewProtocol::kMaxTouches] = {};
// Maps a platform touch id to its slot; an id absent here is either unknown or was refused a slot,
// and its moves and ends are skipped.
std::map<intptr_t, int> touchIdReorderMap;

// The lowest free slot, now taken, or -1 when all are in use.
int takeUnusedIndex()
{
    // Scans upward from slot 0, so with bits 0b01011 it returns 2 and leaves the mask at 0b01111;
    // kMaxTouches of 5 fits well within the 32-bit mask.
    for (int i = 0; i < GLViewProtocol::kMaxTouches; ++i) {
        if (!(indexBitsUsed & (1u << i))) {
            indexBitsUsed |= 1u << i;
            return i;
        }
    }
    return -1;
}

void freeIndex(int index) { indexBitsUsed &= ~(1u << index); }

// Sends the touches, when there are any, as one event of code.
void dispatchTouches(EventTouch::EventCode code, const std::vector<Touch*>& touches)
{
    if (touches.empty())
        return;
    // The event lives on the stack for the synchronous dispatch and copies the pointers without
    // retaining them, so the touches must outlive this call.
    EventTouch event;
    event.setEventCode(code);
    event.setTouches(touches);
    Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
}

} // namespace

GLViewProtocol::~GLViewProtocol() = default;

void GLViewProtocol::setFrameSize(float width, float height)
{
    // Only stores sizes; the scales and the viewport are recomputed by setDesignResolutionSize,
    // not here.
    _designResolutionSize = _screenSize = Size(width, height);
}

Size GLViewProtocol::getVisibleSize() const
{
    // With NO_BORDER the screen shows less than the design area: screen 1920x1080, design 960x640
    // and scale 2 give 960x540 visible. Every other policy shows the whole design area.
    if (_resolutionPolicy == ResolutionPolicy::NO_BORDER)
        return Size(_screenSize.width / _scaleX, _screenSize.height / _scaleY);
    return _designResolutionSize;
}

Vec2 GLViewProtocol::getVisibleOrigin() const
{
    // Centres the visible part inside the design area; the example above gives (0, 50), the 50
    // points cropped at top and bottom.
    if (_resolutionPolicy == ResolutionPolicy::NO_BORDER)
        return Vec2((_designResolutionSize.width - _screenSize.width / _scaleX) / 2.0f,
                    (_designResolutionSize.height - _screenSize.height / _scaleY) / 2.0f);
    return Vec2::ZERO;
}

Rect GLViewProtocol::getVisibleRect() const { return Rect(getVisibleOrigin(), getVisibleSize()); }

void GLViewProtocol::setDesignResolutionSize(float width, float height, ResolutionPolicy policy)
{
    // Only exact zeros are refused here; a negative size is stored, but the update below then
    // returns early and leaves the scales unchanged.
    if (width == 0.0f || height == 0.0f)
        return;
    _designResolutionSize = Size(width, height);
    _resolutionPolicy = policy;
    updateDesignResolutionSize();
}

void GLViewProtocol::updateDesignResolutionSize()
{
    // Until both the frame and the design sizes are positive, the previous scales and viewport
    // stay as they were, which also keeps the divisions below away from zero.
    if (!(_screenSize.width > 0.0f && _screenSize.height > 0.0f && _designResolutionSize.width > 0.0f &&
          _designResolutionSize.height > 0.0f))
        return;

    // Example used for every case: screen 1920x1080 and design 960x640 give raw scales of 2 and
    // 1.6875.
    _scaleX = _screenSize.width / _designResolutionSize.width;
    _scaleY = _screenSize.height / _designResolutionSize.height;
    switch (_resolutionPolicy) {
    case ResolutionPolicy::NO_BORDER:
        // NO_BORDER takes the larger scale, 2, so the design area overflows: a 1920x1280 viewport
        // at origin (0, -100).
        _scaleX = _scaleY = std::max(_scaleX, _scaleY);
        break;
    case ResolutionPolicy::SHOW_ALL:
        // SHOW_ALL takes the smaller scale, 1.6875: a 1620x1080 viewport at (150, 0), with bars at
        // the sides.
        _scaleX = _scaleY = std::min(_scaleX, _scaleY);
        break;
    case ResolutionPolicy::FIXED_HEIGHT:
        _scaleX = _scaleY;
        // Rounding up keeps the design width covering the screen: ceil(1920 / 1.6875) = 1138, a
        // viewport 1920.375 pixels wide at x = -0.1875.
        _designResolutionSize.width = std::ceil(_screenSize.width / _scaleY);
        break;
    case ResolutionPolicy::FIXED_WIDTH:
        _scaleY = _scaleX;
        // In the example, scale 2 gives a design height of ceil(1080 / 2) = 540 and a viewport of
        // exactly 1920x1080.
        _designResolutionSize.height = std::ceil(_screenSize.height / _scaleX);
        break;
    case ResolutionPolicy::EXACT_FIT:
    // Both keep the two unequal scales, so the design area is stretched to the screen.
    case ResolutionPolicy::UNKNOWN:
        break;
    }

    // The design area centred on the screen; a negative origin overhangs it.
    const float viewPortWidth = _designResolutionSize.width * _scaleX;
    const float viewPortHeight = _designResolutionSize.height * _scaleY;
    _viewPortRect = Rect((_screenSize.width - viewPortWidth) / 2.0f, (_screenSize.height - viewPortHeight) / 2.0f,
                         viewPortWidth, viewPortHeight);

    Director::getInstance()->setWinSizeFromView(_designResolutionSize);
}

void GLViewProtocol::setViewPortInPoints(float x, float y, float w, float h)
{
    // Converts design points to pixels by scaling and then shifting by the viewport origin, with
    // the casts truncating toward zero: under SHOW_ALL above, x = 10 gives 16.875 + 150 = 166.875,
    // so 166.
    glViewport(static_cast<GLint>(x * _scaleX + _viewPortRect.origin.x),
               static_cast<GLint>(y * _scaleY + _viewPortRect.origin.y), static_cast<GLsizei>(w * _scaleX),
               static_cast<GLsizei>(h * _scaleY));
}

void GLViewProtocol::setScissorInPoints(float x, float y, float w, float h)
{
    glScissor(static_cast<GLint>(x * _scaleX + _viewPortRect.origin.x),
              static_cast<GLint>(y * _scaleY + _viewPortRect.origin.y), static_cast<GLsizei>(w * _scaleX),
              static_cast<GLsizei>(h * _scaleY));
}

bool GLViewProtocol::isScissorEnabled() { return glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE; }

Rect GLViewProtocol::getScissorRect()
{
    GLfloat box[4] = {};
    glGetFloatv(GL_SCISSOR_BOX, box);
    // Inverts setScissorInPoints, but the earlier truncation is not undone: the 166 from the
    // example maps back to (166 - 150) / 1.6875, about 9.48 points.
    return Rect((box[0] - _viewPortRect.origin.x) / _scaleX, (box[1] - _viewPortRect.origin.y) / _scaleY,
                box[2] / _scaleX, box[3] / _scaleY);
}

// Touches

void GLViewProtocol::handleTouchesBegin(int num, intptr_t ids[], float xs[], float ys[])
{
    std::vector<Touch*> touches;
    for (int i = 0; i < num; ++i) {
        // A second begin for an id that is already down is skipped, so one finger never holds two
        // slots.
        if (touchIdReorderMap.count(ids[i]))
            continue;
        const int slot = takeUnusedIndex();
        // With every slot taken, the touch gets no map entry, so its later moves and ends are
        // dropped too.
        if (slot < 0)
            continue;
        // The slot holds the touch's one reference until the finger lifts.
        Touch* touch = new Touch();
        touchSlots[slot] = touch;
        // Converts pixels to design points, the inverse of the viewport mapping: under NO_BORDER
        // above, pixel y 0 gives (0 + 100) / 2 = 50, the top of the visible area.
        touch->setTouchInfo(slot, (xs[i] - _viewPortRect.origin.x) / _scaleX,
                            (ys[i] - _viewPortRect.origin.y) / _scaleY);
        touchIdReorderMap.emplace(ids[i], slot);
        touches.push_back(touch);
    }
    // Only touches that actually started are sent; a batch in which every touch was refused sends
    // nothing.
    dispatchTouches(EventTouch::EventCode::BEGAN, touches);
}

void GLViewProtocol::handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[])
{
    std::vector<Touch*> touches;
    for (int i = 0; i < num; ++i) {
        auto found = touchIdReorderMap.find(ids[i]);
        if (found == touchIdReorderMap.end())
            continue;
        Touch* touch = touchSlots[found->second];
        if (!touch)
            continue;
        touch->setTouchInfo(found->second, (xs[i] - _viewPortRect.origin.x) / _scaleX,
                            (ys[i] - _viewPortRect.origin.y) / _scaleY);
        touches.push_back(touch);
    }
    dispatchTouches(EventTouch::EventCode::MOVED, touches);
}

void GLViewProtocol::handleTouchesEnd(int num, intptr_t ids[], float xs[], float ys[])
{
    handleTouchesOfEndOrCancel(EventTouch::EventCode::ENDED, num, ids, xs, ys);
}

void GLViewProtocol::handleTouchesCancel(int num, intptr_t ids[], float xs[], float ys[])
{
    handleTouchesOfEndOrCancel(EventTouch::EventCode::CANCELLED, num, ids, xs, ys);
}

void GLViewProtocol::handleTouchesOfEndOrCancel(EventTouch::EventCode code, int num, intptr_t ids[], float xs[],
                                                float ys[])
{
    std::vector<Touch*> touches;
    for (int i = 0; i < num; ++i) {
        auto found = touchIdReorderMap.find(ids[i]);
        if (found == touchIdReorderMap.end())
            continue;
        // The slot, its bit and the map entry are cleared before dispatch, so the finger's slot is
        // already free while the ENDED or CANCELLED event is delivered.
        const int slot = found->second;
        Touch* touch = touchSlots[slot];
        touchSlots[slot] = nullptr;
        freeIndex(slot);
        touchIdReorderMap.erase(found);
        if (!touch)
            continue;
        touch->setTouchInfo(slot, (xs[i] - _viewPortRect.origin.x) / _scaleX,
                            (ys[i] - _viewPortRect.origin.y) / _scaleY);
        touches.push_back(touch);
    }
    // The release waits until after dispatch because the event carries unretained pointers.
    dispatchTouches(code, touches);
    // The slots' references; a listener that wants a touch longer retains it.
    for (Touch* touch : touches)
        touch->release();
}

} // namespace kiln
