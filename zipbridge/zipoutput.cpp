/*
 * Buffers archive bytes in a 1 MiB block and writes them to a file descriptor opened by Open.
 * Write copies small writes into the buffer, flushes it when they no longer fit, and sends writes
 * of a buffer's size or more straight to the file. The first failed write keeps its errno in
 * m_writeErrno, and from then on every Write fails and Close skips the flush. Close flushes and
 * closes; Discard, which the destructor runs, closes without flushing, so bytes still buffered are
 * dropped.
 */
#include "zipbridge/zipoutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantrel {

namespace {

constexpr std::size_t kBufferSize = 1024 * 1024;

} // namespace

ZipOutput::~ZipOutput()
{
    Discard();
}

bool ZipOutput::Open(const std::string& path)
{
    // The file is truncated if it exists and created readable and writable by its owner only.
    m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    m_buffer.resize(kBufferSize);
    m_used = 0;
    m_position = 0;
    m_writeErrno = 0;
    return m_fd >= 0;
}

bool ZipOutput::Write(const unsigned char* data, std::size_t length)
{
    if (m_fd < 0 || m_writeErrno != 0)
        return false;
    if (length == 0)
        return true; // (an empty write may come with no buffer at all)
    // m_position counts every byte Write accepted, whether it was buffered or written.
    m_position += length;
    if (m_used + length <= m_buffer.size()) {
        std::memcpy(m_buffer.data() + m_used, data, length);
        m_used += length;
        return true;
    }
    if (!Flush())
        return false;
    // Example: with 10 bytes free, a 100-byte write flushes the full buffer and then starts it
    // again with those 100 bytes; a write of 1 MiB or more skips the buffer.
    if (length < m_buffer.size()) {
        std::memcpy(m_buffer.data(), data, length);
        m_used = length;
        return true;
    }
    return WriteThrough(data, length);
}

bool ZipOutput::Flush()
{
    const std::size_t used = m_used;
    // The buffer counts as empty before the write is tried, so its bytes are never written twice,
    // even after a failure.
    m_used = 0;
    return WriteThrough(m_buffer.data(), used);
}

bool ZipOutput::WriteThrough(const unsigned char* data, std::size_t length)
{
    std::size_t done = 0;
    while (done < length) {
        const ssize_t put = write(m_fd, data + done, length - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            // A write that moves nothing is recorded as ENOSPC, so m_writeErrno is never 0 after a
            // failure.
            m_writeErrno = put < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

bool ZipOutput::Close()
{
    if (m_fd < 0)
        return false;
    // An earlier write error skips the flush, but the descriptor is still closed.
    const bool flushed = m_writeErrno == 0 && Flush();
    const int fd = m_fd;
    m_fd = -1;
    const bool closed = close(fd) == 0;
    // Only the first failure is kept: close's errno is recorded just when nothing failed before
    // it.
    if (flushed && !closed && m_writeErrno == 0)
        m_writeErrno = errno;
    return flushed && closed;
}

void ZipOutput::Discard()
{
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    m_used = 0;
}

} // namespace vantrel
