/*
 * Serves a text command channel over a descriptor: runCommand splits a line into a command name
 * and trimmed arguments, then calls the callback registered under that name with the descriptor.
 * Commands that read or change engine state queue their work on the main thread through the
 * scheduler and write their reply from there, often followed by a prompt. Argument checks and some
 * short replies happen on the caller's thread. A mutex-guarded, bounded queue collects debug
 * strings while forwarding is on, and a mutex-guarded random engine hands out ids for simulated
 * touches.
 */
#include "kiln/scene/main/Console.h"

#include "kiln/core/Configuration.h"
#include "kiln/core/FileUtils.h"
#include "kiln/core/Log.h"
#include "kiln/core/Scheduler.h"
#include "kiln/core/Version.h"
#include "kiln/render/TextureCache.h"
#include "kiln/scene/input/GLViewProtocol.h"
#include "kiln/scene/main/Director.h"
#include "kiln/scene/main/Node.h"
#include "kiln/scene/main/Scene.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <ctime>
#include <utility>

namespace kiln {

namespace {

// Size of the stack buffer that each formatted reply is built in.
constexpr size_t kSendBound = 16386;
// The prompt that ends a report, sent with its terminating zero.
constexpr char kPrompt[] = "> ";
// Longest file name taken from an upload line; a longer name is cut to this many characters before
// it is checked.
constexpr size_t kMaxUploadName = 511;

// Shared by the fileutils and texture commands; the %s receives the rejected argument.
constexpr const char* kUnsupportedFlush = "Unsupported argument: '%s'. Supported arguments: 'flush' or nothing";
constexpr const char* kTouchInvalid = "touch: invalid arguments.\n";

// Splits on the six whitespace characters that isspace accepts in the C locale and drops empty
// words: "  tap 3 4 " gives "tap", "3" and "4".
std::vector<std::string> splitWords(const std::string& text)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        const size_t start = text.find_first_not_of(" \t\r\n\v\f", at);
        if (start == std::string::npos)
            break;
        size_t end = text.find_first_of(" \t\r\n\v\f", start);
        if (end == std::string::npos)
            end = text.size();
        words.push_back(text.substr(start, end - start));
        at = end;
    }
    return words;
}

// The whole word as a finite float.
bool parseNumber(const std::string& word, float* value)
{
    // strtof would skip leading whitespace by itself, so it is refused here to make the whole word
    // count.
    if (word.empty() || isspace(static_cast<unsigned char>(word[0])))
        return false;
    char* end = nullptr;
    errno = 0;
    const float parsed = strtof(word.c_str(), &end);
    // Rejects trailing characters ("3x"), float overflow ("1e50" sets ERANGE), and inf or nan,
    // which parse fully but are not finite.
    if (end != word.c_str() + word.size() || errno == ERANGE || !std::isfinite(parsed))
        return false;
    *value = parsed;
    return true;
}

// The whole word as an integer within [low, high].
bool parseInteger(const std::string& word, long low, long high, long* value)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    // Parses base 10 only, so "0x10" stops at the x and fails; "65537" parses but falls outside
    // the 1 to 65536 range used for sizes.
    const long parsed = strtol(word.c_str(), &end, 10);
    if (end != word.c_str() + word.size() || errno == ERANGE || parsed < low || parsed > high)
        return false;
    *value = parsed;
    return true;
}

enum class TouchPhase { BEGAN, MOVED, ENDED };

void sendTouch(TouchPhase phase, intptr_t id, float x, float y)
{
    // With no view, the simulated touch is dropped without a reply.
    GLViewProtocol* view = Director::getInstance()->getOpenGLView();
    if (!view)
        return;
    // Builds single-entry batches in the layout the view's touch handlers take, so the coordinates
    // are view pixels from the top left.
    intptr_t ids[1] = {id};
    float xs[1] = {x};
    float ys[1] = {y};
    switch (phase) {
    case TouchPhase::BEGAN:
        view->handleTouchesBegin(1, ids, xs, ys);
        break;
    case TouchPhase::MOVED:
        view->handleTouchesMove(1, ids, xs, ys);
        break;
    case TouchPhase::ENDED:
        view->handleTouchesEnd(1, ids, xs, ys);
        break;
    }
}

void sendPrompt(int fd) { Console::sendBytes(fd, kPrompt, sizeof kPrompt); }

} // namespace

// The id engine is seeded from the clock, so the ids differ between runs.
Console::Console() : _touchIds(static_cast<std::minstd_rand::result_type>(time(nullptr)))
{
    using namespace std::placeholders;
    addCommand("config", "Print the Configuration object", std::bind(&Console::commandConfig, this, _1, _2));
    addCommand("debugmsg", "Whether or not to forward the debug messages on the console. Args: [on | off]",
               std::bind(&Console::commandDebugMsg, this, _1, _2));
    addCommand("exit", "Close connection to the console", std::bind(&Console::commandExit, this, _1, _2));
    addCommand("fileutils", "Flush or print the FileUtils info. Args: [flush | ] ",
               std::bind(&Console::commandFileUtils, this, _1, _2));
    addCommand("fps", "Turn on / off the FPS. Args: [on | off] ", std::bind(&Console::commandFPS, this, _1, _2));
    addCommand("help", "Print this message", std::bind(&Console::commandHelp, this, _1, _2));
    addCommand("projection", "Change or print the current projection. Args: [2d | 3d]",
               std::bind(&Console::commandProjection, this, _1, _2));
    addCommand("resolution", "Change or print the window resolution. Args: [width height resolution_policy | ]",
               std::bind(&Console::commandResolution, this, _1, _2));
    addCommand("scenegraph", "Print the scene graph", std::bind(&Console::commandSceneGraph, this, _1, _2));
    addCommand("texture", "Flush or print the TextureCache info. Args: [flush | ] ",
               std::bind(&Console::commandTexture, this, _1, _2));
    addCommand("director", "director commands, type -h or [director help] to list supported directives",
               std::bind(&Console::commandDirector, this, _1, _2));
    addCommand("touch", "simulate touch event via console, type -h or [touch help] to list supported directives",
               std::bind(&Console::commandTouch, this, _1, _2));
    addCommand("upload", "upload file. Args: [filename base64_encoded_data]",
               std::bind(&Console::commandUpload, this, _1, _2));
    addCommand("version", "print version string ", std::bind(&Console::commandVersion, this, _1, _2));
}

// No listener and no worker thread exist: there is nothing to stop.
Console::~Console() = default;

void Console::addCommand(const char* name, const char* help, std::function<void(int, const std::string&)> callback)
{
    // Registering a name that already exists replaces its entry.
    _commands[name] = Command{name, help, std::move(callback)};
}

bool Console::runCommand(int fd, const std::string& line)
{
    // Example: "fps  on \r\n" gives the name "fps" and the arguments "on". The name stops at a
    // space, tab, CR or LF, and the arguments run from the next non-blank character to the last
    // one that is not blank, CR or LF.
    const size_t nameStart = line.find_first_not_of(" \t");
    // A blank line or an unknown name returns false without any reply.
    if (nameStart == std::string::npos)
        return false;
    size_t nameEnd = line.find_first_of(" \t\r\n", nameStart);
    if (nameEnd == std::string::npos)
        nameEnd = line.size();
    const auto command = _commands.find(line.substr(nameStart, nameEnd - nameStart));
    if (command == _commands.end())
        return false;

    std::string args;
    const size_t argsStart = line.find_first_not_of(" \t", nameEnd);
    if (argsStart != std::string::npos) {
        const size_t argsEnd = line.find_last_not_of(" \t\r\n");
        if (argsEnd != std::string::npos && argsEnd >= argsStart)
            args = line.substr(argsStart, argsEnd - argsStart + 1);
    }
    command->second.callback(fd, args);
    return true;
}

void Console::runOnMainThread(std::function<void()> work)
{
    // The work runs later on the scheduler's thread, so each lambda passed here captures what it
    // needs by value.
    Director::getInstance()->getScheduler()->performFunctionInKilnThread(std::move(work));
}

// Log queue

void Console::log(const char* text)
{
    // The flag is read before the lock is taken, so a string that arrives while forwarding is
    // being switched may go either way.
    if (!_sendDebugStrings.load(std::memory_order_relaxed) || !text)
        return;
    std::lock_guard<std::mutex> lock(_debugStringsMutex);
    _debugStrings.emplace_back(text);
    // The queue is bounded at kMaxDebugStrings, and the oldest strings are dropped first.
    while (_debugStrings.size() > kMaxDebugStrings)
        _debugStrings.pop_front();
}

std::vector<std::string> Console::takeDebugStrings()
{
    std::lock_guard<std::mutex> lock(_debugStringsMutex);
    // Moving the strings out and clearing the queue under the same lock means each string is taken
    // only once.
    std::vector<std::string> taken(std::make_move_iterator(_debugStrings.begin()),
                                   std::make_move_iterator(_debugStrings.end()));
    _debugStrings.clear();
    return taken;
}

// Sending

bool Console::sendBytes(int fd, const void* data, size_t size)
{
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL stops a closed peer from raising SIGPIPE; the send then fails with an error
        // instead.
        ssize_t sent = send(fd, at, size, MSG_NOSIGNAL);
        // When the descriptor is not a socket, a plain write lets the same path serve pipes or
        // files.
        if (sent < 0 && errno == ENOTSOCK)
            sent = write(fd, at, size);
        if (sent < 0) {
            // An interrupted call retries the same bytes, and a partial send advances the pointer
            // and loops for the rest; a zero size returns true at once.
            if (errno == EINTR)
                continue;
            return false;
        }
        at += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

size_t Console::sendFormatted(int fd, const char* format, ...)
{
    char buffer[kSendBound];
    va_list args;
    va_start(args, format);
    const size_t length = formatInto(buffer, kSendBound, format, args);
    va_end(args);
    // Returns the formatted length on success and 0 on any send failure.
    return sendBytes(fd, buffer, length) ? length : 0;
}

// Commands

void Console::commandConfig(int fd, const std::string&)
{
    runOnMainThread([fd] {
        sendFormatted(fd, "%s", Configuration::getInstance()->getInfo().c_str());
        sendPrompt(fd);
    });
}

void Console::commandDebugMsg(int fd, const std::string& args)
{
    // Any other argument, including none, only reports the current state.
    if (args == "on" || args == "off")
        _sendDebugStrings.store(args == "on", std::memory_order_relaxed);
    else
        sendFormatted(fd, "Debug message is: %s\n", isSendingDebugStrings() ? "on" : "off");
}

void Console::commandDirector(int fd, const std::string& args)
{
    const std::vector<std::string> words = splitWords(args);
    const std::string directive = words.empty() ? std::string() : words[0];
    // An empty or unknown directive sends nothing.
    if (directive == "help" || directive == "-h") {
        sendFormatted(fd, "%s",
                      "available director directives:\n"
                      "\tpause, pause all scheduled timers, the draw rate will be 4 FPS to reduce CPU consumption\n"
                      "\tend, exit this app.\n"
                      "\tresume, resume all scheduled timers\n"
                      "\tstop, Stops the animation. Nothing will be drawn.\n"
                      "\tstart, Restart the animation again, Call this function only if [director stop] was called "
                      "earlier\n");
    } else if (directive == "pause") {
        runOnMainThread([] { Director::getInstance()->pause(); });
    } else if (directive == "resume") {
        // The scheduler does not run while paused or stopped: these two wait for the next tick.
        Director::getInstance()->performInMainLoop([] { Director::getInstance()->resume(); });
    } else if (directive == "stop") {
        runOnMainThread([] { Director::getInstance()->stopAnimation(); });
    } else if (directive == "start") {
        Director::getInstance()->performInMainLoop([] { Director::getInstance()->startAnimation(); });
    } else if (directive == "end") {
        runOnMainThread([] { Director::getInstance()->end(); });
    }
}

void Console::commandExit(int fd, const std::string&)
{
    // shutdown ends the connection for the peer even when other descriptors share the socket;
    // close then frees this descriptor.
    shutdown(fd, SHUT_RDWR);
    close(fd);
}

void Console::commandFileUtils(int fd, const std::string& args)
{
    if (args == "flush") {
        runOnMainThread([] { FileUtils::getInstance()->purgeCachedEntries(); });
    } else if (args.empty()) {
        runOnMainThread([fd] {
            FileUtils* files = FileUtils::getInstance();
            sendFormatted(fd, "\nSearch Paths:\n");
            for (const std::string& path : files->getSearchPaths())
                sendFormatted(fd, "%s\n", path.c_str());
            sendFormatted(fd, "\nResolution Order:\n");
            for (const std::string& directory : files->getResolutionDirectories())
                sendFormatted(fd, "%s\n", directory.c_str());
            sendFormatted(fd, "\nWriteble Path:\n");
            sendFormatted(fd, "%s\n", files->getWritablePath().c_str());
            // The file utilities keep their cache to themselves: the heading stands alone.
            sendFormatted(fd, "\nFull Path Cache:\n");
            sendPrompt(fd);
        });
    } else {
        sendFormatted(fd, kUnsupportedFlush, args.c_str());
    }
}

void Console::commandFPS(int fd, const std::string& args)
{
    // The change and the report both run on the main thread.
    if (args == "on" || args == "off") {
        const bool on = args == "on";
        runOnMainThread([on] { Director::getInstance()->setDisplayStats(on); });
    } else {
        runOnMainThread(
            [fd] { sendFormatted(fd, "FPS is: %s\n", Director::getInstance()->isDisplayStats() ? "on" : "off"); });
    }
}

void Console::commandHelp(int fd, const std::string&)
{
    static constexpr char kHeading[] = "\nAvailable commands:\n";
    sendBytes(fd, kHeading, sizeof kHeading);
    for (const auto& entry : _commands) {
        const Command& command = entry.second;
        sendFormatted(fd, "\t%s", command.name.c_str());
        // Pads names to a column in tab stops of 8: "fps" gets 3 tabs, "scenegraph" (10 / 8 = 1)
        // gets 2, and a name of 24 characters or more gets none.
        const int tabs = 3 - static_cast<int>(command.name.size() / 8);
        for (int i = 0; i < tabs; ++i)
            sendBytes(fd, "\t", 1);
        sendFormatted(fd, "%s\n", command.help.c_str());
    }
}

void Console::commandProjection(int fd, const std::string& args)
{
    if (args == "2d" || args == "3d") {
        // Parsed on the caller's thread; only the resulting enum value crosses to the main thread.
        const Director::Projection projection = args == "2d" ? Director::Projection::_2D : Director::Projection::_3D;
        runOnMainThread([projection] { Director::getInstance()->setProjection(projection); });
    } else if (args.empty()) {
        runOnMainThread([fd] {
            const char* name = "unknown";
            switch (Director::getInstance()->getProjection()) {
            case Director::Projection::_2D:
                name = "2d";
                break;
            case Director::Projection::_3D:
                name = "3d";
                break;
            case Director::Projection::CUSTOM:
                name = "custom";
                break;
            }
            sendFormatted(fd, "Current projection: %s\n", name);
        });
    } else {
        sendFormatted(fd, "Unsupported argument: '%s'. Supported arguments: '2d' or '3d'\n", args.c_str());
    }
}

void Console::commandResolution(int fd, const std::string& args)
{
    if (args.empty()) {
        runOnMainThread([fd] {
            Director* director = Director::getInstance();
            const Size points = director->getWinSize();
            const Size pixels = director->getWinSizeInPixels();
            GLViewProtocol* view = director->getOpenGLView();
            const Size design = view ? view->getDesignResolutionSize() : Size::ZERO;
            // The policy is printed as its number, which is 5 (UNKNOWN) when there is no view.
            const int policy = static_cast<int>(view ? view->getResolutionPolicy() : ResolutionPolicy::UNKNOWN);
            const Rect visible = view ? view->getVisibleRect() : Rect::ZERO;
            sendFormatted(fd,
                          "Window Size:\n\t%d x %d (points)\n\t%d x %d (pixels)\n\t%d x %d (design resolution)\n"
                          "Resolution Policy: %d\nVisible Rect:\n\torigin: %d x %d\n\tsize: %d x %d\n",
                          static_cast<int>(points.width), static_cast<int>(points.height),
                          static_cast<int>(pixels.width), static_cast<int>(pixels.height),
                          static_cast<int>(design.width), static_cast<int>(design.height), policy,
                          static_cast<int>(visible.origin.x), static_cast<int>(visible.origin.y),
                          static_cast<int>(visible.size.width), static_cast<int>(visible.size.height));
        });
        return;
    }
    // A size of at least one point each way and a policy that exists; anything else would divide by
    // zero or name no policy in the view's arithmetic.
    const std::vector<std::string> words = splitWords(args);
    long width = 0, height = 0, policy = 0;
    // Example: "1024 768 2" passes as SHOW_ALL; "1024 768 5" fails because UNKNOWN lies outside
    // EXACT_FIT to FIXED_WIDTH, and "1024 0 2" fails the lower bound.
    if (words.size() != 3 || !parseInteger(words[0], 1, 65536, &width) || !parseInteger(words[1], 1, 65536, &height) ||
        !parseInteger(words[2], static_cast<long>(ResolutionPolicy::EXACT_FIT),
                      static_cast<long>(ResolutionPolicy::FIXED_WIDTH), &policy)) {
        sendFormatted(fd, "resolution: invalid arguments.\n");
        return;
    }
    runOnMainThread([width, height, policy] {
        // The view is read when the work runs, and the change is skipped if there is no view then.
        if (GLViewProtocol* view = Director::getInstance()->getOpenGLView())
            view->setDesignResolutionSize(static_cast<float>(width), static_cast<float>(height),
                                          static_cast<ResolutionPolicy>(policy));
    });
}

void Console::commandSceneGraph(int fd, const std::string&)
{
    runOnMainThread([fd] {
        sendFormatted(fd, "\n");
        int total = 0;
        if (Scene* scene = Director::getInstance()->getRunningScene()) {
            // Depth first, children after their parent, in child order.
            std::vector<std::pair<Node*, int>> pending{{scene, 0}};
            while (!pending.empty()) {
                const auto [node, depth] = pending.back();
                pending.pop_back();
                // The depth becomes that many dashes, so the scene at depth 0 prints an empty
                // prefix followed by a space.
                sendFormatted(fd, "%s %s\n", std::string(static_cast<size_t>(depth), '-').c_str(),
                              node->getDescription().c_str());
                ++total;
                const auto& children = node->getChildren();
                // Children are pushed in reverse so the first child is popped first: a scene with
                // children A and B prints the scene, then "- A", then A's subtree with "--", then
                // "- B".
                for (auto child = children.rbegin(); child != children.rend(); ++child)
                    pending.emplace_back(*child, depth + 1);
            }
        }
        sendFormatted(fd, "Total Nodes: %d\n", total);
        sendPrompt(fd);
    });
}

void Console::commandTexture(int fd, const std::string& args)
{
    if (args == "flush") {
        runOnMainThread([] {
            if (TextureCache* cache = Director::getInstance()->getTextureCache())
                cache->removeAllTextures();
        });
    } else if (args.empty()) {
        runOnMainThread([fd] {
            TextureCache* cache = Director::getInstance()->getTextureCache();
            // With no texture cache the report is empty, but the prompt is still sent.
            sendFormatted(fd, "%s", cache ? cache->getCachedTextureInfo().c_str() : "");
            sendPrompt(fd);
        });
    } else {
        sendFormatted(fd, kUnsupportedFlush, args.c_str());
    }
}

intptr_t Console::nextTouchId()
{
    // The lock lets commands from several threads draw ids; minstd_rand never yields 0, since its
    // values lie between 1 and 2147483646.
    std::lock_guard<std::mutex> lock(_touchIdMutex);
    // A new id for each gesture makes every tap or swipe start as its own finger in the view's id
    // map.
    _touchId = static_cast<intptr_t>(_touchIds());
    return _touchId;
}

void Console::commandTouch(int fd, const std::string& args)
{
    const std::vector<std::string> words = splitWords(args);
    // Empty arguments produce no reply, and so do the unknown directives below.
    if (words.empty())
        return;
    const std::string& directive = words[0];
    if (directive == "help" || directive == "-h") {
        sendFormatted(fd, "%s",
                      "available touch directives:\n"
                      "\ttap x y: simulate touch tap at (x,y)\n"
                      "\tswipe x1 y1 x2 y2: simulate touch swipe from (x1,y1) to (x2,y2).\n");
        return;
    }
    if (directive != "tap" && directive != "swipe")
        return;

    const size_t coordinates = directive == "tap" ? 2 : 4;
    float values[4] = {};
    // A tap needs exactly two numbers and a swipe exactly four; extra or missing words fail.
    bool valid = words.size() == coordinates + 1;
    for (size_t i = 0; valid && i < coordinates; ++i)
        valid = parseNumber(words[i + 1], &values[i]);
    if (!valid) {
        sendFormatted(fd, "%s", kTouchInvalid);
        return;
    }

    const intptr_t id = nextTouchId();
    const float x1 = values[0], y1 = values[1];
    if (directive == "tap") {
        // Begin and end are queued as separate jobs with the same id and position.
        runOnMainThread([id, x1, y1] { sendTouch(TouchPhase::BEGAN, id, x1, y1); });
        runOnMainThread([id, x1, y1] { sendTouch(TouchPhase::ENDED, id, x1, y1); });
        return;
    }

    // The swipe moves about one unit a step along its longer axis, every point on the straight
    // line from the start, so that the path is monotonic and ends where it was asked to.
    const float x2 = values[2], y2 = values[3];
    // Computed in double so that large coordinates keep their precision. Example: from (0, 0) to
    // (3.5, 1) the longest axis is 3.5, giving ceil(3.5) = 4 steps.
    const double longest = std::max(std::fabs(double(x2) - x1), std::fabs(double(y2) - y1));
    // Capped at kMaxSwipeMoves + 1, so a long swipe queues a bounded number of moves; a
    // zero-length swipe gives 0 steps and sends only begin and end.
    const int steps = static_cast<int>(std::min<double>(std::ceil(longest), kMaxSwipeMoves + 1));
    runOnMainThread([id, x1, y1] { sendTouch(TouchPhase::BEGAN, id, x1, y1); });
    for (int i = 1; i < steps; ++i) {
        // With 4 steps the moves land at t = 0.25, 0.5 and 0.75, that is x = 0.875, 1.75 and 2.625
        // with y = 0.25, 0.5 and 0.75, and the end follows at (3.5, 1).
        const double t = static_cast<double>(i) / steps;
        const auto x = static_cast<float>(x1 + (double(x2) - x1) * t);
        const auto y = static_cast<float>(y1 + (double(y2) - y1) * t);
        runOnMainThread([id, x, y] { sendTouch(TouchPhase::MOVED, id, x, y); });
    }
    runOnMainThread([id, x2, y2] { sendTouch(TouchPhase::ENDED, id, x2, y2); });
}

void Console::commandUpload(int fd, const std::string& args)
{
    static constexpr char kInvalidName[] = "upload: invalid file name!\n";
    static constexpr char kCannotCreate[] = "can't create file!\n";
    static constexpr char kForbidden[] = ":/\\?%*<>\"|\r\n\t";

    // The name runs to the first space or to the end of the arguments: "save.dat QUJD" gives
    // "save.dat".
    const size_t end = std::min(args.find_first_of(' '), args.size());
    const std::string name = args.substr(0, std::min(end, kMaxUploadName));
    // Subtracting one from sizeof leaves the terminating zero out of the forbidden set; separators
    // such as '/' or ':' fail the check, so "../x" is refused.
    if (name.empty() || name.find_first_of(kForbidden, 0, sizeof kForbidden - 1) != std::string::npos) {
        sendBytes(fd, kInvalidName, sizeof kInvalidName);
        return;
    }
    // The console writes no files: a command channel that could drop files into the program's
    // folders would let any peer replace its data. Every upload is refused as the creation failing.
    sendBytes(fd, kCannotCreate, sizeof kCannotCreate);
}

// Replies on the caller's thread, with no prompt.
void Console::commandVersion(int fd, const std::string&) { sendFormatted(fd, "%s\n", engineVersion()); }

} // namespace kiln
