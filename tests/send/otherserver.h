#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <thread>

namespace vantrel::test {

// Something other than a receiver on a loopback port: it accepts one connection and then
// either never says a word or answers like a web server. For the sender's bounds and for
// telling a receiver from what is not one.
class OtherServer
{
public:
    enum class Kind
    {
        Silent,   // accepts, reads nothing, writes nothing until it is destroyed
        PlainWeb, // answers the first bytes it reads with an HTTP error and closes
    };

    explicit OtherServer(Kind kind);
    ~OtherServer(); // stops and joins
    OtherServer(const OtherServer&) = delete;
    OtherServer& operator=(const OtherServer&) = delete;

    bool listening() const { return m_listenFd >= 0; }
    QString hostText() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

private:
    void Run();

    Kind m_kind;
    int m_listenFd = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_cancel{false};
    std::thread m_thread;
};

} // namespace vantrel::test
