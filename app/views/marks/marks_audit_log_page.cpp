#include "views/marks/marks_audit_log_page.h"

#include <QCalendarWidget>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/async.h"
#include "core/clock.h"
#include "core/toaster.h"
#include "models/marks/marks_audit.h"
#include "routes/page_registry.h"
#include "ui/navigator.h"
#include "utils/gateway/sent_for.h"
#include "utils/type_util.h"
#include "views/marks/marks_dialog.h"
#include "views/marks/marks_texts.h"
#include "views/marks/marks_ui.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/calendar/k_date_pickers.h"
#include "widgets/buttons/button_ring.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"

namespace marks_audit_log_page_detail {
const PageRegistry::Add route(QStringLiteral("/marksAuditLog"), [](const RouteCtx &c) { return new MarksAuditLogPage(c.arguments); });

MarksAuditLogPage::DatePicker &picker() {
    static MarksAuditLogPage::DatePicker p;
    return p;
}

using MarksUi::centred;
// The undo's orange, dark enough that its word reads at 4.5:1 on white and white reads on it.
const QColor kUndoOrange(0xA8, 0x43, 0x00);
// An undo's outcome: a titled bar at the top, green when the mark was restored, red when not;
// its words in whichever of black and white reads on it.
constexpr quint32 kUndoneGreen = 0xFF5CB75C;
constexpr quint32 kNotUndoneRed = 0xFFF44336;
void undoBar(bool ok, const QString &message) {
    Toaster::post({.title = ok ? QStringLiteral("Success") : QStringLiteral("Error"), .message = message,
                   .argb = ok ? kUndoneGreen : kNotUndoneRed, .position = ToastRequest::Position::Top, .durationMs = 3000});
}

QString orDash(const std::optional<QString> &v) { return v && !v->isEmpty() ? *v : QStringLiteral("-"); }

// A date dialog: a month calendar with OK and Cancel; none when cancelled.
QCoro::Task<std::optional<QDate>> dialogPicker(QDate initial, QString title) {
    auto *box = new QWidget();
    box->setObjectName(QStringLiteral("auditDatePicker"));
    auto *col = new QVBoxLayout(box);
    col->addWidget(MarksUi::wrapLabel(title, QStringLiteral("font-weight: 700; font-size: 15px;")));
    auto *cal = new QCalendarWidget();
    cal->setAccessibleName(title);
    cal->setMinimumDate(QDate(2020, 1, 1));
    cal->setMaximumDate(Clock::now().date());
    cal->setSelectedDate(initial);
    KDatePickers::makeReadable(cal);
    col->addWidget(cal);
    auto *row = new QHBoxLayout();
    row->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    auto *ok = new QPushButton(QStringLiteral("OK"));
    ok->setAccessibleName(QStringLiteral("OK"));
    ok->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(ok);
    col->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, box, [] { Navigator::instance().back(); });
    QObject::connect(ok, &QPushButton::clicked, box, [cal] { Navigator::instance().back(cal->selectedDate()); });
    QObject::connect(cal, &QCalendarWidget::activated, box, [](QDate d) { Navigator::instance().back(d); });
    const QVariant answer = co_await Navigator::instance().showDialog(box);
    if (!answer.isValid() || !answer.toDate().isValid())
        co_return std::nullopt;
    co_return answer.toDate();
}
} // namespace marks_audit_log_page_detail

void MarksAuditLogPage::setDatePicker(DatePicker p) { marks_audit_log_page_detail::picker() = std::move(p); }

MarksAuditLogPage::MarksAuditLogPage(const Json &arguments, QWidget *parent) : QWidget(parent) {
    using namespace marks_audit_log_page_detail;
    setObjectName(QStringLiteral("marksAuditLogPage"));
    if (arguments.is_object()) {
        m_c.subjectId = MarksAudit::text(arguments, "subjectId");
        m_c.subjectName = MarksAudit::text(arguments, "subjectName");
    }
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new PlainAppBar(titleText(), true, {}, this);
    outer->addWidget(bar);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget();
    body->setObjectName(QStringLiteral("auditBody"));
    body->setStyleSheet(QStringLiteral("#auditBody { background: #F5F6FA; }"));
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(16, 12, 16, 16);
    col->setSpacing(12);

    auto *filters = new QWidget();
    filters->setObjectName(QStringLiteral("auditFilters"));
    filters->setStyleSheet(QStringLiteral("#auditFilters { background: white; border-radius: 10px; }"));
    auto *fcol = new QVBoxLayout(filters);
    fcol->addWidget(MarksUi::wrapLabel(QStringLiteral("Filters"), QStringLiteral("font-weight: 700;")));
    auto *frow = new QHBoxLayout();
    m_search = new QLineEdit();
    m_search->setObjectName(QStringLiteral("auditSearch"));
    m_search->setAccessibleName(QStringLiteral("Search learner name"));
    m_search->setPlaceholderText(QStringLiteral("Search learner name..."));
    m_search->setFixedWidth(240);
    m_search->addAction(MaterialIcons::icon(0xe8b6, QColor(0x75, 0x75, 0x75), 18), QLineEdit::LeadingPosition);
    frow->addWidget(m_search);
    auto dateButton = [](const char *name, const QString &accessible) {
        auto *b = new QPushButton();
        b->setObjectName(QString::fromLatin1(name));
        b->setAccessibleName(accessible);
        b->setFixedWidth(150);
        b->setIcon(MaterialIcons::icon(0xe916, QColor(0x32, 0x79, 0xB6), 18));
        return b;
    };
    m_from = dateButton("auditFrom", QStringLiteral("From date"));
    m_to = dateButton("auditTo", QStringLiteral("To date"));
    frow->addWidget(m_from);
    frow->addWidget(m_to);
    m_clear = new QPushButton(QStringLiteral("Clear"));
    m_clear->setObjectName(QStringLiteral("auditClear"));
    m_clear->setAccessibleName(QStringLiteral("Clear"));
    m_clear->setIcon(MaterialIcons::icon(0xe14c, QColor(0xC6, 0x28, 0x28), 18));
    m_clear->setStyleSheet(QStringLiteral("QPushButton { color: #C62828; }"));
    frow->addWidget(m_clear);
    frow->addStretch(1);
    fcol->addLayout(frow);
    col->addWidget(filters);

    m_content = new QWidget();
    m_keyboard = KeyboardKeeper(m_content);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(10);
    col->addWidget(m_content);
    col->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(350);
    connect(m_searchTimer, &QTimer::timeout, this, [this] {
        m_c.applyClientFilter();
        renderFilters();
    });
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &t) {
        m_c.search = t;
        m_searchTimer->start();
        renderFilters();
    });
    connect(m_from, &QPushButton::clicked, this, [this] { fireAndForget(pickDate(true), QStringLiteral("audit from date")); });
    connect(m_to, &QPushButton::clicked, this, [this] { fireAndForget(pickDate(false), QStringLiteral("audit to date")); });
    connect(m_clear, &QPushButton::clicked, this, [this] {
        // "Clear" goes with the filters: pressed from the keyboard, the keyboard went on to the
        // first card's Undo, which the next Space offered to undo. It goes to the search instead.
        if (window()->focusWidget() == m_clear)
            m_search->setFocus(Qt::OtherFocusReason);
        m_search->blockSignals(true);
        m_search->clear();
        m_search->blockSignals(false);
        m_searchTimer->stop();
        fireAndForget(m_c.clearFilters(), QStringLiteral("audit clear"));
    });
    for (Notifier *n : std::initializer_list<Notifier *>{&m_c.loading, &m_c.message})
        connect(n, &Notifier::changed, this, [this] { render(); });
    connect(&m_c.shownEntries, &Notifier::changed, this, [this] { showEntries(); });
    for (Notifier *n : std::initializer_list<Notifier *>{&m_c.loadingMore, &m_c.hasMore, &m_c.totalCount})
        connect(n, &Notifier::changed, this, [this] { renderPaging(); });
    connect(&m_c.undoing, &Notifier::changed, this, [this] { renderUndoState(); });
    connect(&m_c.dateFrom, &Notifier::changed, this, [this] { renderFilters(); });
    connect(&m_c.dateTo, &Notifier::changed, this, [this] { renderFilters(); });
    render();
    fireAndForget(m_c.fetchPage(true), QStringLiteral("audit log"));
}

QString MarksAuditLogPage::titleText() const {
    if (m_c.subjectName)
        return QStringLiteral("Mark History — ") + *m_c.subjectName;
    return QStringLiteral("Marks Audit Log");
}

void MarksAuditLogPage::renderFilters() {
    const QString shown = QStringLiteral("dd/MM/yyyy");
    auto style = [](bool set) {
        return set ? QStringLiteral("QPushButton { color: #1E40AF; border: 2px solid #3279B6; border-radius: 6px; padding: 4px; }")
                   : QStringLiteral("QPushButton { color: #616161; border: 1px solid #BDBDBD; border-radius: 6px; padding: 4px; }");
    };
    m_from->setText(m_c.dateFrom.get() ? m_c.dateFrom.get()->toString(shown) : QStringLiteral("From"));
    restyle(m_from, style(m_c.dateFrom.get().has_value())); // every key of the search comes here
    m_to->setText(m_c.dateTo.get() ? m_c.dateTo.get()->toString(shown) : QStringLiteral("To"));
    restyle(m_to, style(m_c.dateTo.get().has_value()));
    // Said with the date picked, which the log is limited to: the name alone hid it.
    m_from->setAccessibleName(m_c.dateFrom.get() ? QStringLiteral("From date, ") + m_c.dateFrom.get()->toString(shown) : QStringLiteral("From date"));
    m_to->setAccessibleName(m_c.dateTo.get() ? QStringLiteral("To date, ") + m_c.dateTo.get()->toString(shown) : QStringLiteral("To date"));
    m_clear->setVisible(m_c.hasActiveFilters());
}

QWidget *MarksAuditLogPage::card(const Json &entry) {
    using namespace marks_audit_log_page_detail;
    auto *w = new QWidget();
    w->setObjectName(QStringLiteral("auditCard"));
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#auditCard { background: white; border-radius: 10px; border: 1px solid #E0E0E0; }"));
    auto *col = new QVBoxLayout(w);
    col->setSpacing(4);
    auto *top = new QHBoxLayout();
    top->addWidget(MaterialIcons::label(0xe192, 16, QColor(0x75, 0x75, 0x75)));
    const QString created = MarksAudit::text(entry, "createdAt").value_or(QString());
    // A time sent with its zone ("2026-03-05T22:30:00Z") is shown as it falls here; one without a
    // zone ("2026-03-05 22:30:00") is the school's own clock already.
    const std::optional<QDateTime> when = TypeUtil::parseDateTime(Json(created));
    top->addWidget(MarksUi::wrapLabel(when ? when->toLocalTime().toString(QStringLiteral("dd MMM yyyy HH:mm")) : created,
                         QStringLiteral("color: #616161; font-size: 12px;")),
                   1);
    const QString kind = MarksAudit::text(entry, "changeType").value_or(QStringLiteral("UPDATE"));
    const bool insert = kind == QLatin1String("INSERT");
    // The change's green or amber, darkened until the new mark reads on the white card (the amber
    // read at 2.0:1, the green at 2.5:1) and the badge's white word reads on it.
    const QString colour = KitColors::darkenedToRead(insert ? QColor(0x5CB75C) : QColor(0xEEAD4D), Qt::white).name();
    auto *badge = MarksUi::wrapLabel(kind, QStringLiteral("color: white; background: %1; border-radius: 8px; padding: 2px 8px; font-size: 11px;"
                                             " font-weight: 700;").arg(colour), "auditBadge");
    badge->setWordWrap(false);
    top->addWidget(badge);
    col->addLayout(top);
    col->addWidget(MarksUi::wrapLabel(QStringLiteral("Teacher: ") + orDash(MarksAudit::text(entry, "teacherName")), QString()));
    col->addWidget(MarksUi::wrapLabel(QStringLiteral("Learner: ") + orDash(MarksAudit::text(entry, "learnerName")), QString(), "auditLearner"));
    col->addWidget(MarksUi::wrapLabel(QStringLiteral("Subject: ") + orDash(MarksAudit::text(entry, "subjectName")) + QStringLiteral(" — ") +
                             orDash(MarksAudit::text(entry, "criterionDesc")),
                         QString()));
    const QString score = MarksAudit::text(entry, "criterionScore").value_or(QString());
    const QString suffix = score.isEmpty() ? QString() : QStringLiteral("/") + score;
    // An absent learner's mark reads "Absent", without the maximum (it was "-1/50").
    const auto withMax = [&suffix](const QString &m) { return MarksAudit::isAbsentMark(m) ? m : m + suffix; };
    const QString oldMark = MarksAudit::mark(entry, "oldMark").value_or(QString());
    QString mark = QStringLiteral("Mark: ");
    if (!insert && !oldMark.isEmpty())
        mark += QStringLiteral("<s>%1</s> → ").arg(withMax(oldMark).toHtmlEscaped());
    mark += QStringLiteral("<b style=\"color:%1\">%2</b>").arg(colour, withMax(MarksAudit::mark(entry, "newMark").value_or(QStringLiteral("-"))).toHtmlEscaped());
    auto *markLabel = new QLabel(mark);
    markLabel->setObjectName(QStringLiteral("auditMark"));
    markLabel->setTextFormat(Qt::RichText);
    col->addWidget(markLabel);
    const QString ip = MarksAudit::text(entry, "ipAddress").value_or(QString());
    if (!ip.isEmpty())
        col->addWidget(MarksUi::wrapLabel(QStringLiteral("IP: ") + ip, QStringLiteral("color: %1; font-size: 11px;").arg(KitColors::mutedText.name())));
    if (m_c.canUndo(entry)) {
        auto *undo = new QPushButton(QStringLiteral("Undo"));
        undo->setObjectName(QStringLiteral("auditUndo"));
        undo->setProperty(KeyboardKeeper::kKey, QVariant::fromValue(MarksAudit::logId(entry).value_or(-1))); // which change's
        // Which change, among the cards' alike buttons: a learner's mark changed twice has two.
        const QString newMark = MarksAudit::mark(entry, "newMark").value_or(QStringLiteral("-"));
        undo->setAccessibleName(QStringLiteral("Undo: ") + orDash(MarksAudit::text(entry, "learnerName")) + QStringLiteral(", ") +
                                orDash(MarksAudit::text(entry, "subjectName")) + QStringLiteral(" — ") +
                                orDash(MarksAudit::text(entry, "criterionDesc")) +
                                (!insert && !oldMark.isEmpty() ? QStringLiteral(", from %1 to %2").arg(oldMark, newMark)
                                                               : QStringLiteral(", mark %1").arg(newMark)));
        undo->setStyleSheet(QStringLiteral("QPushButton { color: #A84300; border: 1px solid #A84300; border-radius: 6px; padding: 4px 10px; }"
                                           "QPushButton:disabled { color: #BDBDBD; border-color: #BDBDBD; }"
                                           "QPushButton[ringTurning=\"true\"]:disabled { color: #A84300; border-color: #A84300; }"));
        // While an undo runs, a small turning ring stands where the icon is.
        undo->setIcon(MaterialIcons::icon(0xe166, kUndoOrange, 18));
        showUndoing(undo, m_c.undoing.get());
        const Json copy = entry;
        connect(undo, &QPushButton::clicked, this, [this, copy] { fireAndForget(undoEntry(copy), QStringLiteral("audit undo")); });
        col->addWidget(undo, 0, Qt::AlignLeft);
    }
    return w;
}

void MarksAuditLogPage::render() {
    using namespace marks_audit_log_page_detail;
    // An undo reads the log again: the keyboard goes back to that change's Undo once its card is
    // built again (it was left on the page, and the next Tab reached the first card's Undo).
    m_keyboard.note();
    const auto drawn = qScopeGuard([this] { m_keyboard.restore(); });
    renderFilters();
    LayoutReset::clear(m_contentLayout);
    m_cards.clear();
    m_built.clear();
    m_listShown = false;
    m_results = nullptr;
    m_paging = nullptr;
    m_pagingText.clear();
    m_contentText.clear();
    if (m_c.loading.get()) {
        auto *bar = new QProgressBar();
        bar->setRange(0, 0);
        bar->setAccessibleName(QStringLiteral("Loading"));
        m_contentLayout->addWidget(bar);
        m_contentText = QStringLiteral("Loading");
        return;
    }
    if (m_c.message.get()) {
        m_contentText = *m_c.message.get();
        KTextStyle style;
        style.color = QColor(0xC6, 0x28, 0x28);
        QPointer<MarksAuditLogPage> self(this);
        m_contentLayout->addWidget(new LoadFailedView(m_contentText, {.button = LoadFailedOptions::Button::Plain,
                                                                      .messageName = QStringLiteral("auditMessage"),
                                                                      .retryName = QStringLiteral("auditRetry"), .onRetry = [self] {
                                                                          // This school's log: read at another, it would list that school's changes here.
                                                                          if (self && MarksTexts::changeStillHere(self->m_openedFor))
                                                                              fireAndForget(self->m_c.fetchPage(true), QStringLiteral("audit retry"));
                                                                      }, .icon = true, .messageStyle = style}));
        return;
    }
    const QList<Json> shown = m_c.shownEntries.get();
    // A search that none of the loaded pages matches has looked through those pages only: the
    // results line and "Load More" stay, so the later pages can still be searched.
    const bool morePages = m_c.hasMore.get() || m_c.loadingMore.get();
    if (shown.isEmpty()) {
        m_contentText = QStringLiteral("No audit entries found");
        m_contentLayout->addWidget(MaterialIcons::label(0xe889, 40, QColor(0x9E, 0x9E, 0x9E)), 0, Qt::AlignHCenter);
        m_contentLayout->addWidget(centred(MarksUi::wrapLabel(m_contentText, QStringLiteral("color: #616161;"), "auditEmpty")));
        if (m_c.hasActiveFilters()) {
            m_contentText += QStringLiteral("\nTry adjusting your filters");
            m_contentLayout->addWidget(centred(MarksUi::wrapLabel(QStringLiteral("Try adjusting your filters"), QStringLiteral("color: %1;").arg(KitColors::mutedText.name()))));
        }
        if (m_c.entries.get().isEmpty() || !morePages)
            return;
    }
    m_results = MarksUi::wrapLabel(resultsText(), QStringLiteral("font-style: italic; color: #616161; font-size: 12px;"), "auditResults");
    m_contentLayout->addWidget(m_results);
    for (const Json &e : shown) {
        QWidget *c = card(e);
        m_cards << c;
        m_contentLayout->addWidget(c);
    }
    m_paging = new QWidget();
    m_pagingKeyboard = KeyboardKeeper(m_paging);
    auto *paging = new QVBoxLayout(m_paging);
    paging->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->addWidget(m_paging);
    m_built = shown;
    m_listShown = true;
    renderPaging();
}

void MarksAuditLogPage::showEntries() {
    const QList<Json> shown = m_c.shownEntries.get();
    // Cards are added below the built ones; the first matches of a search end its "none found".
    const bool grown = m_listShown && !m_built.isEmpty() && shown.size() >= m_built.size() &&
                       std::equal(m_built.cbegin(), m_built.cend(), shown.cbegin());
    if (!grown) {
        render();
        return;
    }
    int at = m_contentLayout->indexOf(m_paging);
    for (qsizetype i = m_built.size(); i < shown.size(); ++i) {
        QWidget *c = card(shown[i]);
        m_cards << c;
        m_contentLayout->insertWidget(at++, c);
    }
    m_built = shown;
    renderPaging();
}

void MarksAuditLogPage::renderPaging() {
    using namespace marks_audit_log_page_detail;
    if (!m_listShown)
        return; // the loading bar, a message or the empty state has no paging line
    m_results->setText(resultsText());
    auto *paging = static_cast<QVBoxLayout *>(m_paging->layout());
    // "Load More" pressed from the keyboard makes way for "Loading more..." and comes back with the
    // next page: its new self takes the keyboard back (with nowhere to go, Tab began again at the
    // page's top). Once all are loaded the keyboard stays on the line, just after the last card.
    m_pagingKeyboard.note();
    LayoutReset::clear(paging);
    m_pagingText.clear();
    const int loaded = int(m_c.entries.get().size()), total = m_c.totalCount.get();
    if (m_c.hasMore.get() || m_c.loadingMore.get()) {
        if (m_c.loadingMore.get()) {
            m_pagingText = QStringLiteral("Loading more...");
            paging->addWidget(centred(MarksUi::wrapLabel(m_pagingText, QStringLiteral("color: #616161;"))));
        } else {
            m_pagingText = QStringLiteral("Load More  (%1 of %2)").arg(loaded).arg(total);
            auto *more = new QPushButton(m_pagingText);
            more->setObjectName(QStringLiteral("auditLoadMore"));
            more->setAccessibleName(QStringLiteral("Load More"));
            more->setIcon(MaterialIcons::icon(0xe5cf, QColor(0x32, 0x79, 0xB6), 18));
            connect(more, &QPushButton::clicked, this, [this] {
                // The next page read at another school would be added under this school's entries.
                if (!MarksTexts::changeStillHere(m_openedFor))
                    return;
                fireAndForget(m_c.loadMore(), QStringLiteral("audit load more"));
            });
            paging->addWidget(more, 0, Qt::AlignHCenter);
        }
    } else if (loaded > 0) {
        m_pagingText = QStringLiteral("All %1 entries loaded").arg(total);
        paging->addWidget(centred(MarksUi::wrapLabel(m_pagingText, QStringLiteral("font-style: italic; color: %1; font-size: 12px;").arg(KitColors::mutedText.name()))));
    }
    m_pagingKeyboard.restore();
}

void MarksAuditLogPage::renderUndoState() {
    // Turned off while an undo runs, the Undo with the keyboard handed it on to the next control
    // ("Load More", below the cards); it waits on the page and comes back when they are on again.
    m_keyboard.note();
    const bool undoing = m_c.undoing.get();
    for (QPushButton *b : undoButtons())
        showUndoing(b, undoing);
    m_keyboard.restore();
}

void MarksAuditLogPage::showUndoing(QPushButton *undo, bool undoing) {
    undo->setEnabled(!undoing);
    ButtonRing::setTurning(undo, undoing, marks_audit_log_page_detail::kUndoOrange);
}

QString MarksAuditLogPage::resultsText() const {
    const int shown = int(m_c.shownEntries.get().size()), loaded = int(m_c.entries.get().size()), total = m_c.totalCount.get();
    if (!m_c.search.trimmed().isEmpty())
        return QStringLiteral("Showing %1 of %2 loaded entries (%3 total)").arg(shown).arg(loaded).arg(total);
    return QStringLiteral("Showing %1 of %2 entries").arg(loaded).arg(total);
}

QString MarksAuditLogPage::pagingText() const { return m_pagingText; }
QString MarksAuditLogPage::contentText() const { return m_contentText; }

QList<QPushButton *> MarksAuditLogPage::undoButtons() const {
    QList<QPushButton *> out;
    for (QWidget *c : m_cards)
        if (auto *b = c->findChild<QPushButton *>(QStringLiteral("auditUndo")))
            out << b;
    return out;
}

QCoro::Task<> MarksAuditLogPage::undoEntry(Json entry) {
    QPointer<MarksAuditLogPage> alive(this);
    if (!MarksAudit::logId(entry) || m_c.undoing.get())
        co_return;
    QList<MarksDialogButton> buttons;
    buttons.append(MarksDialogButton{QStringLiteral("Cancel"), QStringLiteral("auditUndoCancel"), false, false, {}});
    buttons.append(MarksDialogButton{QStringLiteral("Undo"), QStringLiteral("auditUndoConfirm"), false, true, {}, {}, marks_audit_log_page_detail::kUndoOrange});
    const QString title = QStringLiteral("Undo Mark Change");
    const QString question = MarksAudit::undoQuestion(entry);
    const MarksDialogAnswer answer = co_await MarksDialog::ask(title, question, {}, buttons);
    if (!alive || answer.button != 1)
        co_return;
    // A change of the school the log was opened at, undone under the school selected now.
    if (!MarksTexts::changeStillHere(m_openedFor))
        co_return;
    const SentFor sentFor = SentFor::now();
    const UndoResult result = co_await m_c.undo(entry);
    // Left (Back) while the undo was out, it went on: what became of it is still said, else the
    // teacher would take the mark as restored, or not. Not to the next user, nor at another school,
    // whether or not the page is still shown.
    if (!sentFor.stillHere())
        co_return;
    if (result.ok)
        marks_audit_log_page_detail::undoBar(true, result.text);
    else if (!result.text.isEmpty() && !result.refusalShown) // the school's reason the gateway has shown already
        marks_audit_log_page_detail::undoBar(false, result.text);
}

QCoro::Task<> MarksAuditLogPage::pickDate(bool from) {
    QPointer<MarksAuditLogPage> alive(this);
    const QDate today = Clock::now().date();
    const std::optional<QDate> current = from ? m_c.dateFrom.get() : m_c.dateTo.get();
    const QDate initial = current ? *current : (from ? today.addDays(-7) : today);
    const QString title = from ? QStringLiteral("From") : QStringLiteral("To");
    MarksAuditLogPage::DatePicker chooser = marks_audit_log_page_detail::picker();
    std::optional<QDate> picked;
    if (chooser)
        picked = co_await chooser(initial, title);
    else
        picked = co_await marks_audit_log_page_detail::dialogPicker(initial, title);
    if (!alive || !picked)
        co_return;
    if (from)
        co_await m_c.pickFrom(*picked);
    else
        co_await m_c.pickTo(*picked);
}
