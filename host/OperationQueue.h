// A queue of operations run in order on one thread of its own, like the platform's operation queue.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace host {

class OperationQueue {
public:
    OperationQueue() = default;
    // Runs what is queued to the end, then joins the thread.
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    // The thread starts with the first operation.
    void addOperation(std::function<void()> operation);
    void waitUntilAllOperationsAreFinished();

private:
    void run();

    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<std::function<void()>> _operations;
    bool _running = false; // an operation is being run
    bool _quit = false;
    std::thread _thread;
};

} // namespace host
