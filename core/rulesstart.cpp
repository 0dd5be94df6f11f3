/*
 * Runs a rules request from the command line. When the copy of the program holding the profile
 * answers, the request is handed to it. Otherwise the rules file is edited directly while this
 * process holds the profile's lock. Both paths report the reply the same way.
 */
#include "core/rulesstart.h"

#include "base/privatefiles.h"
#include "base/settingsstore.h"
#include "core/instanceclient.h"
#include "core/profile.h"
#include "core/rulesedit.h"

#include <QLockFile>
#include <QTextStream>
#include <QThread>

namespace vantrel::rulesstart {

namespace {

// Output is written first, then errors, each flushed; the exit code is the reply's own.
int Report(const RulesReply& reply, QTextStream& out, QTextStream& errors)
{
    out << reply.output;
    out.flush();
    errors << reply.errors;
    errors.flush();
    return reply.exitCode;
}

} // namespace

int Run(const Profile& profile, const RulesRequest& request, QTextStream& out, QTextStream& errors)
{
    // A copy that is starting holds the lock before it answers: ask again a while.
    constexpr int Attempts = 50;
    // Fifty attempts 100 ms apart give a starting copy about five seconds to begin answering.
    constexpr unsigned long GapMs = 100;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        InstanceClient client(profile);
        if (client.Connect()) {
            const std::optional<QByteArray> answer = client.AskRules(request.Encode());
            const std::optional<RulesReply> reply =
                answer ? RulesReply::Decode(*answer) : std::nullopt;
            // A copy that accepted the connection but gave no readable reply is not asked again.
            if (!reply) {
                errors << "Vantrel: the running copy of this profile did not answer." << Qt::endl;
                return 1;
            }
            return Report(*reply, out, errors);
        }
        if (!privatefiles::MakeFolder(profile.configFolder())) {
            errors << "Vantrel: the profile folder " << profile.configFolder()
                   << " cannot be created, or belongs to another user." << Qt::endl;
            return 1;
        }
        // Holding the lock, no copy can start and load the rules before they are written.
        QLockFile lock(profile.lockFile());
        lock.setStaleLockTime(0);
        // tryLock(0) does not wait; the loop does the waiting, asking the running copy again
        // between tries.
        if (lock.tryLock(0)) {
            privatefiles::Restrict(profile.lockFile());
            const SettingsStore store(profile.iniFile());
            const QString file =
                profile.ProgramFolderFrom(store).file(QStringLiteral("autorec.vnt"));
            return Report(rulesedit::ApplyToFile(request, file), out, errors);
        }
        // Only LockFailedError, the lock held by another process, is worth waiting out; any other
        // lock error ends the run.
        if (lock.error() != QLockFile::LockFailedError) {
            errors << "Vantrel: cannot lock the profile " << profile.lockFile() << Qt::endl;
            return 1;
        }
        QThread::msleep(GapMs);
    }
    // Every attempt found the lock held but no copy answering.
    errors << "Vantrel: the running copy of this profile did not answer." << Qt::endl;
    return 1;
}

} // namespace vantrel::rulesstart
