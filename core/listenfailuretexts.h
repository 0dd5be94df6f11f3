/*
 * Builds the texts shown for a listener that failed to start, all translated in the context
 * "vantrel::listen". Short names the cause, with the port number where one applies. Remedy names
 * the fix, choosing among the address, certificate and port cases. Long and Headless each join the
 * two: Long for the message box of a copy with windows, Headless for the standard error of a copy
 * without a display. They differ in how they name the place where the fix is made.
 */
#pragma once

#include "receive/listenfailure.h"

#include <QCoreApplication>
#include <QString>

namespace vantrel::listenfailuretexts {

// The words for a listener that could not start: short beside the port on the Options page,
// then the main window's message box and a copy without a display's standard error.
inline QString Short(ListenFailure failure, int port)
{
    // Each case returns its own text; only None breaks out to the empty text at the end.
    switch (failure) {
    case ListenFailure::PortInUse:
        // %1 is the port the listener tried, so port 8080 gives "Not listening: port 8080 is in
        // use".
        return QCoreApplication::translate("vantrel::listen", "Not listening: port %1 is in use")
            .arg(port);
    case ListenFailure::PortNotAllowed:
        return QCoreApplication::translate("vantrel::listen",
                                           "Not listening: port %1 needs administrator rights")
            .arg(port);
    case ListenFailure::PortInvalid:
        // Here the number itself is what is wrong, so it is shown without the word "port".
        return QCoreApplication::translate("vantrel::listen", "Not listening: %1 is no port")
            .arg(port);
    case ListenFailure::PortUnavailable:
        return QCoreApplication::translate("vantrel::listen",
                                           "Not listening: port %1 cannot be opened")
            .arg(port);
    // Certificate and address failures take no port: no arg is called, and `port` goes unused for
    // them.
    case ListenFailure::Certificate:
        return QCoreApplication::translate("vantrel::listen",
                                           "Not listening: the server certificate is unusable");
    case ListenFailure::AddressInvalid:
        return QCoreApplication::translate(
            "vantrel::listen", "Not listening: the listen addresses are not all IPv4 addresses");
    case ListenFailure::AddressNotLocal:
        return QCoreApplication::translate(
            "vantrel::listen", "Not listening: a listen address is none of this computer's");
    case ListenFailure::None:
        break;
    }
    return {};
}

// What to do about it; `programFolder`, `portSetting` and `settingsFile` name where the fix
// is made.
inline QString Remedy(ListenFailure failure, const QString& programFolder,
                      const QString& portSetting, const QString& settingsFile)
{
    // Both address failures share one remedy about the ListenAddresses setting, which lives in
    // `settingsFile`.
    if (failure == ListenFailure::AddressInvalid || failure == ListenFailure::AddressNotLocal)
        return QCoreApplication::translate(
                   "vantrel::listen",
                   "Correct ListenAddresses in %1 (IPv4 addresses of this computer separated by "
                   "commas, or empty for all of them) and start Vantrel again.")
            .arg(settingsFile);
    // The certificate remedy names the program folder, where the text tells the user
    // servercert.pem and serverkey.pem lie.
    if (failure == ListenFailure::Certificate)
        return QCoreApplication::translate("vantrel::listen",
                                           "Move servercert.pem and serverkey.pem out of %1 and "
                                           "start Vantrel again to make new ones.")
            .arg(programFolder);
    // Every other value, the four port failures and None included, gets the port remedy, with
    // `portSetting` naming where the port is chosen.
    return QCoreApplication::translate("vantrel::listen",
                                       "Stop the program that uses it, or choose another %1 and "
                                       "start Vantrel again.")
        .arg(portSetting);
}

// The message box of a copy with windows, which goes on sending.
inline QString Long(ListenFailure failure, int port, const QString& settingsFile)
{
    // None means the listener started, so there is no message at all, not even a remedy.
    if (failure == ListenFailure::None)
        return {};
    // Short's text ends with the full stop added here, and the remedy follows on the next line.
    // For PortInUse on 8080 it starts "Not listening: port 8080 is in use." and ends by pointing
    // to Server Port on the Options page.
    return QCoreApplication::translate("vantrel::listen",
                                       "%1.\nVantrel can still send, but no one can send to it. "
                                       "%2")
        .arg(Short(failure, port),
             Remedy(
                 failure, QCoreApplication::translate("vantrel::listen", "the program folder"),
                 QCoreApplication::translate("vantrel::listen", "Server Port on the Options page"),
                 settingsFile));
}

// Standard error of a copy without a display, which ends: serving is all it does.
inline QString Headless(ListenFailure failure, int port, const QString& programFolder,
                        const QString& settingsFile)
{
    // The port's place is named as the ServerPort key in the settings file, since a copy without a
    // display has no Options page, and the program folder is passed in by path rather than
    // described.
    return QCoreApplication::translate(
               "vantrel::listen",
               "Vantrel: %1; a copy without a display has nothing to do without it, so it "
               "ends.\n%2")
        .arg(Short(failure, port),
             Remedy(failure, programFolder,
                    QCoreApplication::translate("vantrel::listen", "ServerPort in %1")
                        .arg(settingsFile),
                    settingsFile));
}

} // namespace vantrel::listenfailuretexts
