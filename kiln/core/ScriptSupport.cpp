/*
 * Keeps one lazily created manager that owns at most one ScriptEngine and forwards node events to
 * it; with no engine installed, every send reports that nothing happened.
 */
#include "kiln/core/ScriptSupport.h"

namespace kiln {

namespace {
ScriptEngineManager* manager = nullptr;
}

ScriptEngineManager* ScriptEngineManager::getInstance()
{
    if (!manager)
        manager = new ScriptEngineManager();
    return manager;
}

void ScriptEngineManager::destroyInstance()
{
    delete manager;
    manager = nullptr;
}

ScriptEngine* ScriptEngineManager::existingEngine() { return manager ? manager->_engine : nullptr; }

ScriptEngineManager::~ScriptEngineManager() { delete _engine; }

void ScriptEngineManager::setScriptEngine(ScriptEngine* engine)
{
    // Reinstalling the engine already held must not delete it.
    if (engine == _engine)
        return;
    delete _engine;
    _engine = engine;
}

static int sendNode(ScriptEngine* engine, Node* node, int action)
{
    int32_t code = action;
    // code lives only for this call; the engine receives its address, not a copy.
    ScriptEvent::NodeData data{node, &code};
    ScriptEvent event{ScriptEvent::NODE_EVENT, &data};
    return engine->sendEvent(&event);
}

bool ScriptEngineManager::sendNodeEventGuarded(Node* node, int action)
{
    ScriptEngine* engine = existingEngine();
    if (!engine)
        return false;
    // An event arriving during a script call is dropped and the flag cleared, so only that one
    // event is lost.
    if (engine->isInScriptCall()) {
        engine->setInScriptCall(false);
        return false;
    }
    return sendNode(engine, node, action) != 0;
}

int ScriptEngineManager::sendNodeEvent(Node* node, int action)
{
    ScriptEngine* engine = existingEngine();
    return engine ? sendNode(engine, node, action) : 0;
}

} // namespace kiln
