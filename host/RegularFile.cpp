#include "host/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

std::string errorWords(int error)
{
    char buffer[256];
    // The GNU strerror_r: the words may be a constant string rather than the buffer.
    return strerror_r(error, buffer, sizeof buffer);
}

int openRegularFile(const std::string& path, int flags, std::string* cause, mode_t mode)
{
    std::string ignored;
    std::string& why = cause ? *cause : ignored;
    why.clear();
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        const int error = errno;
        if ((error == ENOENT || error == ENOTDIR) && !(flags & O_CREAT))
            why = "missing";
        else if (error == ENXIO) // a FIFO with no reader, a socket, a device with nothing behind it
            why = "not a regular file";
        else
            why = errorWords(error);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0)
        why = errorWords(errno);
    else if (!S_ISREG(st.st_mode))
        why = "not a regular file";
    if (!why.empty()) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace host
