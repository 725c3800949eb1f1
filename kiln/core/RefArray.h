// The growable array of retained Ref pointers used by the scheduler and the action manager, and
// the older array object built on it.
#pragma once

#include "kiln/core/Ref.h"

#include <cstdint>

namespace kiln {

class DataVisitor;

// A plain record on the C allocator: num elements in use out of max slots. Every stored pointer
// holds one reference. Capacity only grows, by doubling.
struct klRefArray {
    int64_t num;
    int64_t max;
    Ref** arr;
};

// What klRefArrayGetIndexOfObject answers for an object that is not stored (all bits set).
constexpr int64_t klRefArrayNotFound = -1;

// A new empty array with room for capacity pointers; a capacity of 0 or less means 7. Out of
// memory aborts, here and wherever the array grows.
klRefArray* klRefArrayNew(int64_t capacity);
// Releases every element, frees the array and nulls *array; a null *array does nothing.
void klRefArrayFree(klRefArray** array);
// Releases every element, last first; each is out of the array before its release.
void klRefArrayRemoveAllObjects(klRefArray* array);
void klRefArrayDoubleCapacity(klRefArray* array);
// Doubles the capacity until num + extra elements fit.
void klRefArrayEnsureExtraCapacity(klRefArray* array, int64_t extra);

int64_t klRefArrayGetIndexOfObject(const klRefArray* array, const Ref* object);
bool klRefArrayContainsObject(const klRefArray* array, const Ref* object);

// Retains object and stores it after the last element. The caller makes room first; should it not
// have, the array grows rather than overrun. A null object is refused (false).
bool klRefArrayAppendObject(klRefArray* array, Ref* object);
bool klRefArrayAppendObjectWithResize(klRefArray* array, Ref* object);
// Retains object and stores it at index (0 <= index <= num), moving the later elements up by one.
// A null object or an index out of range is refused (false).
bool klRefArrayInsertObjectAtIndex(klRefArray* array, Ref* object, int64_t index);
// Takes the element at index (0 <= index < num) out, moving the later elements down by one, then
// releases it when releaseObject is true. An index out of range, klRefArrayNotFound among them,
// is refused (false).
bool klRefArrayRemoveObjectAtIndex(klRefArray* array, int64_t index, bool releaseObject);

// The older reference-counted array object over a klRefArray.
class __Array : public Ref, public Clonable {
public:
    // An autoreleased array with room for 7 elements.
    static __Array* create();
    // An autoreleased array with room for capacity elements (0 or less means 7).
    static __Array* createWithCapacity(int64_t capacity);

    // A bare array has no storage yet: the first add or insert makes it with room for 7.
    __Array() = default;
    ~__Array() override;
    bool initWithCapacity(int64_t capacity);

    int64_t count() const { return data ? data->num : 0; }
    int64_t capacity() const { return data ? data->max : 0; }
    // The element at index, or null when index is out of range.
    Ref* getObjectAtIndex(int64_t index) const;
    Ref* getLastObject() const { return getObjectAtIndex(count() - 1); }
    int64_t getIndexOfObject(const Ref* object) const;
    bool containsObject(const Ref* object) const;

    bool addObject(Ref* object);
    bool insertObject(Ref* object, int64_t index);
    bool removeLastObject(bool releaseObject = true);
    bool removeObjectAtIndex(int64_t index, bool releaseObject = true);
    void removeAllObjects();

    // Visitor hook kept for the interface; no visitor class is defined, so it does nothing.
    virtual void acceptVisitor(DataVisitor* visitor);
    // A new autoreleased array holding clones of the Clonable elements, in order; elements that
    // cannot clone themselves are skipped.
    __Array* clone() const override;

    Ref** begin() const { return data ? data->arr : nullptr; }
    Ref** end() const { return data ? data->arr + data->num : nullptr; }

    klRefArray* data = nullptr;
};

} // namespace kiln
