/*
 * Routes events to listeners grouped by a listener ID string. Each group is split into
 * fixed-priority listeners and scene-graph listeners tied to a node. dispatchEvent finds the group
 * for the event's type (two groups for touches), sorts it lazily from dirty flags, and walks it in
 * three parts: negative fixed priorities, then scene-graph listeners from the topmost drawn node
 * down, then the remaining fixed ones. While _inDispatch is above zero the lists are not changed.
 * Additions wait in _toAddedListeners, and removals only unregister the listener and mark its
 * group. The outermost delivery then applies both and releases removed listeners. The dispatcher
 * holds one reference on each listener it accepts.
 */
#include "kiln/scene/input/EventDispatcher.h"

#include "kiln/scene/input/EventCustom.h"
#include "kiln/scene/input/EventListenerAcceleration.h"
#include "kiln/scene/input/EventListenerKeyboard.h"
#include "kiln/scene/input/EventListenerTouchAllAtOnce.h"
#include "kiln/scene/input/EventListenerTouchOneByOne.h"
#include "kiln/scene/input/EventTouch.h"
// The scene-graph ordering reads the node's running state, Z orders and children.
#include "kiln/scene/main/Node.h"

#include <algorithm>

namespace kiln {

namespace {

const std::string kMouseListenerID = "__kl_mouse";
const std::string kFocusListenerID = "__kl_focus_event";
const std::string kControllerListenerID = "__kl_controller";
const std::string kNoListenerID;

bool isEligible(const EventListener* listener)
{
    // The registered check passes over listeners removed earlier in the same delivery, which stay
    // in their lists until the delivery ends.
    return listener->isEnabled() && !listener->isPaused() && listener->isRegistered();
}

// The listener kind that can take an event of a type. Anything else found under the event's ID
// (a custom listener named like a built-in ID) is passed over.
EventListener::Type listenerTypeFor(Event::Type type)
{
    switch (type) {
    case Event::Type::KEYBOARD:
        return EventListener::Type::KEYBOARD;
    case Event::Type::ACCELERATION:
        return EventListener::Type::ACCELERATION;
    case Event::Type::MOUSE:
        return EventListener::Type::MOUSE;
    case Event::Type::FOCUS:
        return EventListener::Type::FOCUS;
    case Event::Type::GAME_CONTROLLER:
        return EventListener::Type::GAME_CONTROLLER;
    case Event::Type::CUSTOM:
        return EventListener::Type::CUSTOM;
    case Event::Type::TOUCH:
        break;
    }
    return EventListener::Type::UNKNOWN;
}

} // namespace

// EventListenerVector

bool EventDispatcher::EventListenerVector::empty() const
{
    // A group with neither list allocated counts as empty.
    return (!_fixedListeners || _fixedListeners->empty()) && (!_sceneGraphListeners || _sceneGraphListeners->empty());
}

void EventDispatcher::EventListenerVector::push_back(EventListener* listener)
{
    // Priority 0 means scene-graph; any other value goes to the fixed list. Each list is created
    // on first use.
    auto& list = listener->getFixedPriority() == 0 ? _sceneGraphListeners : _fixedListeners;
    if (!list) {
        list.reset(new std::vector<EventListener*>());
        list->reserve(100);
    }
    list->push_back(listener);
}

// EventDispatcher

EventDispatcher::EventDispatcher()
{
    _toAddedListeners.reserve(50);
    // removeAllEventListeners skips these IDs.
    _internalCustomListenerIDs = {"event_come_to_foreground", "event_come_to_background", "event_renderer_recreated"};
}

EventDispatcher::~EventDispatcher()
{
    // This is cleared first so that the removal below takes the internal groups as well.
    _internalCustomListenerIDs.clear();
    removeAllEventListeners();
    // Drains listeners that cleanGroup had queued for release.
    releaseRemovedListeners();
}

const EventDispatcher::ListenerID& EventDispatcher::getListenerID(Event* event)
{
    switch (event->getType()) {
    case Event::Type::KEYBOARD:
        return EventListenerKeyboard::LISTENER_ID;
    case Event::Type::ACCELERATION:
        return EventListenerAcceleration::LISTENER_ID;
    case Event::Type::MOUSE:
        return kMouseListenerID;
    case Event::Type::FOCUS:
        return kFocusListenerID;
    case Event::Type::GAME_CONTROLLER:
        return kControllerListenerID;
    case Event::Type::CUSTOM:
        // A custom event's name is its ID, so the returned reference lives in the event itself.
        return static_cast<EventCustom*>(event)->getEventName();
    case Event::Type::TOUCH:
        break; // two IDs: the touch path looks them up itself
    }
    return kNoListenerID;
}

EventDispatcher::EventListenerVector* EventDispatcher::findGroup(const ListenerID& listenerID) const
{
    auto found = _listenerMap.find(listenerID);
    return found == _listenerMap.end() ? nullptr : found->second.get();
}

bool EventDispatcher::hasEventListener(const ListenerID& listenerID) const
{
    EventListenerVector* group = findGroup(listenerID);
    return group && !group->empty();
}

// Adding

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node)
{
    // A listener is accepted only once and only if its checkAvailable passes; otherwise the call
    // does nothing.
    if (!listener || !node || listener->_isRegistered || !listener->checkAvailable())
        return;
    listener->_node = node;
    // Priority 0 is what routes the listener to the scene-graph list in push_back and
    // forceAddEventListener.
    listener->_fixedPriority = 0;
    listener->_isRegistered = true;
    addEventListener(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority)
{
    // Zero is refused because it would place a node-less listener in the scene-graph list.
    if (!listener || fixedPriority == 0 || listener->_isRegistered || !listener->checkAvailable())
        return;
    listener->_node = nullptr;
    listener->_fixedPriority = fixedPriority;
    listener->_isRegistered = true;
    // Only node listeners are paused and resumed by node state, so any earlier pause is cleared
    // here.
    listener->_paused = false;
    addEventListener(listener);
}

void EventDispatcher::addEventListener(EventListener* listener)
{
    // This reference is the dispatcher's until the listener is removed; when the addition is
    // deferred, it passes to the group in updateListeners.
    listener->retain();
    // During a delivery the lists may be being walked, so the addition waits in the pending list.
    if (_inDispatch == 0)
        forceAddEventListener(listener);
    else
        _toAddedListeners.push_back(listener);
}

void EventDispatcher::forceAddEventListener(EventListener* listener)
{
    const ListenerID& listenerID = listener->_listenerID;
    // operator[] creates the map slot on first use of the ID.
    std::unique_ptr<EventListenerVector>& group = _listenerMap[listenerID];
    if (!group)
        group.reset(new EventListenerVector());
    group->push_back(listener);

    if (listener->_fixedPriority == 0) {
        setDirty(listenerID, SCENE_GRAPH_PRIORITY);
        Node* node = listener->_node;
        associateNodeAndEventListener(node, listener);
        // A listener whose node is not running starts paused. Otherwise resuming the node also
        // queues it and its subtree as dirty, so the group's order is recomputed.
        if (node->isRunning())
            resumeEventListenersForTarget(node);
        else
            listener->_paused = true;
    } else {
        setDirty(listenerID, FIXED_PRIORITY);
    }
}

void EventDispatcher::associateNodeAndEventListener(Node* node, EventListener* listener)
{
    _nodeListenersMap[node].push_back(listener);
}

void EventDispatcher::dissociateNodeAndEventListener(Node* node, EventListener* listener)
{
    auto found = _nodeListenersMap.find(node);
    if (found == _nodeListenersMap.end())
        return;
    std::vector<EventListener*>& listeners = found->second;
    // Every copy of the listener is removed, and the node's slot is erased once no listener
    // remains.
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
    if (listeners.empty())
        _nodeListenersMap.erase(found);
}

// Removing

void EventDispatcher::removeEventListener(EventListener* listener)
{
    if (!listener)
        return;

    // Each group is searched, scene-graph list first and then fixed; the first match ends the
    // search.
    for (auto& entry : _listenerMap) {
        EventListenerVector* group = entry.second.get();
        std::vector<EventListener*>* list = group->getSceneGraphPriorityListeners();
        bool sceneGraph = true;
        auto position =
            list ? std::find(list->begin(), list->end(), listener) : std::vector<EventListener*>::iterator();
        if (!list || position == list->end()) {
            list = group->getFixedPriorityListeners();
            sceneGraph = false;
            if (!list)
                continue;
            position = std::find(list->begin(), list->end(), listener);
            if (position == list->end())
                continue;
        }

        // The ID is copied because erasing the group below would destroy the key that entry.first
        // refers to.
        const ListenerID listenerID = entry.first;
        listener->_isRegistered = false;
        if (listener->_node) {
            dissociateNodeAndEventListener(listener->_node, listener);
            listener->_node = nullptr;
        }
        // A one-by-one listener's claims are dropped, so a later registration does not start with
        // old touches.
        if (listener->_type == EventListener::Type::TOUCH_ONE_BY_ONE)
            static_cast<EventListenerTouchOneByOne*>(listener)->_claimedTouches.clear();
        setDirty(listenerID, sceneGraph ? SCENE_GRAPH_PRIORITY : FIXED_PRIORITY);

        if (_inDispatch > 0) {
            // It stays in its list, passed over, until the outermost delivery ends; if it was
            // added again meanwhile, that addition is undone too.
            _groupsToClean.insert(listenerID);
            auto pending = std::find(_toAddedListeners.begin(), _toAddedListeners.end(), listener);
            if (pending != _toAddedListeners.end()) {
                _toAddedListeners.erase(pending);
                listener->release();
            }
            // Returning without erasing keeps the vector unchanged while a walk indexes into it.
            return;
        }
        list->erase(position);
        // An emptied group is dropped along with its dirty flags.
        if (group->empty()) {
            _priorityDirtyFlagMap.erase(listenerID);
            _listenerMap.erase(listenerID);
        }
        // This drops the dispatcher's reference and may destroy the listener, so nothing touches
        // it afterwards.
        listener->release();
        return;
    }

    // A listener found in no group may still be waiting in the pending list, where its adding
    // reference is released.
    auto pending = std::find(_toAddedListeners.begin(), _toAddedListeners.end(), listener);
    if (pending != _toAddedListeners.end()) {
        _toAddedListeners.erase(pending);
        listener->_isRegistered = false;
        listener->_node = nullptr;
        listener->release();
    }
}

void EventDispatcher::removeEventListenersForTarget(Node* target, bool recursive)
{
    if (!target)
        return;
    // The node's cached drawing position and any pending dirty marks for it are forgotten.
    _nodePriorityMap.erase(target);
    _dirtyNodes.erase(std::remove(_dirtyNodes.begin(), _dirtyNodes.end(), target), _dirtyNodes.end());

    // Held while they go, so no destructor runs in the middle of the walk.
    std::vector<EventListener*> held;
    auto found = _nodeListenersMap.find(target);
    if (found != _nodeListenersMap.end()) {
        // The list is copied because removeEventListener edits the node's vector and may erase its
        // map slot.
        held = found->second;
        for (EventListener* listener : held)
            listener->retain();
        for (EventListener* listener : held)
            removeEventListener(listener);
    }

    // Pending listeners for this node were never in a group; their adding reference moves into
    // held and is released at the end.
    for (auto it = _toAddedListeners.begin(); it != _toAddedListeners.end();) {
        EventListener* listener = *it;
        if (listener->_node == target) {
            listener->_node = nullptr;
            listener->_isRegistered = false;
            held.push_back(listener); // the dispatcher's reference, released below
            it = _toAddedListeners.erase(it);
        } else {
            ++it;
        }
    }

    if (recursive) {
        const Vector<Node*>& children = target->getChildren();
        for (size_t i = 0; i < children.size(); ++i)
            removeEventListenersForTarget(children.at(i), true);
    }

    for (EventListener* listener : held)
        listener->release();
}

void EventDispatcher::removeEventListenersForListenerID(const ListenerID& id)
{
    const ListenerID listenerID = id; // id may live in what is removed
    std::vector<EventListener*> released;

    auto found = _listenerMap.find(listenerID);
    if (found != _listenerMap.end()) {
        EventListenerVector* group = found->second.get();
        // During a delivery, listeners stay in their lists unregistered, and cleanGroup later
        // moves them to the release queue. Otherwise they are collected here and released below.
        auto unregister = [&](std::vector<EventListener*>* list) {
            if (!list)
                return;
            for (EventListener* listener : *list) {
                listener->_isRegistered = false;
                if (listener->_node) {
                    dissociateNodeAndEventListener(listener->_node, listener);
                    listener->_node = nullptr;
                }
                if (listener->_type == EventListener::Type::TOUCH_ONE_BY_ONE)
                    static_cast<EventListenerTouchOneByOne*>(listener)->_claimedTouches.clear();
            }
            if (_inDispatch == 0) {
                released.insert(released.end(), list->begin(), list->end());
                list->clear();
            }
        };
        unregister(group->getSceneGraphPriorityListeners());
        unregister(group->getFixedPriorityListeners());
        // The flags go in either case; if the group is kept for cleaning, cleanGroup erases it
        // once nothing registered remains.
        _priorityDirtyFlagMap.erase(listenerID);
        if (_inDispatch == 0)
            _listenerMap.erase(found);
        else
            _groupsToClean.insert(listenerID);
    }

    for (auto it = _toAddedListeners.begin(); it != _toAddedListeners.end();) {
        EventListener* listener = *it;
        if (listener->_listenerID == listenerID) {
            listener->_isRegistered = false;
            listener->_node = nullptr;
            released.push_back(listener);
            it = _toAddedListeners.erase(it);
        } else {
            ++it;
        }
    }

    // Releases come last, after the maps are updated, so a destructor that calls back in finds
    // none of these listeners.
    for (EventListener* listener : released)
        listener->release();
}

void EventDispatcher::removeAllEventListeners()
{
    // The IDs are gathered first because each removal can erase from _listenerMap, which a direct
    // loop over it could not survive.
    std::vector<ListenerID> listenerIDs;
    listenerIDs.reserve(_listenerMap.size());
    for (const auto& entry : _listenerMap)
        if (_internalCustomListenerIDs.count(entry.first) == 0)
            listenerIDs.push_back(entry.first);
    for (const ListenerID& listenerID : listenerIDs)
        removeEventListenersForListenerID(listenerID);
}

// Pausing and ordering

void EventDispatcher::pauseEventListenersForTarget(Node* target, bool recursive)
{
    if (target)
        setPausedForTarget(target, true, recursive);
}

void EventDispatcher::resumeEventListenersForTarget(Node* target, bool recursive)
{
    if (!target)
        return;
    setPausedForTarget(target, false, recursive);
    // The node and all its descendants are queued as dirty, so their groups are re-sorted at the
    // next delivery.
    setDirtyForNode(target); // covers the whole subtree
}

void EventDispatcher::setPausedForTarget(Node* target, bool paused, bool recursive)
{
    auto found = _nodeListenersMap.find(target);
    if (found != _nodeListenersMap.end())
        for (EventListener* listener : found->second)
            listener->_paused = paused;
    // Pending listeners on the node take the same paused state, so they join their group matching
    // the node.
    for (EventListener* listener : _toAddedListeners)
        if (listener->_node == target)
            listener->_paused = paused;

    if (recursive) {
        const Vector<Node*>& children = target->getChildren();
        for (size_t i = 0; i < children.size(); ++i)
            setPausedForTarget(children.at(i), paused, true);
    }
}

void EventDispatcher::setDirtyForNode(Node* node)
{
    if (!node)
        return;
    // Only nodes with listeners are queued. Children are walked regardless, since a node without
    // listeners can have descendants that have them.
    if (_nodeListenersMap.count(node)) {
        // Repeats are harmless; compact them when no delivery has drained the list for a while.
        if (_dirtyNodes.size() > 2 * _nodeListenersMap.size() + 16) {
            std::sort(_dirtyNodes.begin(), _dirtyNodes.end());
            _dirtyNodes.erase(std::unique(_dirtyNodes.begin(), _dirtyNodes.end()), _dirtyNodes.end());
        }
        _dirtyNodes.push_back(node);
    }
    const Vector<Node*>& children = node->getChildren();
    for (size_t i = 0; i < children.size(); ++i)
        setDirtyForNode(children.at(i));
}

void EventDispatcher::setDirty(const ListenerID& listenerID, DirtyFlag flag)
{
    // Flags accumulate by OR until sortEventListeners consumes them.
    _priorityDirtyFlagMap[listenerID] |= flag;
}

void EventDispatcher::updateDirtyFlagForSceneGraph()
{
    // This runs at the start of each dispatch and turns queued nodes into SCENE_GRAPH_PRIORITY
    // flags on their listeners' IDs.
    if (_dirtyNodes.empty())
        return;
    const ListenerID* last = nullptr; // most listeners share a few IDs: skip repeated look-ups
    for (Node* node : _dirtyNodes) {
        auto found = _nodeListenersMap.find(node);
        if (found == _nodeListenersMap.end())
            continue;
        for (EventListener* listener : found->second) {
            // Only back-to-back repeats of an ID are skipped; a repeat after a different ID just
            // ORs the same flag again.
            if (last && *last == listener->_listenerID)
                continue;
            last = &listener->_listenerID;
            setDirty(*last, SCENE_GRAPH_PRIORITY);
        }
    }
    _dirtyNodes.clear();
}

void EventDispatcher::sortEventListeners(const ListenerID& listenerID)
{
    auto flags = _priorityDirtyFlagMap.find(listenerID);
    if (flags == _priorityDirtyFlagMap.end() || flags->second == NONE)
        return;
    EventListenerVector* group = findGroup(listenerID);
    // A group being delivered to keeps its order; the flags wait for the next delivery.
    if (!group || group->walkers > 0)
        return;

    const uint32_t dirty = flags->second;
    // The flags are cleared before sorting; a scene-graph sort that finds no running scene sets
    // its flag again.
    flags->second = NONE;
    if (dirty & FIXED_PRIORITY)
        sortEventListenersOfFixedPriority(group);
    if (dirty & SCENE_GRAPH_PRIORITY) {
        // _runningSceneSource supplies the scene root that drawing order is measured from.
        Node* root = _runningSceneSource ? _runningSceneSource() : nullptr;
        if (root)
            sortEventListenersOfSceneGraphPriority(group, root);
        else
            setDirty(listenerID, SCENE_GRAPH_PRIORITY); // order once a scene runs
    }
}

void EventDispatcher::sortEventListenersOfFixedPriority(EventListenerVector* listeners)
{
    std::vector<EventListener*>* fixed = listeners->getFixedPriorityListeners();
    if (!fixed)
        return;
    // Ascending and stable, so equal priorities keep insertion order. Example: priorities 5, -2,
    // 1, -7 become -7, -2, 1, 5, and the index set is 2, so -7 and -2 run before the scene-graph
    // listeners and 1 and 5 after them.
    std::stable_sort(fixed->begin(), fixed->end(), [](const EventListener* a, const EventListener* b) {
        return a->_fixedPriority < b->_fixedPriority;
    });
    auto firstNonNegative =
        std::find_if(fixed->begin(), fixed->end(), [](const EventListener* l) { return l->_fixedPriority >= 0; });
    listeners->setGt0Index(firstNonNegative - fixed->begin());
}

void EventDispatcher::sortEventListenersOfSceneGraphPriority(EventListenerVector* listeners, Node* root)
{
    std::vector<EventListener*>* sceneGraph = listeners->getSceneGraphPriorityListeners();
    if (!sceneGraph)
        return;
    // Each sort gets a new walk number. Map entries stamped with an older walk count as unplaced,
    // so the map never needs clearing.
    _nodePriorityIndex = 0;
    ++_priorityWalk;
    visitTarget(root, true);

    // Look each node up once, then sort by the keys.
    std::vector<std::pair<int, EventListener*>>& keyed = _sortScratch;
    keyed.clear();
    keyed.reserve(sceneGraph->size());
    for (EventListener* listener : *sceneGraph) {
        auto found = _nodePriorityMap.find(listener->_node);
        const bool placed = found != _nodePriorityMap.end() && found->second.walk == _priorityWalk;
        // A listener whose node was not reached from the root gets key 0. Placed nodes start at 1,
        // so it sorts to the end.
        keyed.emplace_back(placed ? found->second.index : 0, listener);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const std::pair<int, EventListener*>& a, const std::pair<int, EventListener*>& b) {
                         // Descending: nodes drawn later hear the event first.
                         return a.first > b.first;
                     });
    for (size_t i = 0; i < keyed.size(); ++i)
        (*sceneGraph)[i] = keyed[i].second;
}

void EventDispatcher::visitTarget(Node* node, bool isRoot)
{
    // In drawing order: children below 0, the node, the other children.
    node->sortAllChildren();
    const Vector<Node*>& children = node->getChildren();
    const size_t count = children.size();
    size_t i = 0;
    for (; i < count; ++i) {
        Node* child = children.at(i);
        // After sortAllChildren, the first child with local Z of 0 or more ends those drawn behind
        // the node.
        if (child->getLocalZOrder() >= 0)
            break;
        visitTarget(child, false);
    }
    // Only nodes that have listeners are collected for numbering.
    if (_nodeListenersMap.count(node))
        _globalZOrderNodes.emplace_back(node->getGlobalZOrder(), node);
    for (; i < count; ++i)
        visitTarget(children.at(i), false);

    if (isRoot) {
        // By global Z order, and in drawing order within one.
        std::stable_sort(
            _globalZOrderNodes.begin(), _globalZOrderNodes.end(),
            [](const std::pair<float, Node*>& a, const std::pair<float, Node*>& b) { return a.first < b.first; });
        for (const auto& entry : _globalZOrderNodes)
            _nodePriorityMap[entry.second] = NodePriority{++_nodePriorityIndex, _priorityWalk};
        _globalZOrderNodes.clear();
    }
}

// Delivery

template <class OnEvent>
void EventDispatcher::dispatchEventToListeners(EventListenerVector* listeners, const OnEvent& onEvent)
{
    // Nothing below changes these lists while the walk runs: removals only unregister, additions
    // wait, and sorting waits for the walkers to finish.
    ++listeners->walkers;
    std::vector<EventListener*>* fixed = listeners->getFixedPriorityListeners();
    std::vector<EventListener*>* sceneGraph = listeners->getSceneGraphPriorityListeners();
    bool stopped = false;
    size_t i = 0;
    if (fixed) {
        // The stored index equals the count of negative fixed priorities.
        const size_t negatives = static_cast<size_t>(listeners->getGt0Index());
        // i carries over, so the third loop resumes at the first fixed listener with priority 0 or
        // more.
        for (; i < negatives && i < fixed->size(); ++i) {
            EventListener* listener = (*fixed)[i];
            // onEvent returns true to end the whole walk, skipping the later parts too.
            if (isEligible(listener) && onEvent(listener)) {
                stopped = true;
                break;
            }
        }
    }
    if (!stopped && sceneGraph) {
        for (size_t j = 0; j < sceneGraph->size(); ++j) {
            EventListener* listener = (*sceneGraph)[j];
            if (isEligible(listener) && onEvent(listener)) {
                stopped = true;
                break;
            }
        }
    }
    if (!stopped && fixed) {
        for (; i < fixed->size(); ++i) {
            EventListener* listener = (*fixed)[i];
            if (isEligible(listener) && onEvent(listener))
                break;
        }
    }
    --listeners->walkers;
}

void EventDispatcher::dispatchEvent(Event* event)
{
    if (!event)
        return;
    // Every call is counted, including those made while the dispatcher is disabled.
    ++_dispatchedEvents;
    if (!_isEnabled) {
        // Nobody hears this event, but a finger that is gone must not stay claimed.
        if (event->getType() == Event::Type::TOUCH) {
            auto* touchEvent = static_cast<EventTouch*>(event);
            if (touchEvent->getEventCode() == EventTouch::EventCode::ENDED ||
                touchEvent->getEventCode() == EventTouch::EventCode::CANCELLED)
                forgetTouches(touchEvent->getTouches());
        }
        return;
    }

    // Events are often reused: each delivery starts afresh.
    event->_isStopped = false;
    // A stale target from an earlier delivery would otherwise show during the next one.
    event->_currentTarget = nullptr;

    // Dirty nodes become group flags here, before any group is sorted.
    updateDirtyFlagForSceneGraph();
    // Nested deliveries are counted, since a callback may dispatch another event.
    ++_inDispatch;

    if (event->getType() == Event::Type::TOUCH) {
        dispatchTouchEvent(static_cast<EventTouch*>(event));
    } else {
        const ListenerID& listenerID = getListenerID(event);
        sortEventListeners(listenerID);
        if (EventListenerVector* group = findGroup(listenerID)) {
            const EventListener::Type kind = listenerTypeFor(event->getType());
            dispatchEventToListeners(group, [event, kind](EventListener* listener) {
                // The type check passes over a listener of another kind filed under the same ID,
                // as well as one without a callback.
                if (listener->_type != kind || !listener->_onEvent)
                    return false;
                // Scene-graph listeners expose their node here; fixed ones give null.
                event->_currentTarget = listener->_node;
                listener->_onEvent(event);
                return event->_isStopped;
            });
        }
    }

    // Applies deferred removals and additions; it returns at once for an inner delivery.
    updateListeners();
    --_inDispatch;
    // Only the outermost delivery releases removed listeners, after every walk has ended.
    if (_inDispatch == 0)
        releaseRemovedListeners();
}

void EventDispatcher::dispatchTouchEvent(EventTouch* event)
{
    const ListenerID& oneByOneID = EventListenerTouchOneByOne::LISTENER_ID;
    const ListenerID& allAtOnceID = EventListenerTouchAllAtOnce::LISTENER_ID;
    sortEventListeners(oneByOneID);
    sortEventListeners(allAtOnceID);
    EventListenerVector* oneByOne = findGroup(oneByOneID);
    EventListenerVector* allAtOnce = findGroup(allAtOnceID);

    const EventTouch::EventCode code = event->getEventCode();
    // This copy stays fixed while mutableTouches shrinks.
    const std::vector<Touch*> touches = event->getTouches();
    const bool fingersGone = code == EventTouch::EventCode::ENDED || code == EventTouch::EventCode::CANCELLED;
    if (!oneByOne && !allAtOnce) {
        if (fingersGone)
            forgetTouches(touches);
        return;
    }

    // With both kinds present, a swallowed touch is kept from the all-at-once listeners.
    const bool needsMutableSet = oneByOne && allAtOnce;
    std::vector<Touch*> mutableTouches(touches);
    bool stopped = false;

    if (oneByOne) {
        // Example: with touches t1, t2, t3 and t1 swallowed, mutableTouches becomes t2, t3 and
        // position stays 0, so t2 is then found at 0.
        size_t position = 0; // of the current touch in mutableTouches
        for (Touch* touch : touches) {
            bool isSwallowed = false;
            dispatchEventToListeners(oneByOne, [&](EventListener* l) {
                if (l->_type != EventListener::Type::TOUCH_ONE_BY_ONE)
                    return false;
                auto* listener = static_cast<EventListenerTouchOneByOne*>(l);
                event->_currentTarget = listener->_node;
                std::vector<Touch*>& claimedTouches = listener->_claimedTouches;
                bool claimed = false;

                if (code == EventTouch::EventCode::BEGAN) {
                    if (listener->onTouchBegan) {
                        claimed = listener->onTouchBegan(touch, event);
                        // A claim is recorded only if the listener is still registered after
                        // onTouchBegan, which may remove it.
                        if (claimed && listener->_isRegistered)
                            claimedTouches.push_back(touch);
                    }
                } else if (std::find(claimedTouches.begin(), claimedTouches.end(), touch) != claimedTouches.end()) {
                    claimed = true;
                    if (code == EventTouch::EventCode::MOVED) {
                        if (listener->onTouchMoved)
                            listener->onTouchMoved(touch, event);
                    } else {
                        if (code == EventTouch::EventCode::ENDED && listener->onTouchEnded)
                            listener->onTouchEnded(touch, event);
                        else if (code == EventTouch::EventCode::CANCELLED && listener->onTouchCancelled)
                            listener->onTouchCancelled(touch, event);
                        // The ended or cancelled touch is unclaimed, unless the callback
                        // unregistered the listener, which already cleared all its claims.
                        if (listener->_isRegistered)
                            claimedTouches.erase(std::remove(claimedTouches.begin(), claimedTouches.end(), touch),
                                                 claimedTouches.end());
                    }
                }

                // A stop ends the walk for this touch, and the outer loop checks the event to end
                // all touches.
                if (event->_isStopped)
                    return true;
                // A swallowing listener that claimed the touch ends the walk, so the listeners
                // below miss it. The touch leaves mutableTouches only when all-at-once listeners
                // exist to be kept from it.
                if (claimed && listener->_isRegistered && listener->_needSwallow) {
                    if (needsMutableSet) {
                        mutableTouches.erase(mutableTouches.begin() + static_cast<ptrdiff_t>(position));
                        isSwallowed = true;
                    }
                    return true;
                }
                return false;
            });
            if (event->_isStopped) {
                stopped = true;
                break;
            }
            if (!isSwallowed)
                ++position;
        }
    }

    // All-at-once listeners get the unswallowed touches in one call, unless none remain or a
    // one-by-one listener stopped the event.
    if (!stopped && allAtOnce && !mutableTouches.empty()) {
        dispatchEventToListeners(allAtOnce, [&](EventListener* l) {
            if (l->_type != EventListener::Type::TOUCH_ALL_AT_ONCE)
                return false;
            auto* listener = static_cast<EventListenerTouchAllAtOnce*>(l);
            event->_currentTarget = listener->_node;
            const std::function<void(const std::vector<Touch*>&, Event*)>* callback = nullptr;
            switch (code) {
            case EventTouch::EventCode::BEGAN:
                callback = &listener->onTouchesBegan;
                break;
            case EventTouch::EventCode::MOVED:
                callback = &listener->onTouchesMoved;
                break;
            case EventTouch::EventCode::ENDED:
                callback = &listener->onTouchesEnded;
                break;
            case EventTouch::EventCode::CANCELLED:
                callback = &listener->onTouchesCancelled;
                break;
            }
            // The one callback matching the phase is called if set; other phases of that listener
            // are not.
            if (callback && *callback)
                (*callback)(mutableTouches, event);
            return event->_isStopped;
        });
    }

    // Claims on these fingers end even for listeners that did not hear of it (paused, disabled,
    // or after a stop): their Touch objects are about to be freed.
    if (fingersGone)
        forgetTouches(touches);
}

void EventDispatcher::forgetTouches(const std::vector<Touch*>& touches)
{
    // Each given touch is removed from one-by-one claims, including those of listeners still
    // pending.
    auto forget = [&touches](EventListener* l) {
        if (l->_type != EventListener::Type::TOUCH_ONE_BY_ONE)
            return;
        std::vector<Touch*>& claimed = static_cast<EventListenerTouchOneByOne*>(l)->_claimedTouches;
        if (claimed.empty())
            return;
        for (Touch* touch : touches)
            claimed.erase(std::remove(claimed.begin(), claimed.end(), touch), claimed.end());
    };
    if (EventListenerVector* group = findGroup(EventListenerTouchOneByOne::LISTENER_ID)) {
        for (auto* list : {group->getSceneGraphPriorityListeners(), group->getFixedPriorityListeners()})
            if (list)
                for (EventListener* listener : *list)
                    forget(listener);
    }
    for (EventListener* listener : _toAddedListeners)
        forget(listener);
}

// Deferred changes

void EventDispatcher::updateListeners()
{
    // An inner delivery leaves the lists alone: an outer one may be walking them.
    if (_inDispatch > 1)
        return;

    // Groups are cleaned before pending additions are applied, because cleanGroup looks for
    // listeners that sit in a list and are pending at once.
    if (!_groupsToClean.empty()) {
        std::set<ListenerID> groups;
        groups.swap(_groupsToClean);
        for (const ListenerID& listenerID : groups)
            cleanGroup(listenerID);
    }
    if (!_toAddedListeners.empty()) {
        // The reference taken when each was added passes to its group.
        std::vector<EventListener*> added;
        // Swapped out first, so code reached from forceAddEventListener no longer sees these
        // listeners as pending.
        added.swap(_toAddedListeners);
        for (EventListener* listener : added)
            forceAddEventListener(listener);
        added.clear();
        // If nothing new was queued meanwhile, the emptied vector is put back to keep its storage.
        if (_toAddedListeners.empty())
            _toAddedListeners.swap(added); // keep the storage
    }
}

void EventDispatcher::cleanGroup(const ListenerID& listenerID)
{
    auto found = _listenerMap.find(listenerID);
    if (found == _listenerMap.end())
        return;
    EventListenerVector* group = found->second.get();

    // Out go the unregistered listeners, and those removed and added again during the delivery:
    // they come back from the pending list with the reference taken when they were re-added.
    auto clean = [this](std::vector<EventListener*>* list) {
        // The partition is stable so surviving listeners keep their order; the removed ones end up
        // at the tail.
        auto kept = std::stable_partition(list->begin(), list->end(), [this](const EventListener* l) {
            return l->_isRegistered &&
                   std::find(_toAddedListeners.begin(), _toAddedListeners.end(), l) == _toAddedListeners.end();
        });
        // Their dispatcher reference is released later by releaseRemovedListeners, once no
        // delivery runs.
        _toReleaseListeners.insert(_toReleaseListeners.end(), kept, list->end());
        list->erase(kept, list->end());
    };
    if (auto* sceneGraph = group->getSceneGraphPriorityListeners()) {
        clean(sceneGraph);
        if (sceneGraph->empty())
            group->clearSceneGraphPriorityListeners();
    }
    if (auto* fixed = group->getFixedPriorityListeners()) {
        clean(fixed);
        if (fixed->empty())
            group->clearFixedPriorityListeners();
        else
            setDirty(listenerID, FIXED_PRIORITY); // the index of the first priority >= 0 moved
    }
    // A group left with nothing is dropped, and its flags with it.
    if (group->empty()) {
        _priorityDirtyFlagMap.erase(listenerID);
        _listenerMap.erase(found);
    }
}

void EventDispatcher::releaseRemovedListeners()
{
    // Releasing may run destructors that remove further listeners; those are released at once,
    // since no delivery runs now.
    while (!_toReleaseListeners.empty()) {
        std::vector<EventListener*> released;
        // Swapped out so that releases which queue more listeners add to a fresh vector, which the
        // loop then picks up.
        released.swap(_toReleaseListeners);
        for (EventListener* listener : released)
            listener->release();
    }
}

} // namespace kiln
