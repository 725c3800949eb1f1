// Components of a node: adding, looking up, removing (also during their own update) and releasing.
#include "kiln/scene/main/Component.h"
#include "kiln/scene/main/Node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace kiln;

namespace {

// Lifecycle events from every Probe, in order; SetUp clears it so each test sees only its own.
std::vector<std::string> calls;

class Probe : public Component {
public:
    // Autoreleased, so the current pool holds one reference until it is cleared; a probe the
    // container refuses is destroyed by that clear.
    static Probe* make(const std::string& name)
    {
        auto* probe = new Probe();
        probe->setName(name);
        probe->autorelease();
        return probe;
    }
    ~Probe() override { calls.push_back(getName() + ".destroyed"); }
    void onAdd() override { calls.push_back(getName() + ".onAdd"); }
    void onRemove() override { calls.push_back(getName() + ".onRemove"); }
    // Logs the update before running the hook, so a probe that removes itself still has its update
    // counted.
    void update(float) override
    {
        calls.push_back(getName() + ".update");
        if (onUpdate)
            onUpdate();
    }
    std::function<void()> onUpdate;
};

class ComponentTest : public ::testing::Test {
protected:
    // The owner is retained so it outlives pool clears inside a test; TearDown releases it, then
    // drains the pool of any probes made during the test.
    void SetUp() override
    {
        calls.clear();
        owner = Node::create();
        owner->retain();
    }
    void TearDown() override
    {
        owner->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
    Node* owner = nullptr;
};

TEST_F(ComponentTest, AddGetAndDuplicates)
{
    ComponentContainer container(owner);
    EXPECT_TRUE(container.isEmpty());
    EXPECT_EQ(container.get("a"), nullptr);
    container.updateAll(0.1f); // nothing to call
    Probe* first = Probe::make("a");
    EXPECT_TRUE(container.add(first));
    EXPECT_FALSE(container.add(Probe::make("a")));
    EXPECT_FALSE(container.add(nullptr));
    EXPECT_EQ(container.get("a"), first);
    EXPECT_EQ(first->getOwner(), owner);
    EXPECT_EQ(calls, std::vector<std::string>{"a.onAdd"});
}

TEST_F(ComponentTest, RemoveReleasesExactlyOnce)
{
    ComponentContainer container(owner);
    Probe* probe = Probe::make("a");
    probe->retain(); // the test's own reference
    container.add(probe);
    // Three references: the pool's from make, the retain above, and the container's from add.
    EXPECT_EQ(probe->getReferenceCount(), 3u); // pool, test, container
    EXPECT_TRUE(container.remove("a"));
    EXPECT_EQ(probe->getReferenceCount(), 2u);
    EXPECT_EQ(probe->getOwner(), nullptr);
    // Removing a name that is no longer there fails and releases nothing more.
    EXPECT_FALSE(container.remove("a"));
    probe->release();
}

TEST_F(ComponentTest, RemoveAllTakesEveryComponentOff)
{
    ComponentContainer container(owner);
    container.add(Probe::make("a"));
    container.add(Probe::make("b"));
    // With the pool drained the container is the only owner, so removeAll's release destroys each
    // probe.
    PoolManager::getInstance()->getCurrentPool()->clear();
    calls.clear();
    container.removeAll();
    EXPECT_TRUE(container.isEmpty());
    ASSERT_EQ(calls.size(), 4u); // each onRemove, then each destroyed once
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "a.destroyed"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "b.onRemove"), 1);
}

TEST_F(ComponentTest, ComponentsRemovingComponentsDuringUpdate)
{
    ComponentContainer container(owner);
    Probe* a = Probe::make("a");
    Probe* b = Probe::make("b");
    container.add(a);
    container.add(b);
    // The container is again the only owner, so the removals in the hook drop the last reference
    // of a probe while one of them is inside its update.
    PoolManager::getInstance()->getCurrentPool()->clear();
    // Whichever runs first takes the other off, and itself too; a newcomer waits for the next walk.
    a->onUpdate = [&container]() {
        container.remove("b");
        container.remove("a");
        container.add(Probe::make("c"));
    };
    // Both share the hook, so the outcome does not depend on which one the container walks first.
    b->onUpdate = a->onUpdate;
    calls.clear();
    container.updateAll(0.1f);
    // Only the first walked probe updates; it removed the other before it was reached.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "a.update") + std::count(calls.begin(), calls.end(), "b.update"),
              1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "c.update"), 0);
    EXPECT_EQ(container.get("c")->getOwner(), owner);
}

} // namespace
