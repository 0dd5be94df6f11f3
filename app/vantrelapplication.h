#pragma once

#include <QApplication>
#include <QCoreApplication>

#include <exception>
#include <functional>

// The program's application object: an exception that escapes an event handler is shown (in
// the standard critical message box, or on standard error without a display) and the program
// then ends, instead of unwinding through the event loop. A copy with windows runs on
// QApplication, a copy without a display on QCoreApplication (no window system, no platform
// plugin).
template <typename Base> class ExceptionShowingApplication : public Base
{
public:
    ExceptionShowingApplication(int& argc, char** argv) : Base(argc, argv) {}

    // How an escaped exception is shown: its message, empty for a thrown non-exception.
    void SetShowException(std::function<void(const QString&)> show)
    {
        m_showException = std::move(show);
    }

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return Base::notify(receiver, event);
        } catch (const std::exception& e) {
            Fail(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            Fail(QString());
        }
        return false;
    }

private:
    void Fail(const QString& message)
    {
        // The box runs an event loop of its own: a second failure inside it is not shown
        // again.
        if (m_failed)
            return;
        m_failed = true;
        if (m_showException)
            m_showException(message);
        Base::exit(1);
    }

    std::function<void(const QString&)> m_showException;
    bool m_failed = false;
};

using VantrelApplication = ExceptionShowingApplication<QApplication>;
using VantrelCoreApplication = ExceptionShowingApplication<QCoreApplication>;
