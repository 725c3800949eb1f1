// The hook through which objects and nodes would report to an embedded script language.
// No script engine exists in the engine; the calls have a defined, inert target.
#pragma once

#include <cstdint>

namespace kiln {

class Node;
class Ref;

struct ScriptEvent {
    enum Type : int32_t { NODE_EVENT = 0 };
    struct NodeData {
        Node* node;
        int32_t* action;
    };
    int32_t type;
    void* data;
};

class ScriptEngine {
public:
    virtual ~ScriptEngine() = default;
    // 0 none; 1 and 2 name the two kinds of binding that callers tell apart.
    virtual int getScriptType() { return 0; }
    virtual void removeScriptObject(Ref* object) = 0;
    virtual int sendEvent(ScriptEvent* event) = 0;
    virtual void setInScriptCall(bool inCall) = 0;
    virtual bool isInScriptCall() const = 0;
};

class ScriptEngineManager {
public:
    static ScriptEngineManager* getInstance();
    static void destroyInstance();
    // The installed engine, or null, without creating the manager.
    static ScriptEngine* existingEngine();

    ScriptEngine* getScriptEngine() const { return _engine; }
    // Takes ownership; the manager deletes the engine it holds.
    void setScriptEngine(ScriptEngine* engine);

    // For script type 2: sends a node event unless the engine is already inside a script call.
    static bool sendNodeEventGuarded(Node* node, int action);
    // For script type 1.
    static int sendNodeEvent(Node* node, int action);

private:
    ScriptEngineManager() = default;
    ~ScriptEngineManager();
    ScriptEngine* _engine = nullptr;
};

} // namespace kiln
