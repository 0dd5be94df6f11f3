#pragma once

#include <QString>

#include <functional>

namespace vantrel {

// Where the file dialogs start. The program's working folder is its profile, so a dialog
// left to itself would open among the program's own files: a save starts in the desktop's
// download folder (from the XDG user directories), an open in the home folder, and each
// afterwards in the folder the user last took a file from or saved one to.
class DialogFolders
{
public:
    struct Places
    {
        std::function<QString()> downloads; // the desktop's download folder, "" when none
        std::function<QString()> home;
    };

    DialogFolders(); // the desktop's own places
    explicit DialogFolders(Places places);

    // The path a save dialog proposes for `proposed`: kept when it names a folder already,
    // otherwise placed in the folder to start in.
    QString SaveProposal(const QString& proposed) const;
    QString OpenStart() const;

    void SavedTo(const QString& path);    // a file or folder the user saved as
    void OpenedFrom(const QString& path); // a file or folder the user chose to send

private:
    Places m_places;
    QString m_lastSave;
    QString m_lastOpen;
};

} // namespace vantrel
