/*
 * Announces a newer version in a modal tool dialog, with a version label, a view of the features
 * page, the download address and YES/NO buttons. ShowNewVersion stores what the hub passed and
 * (re)shows the dialog. showEvent starts the features fetch through FeaturesPage and hideEvent
 * stops it, so a fetch runs only while the dialog is visible. A loaded page is set as HTML and a
 * failed one clears the view. YES hands the download address to the desktop through UserDialogs
 * and closes the dialog whether or not it opened.
 */
#include "netutil/newverform.h"

#include "netutil/featurespage.h"
#include "widgets/colours.h"
#include "widgets/pictures.h"
#include "widgets/userdialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// A page view that never reaches for anything the page names (images, style sheets, local
// files): only the fetched text is shown.
class PageView : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;
    // Returning an empty value for every resource type and address leaves images and style sheets
    // blank.
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

QLabel* BoldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

TNewVerQuery::TNewVerQuery(UserDialogs& dialogs, FeaturesPage& page, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_dialogs(dialogs),
      m_features(page)
{
    setObjectName(QStringLiteral("NewVerQuery"));
    setWindowTitle(tr("New Version Dectected"));
    setModal(true);

    auto* headline = BoldLabel(tr("A new version of Vantrel is now available!"), this);
    QPalette palette = headline->palette();
    palette.setColor(QPalette::WindowText, colours::Green);
    headline->setPalette(palette);

    auto* icon = new QLabel(this);
    icon->setPixmap(PictureIcon(Picture::Program).pixmap(32, 32));
    m_versionLabel = new QLabel(this);
    m_versionLabel->setObjectName(QStringLiteral("VersionLabel"));
    QFont large = m_versionLabel->font();
    large.setPointSizeF(large.pointSizeF() * 2);
    large.setBold(true);
    m_versionLabel->setFont(large);
    auto* versionRow = new QHBoxLayout;
    versionRow->addStretch(1);
    versionRow->addWidget(icon);
    versionRow->addWidget(m_versionLabel);
    versionRow->addStretch(1);

    m_page = new PageView(this);
    m_page->setObjectName(QStringLiteral("WebBrowser"));
    // Clicked links are not followed inside the view, and anchorClicked is not connected here.
    m_page->setOpenLinks(false);
    m_page->setMinimumSize(337, 177);

    // The user sees where the download comes from before choosing it.
    m_address = new QLabel(this);
    m_address->setObjectName(QStringLiteral("DownloadAddress"));
    // Plain text, so a server-sent address is shown literally, never as markup.
    m_address->setTextFormat(Qt::PlainText);
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_address->setWordWrap(true);
    m_address->setAlignment(Qt::AlignCenter);

    auto* question = BoldLabel(tr("Do you want to download it now?"), this);
    auto* yes = new QPushButton(tr("YES"), this);
    yes->setObjectName(QStringLiteral("YesBtn"));
    m_yes = yes;
    auto* no = new QPushButton(tr("NO"), this);
    no->setObjectName(QStringLiteral("NoBtn"));
    // NO is the default, so Enter declines.
    no->setDefault(true);
    connect(yes, &QPushButton::clicked, this, &TNewVerQuery::OnYes);
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(yes);
    buttons->addWidget(no);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(headline);
    layout->addLayout(versionRow);
    layout->addWidget(m_page, 1);
    layout->addWidget(m_address);
    layout->addWidget(question);
    layout->addLayout(buttons);
    resize(364, 318);

    // Both connections reach only the page view; the dialog's own state does not change.
    connect(&m_features, &FeaturesPage::loaded, m_page, &QTextBrowser::setHtml);
    connect(&m_features, &FeaturesPage::failed, m_page, &QTextBrowser::clear);
}

void TNewVerQuery::ShowNewVersion(double version, const QString& downloadUrl,
                                  const QString& featuresUrl)
{
    m_version = version;
    m_downloadUrl = downloadUrl;
    m_featuresUrl = featuresUrl;
    // For example, 2.5 shows as "Vantrel v2.50".
    m_versionLabel->setText(QStringLiteral("Vantrel v") + QString::number(version, 'f', 2));
    m_address->setText(tr("Download from: %1").arg(downloadUrl));
    // Only a web address is handed to the desktop: a server reply never starts anything else.
    const QString scheme = QUrl(downloadUrl).scheme();
    // For example, an "ftp:" address is still shown but YES stays disabled.
    m_yes->setEnabled(scheme == QLatin1String("http") || scheme == QLatin1String("https"));
    if (isVisible())
        hide(); // shown again below, so the page is fetched for the new address
    show();
    raise();
    activateWindow();
}

void TNewVerQuery::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The old page is cleared first. With no features address, any fetch is stopped and the view
    // stays empty.
    m_page->clear();
    if (m_featuresUrl.isEmpty())
        m_features.Stop();
    else
        m_features.Load(m_featuresUrl);
}

void TNewVerQuery::hideEvent(QHideEvent* event)
{
    // Stopped before hiding so that, per FeaturesPage::Stop, nothing loads into a hidden dialog.
    m_features.Stop();
    QDialog::hideEvent(event);
}

void TNewVerQuery::OnYes()
{
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const bool opened = m_dialogs.OpenUrl(QUrl(m_downloadUrl));
    QApplication::restoreOverrideCursor();
    if (!opened)
        m_dialogs.SayNotOpened(this, QUrl(m_downloadUrl));
    // The dialog closes even when opening failed, after the user was told.
    accept();
}

} // namespace vantrel
