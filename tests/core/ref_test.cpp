// Reference counting and the autorelease pools: pool creation, release order across a clear, pools
// deleted out of order, and object ids.
#include "kiln/core/Ref.h"
#include "kiln/core/ScriptSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include <string>
#include <vector>

using namespace kiln;

namespace {

std::vector<int>* destroyed = nullptr;

class Probe : public Ref {
public:
    explicit Probe(int tag, std::function<void()> onDestroy = nullptr) : tag(tag), onDestroy(std::move(onDestroy)) {}
    ~Probe() override
    {
        if (destroyed)
            destroyed->push_back(tag);
        if (onDestroy)
            onDestroy();
    }
    int tag;
    std::function<void()> onDestroy;
};

class RefTest : public ::testing::Test {
protected:
    void SetUp() override { destroyed = &log; }
    void TearDown() override
    {
        PoolManager::destroyInstance();
        destroyed = nullptr;
    }
    std::vector<int> log;
};

} // namespace

TEST_F(RefTest, FirstAutoreleaseCreatesTheOnePool)
{
    EXPECT_FALSE(PoolManager::exists());
    (new Probe(1))->autorelease();
    ASSERT_TRUE(PoolManager::exists());
    EXPECT_EQ(PoolManager::getInstance()->getPoolCount(), 1u);
    EXPECT_EQ(PoolManager::getInstance()->getCurrentPool()->getName(), "kiln autorelease pool");
}

TEST_F(RefTest, CountsAcrossAClear)
{
    struct Case {
        int retains, autoreleases;
        bool deleted;
        uint32_t finalCount;
    };
    const Case cases[] = {{0, 1, true, 0}, {1, 1, false, 1}, {1, 2, true, 0}, {2, 1, false, 2}};
    for (const Case& c : cases) {
        log.clear();
        auto* p = new Probe(7);
        for (int i = 0; i < c.retains; ++i)
            p->retain();
        for (int i = 0; i < c.autoreleases; ++i)
            p->autorelease();
        PoolManager::getInstance()->getCurrentPool()->clear();
        EXPECT_EQ(!log.empty(), c.deleted) << c.retains << " retains, " << c.autoreleases << " autoreleases";
        if (!c.deleted) {
            EXPECT_EQ(p->getReferenceCount(), c.finalCount);
            while (p->getReferenceCount() > 1)
                p->release();
            p->release();
        }
    }
}

TEST_F(RefTest, ClearReleasesInOrderIncludingObjectsAutoreleasedDuringTheClear)
{
    AutoreleasePool* pool = PoolManager::getInstance()->getCurrentPool();
    // Enough late arrivals to force the list to grow while it is walked.
    (new Probe(1, [] {
        for (int i = 0; i < 400; ++i)
            (new Probe(100))->autorelease();
    }))->autorelease();
    (new Probe(2))->autorelease();
    (new Probe(3))->autorelease();
    pool->clear();
    ASSERT_EQ(log.size(), 403u);
    EXPECT_EQ(log[0], 1);
    EXPECT_EQ(log[1], 2);
    EXPECT_EQ(log[2], 3);
    EXPECT_EQ(pool->size(), 0u);
}

TEST_F(RefTest, DestroyInstanceReleasesWhatIsPending)
{
    (new Probe(5))->autorelease();
    PoolManager::destroyInstance();
    EXPECT_EQ(log, std::vector<int>{5});
    EXPECT_FALSE(PoolManager::exists());
}

// Pools form a stack. Deleting one that is not on top is a bug, stopped with a message rather than
// left as a freed pool on the stack that the next autorelease would write into.
TEST_F(RefTest, PoolsDeletedOutOfOrderStopTheProgram)
{
    AutoreleasePool* base = PoolManager::getInstance()->getCurrentPool();
    auto* outer = new AutoreleasePool("outer");
    auto* inner = new AutoreleasePool("inner");
    (new Probe(1))->autorelease();
    delete inner; // in order: fine
    EXPECT_EQ(log, std::vector<int>{1});
    EXPECT_EQ(PoolManager::getInstance()->getCurrentPool(), outer);
    delete outer;
    EXPECT_EQ(PoolManager::getInstance()->getCurrentPool(), base);

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto* first = new AutoreleasePool("first");
            new AutoreleasePool("second");
            delete first;
            (new Probe(2))->autorelease();
        },
        "AutoreleasePool: \"first\" deleted while \"second\" is on top of it");
}

TEST_F(RefTest, IdsAreConsecutive)
{
    Probe a(0), b(0), c(0);
    EXPECT_EQ(b.getId(), a.getId() + 1);
    EXPECT_EQ(c.getId(), b.getId() + 1);
}

TEST_F(RefTest, FirstObjectOfTheProcessHasIdOne)
{
    // Checked in a freshly started process running only this case, so the outcome does not hang on
    // which cases ran before it in this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Probe first(0);
            if (first.getId() != 1u) {
                std::fprintf(stderr, "the first object's id is %u\n", unsigned(first.getId()));
                std::exit(1);
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(RefTest, DestroyingAnObjectNeverBuildsTheScriptManager)
{
    ScriptEngineManager::destroyInstance();
    delete new Probe(0);
    EXPECT_EQ(ScriptEngineManager::existingEngine(), nullptr);
}
