#include "kiln/core/Ref.h"

#include "kiln/core/Log.h"
#include "kiln/core/ScriptSupport.h"

#include <algorithm>
#include <atomic>
#include <cassert>

namespace kiln {

namespace {
// Images are built on the texture loader's thread, so ids are taken atomically.
std::atomic<uint32_t> objectCount{0};
PoolManager* poolManager = nullptr;
} // namespace

Ref::Ref() : _id(objectCount.fetch_add(1, std::memory_order_relaxed) + 1) {}

Ref::~Ref()
{
    // Only an engine that is already installed hears about the object; never build the manager here.
    ScriptEngine* engine = ScriptEngineManager::existingEngine();
    if (engine && (_scriptId != 0 || engine->getScriptType() == 2))
        engine->removeScriptObject(this);
}

void Ref::release()
{
    assert(_referenceCount > 0 && "release of an object with no references");
    if (--_referenceCount == 0)
        delete this;
}

Ref* Ref::autorelease()
{
    PoolManager::getInstance()->getCurrentPool()->addObject(this);
    return this;
}

AutoreleasePool::AutoreleasePool(const std::string& name) : _name(name)
{
    _managedObjects.reserve(150);
    PoolManager::getInstance()->push(this);
}

AutoreleasePool::~AutoreleasePool()
{
    clear();
    PoolManager::getInstance()->pop(this);
}

void AutoreleasePool::clear()
{
    // Walk by index over the live size: a destructor may append to this very list.
    for (size_t i = 0; i < _managedObjects.size(); ++i)
        _managedObjects[i]->release();
    _managedObjects.clear();
}

bool AutoreleasePool::contains(const Ref* object) const
{
    for (const Ref* r : _managedObjects)
        if (r == object)
            return true;
    return false;
}

PoolManager* PoolManager::getInstance()
{
    if (!poolManager) {
        // The pool's constructor pushes itself through getInstance, so publish the manager first.
        poolManager = new PoolManager();
        new AutoreleasePool("kiln autorelease pool");
    }
    return poolManager;
}

bool PoolManager::exists() { return poolManager != nullptr; }

void PoolManager::destroyInstance()
{
    delete poolManager;
    poolManager = nullptr;
}

PoolManager::PoolManager() { _releasePoolStack.reserve(10); }

PoolManager::~PoolManager()
{
    while (!_releasePoolStack.empty())
        delete _releasePoolStack.back();
}

AutoreleasePool* PoolManager::getCurrentPool() const
{
    assert(!_releasePoolStack.empty() && "no autorelease pool");
    return _releasePoolStack.back();
}

void PoolManager::pop(AutoreleasePool* pool)
{
    if (_releasePoolStack.empty() || _releasePoolStack.back() != pool) {
        const bool stacked =
            std::find(_releasePoolStack.begin(), _releasePoolStack.end(), pool) != _releasePoolStack.end();
        if (stacked)
            fatal("AutoreleasePool: \"%s\" deleted while \"%s\" is on top of it", pool->getName().c_str(),
                  _releasePoolStack.back()->getName().c_str());
        fatal("AutoreleasePool: \"%s\" deleted but not on the stack", pool->getName().c_str());
    }
    _releasePoolStack.pop_back();
}

} // namespace kiln
