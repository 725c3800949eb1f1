// Reference-counted objects and the autorelease pools that drop their first reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kiln {

// Base of every engine object. A new object has one reference; release() at zero deletes it.
// Counts are plain integers and belong to the main thread; only the id counter is shared.
class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    void retain() { ++_referenceCount; }
    void release();
    // Hands one reference to the current pool, which releases it at the end of the frame.
    Ref* autorelease();
    uint32_t getReferenceCount() const { return _referenceCount; }
    uint32_t getId() const { return _id; }

protected:
    Ref();

public:
    virtual ~Ref();

private:
    uint32_t _referenceCount = 1;
    uint32_t _id;

public:
    // Script-engine hook; nothing in the engine sets these. Last, so that a derived class's first
    // small field fills the padding after them (the node's hot fields start a few bytes earlier).
    void* _scriptObject = nullptr;
    int32_t _scriptId = 0;
};

// Points slot at object, holding one reference to it: the new object is retained before the old one
// is released, so setting an object that only the slot keeps alive is safe.
template <typename T, typename U>
void setRetained(T*& slot, U* object)
{
    if (slot == object)
        return;
    if (object)
        object->retain();
    if (slot)
        slot->release();
    slot = object;
}

// Objects that copy themselves: second base of the array object and of the actions.
class Clonable {
public:
    virtual Clonable* clone() const = 0;
    virtual ~Clonable() = default;
};

// A per-frame release list. It holds no reference of its own: each entry is one pending release.
class AutoreleasePool {
public:
    explicit AutoreleasePool(const std::string& name);
    ~AutoreleasePool();
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    void addObject(Ref* object) { _managedObjects.push_back(object); }
    // Releases every entry in the order added. Objects autoreleased by destructors during the
    // clear are released by the same clear.
    void clear();
    bool contains(const Ref* object) const;
    size_t size() const { return _managedObjects.size(); }
    const std::string& getName() const { return _name; }

private:
    std::vector<Ref*> _managedObjects;
    std::string _name;
};

// The process-wide stack of pools; the current pool is the top one.
class PoolManager {
public:
    static PoolManager* getInstance();
    // Deletes every pool from the top down. Autoreleasing after this is a bug: it would build
    // a new manager that nobody clears.
    static void destroyInstance();
    static bool exists();

    AutoreleasePool* getCurrentPool() const;
    size_t getPoolCount() const { return _releasePoolStack.size(); }

private:
    friend class AutoreleasePool;
    PoolManager();
    ~PoolManager();
    void push(AutoreleasePool* pool) { _releasePoolStack.push_back(pool); }
    // Takes pool off the top; a pool anywhere else stops the program.
    void pop(AutoreleasePool* pool);

    std::vector<AutoreleasePool*> _releasePoolStack;
};

} // namespace kiln
