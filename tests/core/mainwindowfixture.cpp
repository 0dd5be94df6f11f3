/*
 * Builds a main form for tests on a portable profile in the fixture's home folder. The profile is
 * installed and given a nickname on request, quits are counted, and any error the form shows fails
 * the test. Returns false when installation or form initialisation fails.
 */
#include "tests/core/mainwindowfixture.h"

#include "base/settingsstore.h"
#include "core/installation.h"

namespace vantrel::test {

bool MainWindowParts::Make(bool useTray, bool install, const QByteArray& nickName)
{
    const Profile profile = Profile::Portable(home.path());
    auto core = std::make_unique<ProgramCore>(profile);
    if (install && !installation::Install(profile, core->store()).ok)
        return false;
    if (!nickName.isEmpty())
        core->store().Write(SettingsStore::MainKey, QStringLiteral("NickName"),
                            QString::fromUtf8(nickName));
    TMainForm::Options options;
    options.core.executableFolder = BuildFolder();
    options.core.executable = QStringLiteral("/usr/bin/vantrel");
    options.core.listenPort = 0;
    options.dialogs = &dialogs;
    options.useTray = useTray;
    options.quit = [this] { ++quits; };
    options.showError = [](const QString& caption, const QString& text) {
        ADD_FAILURE() << caption.toStdString() << ": " << text.toStdString();
    };
    // Runs after the defaults above, so a test's hook can overwrite any of them before the form
    // reads them.
    if (configure)
        configure(core->store(), options.core);
    form = std::make_unique<TMainForm>(std::move(core), options);
    return form->initialised();
}

} // namespace vantrel::test
