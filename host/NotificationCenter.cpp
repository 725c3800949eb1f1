/*
 * Keeps observers as shared pointers in one list behind a recursive mutex. A post copies the
 * matching observers under the lock, then calls each one with the lock released, so handlers may
 * add, remove or post again. Each observer carries a removed flag that removeObserver sets, so a
 * post still holding it skips it. Tokens count up from 1 and are never reused by a center.
 */
#include "host/NotificationCenter.h"

#include <algorithm>

namespace host {

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name, Handler handler)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    auto observer = std::make_shared<Observer>();
    observer->token = _nextToken++;
    observer->name = name;
    observer->handler = std::move(handler);
    _observers.push_back(observer);
    return observer->token;
}

void NotificationCenter::removeObserver(Token token)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    auto it = std::find_if(_observers.begin(), _observers.end(),
                           [token](const std::shared_ptr<Observer>& o) { return o->token == token; });
    if (it == _observers.end())
        return;
    (*it)->removed = true;
    _observers.erase(it);
}

void NotificationCenter::postNotification(const std::string& name, const void* object)
{
    std::vector<std::shared_ptr<Observer>> targets;
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        for (const auto& observer : _observers)
            if (observer->name == name)
                targets.push_back(observer);
    }
    for (const auto& observer : targets) {
        {
            std::lock_guard<std::recursive_mutex> lock(_mutex);
            // Checked just before each call, so an observer removed by an earlier handler in the
            // same post is skipped.
            if (observer->removed)
                continue;
        }
        observer->handler(name, object);
    }
}

} // namespace host
