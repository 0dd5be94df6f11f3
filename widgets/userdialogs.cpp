#include "widgets/userdialogs.h"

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
    QFileDialog dialog(parent, title, QFileInfo(start).absolutePath(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.selectFile(start);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    m_folders.SavedTo(dialog.selectedFiles().front());
    return dialog.selectedFiles().front();
}

QString QtUserDialogs::OpenFileName(QWidget* parent, const QString& title, const QString& filter)
{
    const QString path =
        QFileDialog::getOpenFileName(parent, title, m_folders.OpenStart(), filter);
    m_folders.OpenedFrom(path);
    return path;
}

QString QtUserDialogs::ExistingDirectory(QWidget* parent, const QString& title,
                                         const QString& start)
{
    const QString path = QFileDialog::getExistingDirectory(
        parent, title, start.isEmpty() ? m_folders.OpenStart() : start);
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

void QtUserDialogs::OpenUrl(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

} // namespace vantrel
