/*
 * Implements the real dialogs on Qt and the desktop, along with the shared logic that opens an
 * item or explains why it could not. The file dialogs ask m_folders where to start and then report
 * the chosen path back to it, so later dialogs follow the user's last choice. Open and
 * SayNotOpened call only the virtual OpenUrl and Message, so any UserDialogs gets the same
 * fallback box.
 */
#include "widgets/userdialogs.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>

namespace vantrel {

QString QtUserDialogs::SaveFileName(QWidget* parent, const QString& title, const QString& proposed,
                                    const QString& filter)
{
    // Qt's own dialog, so that the name field has the focus when it opens, and the working
    // directory is never changed by it.
    const QString start = m_folders.SaveProposal(proposed);
    // The dialog starts in the proposal's folder; selectFile then places the proposal in the name
    // field.
    QFileDialog dialog(parent, title, QFileInfo(start).absolutePath(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.selectFile(start);
    // On cancel, m_folders is left untouched and the result is empty.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    m_folders.SavedTo(dialog.selectedFiles().front());
    return dialog.selectedFiles().front();
}

QString QtUserDialogs::OpenFileName(QWidget* parent, const QString& title, const QString& filter)
{
    const QString path =
        QFileDialog::getOpenFileName(parent, title, m_folders.OpenStart(), filter);
    // This runs even when the dialog is cancelled, in which case it is given the empty path.
    m_folders.OpenedFrom(path);
    return path;
}

QString QtUserDialogs::ExistingDirectory(QWidget* parent, const QString& title,
                                         const QString& start)
{
    const QString path = QFileDialog::getExistingDirectory(
        parent, title, start.isEmpty() ? m_folders.OpenStart() : start);
    // A start given by the caller is not remembered; only a choice made from the remembered folder
    // is.
    if (start.isEmpty())
        m_folders.OpenedFrom(path);
    return path;
}

void QtUserDialogs::Message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                            const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

bool QtUserDialogs::Question(QWidget* parent, const QString& title, const QString& text)
{
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

bool QtUserDialogs::OpenUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

bool UserDialogs::Open(QWidget* parent, const QUrl& url)
{
    if (OpenUrl(url))
        return true;
    SayNotOpened(parent, url);
    return false;
}

void UserDialogs::SayNotOpened(QWidget* parent, const QUrl& url)
{
    // A local file is named by its path, while a web address is shown in full so the user can open
    // it by hand.
    const QString text =
        url.isLocalFile()
            ? QCoreApplication::translate(
                  "UserDialogs",
                  "%1 could not be opened: this computer has no program set up to open it.\n\n"
                  "Install xdg-utils and a file manager (a desktop brings both), or open it "
                  "yourself.")
                  .arg(url.toLocalFile())
            : QCoreApplication::translate(
                  "UserDialogs",
                  "The address could not be opened: this computer has no web browser set up.\n\n"
                  "Install xdg-utils and a web browser, or open this address yourself:\n%1")
                  .arg(url.toString());
    Message(parent, QMessageBox::Warning, QStringLiteral("Vantrel"), text);
}

} // namespace vantrel
