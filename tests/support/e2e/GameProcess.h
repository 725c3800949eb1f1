// The gorbel executable as the end-to-end tests start it: by fork and exec with no shell between, so
// a signal sent to the process reaches the program, on the null sound output and with the leak
// suppressions of the sanitizer tree.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef GORBEL_EXECUTABLE
#error "end-to-end tests start the program: define GORBEL_EXECUTABLE"
#endif

extern char** environ;

namespace e2e::test {

// One run of the program: its arguments, where its output goes, and the largest file it may write.
struct Launch {
    std::vector<std::string> arguments;
    std::filesystem::path log; // standard error, and standard output unless output is given
    int output = -1;           // standard output, when given
    rlim_t fileLimit = 0;
};

// Started by fork and exec, with no wrapper: ctest's time limit is the bound of a run that hangs.
inline pid_t start(const Launch& launch)
{
    std::vector<std::string> words = {GORBEL_EXECUTABLE};
    words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<std::string> environment = {
        "ALSOFT_DRIVERS=null",
        "LSAN_OPTIONS=suppressions=" KILN_SANITIZER_DIR "/lsan.supp:print_suppressions=0",
    };
    for (char** variable = environ; *variable; ++variable) {
        const std::string entry = *variable;
        if (entry.rfind("ALSOFT_DRIVERS=", 0) != 0 && entry.rfind("LSAN_OPTIONS=", 0) != 0)
            environment.push_back(entry);
    }
    std::vector<char*> argv, envp;
    for (std::string& word : words)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);
    for (std::string& entry : environment)
        envp.push_back(&entry[0]);
    envp.push_back(nullptr);
    const std::string log = launch.log.string();
    // Only calls that are safe between fork and exec in a process with threads.
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || dup2(launch.output >= 0 ? launch.output : fd, 1) < 0 || dup2(fd, 2) < 0)
            _exit(126);
        if (launch.fileLimit) {
            // The signal a write past the limit raises is ignored: the write then fails, as on a full disk.
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigaction(SIGXFSZ, &ignore, nullptr);
            rlimit limit{launch.fileLimit, launch.fileLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return child;
}

} // namespace e2e::test
