// Nodes: defaults, the node-to-parent transform and its caches, coordinate conversions, cascading
// opacity and colour, and the visit order.
#include "kiln/core/Scheduler.h"
#include "kiln/scene/actions/Action.h"
#include "kiln/scene/actions/ActionManager.h"
#include "kiln/scene/input/EventDispatcher.h"
#include "kiln/scene/main/Component.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/main/Node.h"
#include "kiln/scene/main/Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

using namespace kiln;

namespace {

// A log shared by every Spy. SetUp clears it, so each test sees only its own entries.
std::vector<std::string> events;

// A node that logs its draws and life cycle as "<name>.<call>".
class Spy : public Node {
public:
    // Built like Node::create: new, then name, then autorelease. The current pool holds the only
    // reference until a parent or a retain adds another.
    static Spy* create(const std::string& name)
    {
        auto* node = new Spy();
        node->setName(name);
        node->autorelease();
        return node;
    }
    // Logging in the destructor lets a test see when a node is actually freed, for example after
    // endFrame.
    ~Spy() override { events.push_back(getName() + ".destroyed"); }

    // Keeps the flags of the latest visit, which VisitFlagsAndInvisibleSubtrees reads back.
    void draw(Renderer*, const Mat4&, uint32_t flags) override
    {
        events.push_back(getName() + ".draw");
        lastFlags = flags;
    }
    // Each life-cycle override logs before calling Node's version. LifeCycleOrder shows that this
    // puts a parent's entry ahead of its children's.
    void onEnter() override
    {
        events.push_back(getName() + ".onEnter");
        Node::onEnter();
    }
    void onEnterTransitionDidFinish() override
    {
        events.push_back(getName() + ".onEnterTransitionDidFinish");
        Node::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override
    {
        events.push_back(getName() + ".onExitTransitionDidStart");
        Node::onExitTransitionDidStart();
    }
    void onExit() override
    {
        events.push_back(getName() + ".onExit");
        Node::onExit();
    }
    void cleanup() override
    {
        events.push_back(getName() + ".cleanup");
        Node::cleanup();
    }
    // Only counts the calls and does not call Node::updateColor.
    void updateColor() override { ++colorUpdates; }

    // The selector that tests schedule. onTick lets a test act from inside the timer callback.
    void tick(float)
    {
        events.push_back(getName() + ".tick");
        if (onTick)
            onTick(this);
    }

    std::function<void(Spy*)> onTick;
    uint32_t lastFlags = 0;
    int colorUpdates = 0;
};

// A 1000 s interval action whose update does nothing. It stays running for the length of any test
// without changing the node.
class Forever : public ActionInterval {
public:
    static Forever* create()
    {
        auto* action = new Forever();
        action->initWithDuration(1000.0f);
        action->autorelease();
        return action;
    }
    // Forever has no state of its own, so clone and reverse both just make a new one.
    Forever* clone() const override { return create(); }
    Forever* reverse() const override { return create(); }
    void update(float) override {}
};

class NodeTest : public ::testing::Test {
protected:
    void SetUp() override { events.clear(); }
    // Autoreleased nodes from one test are freed before the next test runs. The next SetUp clears
    // their "destroyed" entries.
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }

    // Ends the frame: whatever was only autoreleased goes.
    static void endFrame() { PoolManager::getInstance()->getCurrentPool()->clear(); }

    // Treats p as a point with z of 0, transforms it by m with translation included, and drops z.
    static Vec2 apply(const Mat4& m, const Vec2& p)
    {
        Vec3 v(p.x, p.y, 0.0f);
        m.transformPoint(&v);
        return Vec2(v.x, v.y);
    }
};

void expectNear(const Vec2& actual, const Vec2& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

void expectNear(const Mat4& actual, const Mat4& expected, float tolerance = 1e-4f)
{
    // Compares all 16 elements and reports the index of any that differ.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
}

// Transform

TEST_F(NodeTest, NewNodeDefaults)
{
    Node* node = Node::create();
    EXPECT_EQ(node->getTag(), -1);
    EXPECT_EQ(node->getScale(), 1.0f);
    EXPECT_EQ(node->getAnchorPoint(), Vec2::ZERO);
    EXPECT_EQ(node->getContentSize(), Size::ZERO);
    EXPECT_TRUE(node->isVisible());
    EXPECT_EQ(node->getOpacity(), 255);
    EXPECT_EQ(node->getColor(), Color3B::WHITE);
    EXPECT_EQ(node->getDescription(), "<Node | Tag = -1");
    // The first visit computes the model-view matrix.
    Mat4 parent;
    // Worked: the parent translation (5,6) plus the node position (1,2) puts the node's origin at
    // (6,8).
    Mat4::createTranslation(5, 6, 0, &parent);
    node->setPosition(1, 2);
    node->visit(nullptr, parent, 0);
    expectNear(apply(node->getModelViewTransform(), Vec2::ZERO), Vec2(6, 8));
}

TEST_F(NodeTest, NodeToParentTransformTable)
{
    struct Row {
        const char* what;
        Vec2 anchor;
        Size size;
        Vec2 position;
        float scaleX, scaleY, rotation, skewX, skewY;
        bool ignoreAnchor;
        Vec2 nodePoint, parentPoint;
    };
    // Worked rows. An anchor of (0.5,0.5) on 100x50 is (50,25) in points, so at position (10,10)
    // the corner (0,0) lands at (-40,-15). Rotation 90 takes (1,0) to (0,-1). For the scale row,
    // (100,50) minus the anchor (50,25) is (50,25), which scaled by (2,3) gives (100,75).
    const Row rows[] = {
        {"anchor centre: lower-left corner",
         {0.5f, 0.5f},
         {100, 50},
         {10, 10},
         1,
         1,
         0,
         0,
         0,
         false,
         {0, 0},
         {-40, -15}},
        {"ignored anchor", {0.5f, 0.5f}, {100, 50}, {10, 10}, 1, 1, 0, 0, 0, true, {0, 0}, {10, 10}},
        {"rotation 90 turns clockwise", {0, 0}, {0, 0}, {0, 0}, 1, 1, 90, 0, 0, false, {1, 0}, {0, -1}},
        {"rotation 90 about the anchor", {0.5f, 0.5f}, {10, 10}, {0, 0}, 1, 1, 90, 0, 0, false, {5, 5}, {0, 0}},
        {"skew x 45", {0, 0}, {0, 0}, {0, 0}, 1, 1, 0, 45, 0, false, {1, 0}, {1, 1}},
        {"skew y 45", {0, 0}, {0, 0}, {0, 0}, 1, 1, 0, 0, 45, false, {0, 1}, {1, 1}},
        {"skew keeps the anchor at the position",
         {0.5f, 0.5f},
         {20, 10},
         {3, 4},
         1,
         1,
         0,
         30,
         10,
         false,
         {10, 5},
         {3, 4}},
        {"scale about the anchor", {0.5f, 0.5f}, {100, 50}, {0, 0}, 2, 3, 0, 0, 0, false, {100, 50}, {100, 75}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Node* node = Node::create();
        node->setAnchorPoint(row.anchor);
        node->setContentSize(row.size);
        node->setPosition(row.position);
        node->setScale(row.scaleX, row.scaleY);
        node->setRotation(row.rotation);
        node->setSkewX(row.skewX);
        node->setSkewY(row.skewY);
        node->setIgnoreAnchorPointForPosition(row.ignoreAnchor);
        expectNear(apply(node->getNodeToParentTransform(), row.nodePoint), row.parentPoint);
        // The inverse must map each parent point back, so the parent-to-node matrix has to match
        // the inverse of node-to-parent for every row.
        expectNear(apply(node->getParentToNodeTransform(), row.parentPoint), row.nodePoint);
    }
}

TEST_F(NodeTest, TransformMatchesAnIndependentComposition)
{
    // T(position) R(-30 degrees) S(2, 0.5) T(-anchor in points), composed by hand.
    Node* node = Node::create();
    node->setContentSize(Size(40, 20));
    node->setAnchorPoint(Vec2(0.5f, 0.5f));
    node->setPosition(Vec2(100, 50));
    node->setScale(2.0f, 0.5f);
    node->setRotation(30.0f);
    // 0.017453292 turns degrees into radians. A rotation of 30 turns the node clockwise, so the
    // expected formula has +s in x and -s in y.
    const float c = std::cos(30.0f * 0.017453292f), s = std::sin(30.0f * 0.017453292f);
    for (const Vec2& p : {Vec2(0, 0), Vec2(40, 20), Vec2(7, -3)}) {
        // The point minus the anchor in points, (20,10), then scaled by (2,0.5).
        const float x = (p.x - 20.0f) * 2.0f, y = (p.y - 10.0f) * 0.5f;
        expectNear(apply(node->getNodeToParentTransform(), p), Vec2(100 + c * x + s * y, 50 - s * x + c * y));
    }
}

TEST_F(NodeTest, CachedTransformsFollowEverySetter)
{
    // After each change the cached matrix and its inverse equal those of a fresh node with the
    // same properties: a missed dirty mark or a stale inverse shows here.
    using Setter = void (*)(Node*);
    const Setter setters[] = {
        [](Node* n) { n->setPosition(Vec2(3, 4)); },
        [](Node* n) { n->setScale(2.0f); },
        [](Node* n) { n->setScaleX(3.0f); },
        [](Node* n) { n->setScaleY(0.5f); },
        [](Node* n) { n->setRotation(15.0f); },
        [](Node* n) { n->setRotationSkewY(40.0f); },
        [](Node* n) { n->setSkewX(10.0f); },
        [](Node* n) { n->setAnchorPoint(Vec2(0.25f, 1)); },
        [](Node* n) { n->setContentSize(Size(30, 60)); },
        [](Node* n) { n->setIgnoreAnchorPointForPosition(true); },
        [](Node* n) { n->setRotation3D(Vec3(0, 20, 15)); },
        [](Node* n) {
            Mat4 m;
            Mat4::createTranslation(1, 1, 0, &m);
            n->setAdditionalTransform(&m);
        },
    };
    Node* node = Node::create();
    Node* fresh = Node::create();
    for (size_t i = 0; i < std::size(setters); ++i) {
        SCOPED_TRACE(i);
        // Reading the inverse fills both caches first, so a setter that leaves either of them
        // stale shows up as a mismatch.
        node->getParentToNodeTransform(); // fill both caches
        setters[i](node);
        setters[i](fresh);
        // reference applies setters 0 through i to a new node, so it has the same accumulated
        // state as node.
        Node* reference = Node::create();
        for (size_t j = 0; j <= i; ++j)
            setters[j](reference);
        // Exact equality holds because both nodes compute from identical inputs.
        EXPECT_EQ(node->getParentToNodeTransform(), reference->getParentToNodeTransform());
        EXPECT_EQ(node->getNodeToParentTransform(), reference->getNodeToParentTransform());
    }
    Mat4 fixed;
    Mat4::createTranslation(9, 9, 9, &fixed);
    // Setting the whole matrix replaces the computed one, and the inverse follows it. The inverse
    // is compared only to within rounding.
    node->setNodeToParentTransform(fixed);
    EXPECT_EQ(node->getNodeToParentTransform(), fixed);
    expectNear(node->getParentToNodeTransform(), fixed.getInversed());
}

TEST_F(NodeTest, EqualValuesChangeNothing)
{
    Node* node = Node::create();
    node->setPosition(Vec2(10, 20));
    node->setScale(2.0f);
    node->setRotation(30.0f);
    node->setContentSize(Size(10, 10));
    node->setAnchorPoint(Vec2(0.5f, 0.5f));
    node->visit(nullptr, Mat4::IDENTITY, 0);
    // Changes of 5e-8 and 1e-7 count as no change. The position below even reads back as exactly
    // (10,20), so the new values were not stored.
    node->setPosition(Vec2(10 + 5e-8f, 20 - 5e-8f));
    node->setScale(2.0f);
    node->setRotation(30.0f);
    node->setContentSize(Size(10 + 1e-7f, 10));
    node->setAnchorPoint(Vec2(0.5f, 0.5f + 5e-8f));
    node->setSkewX(0.0f);
    node->setVisible(true);
    // Nothing was marked: a visit under a different parent matrix with no flags leaves the
    // model-view matrix as it was.
    const Mat4 before = node->getModelViewTransform();
    Mat4 moved;
    Mat4::createTranslation(100, 0, 0, &moved);
    // A visit with flags 0 under a different parent leaves the model-view as it was, which shows
    // the node was not marked dirty.
    node->visit(nullptr, moved, 0);
    EXPECT_EQ(node->getModelViewTransform(), before);
    EXPECT_EQ(node->getPosition(), Vec2(10, 20));
    // A real change is seen.
    node->setPosition(Vec2(11, 20));
    // The moved node is marked dirty, so this visit recomputes the model-view against the parent
    // passed in.
    node->visit(nullptr, moved, 0);
    EXPECT_NE(node->getModelViewTransform(), before);
}

TEST_F(NodeTest, TheVisitsModelViewIsTheParentTimesTheTransformForEveryKindOfTransform)
{
    // The visit takes shortcuts for transforms without 3D parts; the numbers must be those of the
    // full product, first visit or later, whether the node or only its parent moved.
    using Setter = void (*)(Node*);
    struct Row {
        const char* what;
        Setter set;
    };
    const Row rows[] = {
        {"position only", [](Node* n) { n->setPosition(Vec2(3, -4)); }},
        {"anchored and scaled",
         [](Node* n) {
             n->setContentSize(Size(30, 10));
             n->setAnchorPoint(Vec2(0.5f, 0.25f));
             n->setScale(2.0f, -0.5f);
         }},
        {"anchor ignored",
         [](Node* n) {
             n->setContentSize(Size(30, 10));
             n->setAnchorPoint(Vec2(0.5f, 0.5f));
             n->setIgnoreAnchorPointForPosition(true);
         }},
        {"rotated", [](Node* n) { n->setRotation(33.0f); }},
        {"rotation skews x", [](Node* n) { n->setRotationSkewX(10.0f); }},
        {"rotation skews y", [](Node* n) { n->setRotationSkewY(-20.0f); }},
        {"skewed", [](Node* n) { n->setSkewY(12.0f); }},
        {"turned about y", [](Node* n) { n->setRotation3D(Vec3(0, 25, 5)); }},
        {"z scale", [](Node* n) { n->setScaleZ(3.0f); }},
        {"z position", [](Node* n) { n->setPositionZ(6.0f); }},
        {"additional transform",
         [](Node* n) {
             Mat4 m;
             Mat4::createRotationX(0.3f, &m);
             n->setAdditionalTransform(&m);
         }},
        {"set whole",
         [](Node* n) {
             Mat4 m;
             Mat4::createRotationY(0.4f, &m);
             m.m[12] = 5;
             n->setNodeToParentTransform(m);
         }},
        {"set whole, then moved",
         [](Node* n) {
             Mat4 m;
             Mat4::createRotationY(0.4f, &m);
             n->setNodeToParentTransform(m);
             n->setPosition(Vec2(1, 2));
         }},
    };
    // Parents with z and w parts, as a 3D projection would have.
    Mat4 parent;
    Mat4::createRotationX(0.5f, &parent);
    // A non-zero w-row element and a translation make the parent non-affine, so the product cannot
    // come from a 2D shortcut.
    parent.m[3] = 0.001f;
    parent.m[12] = 7;
    parent.m[14] = -3;
    Mat4 movedParent = parent;
    movedParent.m[13] = 11;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Node* node = Node::create();
        row.set(node);
        // Every row also moves the position by (1,1), so each one changes its transform on top of
        // its own setter.
        node->setPosition(node->getPosition() + Vec2(1, 1));
        node->visit(nullptr, parent, 0);
        EXPECT_EQ(node->getModelViewTransform(), parent * node->getNodeToParentTransform());
        // FLAGS_TRANSFORM_DIRTY tells the node that its parent moved even though the node itself
        // did not.
        node->visit(nullptr, movedParent, Node::FLAGS_TRANSFORM_DIRTY); // only the parent moved
        EXPECT_EQ(node->getModelViewTransform(), movedParent * node->getNodeToParentTransform());
        // Here only the node's own dirty mark can cause the recompute, because the parent matrix
        // is back to the first one and the flags are 0.
        node->setPosition(node->getPosition() + Vec2(0.5f, 0));
        node->visit(nullptr, parent, 0);
        EXPECT_EQ(node->getModelViewTransform(), parent * node->getNodeToParentTransform());
    }
}

TEST_F(NodeTest, PositionZAndPosition3D)
{
    Node* node = Node::create();
    node->visit(nullptr, Mat4::IDENTITY, 0);
    // setPosition3D stores z 5, but neither the global Z order nor the transform's z translation
    // (m[14]) follows it. setPositionZ updates both.
    node->setPosition3D(Vec3(0, 0, 5));
    EXPECT_EQ(node->getPositionZ(), 5.0f);
    EXPECT_EQ(node->getGlobalZOrder(), 0.0f);
    EXPECT_EQ(node->getNodeToParentTransform().m[14], 0.0f); // z alone marks nothing
    node->setPositionZ(7);
    EXPECT_EQ(node->getGlobalZOrder(), 7.0f);
    EXPECT_EQ(node->getNodeToParentTransform().m[14], 7.0f);
}

TEST_F(NodeTest, AnchorInPointsFollowsSizeAndAnchor)
{
    Node* node = Node::create();
    node->setAnchorPoint(Vec2(0.5f, 0.25f));
    node->setContentSize(Size(100, 40));
    EXPECT_EQ(node->getAnchorPointInPoints(), Vec2(50, 10));
    node->setAnchorPoint(Vec2(1, 1));
    EXPECT_EQ(node->getAnchorPointInPoints(), Vec2(100, 40));
    // With anchor (1,1) on 100x40 at position 0, the box starts at (-100,-40) and is 100x40.
    EXPECT_EQ(node->getBoundingBox(), Rect(-100, -40, 100, 40));
}

TEST_F(NodeTest, NormalizedPositionFollowsTheParent)
{
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->setContentSize(Size(200, 100));
    parent->addChild(child);
    child->setNormalizedPosition(Vec2(0.5f, 0.5f));
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    // (0.5,0.5) of the parent's 200x100 is (100,50), and it is resolved during the visit.
    EXPECT_EQ(child->getPosition(), Vec2(100, 50));
    parent->setContentSize(Size(400, 300));
    // Resizing the parent alone does not move the child. Only the next visit resolves the new
    // position.
    EXPECT_EQ(child->getPosition(), Vec2(100, 50));
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    EXPECT_EQ(child->getPosition(), Vec2(200, 150));
    expectNear(apply(child->getModelViewTransform(), Vec2::ZERO), Vec2(200, 150));
}

TEST_F(NodeTest, WorldRoundTripThroughThreeLevels)
{
    Node* a = Node::create();
    Node* b = Node::create();
    Node* c = Node::create();
    a->addChild(b);
    b->addChild(c);
    a->setPosition(Vec2(100, 50));
    a->setRotation(30);
    b->setScale(2.0f, 0.5f);
    b->setPosition(Vec2(-20, 10));
    b->setSkewX(15);
    c->setContentSize(Size(10, 10));
    c->setAnchorPoint(Vec2(0.5f, 0.5f));
    c->setRotation(-70);
    c->setPosition(Vec2(3, 4));
    for (const Vec2& p : {Vec2(0, 0), Vec2(10, 10), Vec2(-7, 3)}) {
        const Vec2 world = c->convertToWorldSpace(p);
        // The round trip goes through rotation, non-uniform scale, skew and an anchor, so the
        // tolerance is loosened to 1e-3.
        expectNear(c->convertToNodeSpace(world), p, 1e-3f);
        // The affine path agrees with the matrix path.
        AffineTransform t = c->getNodeToWorldAffineTransform();
        expectNear(transformPointByAffine(p, t), world, 1e-3f);
        expectNear(transformPointByAffine(world, c->getWorldToNodeAffineTransform()), p, 1e-3f);
    }
}

TEST_F(NodeTest, ScaleZeroIsSingular)
{
    Node* node = Node::create();
    node->setScale(0.0f);
    node->setPosition(Vec2(1, 2));
    // With scale 0 the matrix is singular, and the test expects the world-to-node matrix to come
    // back equal to the node-to-world matrix.
    EXPECT_EQ(node->getWorldToNodeTransform(), node->getNodeToWorldTransform());
    const AffineTransform inverse = node->getWorldToNodeAffineTransform();
    // The affine inverse of the same singular transform has a non-finite a.
    EXPECT_FALSE(std::isfinite(inverse.a));
}

TEST_F(NodeTest, OpacityAndColourCascade)
{
    Node* parent = Node::create();
    Spy* full = Spy::create("full");
    Spy* faint = Spy::create("faint");
    faint->setOpacity(100);
    faint->setColor(Color3B(100, 255, 0));
    parent->addChild(full);
    parent->addChild(faint);
    parent->setOpacity(128);
    parent->setColor(Color3B(128, 128, 128));
    // Cascading is off at first, so the parent's opacity does not reach its children.
    EXPECT_EQ(full->getDisplayedOpacity(), 255);

    full->colorUpdates = 0;
    parent->setCascadeOpacityEnabled(true);
    parent->setCascadeColorEnabled(true);
    EXPECT_EQ(full->getDisplayedOpacity(), 128);
    EXPECT_EQ(faint->getDisplayedOpacity(), 50); // 100 x 128 / 255 = 50.19
    // Each channel is the child's value times the parent's over 255: 100*128/255 is about 50.2,
    // giving 50; 255 gives 128; 0 stays 0.
    EXPECT_EQ(faint->getDisplayedColor(), Color3B(50, 128, 0));
    // Counts calls to Spy::updateColor while the two cascades are switched on.
    EXPECT_GE(full->colorUpdates, 2);

    // A child added to a cascading parent takes its displayed values.
    Spy* late = Spy::create("late");
    parent->addChild(late);
    EXPECT_EQ(late->getDisplayedOpacity(), 128);
    EXPECT_EQ(late->getDisplayedColor(), Color3B(128, 128, 128));

    // Turning the cascade off gives the children their own values again; the colour twin leaves
    // the node's own displayed colour as it is.
    parent->setCascadeOpacityEnabled(false);
    EXPECT_EQ(faint->getDisplayedOpacity(), 100);
    // A black root that cascades colour sets the parent's displayed colour to black.
    Node* root = Node::create();
    root->setCascadeColorEnabled(true);
    root->setColor(Color3B(0, 0, 0));
    root->addChild(parent);
    EXPECT_EQ(parent->getDisplayedColor(), Color3B(0, 0, 0));
    parent->setCascadeColorEnabled(false);
    EXPECT_EQ(parent->getDisplayedColor(), Color3B(0, 0, 0));
    EXPECT_EQ(faint->getDisplayedColor(), Color3B(100, 255, 0));
}

// Children and visiting

TEST_F(NodeTest, VisitOrderFollowsLocalZThenArrival)
{
    Spy* parent = Spy::create("P");
    parent->addChild(Spy::create("z1"), 1);
    parent->addChild(Spy::create("z-1"), -1);
    parent->addChild(Spy::create("z0"), 0);
    parent->addChild(Spy::create("z0b"), 0);
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    // A child with negative Z is drawn before its parent and the rest after it. Children with
    // equal Z keep the order in which they were added.
    EXPECT_EQ(events, (std::vector<std::string>{"z-1.draw", "P.draw", "z0.draw", "z0b.draw", "z1.draw"}));

    // Reordering with the same Z makes the child the last of its Z.
    parent->reorderChild(parent->getChildByName("z0"), 0);
    events.clear();
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    EXPECT_EQ(events, (std::vector<std::string>{"z-1.draw", "P.draw", "z0b.draw", "z0.draw", "z1.draw"}));

    // setLocalZOrder re-sorts at the next visit.
    parent->getChildByName("z1")->setLocalZOrder(-5);
    events.clear();
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    // z1 now has Z -5, so it comes first and the others keep their order.
    EXPECT_EQ(events, (std::vector<std::string>{"z1.draw", "z-1.draw", "P.draw", "z0b.draw", "z0.draw"}));
}

TEST_F(NodeTest, VisitFlagsAndInvisibleSubtrees)
{
    Spy* parent = Spy::create("P");
    Spy* child = Spy::create("C");
    parent->addChild(child);
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    // On the first visit the parent's transform is newly computed, so the child gets the dirty
    // flag. The second visit changes nothing and passes 0.
    EXPECT_EQ(child->lastFlags, Node::FLAGS_TRANSFORM_DIRTY);
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    EXPECT_EQ(child->lastFlags, 0u);
    parent->setContentSize(Size(5, 5));
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    // A content size change passes both the transform flag and the content size flag down to the
    // child.
    EXPECT_EQ(child->lastFlags, Node::FLAGS_TRANSFORM_DIRTY | Node::FLAGS_CONTENT_SIZE_DIRTY);

    // An invisible node is neither drawn nor visited; its children keep their matrices.
    const Mat4 kept = child->getModelViewTransform();
    parent->setVisible(false);
    // The parent moves while it is invisible, yet the child's matrix stays as it was because no
    // visit reaches it.
    parent->setPosition(Vec2(50, 50));
    events.clear();
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(child->getModelViewTransform(), kept);
    // The director's model-view stack is balanced by a visit.
    EXPECT_EQ(Director::getInstance()->getMatrixStackDepth(Director::MatrixStackType::MODELVIEW), 1u);
}

TEST_F(NodeTest, SearchByTagAndName)
{
    Node* parent = Node::create();
    Node* untagged = Node::create();
    Node* tagged = Node::create();
    Node* named = Node::create();
    parent->addChild(untagged);
    parent->addChild(tagged, 0, 7);
    parent->addChild(named, 0, "enemy");
    EXPECT_EQ(parent->getChildByTag(7), tagged);
    EXPECT_EQ(parent->getChildByTag(-1), untagged); // the first child that never got a tag
    EXPECT_EQ(parent->getChildByTag(8), nullptr);
    EXPECT_EQ(parent->getChildByName("enemy"), named);
    EXPECT_EQ(parent->getChildByName("enem"), nullptr);
    // The empty name matches the first child that never got a name, which is untagged.
    EXPECT_EQ(parent->getChildByName(""), untagged);
    parent->removeChildByTag(7);
    parent->removeChildByName("enemy");
    // Removing a name that no child has changes nothing, so only untagged is left.
    parent->removeChildByName("nobody");
    EXPECT_EQ(parent->getChildrenCount(), 1);
}

TEST_F(NodeTest, EnumerateChildrenPatterns)
{
    // root: a (b, x (b)), b, 12, 12a, c (x (b))
    Node* root = Node::create();
    auto add = [](Node* parent, const std::string& name) {
        Node* n = Node::create();
        parent->addChild(n, 0, name);
        return n;
    };
    Node* a = add(root, "a");
    add(a, "b");
    add(add(a, "x"), "b");
    add(root, "b");
    add(root, "12");
    add(root, "12a");
    add(add(add(root, "c"), "x"), "b");
    // Each match is recorded as a slash-joined path below root. The callback returns true to stop
    // the search, so stopAfter 2 ends it at the second match, and -1 never stops it.
    auto paths = [&](const std::string& pattern, int stopAfter = -1) {
        std::vector<std::string> found;
        root->enumerateChildren(pattern, [&](Node* n) {
            std::string path = n->getName();
            for (Node* p = n->getParent(); p != root; p = p->getParent())
                path = p->getName() + "/" + path;
            found.push_back(path);
            return static_cast<int>(found.size()) == stopAfter;
        });
        return found;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(paths("b"), V{"b"});
    // The expected order puts root's own b ahead of the deeper matches.
    EXPECT_EQ(paths("//b"), (V{"b", "a/b", "a/x/b", "c/x/b"}));
    EXPECT_EQ(paths("//b", 2), (V{"b", "a/b"}));
    EXPECT_EQ(paths("a/b"), V{"a/b"});
    // The pattern has to match the whole name, so "[0-9]+" takes "12" but not "12a".
    EXPECT_EQ(paths("[0-9]+"), V{"12"});
    EXPECT_EQ(paths("x/.."), (V{"a/x", "c/x"}));
    EXPECT_EQ(paths("//x/.."), (V{"a/x", "c/x"}));
    // Patterns that name nothing call nothing, and never throw.
    for (const char* nothing : {"", "a/", "/b", "(", "[", "//..", "///..", "/.."})
        EXPECT_TRUE(paths(nothing).empty()) << nothing;
}

TEST_F(NodeTest, AddChildRefusesWhatWouldBreakTheTree)
{
    Node* a = Node::create();
    Node* b = Node::create();
    Node* c = Node::create();
    a->addChild(b);
    b->addChild(c);
    // Null and the node itself are refused as well. The four checks below show that no link was
    // made.
    a->addChild(nullptr);
    a->addChild(a);
    c->addChild(a); // an ancestor
    a->addChild(c); // already has a parent
    EXPECT_EQ(a->getChildrenCount(), 1);
    EXPECT_EQ(c->getParent(), b);
    EXPECT_EQ(c->getChildrenCount(), 0);
    EXPECT_EQ(a->getParent(), nullptr);
}

// Life cycle

TEST_F(NodeTest, LifeCycleOrder)
{
    Spy* root = Spy::create("R");
    Spy* child = Spy::create("C");
    root->addChild(child);
    child->addChild(Spy::create("G"));
    root->onEnter();
    root->onEnterTransitionDidFinish();
    root->onExitTransitionDidStart();
    root->onExit();
    root->cleanup();
    const std::vector<std::string> expected = {"R.onEnter",
                                               "C.onEnter",
                                               "G.onEnter",
                                               "R.onEnterTransitionDidFinish",
                                               "C.onEnterTransitionDidFinish",
                                               "G.onEnterTransitionDidFinish",
                                               "R.onExitTransitionDidStart",
                                               "C.onExitTransitionDidStart",
                                               "G.onExitTransitionDidStart",
                                               "R.onExit",
                                               "C.onExit",
                                               "G.onExit",
                                               "R.cleanup",
                                               "C.cleanup",
                                               "G.cleanup"};
    // Each phase runs over the whole tree, parent before child, and finishes before the next phase
    // begins.
    EXPECT_EQ(events, expected);
}

TEST_F(NodeTest, AddingToARunningNodeEntersTheChild)
{
    Spy* root = Spy::create("R");
    root->onEnter();
    // A is entered as it is added, but gets its transition-finished call only when root does. B is
    // added after that and gets both calls as it is added.
    root->addChild(Spy::create("A"));
    root->onEnterTransitionDidFinish();
    root->addChild(Spy::create("B"));
    EXPECT_EQ(events,
              (std::vector<std::string>{"R.onEnter", "A.onEnter", "R.onEnterTransitionDidFinish",
                                        "A.onEnterTransitionDidFinish", "B.onEnter", "B.onEnterTransitionDidFinish"}));
    EXPECT_TRUE(root->getChildByName("B")->isRunning());
}

TEST_F(NodeTest, RemovalKeepsOrDropsTimersAndActions)
{
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    ActionManager* actions = Director::getInstance()->getActionManager();
    Spy* root = Spy::create("R");
    root->onEnter();
    Spy* child = Spy::create("C");
    // The retain keeps child alive after removeChild drops the parent's reference. The release at
    // the end balances it.
    child->retain();
    root->addChild(child);
    child->schedule(timerSelector(&Spy::tick));
    child->runAction(Forever::create());

    // Without cleanup the timers and actions stay, paused with the node.
    root->removeChild(child, false);
    EXPECT_FALSE(child->isRunning());
    EXPECT_TRUE(scheduler->isScheduled(timerSelector(&Spy::tick), child));
    EXPECT_TRUE(scheduler->isTargetPaused(child));
    EXPECT_EQ(actions->getNumberOfRunningActionsInTarget(child), 1u);
    events.clear();
    // Two scheduler steps while the node is paused log nothing.
    scheduler->update(0.1f);
    scheduler->update(0.1f);
    EXPECT_TRUE(events.empty());

    // Re-added to a running node, they resume.
    root->addChild(child);
    EXPECT_FALSE(scheduler->isTargetPaused(child));
    scheduler->update(0.1f); // the first update after scheduling only starts the timer's clock
    scheduler->update(0.1f);
    // The log shows onEnter from the re-adding, then one tick.
    EXPECT_EQ(events, (std::vector<std::string>{"C.onEnter", "C.tick"}));

    // With cleanup they are gone.
    root->removeChild(child, true);
    EXPECT_FALSE(scheduler->isScheduled(timerSelector(&Spy::tick), child));
    EXPECT_EQ(actions->getNumberOfRunningActionsInTarget(child), 0u);
    child->release();
}

TEST_F(NodeTest, NodeDestroyedWhileScheduledLeavesNoTimer)
{
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    Spy* root = Spy::create("R");
    root->onEnter();
    Spy* child = Spy::create("C");
    root->addChild(child);
    child->schedule(timerSelector(&Spy::tick));
    root->removeChild(child, false);
    endFrame(); // the child's last reference goes
    EXPECT_EQ(events.back(), "C.destroyed");
    // Under the address sanitizer a timer left behind would call into freed memory here.
    scheduler->resumeTarget(child);
    scheduler->update(0.1f);
    scheduler->update(0.1f);
    // No tick is logged after the destruction, so no timer for the child was left to fire.
    EXPECT_EQ(events.back(), "C.destroyed");
}

TEST_F(NodeTest, NodeRemovingItselfFromItsOwnTimer)
{
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    Spy* root = Spy::create("R");
    root->retain();
    root->onEnter();
    Spy* child = Spy::create("C");
    root->addChild(child);
    endFrame(); // only the parent holds the child now
    // The callback removes the node from its parent in the middle of its own tick. The destroyed
    // entry appears only after the following endFrame.
    child->onTick = [](Spy* self) {
        self->removeFromParent();
        self->setPosition(Vec2(1, 1)); // still alive until the frame ends
    };
    child->schedule(timerSelector(&Spy::tick));
    // As in the test above, the first update starts the timer's clock and the second one calls
    // tick.
    scheduler->update(0.1f);
    scheduler->update(0.1f);
    EXPECT_EQ(root->getChildrenCount(), 0);
    endFrame();
    EXPECT_EQ(events.back(), "C.destroyed");
    root->release();
}

TEST_F(NodeTest, ChildrenChangedDuringTheLifeCycle)
{
    Spy* root = Spy::create("R");
    root->retain();
    Spy* a = Spy::create("A");
    Spy* b = Spy::create("B");
    Spy* c = Spy::create("C");
    root->addChild(a);
    root->addChild(b);
    root->addChild(c);
    // A's onEnter adds a sibling; B's onExit removes the sibling before it.
    a->onEnterCallback = [root]() { root->addChild(Spy::create("D")); };
    // B's exit removes A after A has already exited. The exits still total five, one for each
    // node.
    b->onExitCallback = [root, a]() { root->removeChild(a); };
    root->onEnter();
    root->onExit();
    root->removeAllChildren();
    endFrame();
    int enters = 0, exits = 0;
    for (const std::string& e : events) {
        // The transition calls are skipped because their names also contain onEnter and onExit.
        enters += e.find(".onEnter") != std::string::npos && e.find("Transition") == std::string::npos;
        exits += e.find(".onExit") != std::string::npos && e.find("Transition") == std::string::npos;
    }
    EXPECT_EQ(enters, 5); // R, A, B, C, D: each once
    EXPECT_EQ(exits, 5);
    EXPECT_EQ(root->getChildrenCount(), 0);
    root->release();
}

TEST_F(NodeTest, RemoveAllWhileOneChildRemovesAnother)
{
    Spy* root = Spy::create("R");
    root->retain();
    Spy* a = Spy::create("A");
    Spy* b = Spy::create("B");
    root->addChild(a);
    root->addChild(b);
    root->onEnter();
    a->onExitCallback = [root, b]() { root->removeChild(b); };
    events.clear();
    root->removeAllChildren();
    endFrame();
    // A exits first, and inside that exit B is removed completely, exit and cleanup both, before
    // A's own cleanup. Both nodes are freed at endFrame, A first.
    EXPECT_EQ(events, (std::vector<std::string>{"A.onExitTransitionDidStart", "A.onExit", "B.onExitTransitionDidStart",
                                                "B.onExit", "B.cleanup", "A.cleanup", "A.destroyed", "B.destroyed"}));
    root->release();
}

TEST_F(NodeTest, ComponentsStepWithTheNode)
{
    struct Counter : Component {
        int steps = 0;
        void update(float) override { ++steps; }
    };
    Node* node = Node::create();
    // Counter is made with new and not autoreleased. The release at the end of the test drops this
    // reference.
    auto* counter = new Counter();
    counter->setName("counter");
    EXPECT_TRUE(node->addComponent(counter));
    node->update(0.1f);
    EXPECT_EQ(counter->steps, 1);
    EXPECT_TRUE(node->removeComponent("counter"));
    // The component has already been removed, so the second call finds nothing and returns false.
    EXPECT_FALSE(node->removeComponent("counter"));
    // After removal, the node's update no longer steps the component.
    node->update(0.1f);
    EXPECT_EQ(counter->steps, 1);
    counter->release();
}

} // namespace
