#pragma once

#include <unistd.h>

#include <utility>

namespace vantrel {

// Owns a file descriptor (a file or a socket): closed when the owner goes, unless handed on.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    // Hands the descriptor on: closing it is now the caller's job.
    int release() { return std::exchange(m_fd, -1); }
    // Closes now; false when the close reports a lost write.
    bool Close()
    {
        const int fd = release();
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

} // namespace vantrel
