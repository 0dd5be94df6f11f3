/*
 * Dialog listing the trusted authorities read from TrustList in the program folder, joined with
 * TrustSightings to show where and when each was last seen. Refresh rebuilds every row from disk
 * at construction, on each show, and after every remove or import. Each row stores its fingerprint
 * and its own-authority flag as data on the Name column, so the buttons act without parsing
 * displayed text. The selection drives the Remove button, which stays disabled for the own
 * authority. Importing is handed to the supplied callback, and both actions report to the user
 * through UserDialogs.
 */
#include "ui/trustedcomputerswindow.h"

#include "net/certificates.h"
#include "net/trustlist.h"
#include "net/trustsightings.h"
#include "widgets/pictures.h"
#include "widgets/userdialogs.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// The order must match the header labels set in the constructor.
enum Column
{
    NameColumn,
    SeenColumn,
    FingerprintColumn,
    SinceColumn,
};

QString DateText(const QDateTime& when)
{
    // Converted to local time and shown in the user's locale short format.
    return QLocale().toString(when.toLocalTime(), QLocale::ShortFormat);
}

// The row's fingerprint, colon-separated, as TrustList keys it.
constexpr int FingerprintRole = Qt::UserRole;
// Marks the row of this profile's own authority, which Remove refuses.
constexpr int OwnRole = Qt::UserRole + 1;

} // namespace

TrustedComputersWindow::TrustedComputersWindow(ProgramFolder folder, UserDialogs& dialogs,
                                               ImportAuthority import, QWidget* parent)
    : QDialog(parent), m_folder(std::move(folder)), m_dialogs(dialogs), m_import(std::move(import))
{
    setObjectName(QStringLiteral("TrustedComputersWindow"));
    setWindowTitle(tr("Trusted Computers"));

    auto* intro = new QLabel(tr("Files are sent only to computers whose authority is trusted "
                                "here. Each has its SHA-256 fingerprint; compare it with the "
                                "one the other computer shows on its Options page."),
                             this);
    intro->setWordWrap(true);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("TrustedList"));
    m_list->setHeaderLabels(
        {tr("Name"), tr("Last seen"), tr("SHA-256 fingerprint"), tr("Trusted since")});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setWordWrap(true);
    // The name takes what the fingerprint and the date leave.
    QHeaderView* header = m_list->header();
    // The last section is not stretched, so Stretch lands on Name while the other three columns
    // take their content widths.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(SeenColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(FingerprintColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(SinceColumn, QHeaderView::ResizeToContents);
    const QFontMetrics fixed(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The minimum width allows 40 fixed-width digits for the fingerprint, the unrecorded-date
    // text, and 40 ordinary characters for the name and sighting; the minimum height is ten lines.
    m_list->setMinimumSize(fixed.horizontalAdvance(QString(40, QLatin1Char('0'))) +
                               fontMetrics().horizontalAdvance(TrustList::UnrecordedText()) +
                               fontMetrics().horizontalAdvance(QString(40, QLatin1Char('n'))),
                           fontMetrics().lineSpacing() * 10);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this,
            &TrustedComputersWindow::OnSelectionChanged);

    auto* importButton = new QPushButton(PictureIcon(Picture::OpenFile), tr("Import..."), this);
    importButton->setObjectName(QStringLiteral("ImportBtn"));
    // Neither Import nor Remove becomes the default button when focused, so Return never triggers
    // them.
    importButton->setAutoDefault(false);
    m_remove = new QPushButton(PictureIcon(Picture::Abort), tr("Remove"), this);
    m_remove->setObjectName(QStringLiteral("RemoveBtn"));
    m_remove->setAutoDefault(false);
    // Disabled until a removable row is selected; OnSelectionChanged keeps it in step.
    m_remove->setEnabled(false);
    auto* close = new QPushButton(PictureIcon(Picture::Close), tr("Close"), this);
    close->setObjectName(QStringLiteral("CloseBtn"));
    connect(importButton, &QPushButton::clicked, this, &TrustedComputersWindow::OnImport);
    connect(m_remove, &QPushButton::clicked, this, &TrustedComputersWindow::OnRemove);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(importButton);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    buttons->addWidget(close);

    auto* column = new QVBoxLayout(this);
    column->addWidget(intro);
    column->addWidget(m_list, 1);
    column->addLayout(buttons);
    Refresh();
}

void TrustedComputersWindow::showEvent(QShowEvent* event)
{
    Refresh(); // the list may have changed from a send window or the command line
    QDialog::showEvent(event);
}

void TrustedComputersWindow::Refresh()
{
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_list->clear();
    // Sightings and the trust list are both read afresh on every call.
    const TrustSightings sightings(m_folder);
    for (const TrustList::Entry& entry : TrustList(m_folder).Entries()) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(NameColumn, entry.subject);
        // The displayed fingerprint is derived from the certificate, while the row data keeps the
        // entry's own fingerprint key.
        item->setText(FingerprintColumn, certificates::ReadableFingerprint(entry.certificatePem));
        item->setFont(FingerprintColumn, fixed);
        item->setText(SinceColumn,
                      entry.since.isValid() ? DateText(entry.since) : TrustList::UnrecordedText());
        // Two lines, as the fingerprint beside it: whose computer, then when.
        // The own authority is said in the narrow column, so that its long name is not cut.
        if (entry.own) {
            item->setText(SeenColumn, tr("this computer"));
        } else if (const auto seen = sightings.Of(entry.fingerprint)) {
            const QString computer = seen->nickName.isEmpty()
                                         ? seen->host
                                         : tr("%1 on %2").arg(seen->nickName, seen->host);
            item->setText(SeenColumn, computer + QLatin1Char('\n') + DateText(seen->when));
        } else {
            item->setText(SeenColumn, tr("not seen yet"));
        }
        // Stored on the Name column, where OnSelectionChanged and OnRemove read it back.
        item->setData(NameColumn, FingerprintRole, entry.fingerprint);
        item->setData(NameColumn, OwnRole, entry.own);
    }
    // Clearing the list left no selection, so this disables Remove again until the user picks a
    // row.
    OnSelectionChanged();
}

void TrustedComputersWindow::OnSelectionChanged()
{
    const QTreeWidgetItem* item = m_list->currentItem();
    // A current item can remain while nothing is selected, so both are checked.
    const bool selected = item && item->isSelected();
    const bool own = selected && item->data(NameColumn, OwnRole).toBool();
    m_remove->setEnabled(selected && !own);
    m_remove->setToolTip(own ? tr("This computer's own authority cannot be removed: without "
                                  "it, this computer could not send to itself or to copies "
                                  "sharing its authority.")
                             : QString());
}

void TrustedComputersWindow::OnRemove()
{
    const QTreeWidgetItem* item = m_list->currentItem();
    // Checked again independently of the button state: with no item, or with the own authority,
    // the method returns without asking.
    if (!item || item->data(NameColumn, OwnRole).toBool())
        return;
    const QString fingerprint = item->data(NameColumn, FingerprintRole).toString();
    if (!m_dialogs.Question(this, tr("Remove Trusted Computer"),
                            tr("Stop trusting %1?\n\nFiles can then no longer be sent to the "
                               "computers of this authority until it is trusted again.")
                                .arg(item->text(NameColumn))))
        return;
    // Only a failed write is reported; any other result goes straight on to the refresh.
    if (TrustList(m_folder).Remove(fingerprint) == TrustList::RemoveResult::WriteFailed)
        m_dialogs.Message(this, QMessageBox::Warning, tr("Remove Trusted Computer"),
                          tr("The list of trusted computers could not be written; nothing was "
                             "changed."));
    // Runs even after a failure, so the list shows what is actually stored.
    Refresh();
}

void TrustedComputersWindow::OnImport()
{
    const QString file = m_dialogs.OpenFileName(this, tr("Import an Authority Certificate"),
                                                tr("Certificates (*.pem *.crt);;All files (*)"));
    // An empty name ends here, without importing or refreshing.
    if (file.isEmpty())
        return;
    const ImportOutcome result = m_import(file);
    // The callback's message is shown as information on success and as a warning otherwise, and
    // the list is re-read in either case.
    m_dialogs.Message(this, result.ok ? QMessageBox::Information : QMessageBox::Warning,
                      tr("Import an Authority Certificate"), result.message);
    Refresh();
}

} // namespace vantrel
