/*
 * A growable array of Ref pointers, kept as a block of slots (arr), a count (num) and a capacity
 * (max), with __Array wrapping one such block that it creates on first use. Appending or inserting
 * retains the object, and removing releases it unless the caller asks to keep that reference.
 * Growth goes through resize, which doubles the capacity. Any allocation failure or impossible
 * size logs and aborts, so no caller ever receives a null block. clone copies the Clonable
 * elements one by one and stops the program on an array that contains itself.
 */
#include "kiln/core/RefArray.h"

#include "kiln/core/Log.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kiln {

namespace {

// Used when a requested capacity is zero or negative, and for an __Array whose block has not been
// made yet.
constexpr int64_t defaultCapacity = 7;
// Beyond any real allocation; small enough that doubling it overflows neither size_t bytes nor
// the signed count.
constexpr int64_t maximumCapacity = static_cast<int64_t>(SIZE_MAX / sizeof(Ref*) / 2);

// Ends the process, so the allocation paths below never return to their callers with a null block.
[[noreturn]] void outOfMemory(int64_t slots)
{
    log("out of memory for a reference array of %lld slots", static_cast<long long>(slots));
    std::abort();
}

// Moves the elements to a block of newMax slots; the old block is never dropped on failure, since
// failure ends the process.
void resize(klRefArray* array, int64_t newMax)
{
    // Checked before multiplying, so newMax * sizeof(Ref*) cannot overflow size_t.
    if (newMax > maximumCapacity)
        outOfMemory(newMax);
    void* grown = std::realloc(array->arr, static_cast<size_t>(newMax) * sizeof(Ref*));
    if (grown == nullptr)
        outOfMemory(newMax);
    array->arr = static_cast<Ref**>(grown);
    array->max = newMax;
}

} // namespace

// calloc leaves the new slots zeroed; only the first num of them are ever read.
klRefArray* klRefArrayNew(int64_t capacity)
{
    if (capacity <= 0)
        capacity = defaultCapacity;
    if (capacity > maximumCapacity)
        outOfMemory(capacity);
    auto* array = static_cast<klRefArray*>(std::calloc(1, sizeof(klRefArray)));
    if (array == nullptr)
        outOfMemory(capacity);
    array->arr = static_cast<Ref**>(std::calloc(static_cast<size_t>(capacity), sizeof(Ref*)));
    if (array->arr == nullptr)
        outOfMemory(capacity);
    array->num = 0;
    array->max = capacity;
    return array;
}

void klRefArrayFree(klRefArray** array)
{
    if (array == nullptr || *array == nullptr)
        return;
    // Releases the elements before freeing the block; nulling the caller's pointer makes a second
    // free return at the null check.
    klRefArrayRemoveAllObjects(*array);
    std::free((*array)->arr);
    std::free(*array);
    *array = nullptr;
}

void klRefArrayRemoveAllObjects(klRefArray* array)
{
    // The count drops before each release, so the array no longer counts a slot whose object the
    // release may have deleted.
    while (array->num > 0) {
        --array->num;
        array->arr[array->num]->release();
    }
}

void klRefArrayDoubleCapacity(klRefArray* array)
{
    assert(array->max > 0);
    resize(array, array->max > 0 ? array->max * 2 : defaultCapacity);
}

void klRefArrayEnsureExtraCapacity(klRefArray* array, int64_t extra)
{
    assert(extra >= 0);
    // Written as a subtraction so num + extra cannot overflow.
    if (extra > maximumCapacity - array->num)
        outOfMemory(maximumCapacity);
    const int64_t needed = array->num + extra;
    if (needed <= array->max)
        return;
    int64_t newMax = array->max > 0 ? array->max : defaultCapacity;
    // With max 7, num 7 and extra 10, needed is 17 and newMax goes 7, 14, 28. Past half the cap it
    // jumps straight to maximumCapacity, which the check above guarantees is enough.
    while (newMax < needed)
        newMax = newMax > maximumCapacity / 2 ? maximumCapacity : newMax * 2;
    resize(array, newMax);
}

int64_t klRefArrayGetIndexOfObject(const klRefArray* array, const Ref* object)
{
    Ref** const end = array->arr + array->num;
    Ref** const found = std::find(array->arr, end, object);
    // Gives the first match only, so a duplicated object reports its lowest index.
    return found == end ? klRefArrayNotFound : found - array->arr;
}

bool klRefArrayContainsObject(const klRefArray* array, const Ref* object)
{
    return klRefArrayGetIndexOfObject(array, object) != klRefArrayNotFound;
}

bool klRefArrayAppendObject(klRefArray* array, Ref* object)
{
    assert(object != nullptr);
    assert(array->num < array->max);
    if (object == nullptr)
        return false;
    if (array->num >= array->max)
        klRefArrayEnsureExtraCapacity(array, 1);
    object->retain();
    array->arr[array->num++] = object;
    return true;
}

bool klRefArrayAppendObjectWithResize(klRefArray* array, Ref* object)
{
    // Making room first means the append below never has to grow the block itself.
    klRefArrayEnsureExtraCapacity(array, 1);
    return klRefArrayAppendObject(array, object);
}

bool klRefArrayInsertObjectAtIndex(klRefArray* array, Ref* object, int64_t index)
{
    assert(object != nullptr);
    if (object == nullptr || index < 0 || index > array->num)
        return false;
    klRefArrayEnsureExtraCapacity(array, 1);
    // With num 3 and index 1, tail is 2 and slots 1..2 move to 2..3. memmove is needed because the
    // ranges overlap.
    const int64_t tail = array->num - index;
    if (tail > 0)
        std::memmove(array->arr + index + 1, array->arr + index, static_cast<size_t>(tail) * sizeof(Ref*));
    object->retain();
    array->arr[index] = object;
    ++array->num;
    return true;
}

bool klRefArrayRemoveObjectAtIndex(klRefArray* array, int64_t index, bool releaseObject)
{
    if (index < 0 || index >= array->num)
        return false;
    Ref* object = array->arr[index];
    // Passing false hands the array's reference to the caller instead of dropping it; the release
    // comes only after the slots are closed up.
    --array->num;
    const int64_t tail = array->num - index;
    if (tail > 0)
        std::memmove(array->arr + index, array->arr + index + 1, static_cast<size_t>(tail) * sizeof(Ref*));
    if (releaseObject)
        object->release();
    return true;
}

// __Array

__Array* __Array::create() { return createWithCapacity(defaultCapacity); }

__Array* __Array::createWithCapacity(int64_t capacity)
{
    // The result is owned by the current pool, so a caller that keeps it must retain it.
    auto* array = new __Array();
    array->initWithCapacity(capacity);
    array->autorelease();
    return array;
}

__Array::~__Array() { klRefArrayFree(&data); }

bool __Array::initWithCapacity(int64_t capacity)
{
    // Re-initialising releases every element held by the old block.
    if (data != nullptr)
        klRefArrayFree(&data);
    data = klRefArrayNew(capacity);
    return true;
}

Ref* __Array::getObjectAtIndex(int64_t index) const
{
    // An index out of range, or a missing block, gives null rather than failing.
    if (data == nullptr || index < 0 || index >= data->num)
        return nullptr;
    return data->arr[index];
}

int64_t __Array::getIndexOfObject(const Ref* object) const
{
    return data ? klRefArrayGetIndexOfObject(data, object) : klRefArrayNotFound;
}

bool __Array::containsObject(const Ref* object) const { return data && klRefArrayContainsObject(data, object); }

bool __Array::addObject(Ref* object)
{
    if (data == nullptr)
        data = klRefArrayNew(defaultCapacity);
    return klRefArrayAppendObjectWithResize(data, object);
}

bool __Array::insertObject(Ref* object, int64_t index)
{
    if (data == nullptr)
        data = klRefArrayNew(defaultCapacity);
    return klRefArrayInsertObjectAtIndex(data, object, index);
}

bool __Array::removeLastObject(bool releaseObject)
{
    // On an empty array the index is -1, which the range check rejects, so this returns false.
    return data && klRefArrayRemoveObjectAtIndex(data, data->num - 1, releaseObject);
}

bool __Array::removeObjectAtIndex(int64_t index, bool releaseObject)
{
    return data && klRefArrayRemoveObjectAtIndex(data, index, releaseObject);
}

void __Array::removeAllObjects()
{
    if (data)
        klRefArrayRemoveAllObjects(data);
}

void __Array::acceptVisitor(DataVisitor* /*visitor*/) {}

__Array* __Array::clone() const
{
    // The arrays being cloned on this thread, outermost first: meeting one again is a cycle.
    thread_local std::vector<const __Array*> cloning;
    if (std::find(cloning.begin(), cloning.end(), this) != cloning.end())
        fatal("__Array: clone of an array that holds itself (count %lld)", static_cast<long long>(count()));
    cloning.push_back(this);
    // Pops this array off the stack on every return, keeping the stack matched to the nesting of
    // clones.
    struct Done {
        ~Done() { cloning.pop_back(); }
    } done;

    const int64_t n = count();
    // An empty source asks for one slot rather than zero, which would become the default of 7.
    __Array* copy = createWithCapacity(n > 1 ? n : 1);
    for (int64_t i = 0; i < n; ++i) {
        auto* clonable = dynamic_cast<Clonable*>(data->arr[i]);
        // Elements that cannot clone themselves are dropped, so the copy may hold fewer elements
        // than the source.
        if (clonable == nullptr)
            continue;
        Clonable* cloned = clonable->clone();
        // Clones of Refs come autoreleased; anything else would be ours alone to free.
        if (auto* ref = dynamic_cast<Ref*>(cloned))
            copy->addObject(ref);
        else
            delete cloned;
    }
    // Autoreleased like any created array; each element it holds carries its own retain from
    // addObject.
    return copy;
}

} // namespace kiln
