#include "kiln/scene/main/Node.h"

#include "kiln/core/Log.h"
#include "kiln/core/ScriptSupport.h"
#include "kiln/core/StringUtils.h"
#include "kiln/render/GLProgramState.h"
#include "kiln/scene/actions/ActionManager.h"
#include "kiln/scene/input/EventDispatcher.h"
#include "kiln/scene/input/Touch.h"
#include "kiln/scene/main/Component.h"
#include "kiln/scene/main/Director.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <regex>
#include <vector>

namespace kiln {

namespace {

// Arrival numbers, handed out as children are added or reordered. Counted unsigned so that the
// count wraps instead of overflowing.
uint32_t orderOfArrivalCounter = 1;

int nextOrderOfArrival() { return static_cast<int>(orderOfArrivalCounter++); }

constexpr float kDegreesToRadians = 0.017453292f;

// The in-plane part of a node's transform: the upper-left 2 x 2 block (m0, m1, m4, m5) and the
// translation (x, y), from the sines and cosines of the two in-plane rotations (x and y start as the
// position, moved by the anchor when it is ignored). Shared by the cached transform and the visit's
// shortcut, so that both give the same numbers.
struct Planar {
    float m0, m1, m4, m5, x, y;
};

inline Planar planarTransform(float x, float y, float cx, float sx, float cy, float sy, float scaleX, float scaleY,
                              const Vec2& anchorInPoints, bool hasAnchor, bool needsSkew)
{
    const Vec2 a(anchorInPoints.x * scaleX, anchorInPoints.y * scaleY);
    // Move the anchor, not the lower-left corner, to the position.
    if (!needsSkew && hasAnchor) {
        x += sx * a.y - cy * a.x;
        y += -sy * a.x - cx * a.y;
    }
    return {cy * scaleX, sy * scaleX, -sx * scaleY, cx * scaleY, x, y};
}

// Four floats, one per lane; lane by lane in the order the scalar form would compute, so that the
// results are the scalar results.
using Lanes = float __attribute__((vector_size(16)));

// Node actions of the script-engine events.
enum ScriptNodeAction {
    kScriptOnEnter = 0,
    kScriptOnExit,
    kScriptOnEnterTransitionDidFinish,
    kScriptOnExitTransitionDidStart,
    kScriptCleanup
};

} // namespace

Node* Node::create()
{
    Node* node = new Node();
    if (!node->init()) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

bool Node::nodeComparisonLess(const Node* a, const Node* b)
{
    const int za = a->getLocalZOrder(), zb = b->getLocalZOrder();
    return za < zb || (za == zb && a->_orderOfArrival < b->_orderOfArrival);
}

Node::Node()
{
    Director* director = Director::getInstance();
    _scheduler = director->getScheduler();
    _scheduler->retain();
    _actionManager = director->getActionManager();
    _actionManager->retain();
    _eventDispatcher = director->getEventDispatcher();
    _eventDispatcher->retain();
    if (ScriptEngine* engine = ScriptEngineManager::existingEngine())
        _scriptType = engine->getScriptType();
}

Node::~Node()
{
    if (_userObject)
        _userObject->release();
    if (_glProgramState)
        _glProgramState->release();
    for (Node* child : _children)
        child->_parent = nullptr;

    removeAllComponents();
    delete _componentContainer;
    _componentContainer = nullptr;

    // The scheduler does not retain its targets: a node that goes while timers still name it (it
    // was removed without cleanup, say) must take them along. The action manager retains its
    // targets, so no action can name a node that is being destroyed.
    _scheduler->unscheduleAllForTarget(this);
    _scheduler->release();
    _actionManager->release();
    _eventDispatcher->removeEventListenersForTarget(this, false);
    _eventDispatcher->release();
}

std::string Node::getDescription() const { return StringUtils::format("<Node | Tag = %d", _tag); }

// Z orders

void Node::setLocalZOrder(int localZOrder)
{
    if (_localZOrder == localZOrder)
        return;
    // The parent is told first, so that it still sees the old order (a batch node skips an
    // unchanged one); its reorderChild stores the new order, and so does this.
    if (_parent)
        _parent->reorderChild(this, localZOrder);
    _localZOrder = localZOrder;
    // Listener priorities follow the drawing order.
    _eventDispatcher->setDirtyForNode(this);
}

void Node::setGlobalZOrder(float globalZOrder)
{
    if (_globalZOrder == globalZOrder)
        return;
    _globalZOrder = globalZOrder;
    _eventDispatcher->setDirtyForNode(this);
}

// Properties. Each setter changes nothing when the value is already stored.

void Node::setScaleX(float scaleX)
{
    if (_scaleX == scaleX)
        return;
    _scaleX = scaleX;
    markTransformDirty();
}

void Node::setScaleY(float scaleY)
{
    if (_scaleY == scaleY)
        return;
    _scaleY = scaleY;
    markTransformDirty();
}

void Node::setScaleZ(float scaleZ)
{
    if (_scaleZ == scaleZ)
        return;
    _scaleZ = scaleZ;
    markTransformDirty();
    updateExtraTransform();
}

void Node::setScale(float scale)
{
    if (_scaleX == scale && _scaleY == scale && _scaleZ == scale)
        return;
    _scaleX = _scaleY = _scaleZ = scale;
    markTransformDirty();
    updateExtraTransform();
}

void Node::setScale(float scaleX, float scaleY)
{
    if (_scaleX == scaleX && _scaleY == scaleY)
        return;
    _scaleX = scaleX;
    _scaleY = scaleY;
    markTransformDirty();
}

void Node::setPosition(const Vec2& position) { storePosition(position); }

void Node::getPosition(float* x, float* y) const
{
    *x = _position.x;
    *y = _position.y;
}

void Node::setNormalizedPosition(const Vec2& position)
{
    if (_normalizedPosition.equals(position))
        return;
    _normalizedPosition = position;
    _usingNormalizedPosition = true;
    markTransformDirty();
}

void Node::setPosition3D(const Vec3& position)
{
    // z alone does not mark the transform dirty: the transform of the last visit stays in use.
    if (_transformDeferred && position.z != _positionZ)
        getNodeToParentTransform();
    _positionZ = position.z;
    setPosition(Vec2(position.x, position.y));
}

void Node::setPositionZ(float positionZ)
{
    if (_positionZ == positionZ)
        return;
    markTransformDirty();
    _positionZ = positionZ;
    setGlobalZOrder(positionZ);
}

void Node::setSkewX(float skewX)
{
    if (_skewX == skewX)
        return;
    _skewX = skewX;
    markTransformDirty();
    updateExtraTransform();
}

void Node::setSkewY(float skewY)
{
    if (_skewY == skewY)
        return;
    _skewY = skewY;
    markTransformDirty();
    updateExtraTransform();
}

void Node::setAnchorPoint(const Vec2& anchorPoint)
{
    if (_anchorPoint.equals(anchorPoint))
        return;
    _anchorPoint = anchorPoint;
    _anchorPointInPoints = Vec2(_contentSize.width * anchorPoint.x, _contentSize.height * anchorPoint.y);
    markTransformDirty();
}

void Node::setContentSize(const Size& contentSize)
{
    if (_contentSize.equals(contentSize))
        return;
    _contentSize = contentSize;
    _anchorPointInPoints = Vec2(contentSize.width * _anchorPoint.x, contentSize.height * _anchorPoint.y);
    _contentSizeDirty = true;
    markTransformDirty();
}

void Node::setVisible(bool visible)
{
    if (_visible == visible)
        return;
    _visible = visible;
    if (visible)
        markTransformDirty();
}

void Node::setRotation(float rotation)
{
    if (_rotationZ_X == rotation)
        return;
    _rotationZ_X = _rotationZ_Y = rotation;
    markTransformDirty();
}

void Node::setRotation3D(const Vec3& rotation)
{
    if (_rotationX == rotation.x && _rotationY == rotation.y && _rotationZ_X == rotation.z)
        return;
    markTransformDirty();
    _rotationX = rotation.x;
    _rotationY = rotation.y;
    _rotationZ_X = _rotationZ_Y = rotation.z;
    updateExtraTransform();
}

void Node::setRotationSkewX(float rotationX)
{
    if (_rotationZ_X == rotationX)
        return;
    _rotationZ_X = rotationX;
    markTransformDirty();
}

void Node::setRotationSkewY(float rotationY)
{
    if (_rotationZ_Y == rotationY)
        return;
    _rotationZ_Y = rotationY;
    markTransformDirty();
}

void Node::setIgnoreAnchorPointForPosition(bool ignore)
{
    if (_ignoreAnchorPointForPosition == ignore)
        return;
    _ignoreAnchorPointForPosition = ignore;
    markTransformDirty();
}

void Node::setParent(Node* parent)
{
    _parent = parent;
    markTransformDirty();
}

void Node::setName(const std::string& name)
{
    _name = name;
    _hashOfName = std::hash<std::string>()(name);
}

void Node::setUserObject(Ref* userObject) { setRetained(_userObject, userObject); }

void Node::setGLProgramState(GLProgramState* glProgramState) { setRetained(_glProgramState, glProgramState); }

GLProgram* Node::getGLProgram() const { return _glProgramState ? _glProgramState->getGLProgram() : nullptr; }

void Node::setAdditionalTransform(const Mat4* additionalTransform)
{
    if (additionalTransform) {
        _additionalTransform = *additionalTransform;
        _useAdditionalTransform = true;
    } else {
        _useAdditionalTransform = false;
    }
    markTransformDirty();
    updateExtraTransform();
}

void Node::updateExtraTransform()
{
    _extraTransform = _skewX != 0.0f || _skewY != 0.0f || _rotationX != 0.0f || _rotationY != 0.0f || _scaleZ != 1.0f ||
                      _useAdditionalTransform;
}

void Node::setNodeToParentTransform(const Mat4& transform)
{
    // Any matrix at all: the visit multiplies it in full from now on.
    _extraTransform = true;
    _transform = transform;
    _transformDirty = false;
    _transformDeferred = false;
    _transformUpdated = true;
    _inverseDirty = true;
}

// Transforms

const Mat4& Node::getNodeToParentTransform() const
{
    if (!_transformDirty)
        return _transform;

    float x = _position.x, y = _position.y;
    const float z = _positionZ;
    if (_ignoreAnchorPointForPosition) {
        x += _anchorPointInPoints.x;
        y += _anchorPointInPoints.y;
    }

    // A positive angle turns clockwise: the sines take the negated angle.
    float cx = 1.0f, sx = 0.0f, cy = 1.0f, sy = 0.0f;
    if (_rotationZ_X != 0.0f || _rotationZ_Y != 0.0f) {
        cx = std::cos(_rotationZ_X * kDegreesToRadians);
        sx = std::sin(_rotationZ_X * -kDegreesToRadians);
        if (_rotationZ_Y == _rotationZ_X) {
            cy = cx;
            sy = sx;
        } else {
            cy = std::cos(_rotationZ_Y * kDegreesToRadians);
            sy = std::sin(_rotationZ_Y * -kDegreesToRadians);
        }
    }

    const bool needsSkew = _skewX != 0.0f || _skewY != 0.0f;
    const Vec2 a(_anchorPointInPoints.x * _scaleX, _anchorPointInPoints.y * _scaleY);
    const bool hasAnchor = !_anchorPointInPoints.equals(Vec2::ZERO);
    const Planar p =
        planarTransform(x, y, cx, sx, cy, sy, _scaleX, _scaleY, _anchorPointInPoints, hasAnchor, needsSkew);

    float* m = _transform.m;
    m[0] = p.m0;
    m[1] = p.m1;
    m[2] = 0.0f;
    m[3] = 0.0f;
    m[4] = p.m4;
    m[5] = p.m5;
    m[6] = 0.0f;
    m[7] = 0.0f;
    m[8] = 0.0f;
    m[9] = 0.0f;
    m[10] = _scaleZ;
    m[11] = 0.0f;
    m[12] = p.x;
    m[13] = p.y;
    m[14] = z;
    m[15] = 1.0f;

    // Rotations about the x and y axes turn about the anchor. Without them the two translations
    // cancel, so they are skipped.
    if (_rotationX != 0.0f || _rotationY != 0.0f) {
        const bool pivot = !_ignoreAnchorPointForPosition;
        if (pivot)
            _transform.translate(a.x, a.y, 0.0f);
        Mat4 rotation;
        if (_rotationY != 0.0f) {
            Mat4::createRotationY(_rotationY * kDegreesToRadians, &rotation);
            _transform.multiply(rotation);
        }
        if (_rotationX != 0.0f) {
            Mat4::createRotationX(_rotationX * kDegreesToRadians, &rotation);
            _transform.multiply(rotation);
        }
        if (pivot)
            _transform.translate(-a.x, -a.y, 0.0f);
    }

    if (needsSkew) {
        Mat4 skew;
        skew.m[1] = std::tan(_skewX * kDegreesToRadians);
        skew.m[4] = std::tan(_skewY * kDegreesToRadians);
        _transform.multiply(skew);
        if (hasAnchor) {
            const float ax = _anchorPointInPoints.x, ay = _anchorPointInPoints.y;
            m[12] += -m[4] * ay - m[0] * ax;
            m[13] += -m[5] * ay - m[1] * ax;
        }
    }

    if (_useAdditionalTransform)
        _transform.multiply(_additionalTransform);

    _transformDirty = false;
    _transformDeferred = false;
    return _transform;
}

AffineTransform Node::getNodeToParentAffineTransform() const
{
    AffineTransform t;
    affineTransformFromMat4(getNodeToParentTransform(), &t);
    return t;
}

const Mat4& Node::getParentToNodeTransform() const
{
    if (_inverseDirty) {
        _inverse = getNodeToParentTransform().getInversed();
        _inverseDirty = false;
    }
    return _inverse;
}

AffineTransform Node::getParentToNodeAffineTransform() const
{
    AffineTransform t;
    affineTransformFromMat4(getParentToNodeTransform(), &t);
    return t;
}

Mat4 Node::getNodeToWorldTransform() const
{
    Mat4 t = getNodeToParentTransform();
    for (const Node* p = _parent; p; p = p->getParent())
        Mat4::multiply(p->getNodeToParentTransform(), t, &t);
    return t;
}

AffineTransform Node::getNodeToWorldAffineTransform() const
{
    AffineTransform t = getNodeToParentAffineTransform();
    for (const Node* p = _parent; p; p = p->getParent())
        t = concatAffineTransforms(t, p->getNodeToParentAffineTransform());
    return t;
}

Mat4 Node::getWorldToNodeTransform() const { return getNodeToWorldTransform().getInversed(); }

AffineTransform Node::getWorldToNodeAffineTransform() const
{
    return invertAffineTransform(getNodeToWorldAffineTransform());
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const
{
    Vec3 p(worldPoint.x, worldPoint.y, 0.0f);
    getWorldToNodeTransform().transformPoint(&p);
    return Vec2(p.x, p.y);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const
{
    Vec3 p(nodePoint.x, nodePoint.y, 0.0f);
    getNodeToWorldTransform().transformPoint(&p);
    return Vec2(p.x, p.y);
}

Vec2 Node::convertTouchToNodeSpace(const Touch* touch) const { return convertToNodeSpace(touch->getLocation()); }

Rect Node::getBoundingBox() const
{
    const Rect rect(0.0f, 0.0f, _contentSize.width, _contentSize.height);
    return transformRectByAffine(rect, getNodeToParentAffineTransform());
}

inline void Node::multiplyPlanar(const Mat4& parentTransform, float m0, float m1, float m4, float m5, float x, float y,
                                 float z)
{
    // The transform's columns are (m0, m1, 0, 0), (m4, m5, 0, 0), (0, 0, 1, 0) and (x, y, z, 1): the
    // product's columns are those of the full product without the terms that multiply by its zeros.
    Lanes p[4];
    std::memcpy(p, parentTransform.m, sizeof p);
    const Lanes r[4] = {p[0] * m0 + p[1] * m1, p[0] * m4 + p[1] * m5, p[2], p[0] * x + p[1] * y + p[2] * z + p[3]};
    std::memcpy(_modelViewTransform.m, r, sizeof r);
}

uint32_t Node::processParentFlags(const Mat4& parentTransform, uint32_t parentFlags)
{
    uint32_t flags = parentFlags;
    if (_transformUpdated)
        flags |= FLAGS_TRANSFORM_DIRTY;
    if (_contentSizeDirty)
        flags |= FLAGS_CONTENT_SIZE_DIRTY;

    if (_usingNormalizedPosition && _parent && ((flags & FLAGS_CONTENT_SIZE_DIRTY) || _transformUpdated)) {
        const Size& size = _parent->getContentSize();
        _position = Vec2(_normalizedPosition.x * size.width, _normalizedPosition.y * size.height);
        markTransformDirty();
        flags |= FLAGS_TRANSFORM_DIRTY;
    }

    if (flags & (FLAGS_TRANSFORM_DIRTY | FLAGS_CONTENT_SIZE_DIRTY)) {
        if (_extraTransform) {
            Mat4::multiply(parentTransform, getNodeToParentTransform(), &_modelViewTransform);
        } else if (!_transformDirty || _rotationZ_X != 0.0f || _rotationZ_Y != 0.0f) {
            // A rotation's sines and cosines are worth keeping for the frames in which only the
            // parent moves.
            const float* m = getNodeToParentTransform().m;
            multiplyPlanar(parentTransform, m[0], m[1], m[4], m[5], m[12], m[13], m[14]);
        } else {
            // Unrotated: the transform costs less to work out again than to keep, so it is left to
            // the getters (it stays marked dirty) and the visit touches only the fields it comes from.
            float x = _position.x, y = _position.y;
            if (_ignoreAnchorPointForPosition) {
                x += _anchorPointInPoints.x;
                y += _anchorPointInPoints.y;
            }
            const Planar p = planarTransform(x, y, 1.0f, 0.0f, 1.0f, 0.0f, _scaleX, _scaleY, _anchorPointInPoints,
                                             !_anchorPointInPoints.equals(Vec2::ZERO), false);
            multiplyPlanar(parentTransform, p.m0, p.m1, p.m4, p.m5, p.x, p.y, _positionZ);
            _transformDeferred = true;
        }
    }

    _transformUpdated = false;
    _contentSizeDirty = false;
    return flags;
}

// Children

bool Node::canAdopt(const Node* child) const
{
    if (!child) {
        log("Node::addChild: the child is null");
        return false;
    }
    if (child->_parent) {
        log("Node::addChild: the child already has a parent");
        return false;
    }
    for (const Node* n = this; n; n = n->_parent) {
        if (n == child) {
            log("Node::addChild: a node cannot be its own descendant");
            return false;
        }
    }
    return true;
}

void Node::addChild(Node* child)
{
    if (canAdopt(child))
        addChildHelper(child, child->getLocalZOrder(), INVALID_TAG, child->_name, false);
}

void Node::addChild(Node* child, int localZOrder)
{
    if (canAdopt(child))
        addChildHelper(child, localZOrder, INVALID_TAG, child->_name, false);
}

void Node::addChild(Node* child, int localZOrder, int tag)
{
    if (canAdopt(child))
        addChildHelper(child, localZOrder, tag, std::string(), true);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name)
{
    if (canAdopt(child))
        addChildHelper(child, localZOrder, INVALID_TAG, name, false);
}

void Node::addChildHelper(Node* child, int localZOrder, int tag, const std::string& name, bool setTag)
{
    if (_children.empty())
        _children.reserve(4);
    _transformUpdated = true;
    _reorderChildDirty = true;
    _children.pushBack(child);
    child->storeLocalZOrder(localZOrder);
    if (setTag)
        child->setTag(tag);
    else
        child->setName(name);
    child->setParent(this);
    child->_orderOfArrival = nextOrderOfArrival();

    if (_running) {
        child->onEnter();
        if (_isTransitionFinished)
            child->onEnterTransitionDidFinish();
    }
    if (_cascadeColorEnabled)
        updateCascadeColor();
    if (_cascadeOpacityEnabled)
        updateCascadeOpacity();
}

Node* Node::getChildByTag(int tag) const
{
    for (Node* child : _children)
        if (child->_tag == tag)
            return child;
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const
{
    const size_t hash = std::hash<std::string>()(name);
    for (Node* child : _children)
        if (child->_hashOfName == hash && child->_name == name)
            return child;
    return nullptr;
}

void Node::removeFromParentAndCleanup(bool cleanup)
{
    if (_parent)
        _parent->removeChild(this, cleanup);
}

void Node::removeChild(Node* child, bool cleanup)
{
    if (_children.empty() || !child)
        return;
    const size_t index = _children.getIndex(child);
    if (index != Vector<Node*>::npos)
        detachChild(child, index, cleanup);
}

void Node::removeChildByTag(int tag, bool cleanup)
{
    if (Node* child = getChildByTag(tag))
        removeChild(child, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup)
{
    if (Node* child = getChildByName(name))
        removeChild(child, cleanup);
}

void Node::detachChild(Node* child, size_t index, bool doCleanup)
{
    // The child lives on until the end of the frame: a node may remove itself from inside its own
    // timer or callback and still be touched by the code that called it.
    child->retain();
    child->autorelease();

    if (_running) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (doCleanup)
        child->cleanup();
    child->setParent(nullptr);

    // The callbacks above may have moved the child within the list.
    if (index >= _children.size() || _children.at(index) != child)
        index = _children.getIndex(child);
    if (index != Vector<Node*>::npos)
        _children.erase(index);
}

void Node::removeAllChildrenWithCleanup(bool cleanup)
{
    if (_children.empty())
        return;
    // Walk a copy: the children's exit callbacks may change the list.
    const Vector<Node*> removed(_children);
    for (Node* child : removed) {
        if (child->_parent != this)
            continue;
        child->retain();
        child->autorelease();
        if (_running) {
            child->onExitTransitionDidStart();
            child->onExit();
        }
        if (cleanup)
            child->cleanup();
        child->setParent(nullptr);
    }
    // Children added meanwhile stay.
    for (size_t i = _children.size(); i-- > 0;)
        if (_children.at(i)->_parent != this)
            _children.erase(i);
}

void Node::reorderChild(Node* child, int localZOrder)
{
    assert(child && child->_parent == this);
    _reorderChildDirty = true;
    child->_orderOfArrival = nextOrderOfArrival();
    child->storeLocalZOrder(localZOrder);
}

void Node::sortAllChildren()
{
    if (!_reorderChildDirty)
        return;
    // Arrival numbers make the order total, but a stable sort keeps it so even when a batch node
    // sets equal ones.
    std::stable_sort(_children.begin(), _children.end(), nodeComparisonLess);
    _reorderChildDirty = false;
}

void Node::enumerateChildren(const std::string& pattern, const std::function<bool(Node*)>& callback) const
{
    const size_t n = pattern.size();
    if (n == 0 || !callback)
        return;

    size_t start = 0, length = n;
    bool recursive = false;
    if (n > 2 && pattern.compare(0, 2, "//") == 0) {
        recursive = true;
        start = 2;
        length -= 2;
    }
    bool parentLevel = false;
    if (n >= 4 && pattern.compare(n - 3, 3, "/..") == 0) {
        // "//.." and the like leave nothing to match.
        if (length <= 3)
            return;
        length -= 3;
        parentLevel = true;
    }
    std::string rest = pattern.substr(start, length);
    if (parentLevel)
        rest.insert(0, "[[:alnum:]]+/");

    // One expression per component, compiled once for the whole search. An empty component or one
    // that is not a valid expression matches nothing.
    std::vector<std::regex> components;
    size_t from = 0;
    while (true) {
        const size_t slash = rest.find('/', from);
        const std::string component = rest.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        if (component.empty())
            return;
        try {
            components.emplace_back(component, std::regex::ECMAScript);
        } catch (const std::regex_error&) {
            return;
        }
        if (slash == std::string::npos)
            break;
        from = slash + 1;
    }

    // True when the callback ended the search.
    struct Search {
        const std::vector<std::regex>& components;
        const std::function<bool(Node*)>& callback;

        bool byPattern(const Node* node, size_t level) const
        {
            const Vector<Node*>& children = node->getChildren();
            for (size_t i = 0; i < children.size(); ++i) {
                Node* child = children.at(i);
                if (!std::regex_match(child->_name, components[level]))
                    continue;
                if (level + 1 < components.size() ? byPattern(child, level + 1) : callback(child))
                    return true;
            }
            return false;
        }

        bool descendants(const Node* node) const
        {
            if (byPattern(node, 0))
                return true;
            const Vector<Node*>& children = node->getChildren();
            for (size_t i = 0; i < children.size(); ++i)
                if (descendants(children.at(i)))
                    return true;
            return false;
        }
    };
    const Search search{components, callback};
    if (recursive)
        search.descendants(this);
    else
        search.byPattern(this, 0);
}

// Life cycle

void Node::walkChildren(void (Node::*operation)(), bool enterAdded)
{
    if (_children.empty())
        return;
    // A copy keeps every child alive and the walk valid while callbacks add or remove children.
    const Vector<Node*> walked(_children);
    for (Node* child : walked) {
        // A child removed during the walk was exited (or not entered) by its removal; one removed
        // while this node was leaving the stage was not, and still leaves with the others.
        const bool detachedUnexited = operation == &Node::onExit && !child->_parent && child->_running;
        if (child->_parent == this || detachedUnexited)
            (child->*operation)();
    }
    // Children added while this node was entering missed their onEnter: the node was not yet
    // running when they came.
    if (enterAdded && _children != walked) {
        for (size_t i = 0; i < _children.size(); ++i) {
            Node* child = _children.at(i);
            if (!walked.contains(child) && !child->_running)
                child->onEnter();
        }
    }
}

void Node::onEnter()
{
    if (onEnterCallback)
        onEnterCallback();
    if (_scriptType == 2 && ScriptEngineManager::sendNodeEventGuarded(this, kScriptOnEnter))
        return;
    _isTransitionFinished = false;
    walkChildren(&Node::onEnter, true);
    resume();
    _running = true;
    if (_scriptType == 1)
        ScriptEngineManager::sendNodeEvent(this, kScriptOnEnter);
}

void Node::onEnterTransitionDidFinish()
{
    if (onEnterTransitionDidFinishCallback)
        onEnterTransitionDidFinishCallback();
    if (_scriptType == 2 && ScriptEngineManager::sendNodeEventGuarded(this, kScriptOnEnterTransitionDidFinish))
        return;
    _isTransitionFinished = true;
    walkChildren(&Node::onEnterTransitionDidFinish, false);
    if (_scriptType == 1)
        ScriptEngineManager::sendNodeEvent(this, kScriptOnEnterTransitionDidFinish);
}

void Node::onExitTransitionDidStart()
{
    if (onExitTransitionDidStartCallback)
        onExitTransitionDidStartCallback();
    if (_scriptType == 2 && ScriptEngineManager::sendNodeEventGuarded(this, kScriptOnExitTransitionDidStart))
        return;
    walkChildren(&Node::onExitTransitionDidStart, false);
    if (_scriptType == 1)
        ScriptEngineManager::sendNodeEvent(this, kScriptOnExitTransitionDidStart);
}

void Node::onExit()
{
    if (onExitCallback)
        onExitCallback();
    if (_scriptType == 2 && ScriptEngineManager::sendNodeEventGuarded(this, kScriptOnExit))
        return;
    pause();
    _running = false;
    walkChildren(&Node::onExit, false);
    if (_scriptType == 1)
        ScriptEngineManager::sendNodeEvent(this, kScriptOnExit);
}

void Node::cleanup()
{
    _actionManager->removeAllActionsFromTarget(this);
    _scheduler->unscheduleAllForTarget(this);
    if (_scriptType != 0)
        ScriptEngineManager::sendNodeEvent(this, kScriptCleanup);
    walkChildren(&Node::cleanup, false);
}

// Drawing

void Node::draw(Renderer*, const Mat4&, uint32_t) {}

void Node::draw() { draw(Director::getInstance()->getRenderer(), _modelViewTransform, FLAGS_TRANSFORM_DIRTY); }

void Node::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!_visible)
        return;
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);

    // A leaf's draw gets its model-view matrix as an argument; the director's stack carries it
    // only to the children, so a leaf (the common case: sprites) spares the push and the pop.
    if (_children.empty()) {
        draw(renderer, _modelViewTransform, flags);
        return;
    }

    Director* director = Director::getInstance();
    director->pushMatrix(Director::MatrixStackType::MODELVIEW, _modelViewTransform);

    sortAllChildren();
    size_t i = 0;
    for (; i < _children.size(); ++i) {
        Node* child = _children.at(i);
        if (child->_localZOrder >= 0)
            break;
        prefetchChildren(i);
        child->visit(renderer, _modelViewTransform, flags);
    }
    draw(renderer, _modelViewTransform, flags);
    for (; i < _children.size(); ++i) {
        prefetchChildren(i);
        _children.at(i)->visit(renderer, _modelViewTransform, flags);
    }

    director->popMatrix(Director::MatrixStackType::MODELVIEW);
}

void Node::prefetchChildren(size_t index) const
{
    // The fields the visit uses lead the node, up to the model-view matrix: they are fetched for
    // the child 2 x kPrefetchDistance places ahead. The lines a subclass's draw reads are named in
    // those first lines, so they are fetched later, kPrefetchDistance places ahead, when the first
    // lines have arrived.
    const size_t count = _children.size();
    if (index + 2 * kPrefetchDistance < count) {
        const Node* ahead = _children.at(index + 2 * kPrefetchDistance);
        const char* first = reinterpret_cast<const char*>(ahead);
        const char* last = reinterpret_cast<const char*>(&ahead->_modelViewTransform + 1);
        for (const char* line = first; line < last; line += 64)
            __builtin_prefetch(line);
    }
    if (index + kPrefetchDistance < count) {
        const Node* child = _children.at(index + kPrefetchDistance);
        const char* drawData = reinterpret_cast<const char*>(child) + size_t(child->_drawDataLine) * 64;
        for (unsigned line = 0; line < child->_drawDataLines; ++line)
            __builtin_prefetch(drawData + line * 64);
    }
}

void Node::visit()
{
    Director* director = Director::getInstance();
    visit(director->getRenderer(), director->getMatrix(Director::MatrixStackType::MODELVIEW), FLAGS_TRANSFORM_DIRTY);
}

Scene* Node::getScene() const { return _parent ? _parent->getScene() : nullptr; }

void Node::updateTransform()
{
    for (size_t i = 0; i < _children.size(); ++i)
        _children.at(i)->updateTransform();
}

// The director's objects

void Node::setEventDispatcher(EventDispatcher* dispatcher)
{
    if (!dispatcher || dispatcher == _eventDispatcher)
        return;
    _eventDispatcher->removeEventListenersForTarget(this, false);
    dispatcher->retain();
    _eventDispatcher->release();
    _eventDispatcher = dispatcher;
}

void Node::setActionManager(ActionManager* actionManager)
{
    if (!actionManager || actionManager == _actionManager)
        return;
    _actionManager->removeAllActionsFromTarget(this);
    actionManager->retain();
    _actionManager->release();
    _actionManager = actionManager;
}

void Node::setScheduler(Scheduler* scheduler)
{
    if (!scheduler || scheduler == _scheduler)
        return;
    _scheduler->unscheduleAllForTarget(this);
    scheduler->retain();
    _scheduler->release();
    _scheduler = scheduler;
}

Action* Node::runAction(Action* action)
{
    _actionManager->addAction(action, this, !_running);
    return action;
}

void Node::stopAllActions() { _actionManager->removeAllActionsFromTarget(this); }

void Node::schedule(TimerSelector selector) { scheduleWithInterval(selector, 0.0f); }

void Node::scheduleWithInterval(TimerSelector selector, float interval)
{
    _scheduler->schedule(selector, this, interval, kRepeatForever, 0.0f, !_running);
}

void Node::unschedule(TimerSelector selector)
{
    if (selector)
        _scheduler->unschedule(selector, this);
}

void Node::unscheduleUpdate() { _scheduler->unscheduleUpdate(this); }

void Node::resume()
{
    _scheduler->resumeTarget(this);
    _actionManager->resumeTarget(this);
    _eventDispatcher->resumeEventListenersForTarget(this, false);
}

void Node::pause()
{
    _scheduler->pauseTarget(this);
    _actionManager->pauseTarget(this);
    _eventDispatcher->pauseEventListenersForTarget(this, false);
}

void Node::update(float delta)
{
    if (_componentContainer && !_componentContainer->isEmpty())
        _componentContainer->updateAll(delta);
}

// Components

bool Node::addComponent(Component* component)
{
    if (!_componentContainer)
        _componentContainer = new ComponentContainer(this);
    return _componentContainer->add(component);
}

bool Node::removeComponent(const std::string& name)
{
    return _componentContainer ? _componentContainer->remove(name) : false;
}

void Node::removeAllComponents()
{
    if (_componentContainer)
        _componentContainer->removeAll();
}

// Colour and opacity

void Node::setOpacity(uint8_t opacity)
{
    _displayedOpacity = _realOpacity = opacity;
    updateCascadeOpacity();
}

void Node::updateDisplayedOpacity(uint8_t parentOpacity)
{
    _displayedOpacity = static_cast<uint8_t>(_realOpacity * parentOpacity / 255.0);
    updateColor();
    if (_cascadeOpacityEnabled)
        for (size_t i = 0; i < _children.size(); ++i)
            _children.at(i)->updateDisplayedOpacity(_displayedOpacity);
}

void Node::setCascadeOpacityEnabled(bool enabled)
{
    if (_cascadeOpacityEnabled == enabled)
        return;
    _cascadeOpacityEnabled = enabled;
    if (enabled)
        updateCascadeOpacity();
    else
        disableCascadeOpacity();
}

void Node::updateCascadeOpacity()
{
    uint8_t parentOpacity = 255;
    if (_parent && _parent->isCascadeOpacityEnabled())
        parentOpacity = _parent->getDisplayedOpacity();
    updateDisplayedOpacity(parentOpacity);
}

void Node::disableCascadeOpacity()
{
    _displayedOpacity = _realOpacity;
    for (size_t i = 0; i < _children.size(); ++i)
        _children.at(i)->updateDisplayedOpacity(255);
}

void Node::setColor(const Color3B& color)
{
    _displayedColor = _realColor = color;
    updateCascadeColor();
}

void Node::updateDisplayedColor(const Color3B& parentColor)
{
    _displayedColor.r = static_cast<uint8_t>(_realColor.r * parentColor.r / 255.0);
    _displayedColor.g = static_cast<uint8_t>(_realColor.g * parentColor.g / 255.0);
    _displayedColor.b = static_cast<uint8_t>(_realColor.b * parentColor.b / 255.0);
    updateColor();
    if (_cascadeColorEnabled)
        for (size_t i = 0; i < _children.size(); ++i)
            _children.at(i)->updateDisplayedColor(_displayedColor);
}

void Node::setCascadeColorEnabled(bool enabled)
{
    if (_cascadeColorEnabled == enabled)
        return;
    _cascadeColorEnabled = enabled;
    if (enabled)
        updateCascadeColor();
    else
        disableCascadeColor();
}

void Node::updateCascadeColor()
{
    Color3B parentColor = Color3B::WHITE;
    if (_parent && _parent->isCascadeColorEnabled())
        parentColor = _parent->getDisplayedColor();
    updateDisplayedColor(parentColor);
}

void Node::disableCascadeColor()
{
    for (size_t i = 0; i < _children.size(); ++i)
        _children.at(i)->updateDisplayedColor(Color3B::WHITE);
}

} // namespace kiln
