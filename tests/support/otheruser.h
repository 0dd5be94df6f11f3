#pragma once

#include <functional>

#include <sys/types.h>

namespace vantrel::test {

// Another user of the computer, played by a child process that gave up the superuser's rights:
// user and group 65534, no other groups. Only the superuser can play one (see IsPossible); tests
// skip otherwise. The child is a copy of this process: its part keeps to system calls on
// values prepared beforehand, never on the parent's Qt objects.
class OtherUser
{
public:
    static constexpr uid_t Id = 65534;
    static bool IsPossible();

    // Starts the child; what `part` returns becomes its exit status.
    explicit OtherUser(const std::function<int()>& part);
    // A child still running is killed and reaped.
    ~OtherUser();
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    // The child's exit status, waited for while this process's event loop runs (so that a copy
    // of the program in this process answers meanwhile); -1 when it did not end normally in
    // time. 90 means it could not become the other user.
    int Wait(int timeoutMs = 30000);

private:
    pid_t m_pid = -1;
    int m_status = -1;
};

} // namespace vantrel::test
