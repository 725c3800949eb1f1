/*
 * Runs operations in order on one worker thread that addOperation starts on first use. One mutex
 * guards the deque and flags, and the one condition variable serves both ways: it wakes the worker
 * for new work or quitting, and wakes waiters when an operation ends.
 */
#include "host/OperationQueue.h"

namespace host {

OperationQueue::~OperationQueue()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _quit = true;
    }
    _changed.notify_all();
    if (_thread.joinable())
        _thread.join();
}

void OperationQueue::addOperation(std::function<void()> operation)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _operations.push_back(std::move(operation));
    if (!_thread.joinable())
        _thread = std::thread(&OperationQueue::run, this);
    _changed.notify_all();
}

void OperationQueue::waitUntilAllOperationsAreFinished()
{
    std::unique_lock<std::mutex> lock(_mutex);
    _changed.wait(lock, [this] { return _operations.empty() && !_running; });
}

void OperationQueue::run()
{
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        _changed.wait(lock, [this] { return _quit || !_operations.empty(); });
        // The worker quits only on an empty deque, so operations queued before destruction still
        // run before the join.
        if (_operations.empty())
            return; // quitting with nothing left to do
        std::function<void()> operation = std::move(_operations.front());
        _operations.pop_front();
        // Keeps waitUntilAllOperationsAreFinished waiting between the pop and the end of the
        // operation, while the deque is already empty.
        _running = true;
        // Unlocked while the operation runs, so it can queue further operations without
        // deadlocking.
        lock.unlock();
        operation();
        lock.lock();
        _running = false;
        _changed.notify_all();
    }
}

} // namespace host
