#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "foundation/standard_descriptors.h"

namespace {

// What a process started without some of its standard descriptors has
// after OpenClosedStandardDescriptors, told by a child process: for each of
// 0-2, "null" (/dev/null, readable for input, writable for output), "kept"
// (the pipe it had) or what else; then whether the next file opened gets a
// number above them.
std::string StartedWithout(const std::vector<int>& AClosed)
{
    int said[2];
    if (::pipe(said) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child < 0)
        return "no child";
    if (child == 0) {
        // The child's own line back, out of the standard descriptors' way;
        // each standard descriptor a pipe of its own first, then those of
        // the row closed.
        const int back = ::fcntl(said[1], F_DUPFD_CLOEXEC, 10);
        int kept[2];
        if (back < 0 || ::pipe(kept) != 0)
            ::_exit(1);
        for (int fd = 0; fd <= 2; ++fd)
            ::dup2(fd == 0 ? kept[0] : kept[1], fd);
        struct stat pipeOf {};
        ::fstat(kept[1], &pipeOf);
        ::close(kept[0]);
        ::close(kept[1]);
        ::close(said[0]);
        ::close(said[1]);
        for (const int fd : AClosed)
            ::close(fd);

        OpenClosedStandardDescriptors();

        struct stat null {};
        ::stat("/dev/null", &null);
        std::string text;
        for (int fd = 0; fd <= 2; ++fd) {
            struct stat found {};
            const int flags = ::fcntl(fd, F_GETFL);
            if (flags < 0 || ::fstat(fd, &found) != 0)
                text += "closed ";
            else if (S_ISCHR(found.st_mode) && found.st_rdev == null.st_rdev)
                text += (flags & O_ACCMODE) == (fd == 0 ? O_RDONLY : O_WRONLY) ? "null " : "null-wrong-mode ";
            else if (found.st_ino == pipeOf.st_ino && found.st_dev == pipeOf.st_dev)
                text += "kept ";
            else
                text += "other ";
        }
        const int next = ::open("/dev/null", O_RDONLY);
        text += next > 2 ? std::string("next above") : "next " + std::to_string(next);
        (void)!::write(back, text.data(), text.size());
        ::_exit(0);
    }
    ::close(said[1]);
    std::string text;
    char block[256];
    for (ssize_t n; (n = ::read(said[0], block, sizeof block)) > 0;)
        text.append(block, static_cast<size_t>(n));
    ::close(said[0]);
    ::waitpid(child, nullptr, 0);
    return text;
}

// Each standard descriptor the program was started without is /dev/null
// before anything else is opened; those it had stay as they were, and the
// next file opened never takes one of their numbers.
TEST(StandardDescriptors, ThoseClosedAtTheStartLeadToTheNullDevice)
{
    struct TCase {
        std::vector<int> Closed;
        const char* After;
    };
    const TCase cases[] = {
        {{}, "kept kept kept next above"},
        {{2}, "kept kept null next above"},
        {{0}, "null kept kept next above"},
        {{1, 2}, "kept null null next above"},
        {{0, 1, 2}, "null null null next above"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.After);
        EXPECT_EQ(StartedWithout(c.Closed), c.After);
    }
}

}  // namespace
