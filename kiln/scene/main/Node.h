// The element of the scene graph: a transform from its own space to its parent's, an ordered list
// of children, a colour and opacity that can cascade to them, and a life cycle through which a
// subtree enters and leaves the running scene together with its timers, actions and listeners.
#pragma once

#include "kiln/core/AffineTransform.h"
#include "kiln/core/Color.h"
#include "kiln/core/Geometry.h"
#include "kiln/core/Mat4.h"
#include "kiln/core/Ref.h"
#include "kiln/core/Scheduler.h"
#include "kiln/core/Vector.h"

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>

namespace kiln {

class Action;
class ActionManager;
class Component;
class ComponentContainer;
class EventDispatcher;
class GLProgram;
class GLProgramState;
class Renderer;
class Scene;
class Touch;

class Node : public Ref {
public:
    // Visit flags passed from parent to child: a transform on the path from the root changed, or
    // a content size did.
    enum : uint32_t { FLAGS_TRANSFORM_DIRTY = 1, FLAGS_CONTENT_SIZE_DIRTY = 2 };
    static constexpr int INVALID_TAG = -1;

    static Node* create();

    // Sibling order: local Z order, then arrival.
    static bool nodeComparisonLess(const Node* a, const Node* b);

    ~Node() override;

    virtual std::string getDescription() const;

    // Z orders.
    virtual void setLocalZOrder(int localZOrder);
    virtual void setLocalZOrderAlias(int localZOrder) { setLocalZOrder(localZOrder); }
    virtual void storeLocalZOrder(int localZOrder) { _localZOrder = localZOrder; }
    virtual int getLocalZOrder() const { return _localZOrder; }
    virtual int getLocalZOrderAlias() const { return getLocalZOrder(); }
    virtual void setGlobalZOrder(float globalZOrder);
    virtual float getGlobalZOrder() const { return _globalZOrder; }

    // Scales.
    virtual void setScaleX(float scaleX);
    virtual float getScaleX() const { return _scaleX; }
    virtual void setScaleY(float scaleY);
    virtual float getScaleY() const { return _scaleY; }
    virtual void setScaleZ(float scaleZ);
    virtual float getScaleZ() const { return _scaleZ; }
    virtual void setScale(float scale);
    virtual float getScale() const { return _scaleX; }
    virtual void setScale(float scaleX, float scaleY);

    // Position, in points in the parent's space.
    virtual void setPosition(const Vec2& position);
    virtual void setNormalizedPosition(const Vec2& position);
    virtual const Vec2& getPosition() const { return _position; }
    virtual const Vec2& getNormalizedPosition() const { return _normalizedPosition; }
    virtual void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    virtual void getPosition(float* x, float* y) const;
    virtual void setPositionX(float x) { setPosition(Vec2(x, _position.y)); }
    virtual float getPositionX() const { return _position.x; }
    virtual void setPositionY(float y) { setPosition(Vec2(_position.x, y)); }
    virtual float getPositionY() const { return _position.y; }
    virtual void setPosition3D(const Vec3& position);
    virtual Vec3 getPosition3D() const { return Vec3(_position.x, _position.y, _positionZ); }
    virtual void setPositionZ(float positionZ);
    virtual void setPositionZAlias(float positionZ) { setPositionZ(positionZ); }
    virtual float getPositionZ() const { return _positionZ; }
    virtual float getPositionZAlias() const { return getPositionZ(); }

    // Skews, in degrees.
    virtual void setSkewX(float skewX);
    virtual float getSkewX() const { return _skewX; }
    virtual void setSkewY(float skewY);
    virtual float getSkewY() const { return _skewY; }

    // Anchor, as a fraction of the content size, and content size in points.
    virtual void setAnchorPoint(const Vec2& anchorPoint);
    virtual const Vec2& getAnchorPoint() const { return _anchorPoint; }
    virtual const Vec2& getAnchorPointInPoints() const { return _anchorPointInPoints; }
    virtual void setContentSize(const Size& contentSize);
    virtual const Size& getContentSize() const { return _contentSize; }

    virtual void setVisible(bool visible);
    virtual bool isVisible() const { return _visible; }

    // Rotations, in degrees; a positive angle turns clockwise.
    virtual void setRotation(float rotation);
    virtual float getRotation() const { return _rotationZ_X; }
    virtual void setRotation3D(const Vec3& rotation);
    virtual Vec3 getRotation3D() const { return Vec3(_rotationX, _rotationY, _rotationZ_X); }
    virtual void setRotationSkewX(float rotationX);
    virtual void setRotationSkewXAlias(float rotationX) { setRotationSkewX(rotationX); }
    virtual float getRotationSkewX() const { return _rotationZ_X; }
    virtual float getRotationSkewXAlias() const { return getRotationSkewX(); }
    virtual void setRotationSkewY(float rotationY);
    virtual void setRotationSkewYAlias(float rotationY) { setRotationSkewY(rotationY); }
    virtual float getRotationSkewY() const { return _rotationZ_Y; }
    virtual float getRotationSkewYAlias() const { return getRotationSkewY(); }

    // Set, the position places the node's lower-left corner instead of its anchor.
    virtual void setIgnoreAnchorPointForPosition(bool ignore);
    virtual bool isIgnoreAnchorPointForPosition() const { return _ignoreAnchorPointForPosition; }

    // Children. A null child, a child that already has a parent, this node itself and any of its
    // ancestors are refused.
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    virtual Node* getChildByTag(int tag) const;
    virtual Node* getChildByName(const std::string& name) const;
    // Calls callback for every child the pattern matches until it returns true. Each component of
    // the pattern (split at "/") is a regular expression matched against a whole name; "//" in
    // front searches the whole subtree and "/.." at the end names the parents of the matches.
    virtual void enumerateChildren(const std::string& pattern, const std::function<bool(Node*)>& callback) const;
    virtual const Vector<Node*>& getChildren() const { return _children; }
    virtual Vector<Node*>& getChildren() { return _children; }
    virtual ssize_t getChildrenCount() const { return static_cast<ssize_t>(_children.size()); }

    virtual void setParent(Node* parent);
    virtual Node* getParent() const { return _parent; }

    virtual void removeFromParent() { removeFromParentAndCleanup(true); }
    virtual void removeFromParentAndCleanup(bool cleanup);
    virtual void removeChild(Node* child, bool cleanup = true);
    virtual void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeChildByName(const std::string& name, bool cleanup = true);
    virtual void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    virtual void reorderChild(Node* child, int localZOrder);
    virtual void sortAllChildren();

    virtual int getTag() const { return _tag; }
    virtual void setTag(int tag) { _tag = tag; }
    virtual std::string getName() const { return _name; }
    virtual void setName(const std::string& name);
    virtual void* getUserData() const { return _userData; }
    virtual void setUserData(void* userData) { _userData = userData; }
    virtual Ref* getUserObject() const { return _userObject; }
    // Retained.
    virtual void setUserObject(Ref* userObject);

    // Life cycle.
    virtual bool isRunning() const { return _running; }
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExit();
    virtual void onExitTransitionDidStart();
    // Stops the actions and timers of this node and its subtree.
    virtual void cleanup();

    // Drawing: draw queues the node's render commands; the base node has none. The visit pushes
    // the node's model-view matrix on the director's stack while its children are visited; a leaf's
    // draw gets it only as its argument.
    virtual void draw(Renderer* renderer, const Mat4& transform, uint32_t flags);
    virtual void draw();
    virtual void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    virtual void visit();

    // The scene this node is in, or null.
    virtual Scene* getScene() const;

    // The content rectangle in the parent's space.
    virtual Rect getBoundingBox() const;
    virtual Rect getBoundingBoxAlias() const { return getBoundingBox(); }

    // The director's objects unless replaced; each is retained.
    virtual void setEventDispatcher(EventDispatcher* dispatcher);
    virtual EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }
    virtual void setActionManager(ActionManager* actionManager);
    virtual ActionManager* getActionManager() const { return _actionManager; }
    virtual void setScheduler(Scheduler* scheduler);
    virtual Scheduler* getScheduler() const { return _scheduler; }

    // The per-frame step; steps the components when there are any.
    virtual void update(float delta);
    virtual void updateTransform();

    // Transforms.
    virtual const Mat4& getNodeToParentTransform() const;
    virtual AffineTransform getNodeToParentAffineTransform() const;
    // Uses the given matrix until the next property change.
    virtual void setNodeToParentTransform(const Mat4& transform);
    virtual AffineTransform getNodeToParentAffineTransformAlias() const { return getNodeToParentAffineTransform(); }
    virtual const Mat4& getParentToNodeTransform() const;
    virtual AffineTransform getParentToNodeAffineTransform() const;
    virtual AffineTransform getParentToNodeAffineTransformAlias() const { return getParentToNodeAffineTransform(); }
    virtual Mat4 getNodeToWorldTransform() const;
    virtual AffineTransform getNodeToWorldAffineTransform() const;
    virtual AffineTransform getNodeToWorldAffineTransformAlias() const { return getNodeToWorldAffineTransform(); }
    virtual Mat4 getWorldToNodeTransform() const;
    virtual AffineTransform getWorldToNodeAffineTransform() const;
    virtual AffineTransform getWorldToNodeAffineTransformAlias() const { return getWorldToNodeAffineTransform(); }

    // Components: made on the first addComponent.
    virtual bool addComponent(Component* component);
    virtual bool removeComponent(const std::string& name);
    virtual void removeAllComponents();

    // Colour and opacity: the real values, and the displayed values after the cascade.
    virtual uint8_t getOpacity() const { return _realOpacity; }
    virtual uint8_t getDisplayedOpacity() const { return _displayedOpacity; }
    virtual void setOpacity(uint8_t opacity);
    virtual void updateDisplayedOpacity(uint8_t parentOpacity);
    virtual bool isCascadeOpacityEnabled() const { return _cascadeOpacityEnabled; }
    virtual void setCascadeOpacityEnabled(bool enabled);
    virtual const Color3B& getColor() const { return _realColor; }
    virtual const Color3B& getDisplayedColor() const { return _displayedColor; }
    virtual void setColor(const Color3B& color);
    virtual void updateDisplayedColor(const Color3B& parentColor);
    virtual bool isCascadeColorEnabled() const { return _cascadeColorEnabled; }
    virtual void setCascadeColorEnabled(bool enabled);
    virtual void setOpacityModifyRGB(bool) {}
    virtual bool isOpacityModifyRGB() const { return false; }

    // The second phase of creation.
    virtual bool init() { return true; }

    virtual void updateCascadeOpacity();
    virtual void disableCascadeOpacity();
    virtual void updateCascadeColor();
    virtual void disableCascadeColor();
    // Called whenever the displayed colour or opacity was recomputed.
    virtual void updateColor() {}

    // Not virtual from here on.

    // An extra matrix applied after the built transform; null removes it.
    void setAdditionalTransform(const Mat4* additionalTransform);
    // Parent model-view times node-to-parent transform, as of the last visit.
    const Mat4& getModelViewTransform() const { return _modelViewTransform; }
    void setOrderOfArrival(int orderOfArrival) { _orderOfArrival = orderOfArrival; }

    // The shader program state the node's draw uses (retained), or null; and its program.
    GLProgramState* getGLProgramState() const { return _glProgramState; }
    void setGLProgramState(GLProgramState* glProgramState);
    GLProgram* getGLProgram() const;
    int getOrderOfArrival() const { return _orderOfArrival; }

    // Coordinate conversions, in points.
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    Vec2 convertTouchToNodeSpace(const Touch* touch) const;

    // Actions and timers through the node's action manager and scheduler. A node that is not
    // running registers them paused; onEnter resumes them.
    Action* runAction(Action* action);
    void stopAllActions();
    void schedule(TimerSelector selector);
    void scheduleWithInterval(TimerSelector selector, float interval);
    void unschedule(TimerSelector selector);
    void unscheduleUpdate();
    // Pause or resume the node's timers, actions and listeners (not those of its children).
    void resume();
    void pause();
    void resumeSchedulerAndActions() { resume(); }
    void pauseSchedulerAndActions() { pause(); }

protected:
    Node();

    // Computes the flags for this node's subtree and refreshes its model-view matrix.
    uint32_t processParentFlags(const Mat4& parentTransform, uint32_t parentFlags);
    void markTransformDirty()
    {
        _transformDirty = _inverseDirty = true;
        _transformUpdated = true;
        _transformDeferred = false;
    }
    // Sets _extraTransform from the fields it sums up; after any of them changes.
    void updateExtraTransform();
    // What setPosition does, for overrides that add to it.
    void storePosition(const Vec2& position)
    {
        if (_position.equals(position))
            return;
        _position = position;
        markTransformDirty();
        _usingNormalizedPosition = false;
    }

    // Layout: what a frame touches for a node that moves (its setters, the visit and the transform)
    // fills the first two cache lines of the object with its header, the model-view matrix the
    // third; nodes are allocated on cache-line boundaries (the matrix's alignment). The rest of a
    // node is read only when something rarer happens.
    int _localZOrder = 0;
    float _globalZOrder = 0.0f;
    bool _visible = true;
    bool _transformUpdated = true;
    // The cache is rebuilt by the const getters.
    mutable bool _transformDirty = true;
    mutable bool _inverseDirty = true;
    bool _contentSizeDirty = false;
    bool _usingNormalizedPosition = false;
    bool _ignoreAnchorPointForPosition = false;
    // The last visit worked the model-view out from the fields without keeping the transform,
    // which stays marked dirty; a change that does not mark it (setPosition3D's z) keeps it first.
    mutable bool _transformDeferred = false;
    // The transform has more than a position, an anchor, x and y scales and an in-plane rotation: a
    // skew, a rotation about the x or y axis, a z scale other than 1, an additional transform, or it
    // was once set whole.
    bool _extraTransform = false;
    // A drawing subclass's flags, kept beside the transform's so that a setter which marks both
    // touches one cache line (a sprite's: its quad, and its children's quads, must be rebuilt).
    bool _quadDirty = false;
    bool _quadsDirtyRecursively = false;
    // Where a subclass keeps what its draw reads every frame (the first cache line, counted from the
    // start of the object, and the number of lines), for the parent's visit to fetch ahead.
    uint8_t _drawDataLine = 0;
    uint8_t _drawDataLines = 0;
    float _positionZ = 0.0f;
    Vec2 _position;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    Vec2 _anchorPointInPoints;
    Size _contentSize;
    float _rotationZ_X = 0.0f;
    float _rotationZ_Y = 0.0f;
    Vector<Node*> _children;
    GLProgramState* _glProgramState = nullptr;
    alignas(64) Mat4 _modelViewTransform;

    float _scaleZ = 1.0f;
    float _skewX = 0.0f;
    float _skewY = 0.0f;
    float _rotationX = 0.0f;
    float _rotationY = 0.0f;
    bool _useAdditionalTransform = false;
    bool _reorderChildDirty = false;
    Vec2 _normalizedPosition;
    Vec2 _anchorPoint;
    mutable Mat4 _transform;
    mutable Mat4 _inverse;
    Mat4 _additionalTransform;

    Node* _parent = nullptr;
    int _tag = INVALID_TAG;
    std::string _name;
    size_t _hashOfName = 0;
    void* _userData = nullptr;
    Ref* _userObject = nullptr;
    int _orderOfArrival = 0;

    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    EventDispatcher* _eventDispatcher = nullptr;

    bool _running = false;
    bool _isTransitionFinished = false;
    int _scriptType = 0;
    ComponentContainer* _componentContainer = nullptr;

    uint8_t _displayedOpacity = 255;
    uint8_t _realOpacity = 255;
    Color3B _displayedColor = Color3B::WHITE;
    Color3B _realColor = Color3B::WHITE;
    bool _cascadeColorEnabled = false;
    bool _cascadeOpacityEnabled = false;

public:
    // Optional hooks that the life-cycle operations of the same name call first.
    std::function<void()> onEnterCallback;
    std::function<void()> onExitCallback;
    std::function<void()> onEnterTransitionDidFinishCallback;
    std::function<void()> onExitTransitionDidStartCallback;

private:
    // Children are visited one after another but live apart in memory: while one is visited, those
    // a few places ahead are fetched into the cache.
    static constexpr size_t kPrefetchDistance = 4;
    void prefetchChildren(size_t index) const;
    // The model-view matrix of a node whose transform is a position, an anchor, x and y scales and
    // an in-plane rotation, from the parent's without the 4 x 4 product's terms that are zero.
    void multiplyPlanar(const Mat4& parentTransform, float m0, float m1, float m4, float m5, float x, float y, float z);
    void addChildHelper(Node* child, int localZOrder, int tag, const std::string& name, bool setTag);
    void detachChild(Node* child, size_t index, bool doCleanup);
    bool canAdopt(const Node* child) const;
    // Runs a life-cycle operation on every child, safe against callbacks that change the list.
    void walkChildren(void (Node::*operation)(), bool enterAdded);
};

} // namespace kiln
