#pragma once

#include "receive/listenfailure.h"

#include <QCoreApplication>
#include <QString>

namespace vantrel::listenfailuretexts {

// The words for a listener that could not start: short beside the port on the Options page,
// long in the main window's message box and on a copy without a display.
inline QString Short(ListenFailure failure, int port)
{
    switch (failure) {
    case ListenFailure::PortInUse:
        return QCoreApplication::translate("vantrel::listen", "Not listening: port %1 is in use")
            .arg(port);
    case ListenFailure::PortNotAllowed:
        return QCoreApplication::translate("vantrel::listen",
                                           "Not listening: port %1 needs administrator rights")
            .arg(port);
    case ListenFailure::PortInvalid:
        return QCoreApplication::translate("vantrel::listen", "Not listening: %1 is no port")
            .arg(port);
    case ListenFailure::PortUnavailable:
        return QCoreApplication::translate("vantrel::listen",
                                           "Not listening: port %1 cannot be opened")
            .arg(port);
    case ListenFailure::Certificate:
        return QCoreApplication::translate("vantrel::listen",
                                           "Not listening: the server certificate is unusable");
    case ListenFailure::None:
        break;
    }
    return {};
}

inline QString Long(ListenFailure failure, int port)
{
    if (failure == ListenFailure::None)
        return {};
    const QString remedy =
        failure == ListenFailure::Certificate
            ? QCoreApplication::translate(
                  "vantrel::listen",
                  "Move servercert.pem and serverkey.pem out of the program folder and restart "
                  "Vantrel to make new ones.")
            : QCoreApplication::translate("vantrel::listen",
                                          "Stop the program that uses it, or choose another "
                                          "Server Port on the Options page and restart Vantrel.");
    return QCoreApplication::translate("vantrel::listen",
                                       "%1.\nVantrel can still send, but no one can send to it. "
                                       "%2")
        .arg(Short(failure, port), remedy);
}

} // namespace vantrel::listenfailuretexts
