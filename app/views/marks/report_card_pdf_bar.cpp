/*
 * Builds the bar's buttons and runs what they start as coroutines: download, the sheet of other
 * terms, share and the two ways of opening the saved file. refresh() derives the main button's
 * text, what is enabled and which buttons show from the busy and loading flags, the terms and the
 * saved path, so a change to any of these is followed by a call to it. A successful download fills
 * the saved path, term and year together, and sharing and opening work from those and not from the
 * term now shown. The bar can be deleted while a coroutine waits, so each one holds a QPointer to
 * it.
 */
#include "views/marks/report_card_pdf_bar.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "controllers/marks/report_card_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "plugins/i_document_opener.h"
#include "plugins/i_share.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "ui/navigator.h"
#include "utils/top_snack_bar.h"
#include "views/marks/marks_dialog.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/buttons/button_ring.h"
#include "widgets/documents/k_pdf_page.h"
#include "widgets/kit_keyboard.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

namespace report_card_pdf_bar_detail {
// Makes an icon-only button, so the accessible name and the tooltip carry its meaning. It has no
// parent here; the layout it is added to gives it one.
QToolButton *square(char16_t icon, const QString &name, const QString &accessible) {
    auto *b = new QToolButton();
    b->setObjectName(name);
    b->setAccessibleName(accessible);
    b->setToolTip(accessible);
    b->setIcon(MaterialIcons::icon(icon, QColor(0x1E40AF), 22));
    b->setFixedSize(44, 44);
    b->setStyleSheet(QStringLiteral("QToolButton { background: #EEF2FF; border-radius: 10px; border: none; }"
                                    "QToolButton:focus { border: 2px solid #1E40AF; } QToolButton:disabled { background: #F1F5F9; }"));
    return b;
}
QPushButton *link(const QString &text, const QString &name) {
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    b->setAccessibleName(text);
    b->setStyleSheet(QStringLiteral("QPushButton { color: #1E40AF; border: none; font-weight: 600; padding: 2px 6px; }"
                                    "QPushButton:focus { border: 1px solid #1E40AF; }"));
    return b;
}
} // namespace report_card_pdf_bar_detail

ReportCardPdfBar::ReportCardPdfBar(ReportCardController *controller, QWidget *parent) : QWidget(parent), m_c(controller) {
    using namespace report_card_pdf_bar_detail;
    setObjectName(QStringLiteral("reportCardPdfBar"));
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the white fill and the top border would not be drawn.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#reportCardPdfBar { background: white; border-top: 1px solid #E2E8F0; }"));
    // The bar spans the window; its buttons stand in the page column, under the report's cards.
    auto *across = new QHBoxLayout(this);
    across->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget();
    content->setObjectName(QStringLiteral("reportCardPdfBarColumn"));
    content->setMaximumWidth(KitLayout::maxPageWidth);
    // The side stretches are 0 and the column's is 1, so the column takes the whole width until it
    // reaches maxPageWidth, and only the surplus goes to the two sides.
    across->addStretch(0);
    across->addWidget(content, 1);
    across->addStretch(0);
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(16, 8, 16, 10);
    col->setSpacing(6);
    m_savedRow = new QWidget();
    auto *srow = new QHBoxLayout(m_savedRow);
    srow->setContentsMargins(0, 0, 0, 0);
    m_saved = new QLabel();
    m_saved->setObjectName(QStringLiteral("reportCardSaved"));
    // The label holds a file name, which must be shown as it is and not read as rich text.
    m_saved->setTextFormat(Qt::PlainText);
    m_saved->setStyleSheet(QStringLiteral("color: #065F46;"));
    srow->addWidget(m_saved, 1);
    auto *shareLink = link(QStringLiteral("Share"), QStringLiteral("reportCardSavedShare"));
    auto *openLink = link(QStringLiteral("Open"), QStringLiteral("reportCardOpen"));
    auto *viewerLink = link(QStringLiteral("Open in viewer"), QStringLiteral("reportCardOpenViewer"));
    auto *close = link(QStringLiteral("Dismiss"), QStringLiteral("reportCardSavedDismiss"));
    srow->addWidget(shareLink);
    srow->addWidget(openLink);
    srow->addWidget(viewerLink);
    srow->addWidget(close);
    m_savedRow->hide();
    col->addWidget(m_savedRow);
    auto *row = new QHBoxLayout();
    // Made without a text: refresh() at the end of the constructor gives it one, and changes it
    // from then on.
    m_main = new QPushButton();
    m_main->setObjectName(QStringLiteral("reportCardDownload"));
    m_main->setMinimumHeight(44);
    m_main->setStyleSheet(QStringLiteral("QPushButton { background: #1E40AF; color: white; border-radius: 10px; font-weight: 600; }"
                                         "QPushButton:disabled { background: #93A3C8; }"
                                         // "Preparing PDF…" keeps the fill its white words read on.
                                         "QPushButton[ringTurning=\"true\"]:disabled { background: #1E40AF; }"
                                         "QPushButton:focus { border: 2px solid #0F172A; }"));
    row->addWidget(m_main, 1);
    m_more = square(0xe5d4, QStringLiteral("reportCardOtherTerms"), QStringLiteral("Other terms"));
    row->addWidget(m_more);
    m_share = square(0xe80d, QStringLiteral("reportCardShare"), QStringLiteral("Share"));
    row->addWidget(m_share);
    col->addLayout(row);

    // m_current is read at the click and copied into the coroutine's own parameter, so a later
    // setTerms() does not change which term is being downloaded.
    connect(m_main, &QPushButton::clicked, this, [this] { fireAndForget(downloadAndSave(m_current), QStringLiteral("report card pdf")); });
    connect(m_more, &QToolButton::clicked, this, [this] { fireAndForget(openOtherTerms(), QStringLiteral("report card terms")); });
    connect(m_share, &QToolButton::clicked, this, [this] { fireAndForget(share(), QStringLiteral("report card share")); });
    connect(shareLink, &QPushButton::clicked, this, [this] { fireAndForget(share(), QStringLiteral("report card share")); });
    connect(openLink, &QPushButton::clicked, this, [this] { fireAndForget(openInApp(), QStringLiteral("report card open")); });
    connect(viewerLink, &QPushButton::clicked, this, [this] { fireAndForget(openInViewer(), QStringLiteral("report card viewer")); });
    // Only hides the row. The saved path stays, so the square share button remains and still
    // shares the file; reset() is what forgets it.
    connect(close, &QPushButton::clicked, m_savedRow, &QWidget::hide);
    // With no controller the bar is still built, but downloadAndSave() and share() return at once.
    if (m_c) {
        connect(&m_c->isGeneratingPdf, &Notifier::changed, this, [this] { refresh(); });
        connect(&m_c->isLoading, &Notifier::changed, this, [this] { refresh(); });
    }
    // Sets the first state: with no other terms and no saved file, both square buttons are hidden.
    // If the controller is already loading, the main button goes off here too.
    refresh();
}

// m_busy covers this bar's own download from the call to its result, saving included; the
// controller's flag also covers a PDF that is being generated without this bar having asked for
// it.
bool ReportCardPdfBar::busy() const { return m_busy || (m_c && m_c->isGeneratingPdf.get()); }

// While another year's report loads the terms shown are the last year's, but a PDF would be
// asked for the year now chosen: nothing is downloaded until that year's report is shown.
bool ReportCardPdfBar::waiting() const { return busy() || (m_c && m_c->isLoading.get()); }

// May be called during a download: the new terms are stored, but the main button goes on saying
// that the PDF is being prepared until busy() is false.
void ReportCardPdfBar::setTerms(ReportTermModel current, QList<ReportTermModel> others) {
    m_current = std::move(current);
    m_others = std::move(others);
    refresh();
}

void ReportCardPdfBar::reset() {
    m_savedPath.clear();
    m_savedTerm.reset();
    m_savedYear.clear();
    m_savedRow->hide();
    refresh();
}

// Safe to call repeatedly is not assumed of the keyboard handling: that part runs only when
// waiting() differs from m_off, while texts and visibility are set again on each call.
void ReportCardPdfBar::refresh() {
    if (busy()) {
        m_main->setText(QStringLiteral("Preparing PDF…"));
        // A small turning ring while the report is made and fetched.
        ButtonRing::setTurning(m_main, true, Qt::white);
    } else {
        ButtonRing::setTurning(m_main, false, Qt::white);
        m_main->setText(KitKeyboard::shownAsWritten(QStringLiteral("Download ") + m_current.name + QStringLiteral(" report")));
        m_main->setIcon(MaterialIcons::icon(0xe415, Qt::white, 20));
    }
    // The accessible name takes the plain wording, not the text that shownAsWritten() prepared for
    // the button's face.
    m_main->setAccessibleName(busy() ? m_main->text() : QStringLiteral("Download ") + m_current.name + QStringLiteral(" report"));
    m_more->setVisible(!m_others.isEmpty());
    // Pressed from the keyboard, a button turned off while the report is made handed the keyboard
    // on to the next control (the page's Back), which the next Space pressed: it waits on the bar
    // and is back on the button that had it.
    const bool off = waiting();
    // Acts on the change only. A download calls refresh() several times while the buttons are
    // already off, and a second pass would overwrite m_keyboardFrom with wherever the focus is by
    // then.
    if (off != m_off) {
        m_off = off;
        if (off) {
            QWidget *had = window()->focusWidget();
            // Anything other than the three-dot button counts as the main button, also when
            // neither of them had the focus.
            m_keyboardFrom = had == m_more ? static_cast<QWidget *>(m_more) : m_main;
            KitKeyboard::setOffKeepingKeyboard(m_main, true, this);
            KitKeyboard::setOffKeepingKeyboard(m_more, true, this);
        } else {
            // The three-dot button may have been hidden just above, if the new year has no other
            // terms; the main button then takes its place. The other button is turned on first,
            // without the bar as keeper, and the one due the keyboard last.
            QAbstractButton *back = m_keyboardFrom == m_more && m_more->isVisible() ? static_cast<QAbstractButton *>(m_more) : m_main;
            KitKeyboard::setOffKeepingKeyboard(back == m_main ? static_cast<QAbstractButton *>(m_more) : m_main, false, nullptr);
            KitKeyboard::setOffKeepingKeyboard(back, false, this);
        }
    }
    m_share->setVisible(!m_savedPath.isEmpty());
}

QCoro::Task<> ReportCardPdfBar::downloadAndSave(ReportTermModel term) {
    QPointer<ReportCardPdfBar> alive(this);
    // Also guards direct calls and the choice from the sheet, which do not pass through a disabled
    // button. A second call during a download ends here.
    if (!m_c || waiting())
        co_return;
    QPointer<ReportCardController> controller = m_c;
    // Set before the first wait, so that the buttons are off before control returns to the event
    // loop.
    m_busy = true;
    refresh();
    const QString folder = m_folder;
    const ReportCardSave saved = co_await controller->downloadAndSave(term, folder);
    // After the wait the bar may be gone, so no member is touched before this check.
    if (!alive)
        co_return;
    m_busy = false;
    refresh();
    if (!saved.ran) {
        // No document address. A refusal's reason the gateway has shown already; anything else
        // (no reply in time, a server error, a reply without an address) is said here.
        if (!saved.error.isEmpty())
            TopSnackBar::error(QStringLiteral("Error"), saved.error, 4000);
        co_return;
    }
    // Here the request ran but left no saved file, which is a different failure from the one above
    // and has its own message.
    if (!saved.saved()) {
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Download failed. Please try again."), 4000);
        co_return;
    }
    // Path, term and year are replaced together and only on success; after a failed download the
    // earlier file can still be shared and opened.
    m_savedPath = saved.path;
    m_savedTerm = term;
    m_savedYear = saved.year;
    m_saved->setText(QStringLiteral("Saved: ") + saved.fileName);
    m_savedRow->show();
    refresh();
}

QCoro::Task<> ReportCardPdfBar::openOtherTerms() {
    QPointer<ReportCardPdfBar> alive(this);
    if (m_others.isEmpty() || waiting())
        co_return;
    QList<QPair<char16_t, QString>> entries;
    for (const ReportTermModel &t : m_others)
        entries.append({char16_t(0xe415), QStringLiteral("Download ") + t.name + QStringLiteral(" report")});
    // setTerms() can replace m_others while the sheet is open. The copy has the order of the
    // entries, so with Term 1 and Term 3 offered, choice 1 is still Term 3.
    const QList<ReportTermModel> others = m_others;
    // Under its title: the sheet's buttons alone did not say what they were a choice of.
    const QString title = QStringLiteral("Other terms");
    const int chosen = co_await MarksDialog::choose(entries, title);
    // A negative index means that nothing was chosen.
    if (!alive || chosen < 0 || chosen >= others.size())
        co_return;
    // A load may have begun while the sheet was open; downloadAndSave() checks waiting() again and
    // then does nothing.
    co_await downloadAndSave(others[chosen]);
}

QCoro::Task<> ReportCardPdfBar::share() {
    QPointer<ReportCardPdfBar> alive(this);
    if (m_savedPath.isEmpty() || !m_savedTerm || !m_c)
        co_return;
    auto sharer = Plugins::get<IShare>();
    if (!sharer) {
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Sharing is not available on this computer."));
        co_return;
    }
    // Built from the saved term and year, so the subject fits the file even when the page has
    // moved to another term.
    const QString subject = ReportCardRules::shareSubject(m_savedTerm->name, m_savedYear);
    QStringList paths;
    paths << m_savedPath;
    try {
        co_await sharer->shareFiles(paths, QString(), subject);
    } catch (const PluginError &e) {
        Console::line(QStringLiteral("ReportCardPdfBar: share failed (%1)").arg(e.code()));
        // The failure is logged in either case, but the message is shown only while the bar still
        // exists.
        if (alive)
            TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("The report could not be shared."));
    }
}

QCoro::Task<> ReportCardPdfBar::openInApp() {
    QPointer<ReportCardPdfBar> alive(this);
    if (m_savedPath.isEmpty())
        co_return;
    QFile file(m_savedPath);
    // The file can have been moved or deleted since it was saved, so it is opened anew each time.
    if (!file.open(QIODevice::ReadOnly)) {
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("The saved report could not be read."));
        co_return;
    }
    // The whole file is read into memory: the page shows these bytes and does not need the file
    // afterwards.
    const QByteArray bytes = file.readAll();
    const QString name = QFileInfo(m_savedPath).fileName();
    // Named: a capturing lambda made inside a co_await expression has its captures destroyed
    // twice by GCC 12.
    const auto build = [bytes, name] {
        auto *page = new QWidget();
        page->setObjectName(QStringLiteral("reportCardPdfPage"));
        auto *col = new QVBoxLayout(page);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(new PlainAppBar(name, true));
        auto *viewer = new KPdfPage();
        viewer->setDocument(bytes, name);
        col->addWidget(viewer, 1);
        return page;
    };
    co_await Navigator::instance().push(build);
}

QCoro::Task<> ReportCardPdfBar::openInViewer() {
    QPointer<ReportCardPdfBar> alive(this);
    if (m_savedPath.isEmpty())
        co_return;
    auto opener = Plugins::get<IDocumentOpener>();
    const QString path = m_savedPath;
    // Stays false when there is no opener at all, so that case and a refused file end in the same
    // message.
    bool opened = false;
    if (opener)
        opened = co_await opener->openDocument(path);
    if (alive && !opened)
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("No application could open the report."));
}
