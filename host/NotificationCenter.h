// Named notifications, delivered synchronously on the posting thread, like the platform's default
// notification centre.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host {

class NotificationCenter {
public:
    using Handler = std::function<void(const std::string& name, const void* object)>;
    using Token = std::uint64_t;

    static NotificationCenter& defaultCenter();

    // Observes one name; the token removes the observer again.
    Token addObserver(const std::string& name, Handler handler);
    void removeObserver(Token token);
    // Calls every observer of name, in the order they were added, on this thread. Observers may add
    // or remove observers (or post) from inside their handler; one removed during a post is not called
    // afterwards.
    void postNotification(const std::string& name, const void* object = nullptr);

private:
    struct Observer {
        Token token;
        std::string name;
        Handler handler;
        bool removed = false;
    };
    std::recursive_mutex _mutex;
    std::vector<std::shared_ptr<Observer>> _observers;
    Token _nextToken = 1;
};

} // namespace host
