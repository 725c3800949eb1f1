// The debug console: a table of text commands with their help texts and the handlers that answer
// them on a client's connection, and a queue of log text for such clients.
//
// The console opens no socket. It is an in-process API: whoever holds a connection (a debugger
// bridge, a test through socketpair) hands a command line to runCommand with the descriptor the
// replies go to. Handlers may run on any thread; everything that reads or changes engine state is
// queued for the main thread through the scheduler, and its reply is sent from there.
#pragma once

#include "kiln/core/Ref.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace kiln {

class Console : public Ref {
public:
    struct Command {
        std::string name;
        std::string help;
        // (client descriptor, argument text: the rest of the line after the name)
        std::function<void(int, const std::string&)> callback;
    };

    // Log texts kept while nobody takes them; the oldest go first beyond this.
    static constexpr size_t kMaxDebugStrings = 1024;
    // Moves of a simulated swipe, at most.
    static constexpr int kMaxSwipeMoves = 4096;

    Console();
    ~Console() override;

    // Runs "name arguments" for the client on descriptor fd. False (and nothing sent) when the
    // line names no command. The "exit" command closes fd.
    bool runCommand(int fd, const std::string& line);
    // The commands by name, in name order.
    const std::map<std::string, Command>& getCommands() const { return _commands; }

    // Keeps a copy of text for the clients while debug messages are switched on. Any thread.
    void log(const char* text);
    bool isSendingDebugStrings() const { return _sendDebugStrings.load(std::memory_order_relaxed); }
    // Takes the queued log texts, oldest first. Any thread.
    std::vector<std::string> takeDebugStrings();

    // printf-style text, cut to 16385 bytes, sent to fd without a terminator. Returns the bytes sent.
    static size_t sendFormatted(int fd, const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Sends size bytes, retrying short and interrupted sends; false when the peer is gone.
    static bool sendBytes(int fd, const void* data, size_t size);

private:
    void addCommand(const char* name, const char* help, std::function<void(int, const std::string&)> callback);
    // Queues work for the main thread.
    static void runOnMainThread(std::function<void()> work);

    void commandConfig(int fd, const std::string& args);
    void commandDebugMsg(int fd, const std::string& args);
    void commandDirector(int fd, const std::string& args);
    void commandExit(int fd, const std::string& args);
    void commandFileUtils(int fd, const std::string& args);
    void commandFPS(int fd, const std::string& args);
    void commandHelp(int fd, const std::string& args);
    void commandProjection(int fd, const std::string& args);
    void commandResolution(int fd, const std::string& args);
    void commandSceneGraph(int fd, const std::string& args);
    void commandTexture(int fd, const std::string& args);
    void commandTouch(int fd, const std::string& args);
    void commandUpload(int fd, const std::string& args);
    void commandVersion(int fd, const std::string& args);

    intptr_t nextTouchId();

    std::map<std::string, Command> _commands;
    std::atomic<bool> _sendDebugStrings{false};
    std::mutex _debugStringsMutex;
    std::deque<std::string> _debugStrings;
    // The generator of synthetic touch identifiers: the console's own, so that it never disturbs
    // the sequence of the process's rand().
    std::mutex _touchIdMutex;
    std::minstd_rand _touchIds;
    intptr_t _touchId = 0;
};

} // namespace kiln
