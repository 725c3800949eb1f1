/*
 * Registers the application object as the process-wide one while it lives. Its destructor also
 * tears down the script-engine manager and the autorelease pools.
 */
#include "kiln/core/ApplicationProtocol.h"

#include "kiln/core/Ref.h"
#include "kiln/core/ScriptSupport.h"

#include <cassert>

namespace kiln {

ApplicationProtocol* ApplicationProtocol::s_sharedApplication = nullptr;

ApplicationProtocol::ApplicationProtocol()
{
    assert(!s_sharedApplication && "one application object per process");
    s_sharedApplication = this;
}

ApplicationProtocol::~ApplicationProtocol()
{
    // Clears the pointer only when it still names this object.
    if (s_sharedApplication == this)
        s_sharedApplication = nullptr;
    ScriptEngineManager::destroyInstance();
    PoolManager::destroyInstance();
}

} // namespace kiln
