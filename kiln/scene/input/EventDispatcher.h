// Delivers events to listeners. Listeners are grouped by listener ID; within a group, those with a
// negative fixed priority come first, then those tied to nodes (the node drawn last first), then
// those with a positive fixed priority. Touches take their own path: one-by-one listeners claim
// single fingers and may swallow them, then all-at-once listeners get the fingers left over.
//
// Changes made while an event is being delivered (adding, removing, re-ordering listeners) wait
// until the outermost delivery is over, so a delivery never walks a list that changes under it.
#pragma once

#include "kiln/core/Ref.h"
#include "kiln/scene/input/EventListener.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kiln {

class Event;
class EventCustom;
class EventTouch;
class Node;
class Touch;

class EventDispatcher : public Ref {
public:
    using ListenerID = EventListener::ListenerID;

    enum DirtyFlag : uint32_t {
        NONE = 0,
        FIXED_PRIORITY = 1,
        SCENE_GRAPH_PRIORITY = 2,
        ALL = FIXED_PRIORITY | SCENE_GRAPH_PRIORITY,
    };

    EventDispatcher();
    ~EventDispatcher() override;

    // Ties listener to node: it is ordered by the node's place in the scene graph and works only
    // while the node runs. An unavailable or already registered listener is not added. The node
    // must remove its listeners (removeEventListenersForTarget) before it is destroyed.
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // A listener with a fixed place: priorities below 0 before every node's listeners, above 0
    // after them; 0 is not a fixed priority and is refused.
    void addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);

    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* target, bool recursive = false);
    void removeEventListenersForListenerID(const ListenerID& listenerID);
    // Keeps the listeners of the reserved names "event_come_to_foreground",
    // "event_come_to_background" and "event_renderer_recreated".
    void removeAllEventListeners();

    void pauseEventListenersForTarget(Node* target, bool recursive = false);
    void resumeEventListenersForTarget(Node* target, bool recursive = false);

    // The node's listeners (and those of its subtree) are re-ordered before the next delivery.
    // Nodes call this when their local or global Z order changes.
    void setDirtyForNode(Node* node);
    void setDirty(const ListenerID& listenerID, DirtyFlag flag);

    // While disabled, events reach no listener.
    void setEnabled(bool enabled) { _isEnabled = enabled; }
    bool isEnabled() const { return _isEnabled; }

    void dispatchEvent(Event* event);
    // Events handed to dispatchEvent so far: a frame drawn before the last of them may no longer
    // show the scene as it is.
    uint64_t dispatchedEventCount() const { return _dispatchedEvents; }

    bool hasEventListener(const ListenerID& listenerID) const;

    // Where the scene-graph ordering starts: the running scene, or null while none runs (the
    // ordering then waits). The director installs it.
    void setRunningSceneSource(std::function<Node*()> source) { _runningSceneSource = std::move(source); }

private:
    // The listeners of one listener ID.
    class EventListenerVector {
    public:
        bool empty() const;
        void push_back(EventListener* listener);
        std::vector<EventListener*>* getFixedPriorityListeners() const { return _fixedListeners.get(); }
        std::vector<EventListener*>* getSceneGraphPriorityListeners() const { return _sceneGraphListeners.get(); }
        void clearFixedPriorityListeners() { _fixedListeners.reset(); }
        void clearSceneGraphPriorityListeners() { _sceneGraphListeners.reset(); }
        ptrdiff_t getGt0Index() const { return _gt0Index; }
        void setGt0Index(ptrdiff_t index) { _gt0Index = index; }

        // Deliveries of this group in progress; the lists keep their order while any runs.
        int walkers = 0;

    private:
        std::unique_ptr<std::vector<EventListener*>> _fixedListeners;
        std::unique_ptr<std::vector<EventListener*>> _sceneGraphListeners;
        ptrdiff_t _gt0Index = 0; // first fixed listener with a priority >= 0
    };

    static const ListenerID& getListenerID(Event* event);

    void addEventListener(EventListener* listener);
    void forceAddEventListener(EventListener* listener);
    void associateNodeAndEventListener(Node* node, EventListener* listener);
    void dissociateNodeAndEventListener(Node* node, EventListener* listener);
    void setPausedForTarget(Node* target, bool paused, bool recursive);
    EventListenerVector* findGroup(const ListenerID& listenerID) const;

    void dispatchTouchEvent(EventTouch* event);
    template <class OnEvent>
    void dispatchEventToListeners(EventListenerVector* listeners, const OnEvent& onEvent);
    // Touches that ended or were cancelled are no longer claimed by any listener.
    void forgetTouches(const std::vector<Touch*>& touches);

    void sortEventListeners(const ListenerID& listenerID);
    void sortEventListenersOfFixedPriority(EventListenerVector* listeners);
    void sortEventListenersOfSceneGraphPriority(EventListenerVector* listeners, Node* root);
    void visitTarget(Node* node, bool isRoot);
    void updateDirtyFlagForSceneGraph();

    // Applies the changes deferred during deliveries; only the outermost delivery does this.
    void updateListeners();
    void cleanGroup(const ListenerID& listenerID);
    // Releases the listeners that left during a delivery, once no delivery runs.
    void releaseRemovedListeners();

    std::unordered_map<ListenerID, std::unique_ptr<EventListenerVector>> _listenerMap;
    std::unordered_map<ListenerID, uint32_t> _priorityDirtyFlagMap;
    std::unordered_map<Node*, std::vector<EventListener*>> _nodeListenersMap;
    // A node's place in the last ordering walk; an entry from an earlier walk counts as none.
    struct NodePriority {
        int index = 0;
        uint32_t walk = 0;
    };
    std::unordered_map<Node*, NodePriority> _nodePriorityMap;
    uint32_t _priorityWalk = 0;
    // Nodes with listeners in drawing order, with their global Z order (scratch for the walk).
    std::vector<std::pair<float, Node*>> _globalZOrderNodes;
    std::vector<EventListener*> _toAddedListeners;
    std::vector<Node*> _dirtyNodes; // may repeat a node
    // Groups in which listeners were unregistered during a delivery and still sit in the lists.
    std::set<ListenerID> _groupsToClean;
    // References given up during a delivery, released after it.
    std::vector<EventListener*> _toReleaseListeners;
    int _inDispatch = 0;
    uint64_t _dispatchedEvents = 0;
    bool _isEnabled = false;
    int _nodePriorityIndex = 0;
    std::set<std::string> _internalCustomListenerIDs;
    std::function<Node*()> _runningSceneSource;
    std::vector<std::pair<int, EventListener*>> _sortScratch;
};

} // namespace kiln
