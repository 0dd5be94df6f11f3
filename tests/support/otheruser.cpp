/*
 * Forks a child that drops its extra groups and switches every group and user id to Id before
 * running the given function as its exit status. The parent polls for that status while its event
 * loop runs, and the destructor kills a child that was never reaped.
 */
#include "tests/support/otheruser.h"

#include "tests/support/tempprofile.h"

#include <csignal>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantrel::test {

bool OtherUser::IsPossible()
{
    return ::geteuid() == 0;
}

OtherUser::OtherUser(const std::function<int()>& part)
{
    m_pid = ::fork();
    // The parent returns with the child's pid, or -1 when fork failed; only the child goes on.
    if (m_pid != 0)
        return;
    // Groups change first, because setgroups and setresgid need the rights that setresuid gives
    // up.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(Id, Id, Id) != 0 ||
        ::setresuid(Id, Id, Id) != 0)
        ::_exit(90);
    ::_exit(part());
}

OtherUser::~OtherUser()
{
    if (m_pid > 0 && m_status < 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

int OtherUser::Wait(int timeoutMs)
{
    if (m_pid <= 0)
        return -1;
    int status = 0;
    bool ended = false;
    WaitUntil(
        [&] {
            // WNOHANG keeps each poll from blocking, so WaitUntil can keep serving events between
            // polls.
            ended = ::waitpid(m_pid, &status, WNOHANG) == m_pid;
            return ended;
        },
        timeoutMs);
    if (!ended)
        return -1;
    // A child killed by a signal is stored as 255, so the destructor counts it as reaped, while
    // the caller still gets -1.
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
    return WIFEXITED(status) ? m_status : -1;
}

} // namespace vantrel::test
