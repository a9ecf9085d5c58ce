#pragma once

// Steps another local user takes (`nobody`): each runs in a child process that holds that user's
// ids alone. Needs root.

#include <functional>

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace AsStranger {

const uid_t cUid = 65534;
const gid_t cGid = 65534;

// Runs `step` as the other user; true when it ran and answered true.
inline bool run(const std::function<bool()> &step)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(cGid) != 0 || ::setuid(cUid) != 0)
            ::_exit(2);
        ::_exit(step() ? 0 : 3);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace AsStranger
