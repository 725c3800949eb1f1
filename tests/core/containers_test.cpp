// The reference-counted containers (Vector, Map, the growing array): every mutator's reference
// counts, element destructors that reach back into their container, lookups, reordering and cloning.
#include "kiln/core/Map.h"
#include "kiln/core/RefArray.h"
#include "kiln/core/Vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace kiln;

namespace {

// Counts Probe destructions. SetUp resets it, and some tests also reset it between their own
// cases.
int destroyedCount = 0;

// The count goes up before the callback runs. The callback lets a test make an element's
// destructor reach back into the container that is releasing it.
class Probe : public Ref {
public:
    explicit Probe(int tag = 0, std::function<void()> onDestroy = nullptr) : tag(tag), onDestroy(std::move(onDestroy))
    {}
    ~Probe() override
    {
        ++destroyedCount;
        if (onDestroy)
            onDestroy();
    }
    int tag;
    std::function<void()> onDestroy;
};

// A Ref that copies itself the way actions do: the clone comes autoreleased.
class ClonableProbe : public Probe, public Clonable {
public:
    using Probe::Probe;
    // The copy keeps only the tag. The destroy callback is not carried over.
    ClonableProbe* clone() const override
    {
        auto* copy = new ClonableProbe(tag);
        copy->autorelease();
        return copy;
    }
};

// A Ref that owns a vector of its own kind, for assignments from inside an element.
class Holder : public Ref {
public:
    Vector<Holder*> children;
};

// Tests that autorelease (create, clone) bring the pool manager into being. TearDown destroys it
// so that each test starts without one.
class ContainersTest : public ::testing::Test {
protected:
    void SetUp() override { destroyedCount = 0; }
    void TearDown() override
    {
        if (PoolManager::exists())
            PoolManager::destroyInstance();
    }
};

// The containers a count case works on, with two objects the test holds one reference to each.
struct Subjects {
    Subjects(Probe* a, Probe* b) : a(a), b(b) {}
    Probe* a;
    Probe* b;
    Vector<Probe*> vector;
    Map<std::string, Probe*> map;
    // The array starts from klRefArrayNew(0), and freeing it releases what it still holds. The
    // checks after each case rely on this.
    klRefArray* array = klRefArrayNew(0);
    ~Subjects() { klRefArrayFree(&array); }
};

// countA and countB are the expected counts right after the operation, while the containers are
// still alive.
struct CountCase {
    const char* name;
    std::function<void(Subjects&)> operation;
    uint32_t countA;
    uint32_t countB;
};

TEST_F(ContainersTest, EveryMutatorLeavesTheExpectedCounts)
{
    // a and b start with one reference, the test's own. Every slot a container fills adds one. For
    // example, pushing a twice gives 1 + 2 = 3.
    const CountCase cases[] = {
        {"Vector pushBack", [](Subjects& s) { s.vector.pushBack(s.a); }, 2, 1},
        {"Vector pushBack twice",
         [](Subjects& s) {
             s.vector.pushBack(s.a);
             s.vector.pushBack(s.a);
         },
         3, 1},
        {"Vector pushBack vector",
         [](Subjects& s) {
             s.vector.pushBack(s.a);
             // Appending a vector to itself copies its current contents, so a is held twice.
             s.vector.pushBack(s.vector);
         },
         3, 1},
        {"Vector insert",
         [](Subjects& s) {
             s.vector.pushBack(s.b);
             s.vector.insert(0, s.a);
         },
         2, 2},
        {"Vector erase",
         [](Subjects& s) {
             s.vector.pushBack(s.a);
             s.vector.erase(size_t(0));
         },
         1, 1},
        {"Vector erase iterator",
         [](Subjects& s) {
             s.vector.pushBack(s.a);
             s.vector.erase(s.vector.cbegin());
         },
         1, 1},
        {"Vector popBack",
         [](Subjects& s) {
             s.vector.pushBack(s.a);
             s.vector.pushBack(s.b);
             s.vector.popBack();
         },
         2, 1},
        {"Vector eraseObject first",
         [](Subjects& s) {
             s.vector.pushBack(s.a);
             s.vector.pushBack(s.a);
             // Without the flag only the first matching slot goes: 3 becomes 2.
             s.vector.eraseObject(s.a);
         },
         2, 1},
        {"Vector eraseObject all",
         [](Subjects& s) {
             s.vector.pushBack(s.a);
             s.vector.pushBack(s.b);
             s.vector.pushBack(s.a);
             // With true every slot holding a goes, so a drops from 3 to 1 and b keeps its 2.
             s.vector.eraseObject(s.a, true);
         },
         1, 2},
        {"Vector eraseObject missing",
         [](Subjects& s) {
             s.vector.pushBack(s.b);
             s.vector.eraseObject(s.a);
         },
         1, 2},
        {"Vector replace by another",
         [](Subjects& s) {
             s.vector.pushBack(s.a);
             s.vector.replace(0, s.b);
         },
         1, 2},
        {"Vector replace by itself",
         [](Subjects& s) {
             s.vector.pushBack(s.a);
             // Replacing a slot with its own object leaves the count at 2, with no extra retain
             // and no early release.
             s.vector.replace(0, s.a);
         },
         2, 1},
        {"Vector clear",
         [](Subjects& s) {
             s.vector.pushBack(s.a);
             s.vector.pushBack(s.b);
             s.vector.clear();
         },
         1, 1},
        {"Vector reverse and swap",
         [](Subjects& s) {
             s.vector.pushBack(s.a);
             s.vector.pushBack(s.b);
             s.vector.reverse();
             s.vector.swap(0, 1);
         },
         2, 2},
        {"Vector copy construct",
         [](Subjects& s) {
             s.vector.pushBack(s.a);
             Vector<Probe*> copy(s.vector);
             // The copy adds a reference only while it lives. It is destroyed at the end of the
             // lambda, so the case ends at 2.
             EXPECT_EQ(s.a->getReferenceCount(), 3u);
         },
         2, 1},
        {"Vector copy assign",
         [](Subjects& s) {
             s.vector.pushBack(s.a);
             Vector<Probe*> other;
             other.pushBack(s.b);
             // Copy-assign releases the old element a and retains the new one, b.
             s.vector = other;
         },
         1, 2},
        {"Vector self assign",
         [](Subjects& s) {
             s.vector.pushBack(s.a);
             auto& self = s.vector;
             // Assigning a vector to itself must leave counts unchanged.
             s.vector = self;
         },
         2, 1},
        {"Vector move construct",
         [](Subjects& s) {
             s.vector.pushBack(s.a);
             // A move hands the reference over without retaining and leaves the source empty.
             // Moving back keeps a at 2 for the final check.
             Vector<Probe*> moved(std::move(s.vector));
             EXPECT_EQ(s.a->getReferenceCount(), 2u);
             EXPECT_TRUE(s.vector.empty());
             s.vector = std::move(moved);
         },
         2, 1},
        {"Vector move assign releases the old elements",
         [](Subjects& s) {
             s.vector.pushBack(s.a);
             Vector<Probe*> other;
             other.pushBack(s.b);
             s.vector = std::move(other);
         },
         1, 2},
        {"Map insert", [](Subjects& s) { s.map.insert("k", s.a); }, 2, 1},
        {"Map insert replaces",
         [](Subjects& s) {
             s.map.insert("k", s.a);
             // Inserting under a taken key releases the old value and retains the new one.
             s.map.insert("k", s.b);
         },
         1, 2},
        {"Map insert same object again",
         [](Subjects& s) {
             s.map.insert("k", s.a);
             // Re-inserting the same object under the same key keeps a single reference for the
             // slot.
             s.map.insert("k", s.a);
         },
         2, 1},
        {"Map erase present",
         [](Subjects& s) {
             s.map.insert("k", s.a);
             // erase returns how many entries were removed: 1 here, 0 for a missing key.
             EXPECT_EQ(s.map.erase("k"), 1u);
         },
         1, 1},
        {"Map erase missing",
         [](Subjects& s) {
             s.map.insert("k", s.a);
             EXPECT_EQ(s.map.erase("other"), 0u);
         },
         2, 1},
        {"Map clear",
         [](Subjects& s) {
             s.map.insert("k", s.a);
             s.map.insert("j", s.b);
             s.map.clear();
         },
         1, 1},
        {"Map copy construct",
         [](Subjects& s) {
             s.map.insert("k", s.a);
             Map<std::string, Probe*> copy(s.map);
             EXPECT_EQ(s.a->getReferenceCount(), 3u);
         },
         2, 1},
        {"Map copy assign",
         [](Subjects& s) {
             s.map.insert("k", s.a);
             Map<std::string, Probe*> other;
             other.insert("k", s.b);
             s.map = other;
         },
         1, 2},
        {"Map move assign",
         [](Subjects& s) {
             s.map.insert("k", s.a);
             Map<std::string, Probe*> other;
             other.insert("j", s.b);
             s.map = std::move(other);
             EXPECT_EQ(s.map.at("j"), s.b);
         },
         1, 2},
        {"klRefArray append", [](Subjects& s) { klRefArrayAppendObject(s.array, s.a); }, 2, 1},
        {"klRefArray insert", [](Subjects& s) { klRefArrayInsertObjectAtIndex(s.array, s.a, 0); }, 2, 1},
        {"klRefArray remove releasing",
         [](Subjects& s) {
             klRefArrayAppendObjectWithResize(s.array, s.a);
             // With true the array releases its reference: 2 becomes 1.
             klRefArrayRemoveObjectAtIndex(s.array, 0, true);
         },
         1, 1},
        {"klRefArray remove keeping the reference",
         [](Subjects& s) {
             klRefArrayAppendObjectWithResize(s.array, s.a);
             // With false the reference passes to the caller, who must release it, as the next
             // lines do.
             klRefArrayRemoveObjectAtIndex(s.array, 0, false);
             EXPECT_EQ(s.a->getReferenceCount(), 2u);
             s.a->release();
         },
         1, 1},
        {"klRefArray remove all",
         [](Subjects& s) {
             klRefArrayAppendObject(s.array, s.a);
             klRefArrayAppendObject(s.array, s.b);
             klRefArrayRemoveAllObjects(s.array);
         },
         1, 1},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The probes live on the stack and never reach zero. The inner scope destroys the
        // containers before the checks that follow it.
        Probe a(1), b(2);
        {
            Subjects s(&a, &b);
            c.operation(s);
            EXPECT_EQ(a.getReferenceCount(), c.countA);
            EXPECT_EQ(b.getReferenceCount(), c.countB);
        }
        // Whatever the containers still held went with them.
        EXPECT_EQ(a.getReferenceCount(), 1u);
        EXPECT_EQ(b.getReferenceCount(), 1u);
    }
}

// Each object is held only by the container when it goes back into its own slot. Its count must
// never reach zero on the way, or it would be destroyed while still in use.
TEST_F(ContainersTest, ReplacingOrReinsertingTheSoleReferenceKeepsTheObject)
{
    Vector<Probe*> vector;
    auto* scene = new Probe(1);
    vector.pushBack(scene);
    scene->release();
    vector.replace(0, scene);
    EXPECT_EQ(destroyedCount, 0);
    EXPECT_EQ(vector.at(0)->getReferenceCount(), 1u);

    Map<std::string, Probe*> map;
    auto* frame = new Probe(2);
    map.insert("frame.png", frame);
    frame->release();
    map.insert("frame.png", frame);
    EXPECT_EQ(destroyedCount, 0);
    EXPECT_EQ(map.at("frame.png")->getReferenceCount(), 1u);

    // The key may be the map's own stored key.
    auto* other = new Probe(3);
    // The key is a reference into the map's own entry. Replacing the value under it must still
    // find that entry. frame is destroyed and other stays as the map's only holding.
    map.insert(map.begin()->first, other);
    other->release();
    EXPECT_EQ(destroyedCount, 1);
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at("frame.png"), other);
}

TEST_F(ContainersTest, AssigningFromAVectorOwnedByAnElementIsSafe)
{
    auto* child = new Holder();
    auto* parent = new Holder();
    parent->children.pushBack(child);
    child->release();

    Vector<Holder*> top;
    top.pushBack(parent);
    parent->release();
    // parent lives only through top, and the source lives only through parent.
    top = parent->children;
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top.at(0), child);
    EXPECT_EQ(child->getReferenceCount(), 1u);

    auto* grandchild = new Holder();
    child->children.pushBack(grandchild);
    grandchild->release();
    // Moving out of child's vector must also work while child is being released.
    top = std::move(child->children);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top.at(0), grandchild);
    EXPECT_EQ(grandchild->getReferenceCount(), 1u);
}

TEST_F(ContainersTest, DestructorsMayChangeTheContainerThatReleasesThem)
{
    Vector<Probe*> vector;
    auto* first = new Probe(1);
    auto* last = new Probe(3);
    // The middle element's destructor removes the first one: erase must not then remove the
    // wrong slot.
    auto* middle = new Probe(2, [&] { vector.eraseObject(first); });
    for (Probe* p : {first, middle, last}) {
        vector.pushBack(p);
        p->release();
    }
    // Erasing index 1 destroys middle, whose destructor removes first. The vector must end as just
    // [last], with middle and first destroyed (count 2).
    vector.erase(size_t(1));
    ASSERT_EQ(vector.size(), 1u);
    EXPECT_EQ(vector.at(0), last);
    EXPECT_EQ(destroyedCount, 2);

    // A destructor that adds to the vector being cleared: the newcomer stays held.
    auto* late = new Probe(5);
    auto* adder = new Probe(4, [&] { vector.pushBack(late); });
    vector.pushBack(adder);
    adder->release();
    // The pushBack made from inside clear survives. late is held by the vector and by the test's
    // own reference, so its count is 2.
    vector.clear();
    ASSERT_EQ(vector.size(), 1u);
    EXPECT_EQ(vector.at(0), late);
    EXPECT_EQ(late->getReferenceCount(), 2u);
    late->release();

    Map<std::string, Probe*> map;
    auto* kept = new Probe(7);
    auto* eraser = new Probe(6, [&] {
        EXPECT_EQ(map.erase("b"), 0u);
        map.insert("late", kept);
    });
    map.insert("a", eraser);
    eraser->release();
    auto* plain = new Probe(8);
    map.insert("b", plain);
    plain->release();
    // By the time eraser's destructor runs, "b" is already out of the map: erase finds nothing.
    // The entry inserted from inside clear is the only one kept.
    map.clear();
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at("late"), kept);
    kept->release();
}

// The last reference to a container's owner may be held by one of its elements: releasing that
// element frees the container itself, so nothing may read the container after the release.
TEST_F(ContainersTest, ReleasingAnElementMayFreeTheContainersOwner)
{
    struct Owner : Ref {
        Vector<Probe*> items;
    };
    struct Case {
        const char* name;
        std::function<void(Vector<Probe*>&)> remove;
    } cases[] = {
        {"erase at an index", [](Vector<Probe*>& v) { v.erase(size_t(0)); }},
        {"erase at an iterator", [](Vector<Probe*>& v) { v.erase(v.begin()); }},
        {"erase the object", [](Vector<Probe*>& v) { v.eraseObject(v.at(0)); }},
        {"erase every slot of the object", [](Vector<Probe*>& v) { v.eraseObject(v.at(0), true); }},
        {"clear", [](Vector<Probe*>& v) { v.clear(); }},
        {"pop back", [](Vector<Probe*>& v) { v.popBack(); }},
        {"replace",
         [](Vector<Probe*>& v) {
             auto* other = new Probe(2);
             v.replace(0, other);
             other->release(); // freed with the owner
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        destroyedCount = 0;
        auto* owner = new Owner();
        // The element holds the owner's last reference and drops it when it goes.
        auto* element = new Probe(1, [owner] { owner->release(); });
        owner->items.pushBack(element);
        element->release();
        c.remove(owner->items); // under AddressSanitizer a read of the freed vector is a report
        // GE, not EQ, because the replace case also destroys its new element together with the
        // owner.
        EXPECT_GE(destroyedCount, 1);
    }

    // A map losing several keys at once: the first release frees it.
    struct MapOwner : Ref {
        Map<std::string, Probe*> items;
    };
    destroyedCount = 0;
    auto* owner = new MapOwner();
    auto* first = new Probe(1, [owner] { owner->release(); });
    auto* second = new Probe(2);
    owner->items.insert("a", first);
    owner->items.insert("b", second);
    first->release();
    second->release();
    // Erasing several keys at once: releasing first frees owner and its map, which in turn
    // releases second. Both probes are counted.
    owner->items.erase(std::vector<std::string>{"a", "b"});
    EXPECT_EQ(destroyedCount, 2);
}

TEST_F(ContainersTest, VectorReadsAndReordering)
{
    Probe a(1), b(2), c(3), d(4);
    Vector<Probe*> v{&a, &b};
    // Inserting at index 3, which equals the size, appends. The order becomes a, c, b, d.
    v.insert(1, &c);
    v.insert(3, &d);
    const std::vector<Probe*> expected{&a, &c, &b, &d};
    EXPECT_TRUE(std::equal(v.begin(), v.end(), expected.begin(), expected.end()));
    EXPECT_EQ(v.front(), &a);
    EXPECT_EQ(v.back(), &d);
    EXPECT_EQ(v.getIndex(&b), 2u);
    EXPECT_TRUE(v.contains(&c));
    EXPECT_EQ(*v.find(&d), &d);

    Vector<Probe*> w(v);
    EXPECT_TRUE(w == v);
    w.reverse();
    EXPECT_EQ(w.front(), &d);
    w.swap(0, 3);
    EXPECT_EQ(w.front(), &a);
    EXPECT_EQ(w.at(2), &c);
    EXPECT_TRUE(w != v);

    // erase at an iterator returns the iterator to the element that followed, here b.
    auto next = v.erase(v.cbegin() + 1);
    EXPECT_EQ(*next, &b);
    v.eraseObject(&d);
    // A missing object gives npos.
    EXPECT_EQ(v.getIndex(&d), Vector<Probe*>::npos);
    EXPECT_FALSE(v.contains(&d));
    EXPECT_EQ(v.size(), 2u);

    const size_t capacity = v.capacity();
    v.clear();
    EXPECT_TRUE(v.empty());
    // clear empties the vector but keeps the capacity it had.
    EXPECT_EQ(v.capacity(), capacity);
    v.reserve(40);
    EXPECT_GE(v.capacity(), 40u);
    // Each probe has the test's reference plus w's. Every reference v took has been released by
    // erase, eraseObject or clear.
    for (Probe* p : {&a, &b, &c, &d})
        EXPECT_EQ(p->getReferenceCount(), 2u) << p->tag; // w still holds one each
}

TEST_F(ContainersTest, MapLookups)
{
    Probe a(1), b(2);
    // The constructor argument asks for at least that many buckets.
    Map<std::string, Probe*> map(8);
    EXPECT_GE(map.bucketCount(), 8u);
    map.insert("a", &a);
    map.insert("b", &b);
    map.insert("c", &a);
    EXPECT_EQ(map.at("b"), &b);
    // at on a missing key returns nullptr rather than failing.
    EXPECT_EQ(map.at("missing"), nullptr);
    EXPECT_TRUE(map.contains("c"));
    EXPECT_TRUE(map.find("missing") == map.end());
    EXPECT_EQ(map.find("a")->second, &a);

    std::vector<std::string> keys = map.keys();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c"}));
    // keys(value) lists only the keys mapped to that object. The order is unspecified, hence the
    // sorts.
    std::vector<std::string> keysOfA = map.keys(&a);
    std::sort(keysOfA.begin(), keysOfA.end());
    EXPECT_EQ(keysOfA, (std::vector<std::string>{"a", "c"}));

    // Removing both keys of a releases both of its slots, so a returns to 1.
    map.erase(keysOfA);
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(a.getReferenceCount(), 1u);

    Map<Probe*, Probe*> byPointer;
    byPointer.insert(&a, &b);
    EXPECT_EQ(byPointer.at(&a), &b);
}

TEST_F(ContainersTest, RefArrayGrowsByDoubling)
{
    // Zero and negative sizes both give a capacity of 7. Freeing sets the caller's pointer to
    // null, and both a null argument and a pointer to null are accepted.
    for (int64_t asked : {int64_t(0), int64_t(-5)}) {
        klRefArray* array = klRefArrayNew(asked);
        EXPECT_EQ(array->max, 7);
        klRefArrayFree(&array);
        EXPECT_EQ(array, nullptr);
    }
    klRefArrayFree(nullptr);
    klRefArray* none = nullptr;
    klRefArrayFree(&none);

    klRefArray* array = klRefArrayNew(0);
    std::vector<Probe*> probes;
    // Capacity 7 holds indices 0 to 6. The eighth append (i == 7) doubles it to 14, and the
    // fifteenth (i == 14) doubles it to 28.
    for (int i = 0; i < 15; ++i) {
        probes.push_back(new Probe(i));
        klRefArrayAppendObjectWithResize(array, probes.back());
        probes.back()->release();
        if (i == 6) {
            EXPECT_EQ(array->max, 7);
        } else if (i == 7) {
            EXPECT_EQ(array->max, 14);
        }
    }
    EXPECT_EQ(array->max, 28);
    EXPECT_EQ(array->num, 15);
    // 15 + 13 = 28 still fits. 15 + 14 = 29 does not, so the capacity doubles to 56.
    klRefArrayEnsureExtraCapacity(array, 13);
    EXPECT_EQ(array->max, 28);
    klRefArrayEnsureExtraCapacity(array, 14);
    EXPECT_EQ(array->max, 56);
    for (int64_t i = 0; i < array->num; ++i)
        EXPECT_EQ(static_cast<Probe*>(array->arr[i])->tag, i);

    // Removing everything releases last first, and removal never shrinks the capacity.
    std::vector<int> order;
    // The callbacks are set after the appends and record tags as the free releases them: from
    // index 14 down to 0.
    for (Probe* p : probes)
        p->onDestroy = [&order, p] { order.push_back(p->tag); };
    klRefArrayFree(&array);
    ASSERT_EQ(order.size(), 15u);
    EXPECT_EQ(order.front(), 14);
    EXPECT_EQ(order.back(), 0);
}

TEST_F(ContainersTest, RefArrayInsertRemoveAndIndexOf)
{
    Probe p0(0), p1(1), p2(2), p3(3), stranger(9);
    // The capacity starts at 2. The third insert, p0 at index 0, doubles it to 4.
    klRefArray* array = klRefArrayNew(2);
    auto tags = [&] {
        std::vector<int> result;
        for (int64_t i = 0; i < array->num; ++i)
            result.push_back(static_cast<Probe*>(array->arr[i])->tag);
        return result;
    };

    EXPECT_EQ(klRefArrayGetIndexOfObject(array, &p0), klRefArrayNotFound);
    EXPECT_EQ(static_cast<uint64_t>(klRefArrayNotFound), ~uint64_t(0));
    EXPECT_FALSE(klRefArrayContainsObject(array, &p0));
    // On an empty array num - 1 is -1, which is rejected with false.
    EXPECT_FALSE(klRefArrayRemoveObjectAtIndex(array, array->num - 1, true)); // remove-last on empty

    EXPECT_TRUE(klRefArrayInsertObjectAtIndex(array, &p1, 0)); // into an empty array
    EXPECT_TRUE(klRefArrayInsertObjectAtIndex(array, &p3, 1)); // at num: appends
    EXPECT_TRUE(klRefArrayInsertObjectAtIndex(array, &p0, 0)); // grows
    EXPECT_TRUE(klRefArrayInsertObjectAtIndex(array, &p2, 2)); // in the middle
    EXPECT_EQ(tags(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(array->max, 4);

    const struct {
        int64_t index;
        bool accepted;
    } inserts[] = {{-1, false}, {5, false}, {klRefArrayNotFound, false}};
    for (const auto& c : inserts)
        EXPECT_EQ(klRefArrayInsertObjectAtIndex(array, &stranger, c.index), c.accepted) << c.index;
    for (int64_t index : {int64_t(-1), int64_t(4), klRefArrayNotFound})
        EXPECT_FALSE(klRefArrayRemoveObjectAtIndex(array, index, true)) << index;
    EXPECT_EQ(stranger.getReferenceCount(), 1u);
    EXPECT_EQ(tags(), (std::vector<int>{0, 1, 2, 3}));

    EXPECT_EQ(klRefArrayGetIndexOfObject(array, &p2), 2);
    EXPECT_TRUE(klRefArrayContainsObject(array, &p3));
    EXPECT_EQ(klRefArrayGetIndexOfObject(array, &stranger), klRefArrayNotFound);

    EXPECT_TRUE(klRefArrayRemoveObjectAtIndex(array, 0, true));
    EXPECT_EQ(tags(), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(klRefArrayRemoveObjectAtIndex(array, array->num - 1, true));
    EXPECT_EQ(tags(), (std::vector<int>{1, 2}));
    // Removal never shrinks the capacity.
    EXPECT_EQ(array->max, 4);
    EXPECT_EQ(p0.getReferenceCount(), 1u);
    EXPECT_EQ(p3.getReferenceCount(), 1u);
    EXPECT_EQ(p1.getReferenceCount(), 2u);
    klRefArrayFree(&array);
    EXPECT_EQ(p1.getReferenceCount(), 1u);
}

TEST_F(ContainersTest, ArrayObjectOperations)
{
    // create hands back an autoreleased array, and the retain keeps it past the pool. Its first
    // capacity is 7.
    __Array* array = __Array::create();
    array->retain();
    EXPECT_EQ(array->capacity(), 7);
    Probe a(1), b(2), c(3);
    EXPECT_TRUE(array->addObject(&a));
    EXPECT_TRUE(array->addObject(&c));
    EXPECT_TRUE(array->insertObject(&b, 1));
    EXPECT_EQ(array->count(), 3);
    EXPECT_EQ(array->getObjectAtIndex(1), &b);
    // Indices at or past count and negative ones give nullptr.
    EXPECT_EQ(array->getObjectAtIndex(3), nullptr);
    EXPECT_EQ(array->getObjectAtIndex(-1), nullptr);
    EXPECT_EQ(array->getLastObject(), &c);
    EXPECT_EQ(array->getIndexOfObject(&c), 2);
    int sum = 0;
    for (Ref* object : *array)
        sum += static_cast<Probe*>(object)->tag;
    EXPECT_EQ(sum, 6);

    // false keeps the reference for the caller, hence the release of c below.
    EXPECT_TRUE(array->removeLastObject(false));
    EXPECT_EQ(c.getReferenceCount(), 2u);
    c.release();
    EXPECT_TRUE(array->removeObjectAtIndex(0));
    EXPECT_EQ(a.getReferenceCount(), 1u);
    EXPECT_FALSE(array->removeObjectAtIndex(5));
    array->removeAllObjects();
    // On an empty array removeLastObject reports false.
    EXPECT_FALSE(array->removeLastObject());
    EXPECT_EQ(b.getReferenceCount(), 1u);
    array->release();

    // A bare array makes its storage on first use and frees it with itself.
    auto* bare = new __Array();
    // A bare array without storage still answers count, removal and lookup. Its first insert
    // allocates capacity 7, and release frees the storage and releases a.
    EXPECT_EQ(bare->count(), 0);
    EXPECT_FALSE(bare->removeLastObject());
    EXPECT_EQ(bare->getIndexOfObject(&a), klRefArrayNotFound);
    EXPECT_TRUE(bare->insertObject(&a, 0));
    EXPECT_EQ(bare->capacity(), 7);
    EXPECT_EQ(a.getReferenceCount(), 2u);
    bare->release();
    EXPECT_EQ(a.getReferenceCount(), 1u);
}

TEST_F(ContainersTest, CloneCopiesTheClonableElements)
{
    auto* first = new ClonableProbe(1);
    auto* plain = new Probe(2);
    auto* second = new ClonableProbe(3);
    __Array* array = __Array::create();
    for (Probe* p : {static_cast<Probe*>(first), plain, static_cast<Probe*>(second)}) {
        array->addObject(p);
        p->release();
    }
    // Only Clonable elements are copied, so plain is left out and the count is 2. The capacity
    // equals the source's count, 3.
    __Array* copy = array->clone();
    copy->retain();
    EXPECT_EQ(copy->capacity(), 3);
    ASSERT_EQ(copy->count(), 2);
    for (int64_t i = 0; i < 2; ++i) {
        Ref* clone = copy->getObjectAtIndex(i);
        EXPECT_NE(clone, first);
        EXPECT_NE(clone, second);
        EXPECT_EQ(static_cast<Probe*>(clone)->tag, i == 0 ? 1 : 3);
    }

    // Clearing the pool releases the original array and the clones' autoreleased references.
    // first, plain and second are destroyed (3). The two clones then die with copy, making 5.
    PoolManager::getInstance()->getCurrentPool()->clear();
    // The original array was autoreleased and is gone with its elements; each clone is now held
    // only by the copy.
    EXPECT_EQ(destroyedCount, 3);
    for (Ref* clone : *copy)
        EXPECT_EQ(clone->getReferenceCount(), 1u);
    EXPECT_EQ(copy->getReferenceCount(), 1u);
    copy->release();
    EXPECT_EQ(destroyedCount, 5);

    __Array* empty = __Array::create()->clone();
    EXPECT_EQ(empty->count(), 0);
    // Cloning an empty array gives count 0 and capacity 1.
    EXPECT_EQ(empty->capacity(), 1);
}

// An array inside itself, directly or through another array, would be cloned without end (and
// overflow the stack): it stops the program with a message instead.
TEST_F(ContainersTest, CloningAnArrayThatHoldsItselfStopsTheProgram)
{
    // Two arrays that hold the same third one are no cycle.
    __Array* shared = __Array::create();
    __Array* twice = __Array::create();
    twice->addObject(shared);
    twice->addObject(shared);
    // The same array held twice is visited twice and is not mistaken for a cycle.
    EXPECT_EQ(twice->clone()->count(), 2);

    // The threadsafe style runs each death statement in a fresh run of the test binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Direct self-containment and a two-array cycle must both stop with the same message.
    EXPECT_DEATH(
        {
            __Array* self = __Array::create();
            self->addObject(self);
            self->clone();
        },
        "__Array: clone of an array that holds itself");
    EXPECT_DEATH(
        {
            __Array* a = __Array::create();
            __Array* b = __Array::create();
            a->addObject(b);
            b->addObject(a);
            a->clone();
        },
        "__Array: clone of an array that holds itself");
}

} // namespace
