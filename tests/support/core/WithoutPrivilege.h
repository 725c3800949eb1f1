// Drops the calling thread's file-system privilege while it lives, so that permissions hold in tests
// that run as root too (root reads any file): the thread's file-system user becomes "nobody".
#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

namespace kiln::test {

class WithoutPrivilege {
public:
    WithoutPrivilege() : _previous(geteuid() == 0 ? setfsuid(65534) : -1) {}
    ~WithoutPrivilege()
    {
        if (_previous >= 0)
            setfsuid(static_cast<uid_t>(_previous));
    }
    WithoutPrivilege(const WithoutPrivilege&) = delete;
    WithoutPrivilege& operator=(const WithoutPrivilege&) = delete;

private:
    int _previous;
};

} // namespace kiln::test
