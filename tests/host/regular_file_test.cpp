// Opening what may stand in a file's place without blocking: a FIFO (with or without a reader), a
// folder, a device, a link loop, a name too long, a missing file and one that may not be read each
// come back at once with the cause in words, for a read and for an append alike.
#include "host/RegularFile.h"
#include "tests/support/core/TempFolder.h"
#include "tests/support/core/WithoutPrivilege.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using kiln::test::WithoutPrivilege;

class RegularFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(chmod(root.c_str(), 0755), 0); }

    std::string path(const std::string& name) const { return folder.path(name); }

    kiln::test::TempFolder folder{"kiln-regular"};
    const std::string root{folder.root()};
};

TEST_F(RegularFileTest, WhatIsNotAReadableRegularFileIsRefusedAtOnceWithItsCause)
{
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(path("read pipe").c_str(), 0600), 0);
    // A reader for the second FIFO: an append may open it, and must still refuse it.
    const int reader = open(path("read pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(mkdir(path("folder").c_str(), 0700), 0);
    ASSERT_EQ(symlink("loop", path("loop").c_str()), 0);
    const int file = open(path("locked").c_str(), O_WRONLY | O_CREAT, 0);
    ASSERT_GE(file, 0);
    close(file);
    struct Case {
        std::string file;
        int flags;
        const char* cause;
        bool unprivileged; // opened as a user who may not read or write the file
    };
    const int append = O_WRONLY | O_APPEND | O_CREAT;
    const std::string overLong = path(std::string(300, 'n'));
    const Case cases[] = {
        {path("pipe"), O_RDONLY, "not a regular file", false},
        {path("pipe"), append, "not a regular file", false},
        {path("read pipe"), append, "not a regular file", false},
        {path("folder"), O_RDONLY, "not a regular file", false},
        {path("folder"), append, "Is a directory", false},
        {"/dev/null", O_RDONLY, "not a regular file", false},
        {path("loop"), O_RDONLY, "Too many levels of symbolic links", false},
        {path("loop"), append, "Too many levels of symbolic links", false},
        {overLong, O_RDONLY, "File name too long", false},
        {overLong, append, "File name too long", false},
        {path("absent"), O_RDONLY, "missing", false},
        {path("no folder/absent"), append, "No such file or directory", false},
        {path("locked"), O_RDONLY, "Permission denied", true},
        {path("locked"), append, "Permission denied", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + (c.flags == O_RDONLY ? " read" : " appended"));
        std::string cause;
        int fd;
        {
            std::unique_ptr<WithoutPrivilege> user(c.unprivileged ? new WithoutPrivilege : nullptr);
            // A FIFO with no writer (or for an append, no reader) would hold a blocking open for good.
            fd = host::openRegularFile(c.file, c.flags, &cause);
        }
        EXPECT_EQ(fd, -1);
        EXPECT_EQ(cause, c.cause);
        if (fd >= 0)
            close(fd);
    }
    close(reader);

    // A regular file opens, for a read and for an append that makes it, with no cause.
    for (const int flags : {append, O_RDONLY}) {
        std::string cause = "stale";
        const int fd = host::openRegularFile(path("made"), flags, &cause);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(cause, "");
        close(fd);
    }
}

} // namespace
