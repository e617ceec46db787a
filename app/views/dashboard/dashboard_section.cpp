#include "dashboard_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/static/load_failed_view.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"

namespace dashboard_section_detail {
QLabel *centred(const QString &text, QWidget *parent) {
    auto *l = KitText::plainLabel(text, parent);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: #757575;"));
    return l;
}
} // namespace dashboard_section_detail

DashboardSection::DashboardSection(const QString &title, char16_t icon, QWidget *content, std::function<void()> onRefresh,
                                   QList<QWidget *> headerControls, const QColor &accent, QWidget *parent)
    : QFrame(parent), m_onRefresh(std::move(onRefresh)), m_titleText(title), m_content(content),
      m_accent(accent.isValid() ? accent : QColor(0x1976D2)) {
    using dashboard_section_detail::centred;
    setObjectName(QStringLiteral("dashboardSection"));
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("#dashboardSection { background: white; border-radius: 12px; border: 1px solid #E0E0E0; }"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);

    m_header = new QHBoxLayout;
    m_icon = MaterialIcons::label(icon, 24, m_accent, this);
    m_header->addWidget(m_icon);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("sectionTitle"));
    QFont f = m_title->font();
    f.setBold(true);
    f.setPixelSize(18);
    m_title->setFont(f);
    m_title->setMinimumWidth(40);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_header->addWidget(m_title, 1);
    m_refresh = new QToolButton(this);
    m_refresh->setObjectName(QStringLiteral("sectionRefresh"));
    m_refresh->setIcon(MaterialIcons::icon(MaterialIcons::refresh, QColor(0x616161)));
    m_refresh->setToolTip(QStringLiteral("Refresh"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh ") + title);
    m_refresh->setAutoRaise(true);
    m_refresh->setFocusPolicy(Qt::StrongFocus);
    connect(m_refresh, &QToolButton::clicked, this, &DashboardSection::runRefresh);
    m_header->addWidget(m_refresh);
    for (QWidget *w : headerControls)
        m_header->addWidget(w);
    column->addLayout(m_header);

    m_body = new QStackedWidget(this);
    content->setParent(m_body);
    m_body->addWidget(content);

    m_loading = new QWidget(m_body);
    auto *loading = new QVBoxLayout(m_loading);
    loading->addStretch();
    loading->addWidget(new LoadingIndicator(32, m_loading), 0, Qt::AlignHCenter);
    loading->addWidget(centred(QStringLiteral("Loading data..."), m_loading));
    loading->addStretch();
    m_body->addWidget(m_loading);

    KTextStyle errorStyle;
    errorStyle.color = QColor(0x757575);
    QPointer<DashboardSection> self(this);
    m_errorBox = new LoadFailedView(QStringLiteral("Failed to load data"),
                                    {.button = LoadFailedOptions::Button::Plain, .messageName = QStringLiteral("sectionError"),
                                     .retryName = QStringLiteral("sectionRetry"), .retryAccessibleName = QStringLiteral("Retry ") + title,
                                     .onRetry = [self] {
                                         if (self)
                                             self->runRefresh();
                                     }, .icon = true, .messageStyle = errorStyle}, m_body);
    m_errorPage = m_errorBox;
    m_error = m_errorBox->messageLabel();
    m_retry = qobject_cast<QPushButton *>(m_errorBox->retryButton());
    m_body->addWidget(m_errorPage);
    column->addWidget(m_body);

    setLoadState(SectionLoadState(LoadStatus::initial));
}

void DashboardSection::setLoadState(const SectionLoadState &state) {
    m_state = state;
    const bool refreshOn = state.status != LoadStatus::loading && bool(m_onRefresh);
    QWidget *page = state.status == LoadStatus::loading ? m_loading : state.status == LoadStatus::error ? m_errorPage : m_content;
    // Refresh turned off, or the body's page put away, would hand the keyboard on to the next
    // control (the period drop-down, the next section's Refresh): it waits on the frame instead.
    const QWidget *focus = window()->focusWidget();
    if (focus && ((focus == m_refresh && !refreshOn) || (m_body->isAncestorOf(focus) && m_body->currentWidget() != page)))
        m_keyboard.note();
    m_refresh->setEnabled(refreshOn);
    // The stack is as tall as the tallest page it holds, so it holds only the pages the section's
    // height follows: the content alone once loaded (short content kept the height of the failure
    // message under it), the message alone once failed (a failed section would otherwise be a
    // screen of blank card round it), and while loading the spinner with the content, so a reload
    // keeps the section's height and the page does not jump. The others stay the body's children,
    // hidden.
    const bool failed = state.status == LoadStatus::error;
    if (failed)
        m_errorBox->setMessage(state.errorMessage ? *state.errorMessage : QStringLiteral("Failed to load data"));
    const QList<QWidget *> held = failed ? QList<QWidget *>{m_errorPage}
                                  : state.status == LoadStatus::loading ? QList<QWidget *>{m_content, m_loading}
                                                                         : QList<QWidget *>{m_content};
    for (QWidget *w : held)
        if (m_body->indexOf(w) < 0)
            m_body->addWidget(w);
    m_body->setCurrentWidget(page);
    for (QWidget *w : {m_content, m_loading, m_errorPage})
        if (!held.contains(w) && m_body->indexOf(w) >= 0)
            m_body->removeWidget(w);
    m_retry->setEnabled(bool(m_onRefresh));
    // Once loaded (or failed), back to that control; from a page put away (Retry once loaded, the
    // content once failed), to Refresh or Retry.
    if (state.status != LoadStatus::loading && window()->focusWidget() == this) {
        m_keyboard.restore();
        const QWidget *now = window()->focusWidget();
        if (now && m_body->isAncestorOf(now) && !m_body->currentWidget()->isAncestorOf(now))
            (state.status == LoadStatus::error ? static_cast<QWidget *>(m_retry) : m_refresh)->setFocus(Qt::OtherFocusReason);
    }
}

QString DashboardSection::bodyShown() const {
    if (m_body->currentWidget() == m_loading)
        return QStringLiteral("loading");
    if (m_body->currentWidget() == m_errorPage)
        return QStringLiteral("error");
    return QStringLiteral("content");
}

void DashboardSection::setNarrow(bool narrow) {
    m_header->setSpacing(narrow ? 4 : 8);
    layout()->setContentsMargins(narrow ? 10 : 16, narrow ? 8 : 12, narrow ? 10 : 16, narrow ? 10 : 16);
    QFont f = m_title->font();
    f.setPixelSize(narrow ? 15 : 18);
    m_title->setFont(f);
}

void DashboardSection::runRefresh() {
    const auto refresh = m_onRefresh;
    if (refresh)
        refresh();
}

void DashboardSection::resizeEvent(QResizeEvent *e) {
    QFrame::resizeEvent(e);
    m_title->setText(m_title->fontMetrics().elidedText(m_titleText, Qt::ElideRight, std::max(40, m_title->width())));
}
