/*
 * Builds the credits page: a top row with the program icon, a bold version caption and a blue,
 * underlined, hand-cursor label showing MakerAddress, over a DotMatrixDisplay fed with
 * CreditLines. showEvent starts the display and hideEvent stops it, so it runs only while the page
 * is visible. A left click released on the address label is caught by eventFilter, which hands
 * MakerAddress to UserDialogs::Open.
 */
#include "ui/creditspage.h"

#include "widgets/dotmatrixdisplay.h"
#include "widgets/pictures.h"
#include "widgets/userdialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace vantrel {

CreditsPage::CreditsPage(const QString& versionText, UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("CreditsPage"));
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("ProgramIcon"));
    // The pixmap and the label are both 32 by 32, so the layout can neither stretch nor squeeze
    // the icon.
    icon->setPixmap(PictureIcon(Picture::Program).pixmap(32, 32));
    icon->setFixedSize(32, 32);

    m_version = new QLabel(versionText, this);
    m_version->setObjectName(QStringLiteral("VersionLabel"));
    // The font is copied from the label and then changed, so it keeps the widget's family and only
    // its weight and size differ.
    QFont big = m_version->font();
    big.setBold(true);
    big.setPointSize(18);
    m_version->setFont(big);

    m_link = new QLabel(MakerAddress.toString(), this);
    m_link->setObjectName(QStringLiteral("LinkLabel"));
    QFont underlined = m_link->font();
    underlined.setUnderline(true);
    m_link->setFont(underlined);
    QPalette blue = m_link->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    m_link->setPalette(blue);
    m_link->setCursor(Qt::PointingHandCursor);
    m_link->setAlignment(Qt::AlignCenter);
    // QLabel has no click signal, so the page filters the label's own events to catch a click.
    m_link->installEventFilter(this);

    m_display = new DotMatrixDisplay(this);
    m_display->setObjectName(QStringLiteral("CreditsDisplay"));
    m_display->setLines(CreditLines());

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(8);
    top->addWidget(m_version);
    // Stretch factor 1 gives the address label all the spare width of the top row, and its centred
    // alignment puts the text in the middle of that space.
    top->addWidget(m_link, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    // The display takes the spare height but stays centred at its own size rather than being
    // stretched.
    layout->addWidget(m_display, 1, Qt::AlignCenter);
}

QStringList CreditsPage::CreditLines()
{
    // One string per display line: each empty QString is a blank line that separates one group
    // from the next, and the two blanks near the end leave a gap before the closing mark.
    return {
        QStringLiteral("VANTREL"),
        QStringLiteral("sends files and folders"),
        QStringLiteral("from one computer to another:"),
        QStringLiteral("a file transfer program"),
        QString(),
        QStringLiteral("Written by"),
        QStringLiteral("The Vantrel developers"),
        QString(),
        QStringLiteral("Built with"),
        QStringLiteral("Qt - the windows and the events"),
        QStringLiteral("OpenSSL - the encrypted channel"),
        QStringLiteral("libarchive - the zip archives"),
        QString(),
        QStringLiteral("On the web"),
        QStringLiteral("https://vantrel.example/"),
        QString(),
        QStringLiteral("Special features"),
        QStringLiteral("* Auto-Compression"),
        QStringLiteral("* TLS Encryption"),
        QStringLiteral("* Receive Tunnelling"),
        QStringLiteral("* Resume of broken transfers"),
        QStringLiteral("* Auto-Receive rules"),
        QStringLiteral("* Band limits per transfer"),
        QStringLiteral("* Incoming connection policies"),
        QString(),
        QStringLiteral("Thanks to"),
        QStringLiteral("everyone who tested it,"),
        QStringLiteral("reported a fault"),
        QStringLiteral("or suggested a feature,"),
        QStringLiteral("and to the people behind"),
        QStringLiteral("Qt, OpenSSL and libarchive."),
        QString(),
        QStringLiteral("Vantrel is at home"),
        QStringLiteral("on your desktop and in your tray."),
        QString(),
        QStringLiteral("Thank you for using it!"),
        QString(),
        QString(),
        QStringLiteral("* * *"),
    };
}

void CreditsPage::showEvent(QShowEvent* event)
{
    // The base handler runs first and the display is started after it.
    QWidget::showEvent(event);
    m_display->setRunning(true);
}

void CreditsPage::hideEvent(QHideEvent* event)
{
    // The display is stopped before the base handler runs, the reverse of the order used in
    // showEvent.
    m_display->setRunning(false);
    QWidget::hideEvent(event);
}

bool CreditsPage::eventFilter(QObject* watched, QEvent* event)
{
    // The click counts only on release of the left button, and only if the release point is still
    // inside the label, so pressing and dragging off the label opens nothing, as with a button.
    if (watched == m_link && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        m_link->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        m_dialogs.Open(this, MakerAddress);
        // Returning true consumes the release; every other event, and events of other watched
        // objects, go to the base filter.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vantrel
