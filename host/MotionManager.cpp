#include "host/MotionManager.h"

#include <algorithm>
#include <vector>

namespace host {

namespace {

std::vector<MotionManager*>& managers()
{
    static std::vector<MotionManager*> list;
    return list;
}

bool s_available = false;

} // namespace

MotionManager::MotionManager() { managers().push_back(this); }

MotionManager::~MotionManager()
{
    auto& list = managers();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void MotionManager::setAccelerometerUpdateInterval(double seconds) { _interval = seconds > 0.0 ? seconds : 0.0; }

void MotionManager::startAccelerometerUpdates(AccelerometerHandler handler)
{
    _handler = std::move(handler);
    _delivered = false;
}

void MotionManager::stopAccelerometerUpdates() { _handler = nullptr; }

bool MotionManager::isAccelerometerAvailable() { return s_available; }

void MotionManager::injectAccelerometerSample(const AccelerometerData& data)
{
    s_available = true;
    // A handler may start or stop managers: walk a copy, and skip managers that went away.
    const std::vector<MotionManager*> snapshot = managers();
    for (MotionManager* manager : snapshot)
        if (std::find(managers().begin(), managers().end(), manager) != managers().end())
            manager->deliver(data);
}

void MotionManager::deliver(const AccelerometerData& data)
{
    if (!_handler)
        return;
    // A microsecond of slack: intervals often arrive as floats and samples on a clock's ticks.
    if (_delivered && data.timestamp - _lastDelivered < _interval - 1e-6)
        return;
    _delivered = true;
    _lastDelivered = data.timestamp;
    AccelerometerHandler handler = _handler; // the handler may stop the updates
    handler(data);
}

} // namespace host
