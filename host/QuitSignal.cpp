#include "host/QuitSignal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace host {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};

// Read by the handler, so set before it is installed and left alone while it is.
pthread_t g_mainThread;
int g_pipe[2] = {-1, -1}; // made once, kept for the life of the process
struct sigaction g_previous[2];
bool g_caught = false;
bool g_taken[2] = {};

std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler sets it");

void onQuitSignal(int signal)
{
    const int saved = errno;
    if (g_signal.exchange(signal) == 0) {
        const char byte = 1;
        // The pipe stays readable from now on: whoever polls it later sees the quit too.
        (void)!write(g_pipe[1], &byte, 1);
    }
    // The main thread may be blocked in a call only a signal of its own ends.
    if (!pthread_equal(pthread_self(), g_mainThread))
        pthread_kill(g_mainThread, signal);
    errno = saved;
}

} // namespace

void catchQuitSignals()
{
    if (g_caught)
        return;
    if (g_pipe[0] < 0 && pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        g_pipe[0] = g_pipe[1] = -1;
    if (g_pipe[0] < 0)
        return; // without the pipe, the signals keep what they did
    g_mainThread = pthread_self();
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        sigaddset(&action.sa_mask, signal);
    action.sa_flags = 0; // no SA_RESTART: a blocked call returns EINTR
    for (size_t i = 0; i < 2; ++i) {
        // One ignored stays ignored, as a shell leaves SIGINT to a job it started in the background.
        g_taken[i] = sigaction(kSignals[i], nullptr, &g_previous[i]) == 0 && g_previous[i].sa_handler != SIG_IGN &&
                     sigaction(kSignals[i], &action, nullptr) == 0;
    }
    g_caught = true;
}

void releaseQuitSignals()
{
    if (!g_caught)
        return;
    for (size_t i = 0; i < 2; ++i) {
        if (g_taken[i])
            sigaction(kSignals[i], &g_previous[i], nullptr);
        g_taken[i] = false;
    }
    g_caught = false;
    char drained[16];
    while (read(g_pipe[0], drained, sizeof drained) > 0) {
    }
    g_signal = 0;
}

bool quitSignalled() { return g_signal.load() != 0; }

int quitSignalFd() { return g_caught ? g_pipe[0] : -1; }

} // namespace host
