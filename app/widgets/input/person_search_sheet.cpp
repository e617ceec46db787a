#include "widgets/input/person_search_sheet.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/clock.h"
#include "ui/after_frame.h"
#include "widgets/input/k_small_spinner.h"
#include "widgets/input/person_rows.h"
#include "widgets/kit_modal.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/cell_press.h"

namespace person_search_sheet_detail {
QToolButton *iconButton(char16_t code, const QColor &color, int px, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setIcon(MaterialIcons::icon(code, color, px));
    b->setIconSize(QSize(px, px));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 4px; }"));
    return b;
}
} // namespace person_search_sheet_detail

PersonSearchSheet::PersonSearchSheet(const Texts &texts, const QString &initialQuery, int debounceMs, QWidget *parent)
    : QWidget(parent), m_texts(texts) {
    using namespace person_search_sheet_detail;
    setObjectName(QStringLiteral("personSearchSheet"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(16, 8, 16, 16); // room below the last row
    root->setSpacing(8);

    auto *handle = new QWidget(this);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background: #BDBDBD; border-radius: 2px;"));
    root->addWidget(handle, 0, Qt::AlignHCenter);

    auto *header = new QHBoxLayout;
    auto *iconTile = MaterialIcons::label(texts.headerIcon, 24, KitColors::primary, this);
    iconTile->setFixedSize(40, 40);
    iconTile->setAlignment(Qt::AlignCenter);
    iconTile->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(KitColors::css(KitColors::lightBlue)));
    header->addWidget(iconTile);
    m_title = KitText::plainLabel(texts.title, this);
    m_title->setObjectName(QStringLiteral("sheetTitle"));
    KTextStyle{QString(), KitColors::black, 18, 700}.applyTo(m_title);
    header->addWidget(m_title, 1);
    m_close = iconButton(MaterialIcons::close, QColor(0x61, 0x61, 0x61), 24, this);
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setObjectName(QStringLiteral("sheetClose"));
    connect(m_close, &QToolButton::clicked, this, [this] { closeWith(QVariant()); });
    header->addWidget(m_close);
    root->addLayout(header);

    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("searchBoxFrame"));
    box->setStyleSheet(QStringLiteral("#searchBoxFrame { background: #F5F5F5; border-radius: 12px; }"));
    auto *boxLay = new QHBoxLayout(box);
    boxLay->setContentsMargins(12, 4, 4, 4);
    boxLay->addWidget(MaterialIcons::label(MaterialIcons::search, 22, QColor(0x75, 0x75, 0x75), box));
    m_search = new QLineEdit(initialQuery, box);
    KitText::keepOneLine(m_search);
    m_search->setObjectName(QStringLiteral("sheetSearch"));
    m_search->setPlaceholderText(texts.hint);
    m_search->setFrame(false);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; font-size: 15px; padding: 6px 0; }"));
    boxLay->addWidget(m_search, 1);
    m_clear = iconButton(0xe14c, QColor(0x75, 0x75, 0x75), 20, box);
    m_clear->setAccessibleName(QStringLiteral("Clear search"));
    m_clear->setObjectName(QStringLiteral("sheetClear"));
    boxLay->addWidget(m_clear);
    root->addWidget(box);

    auto *statusRow = new QHBoxLayout;
    m_statusSpinner = new KSmallSpinner(14, KitColors::primary, this);
    statusRow->addWidget(m_statusSpinner);
    m_status = KitText::plainLabel(QString(), this);
    m_status->setObjectName(QStringLiteral("sheetStatus"));
    KTextStyle{QString(), QColor(0x61, 0x61, 0x61), 13, 500}.applyTo(m_status);
    statusRow->addWidget(m_status, 1);
    root->addLayout(statusRow);

    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #E0E0E0;"));
    root->addWidget(divider);

    m_area = new QStackedWidget(this);
    auto *spinnerPage = new QWidget(m_area);
    auto *sp = new QVBoxLayout(spinnerPage);
    sp->addWidget(new KSmallSpinner(32, KitColors::primary, spinnerPage), 0, Qt::AlignCenter);
    m_area->addWidget(spinnerPage);

    auto *emptyPage = new QWidget(m_area);
    auto *ep = new QVBoxLayout(emptyPage);
    ep->addStretch();
    const char16_t personSearch = MaterialIcons::byName(QStringLiteral("person_search"));
    ep->addWidget(MaterialIcons::label(personSearch ? personSearch : MaterialIcons::search, 64, QColor(0xBD, 0xBD, 0xBD), emptyPage),
                  0, Qt::AlignHCenter);
    m_emptyText = KitText::plainLabel(texts.empty, emptyPage);
    m_emptyText->setObjectName(QStringLiteral("sheetEmpty"));
    KTextStyle{QString(), QColor(0x75, 0x75, 0x75), 16, 500}.applyTo(m_emptyText);
    ep->addWidget(m_emptyText, 0, Qt::AlignHCenter);
    if (!texts.emptyHint.isEmpty()) {
        m_emptyHint = KitText::plainLabel(texts.emptyHint, emptyPage);
        m_emptyHint->setObjectName(QStringLiteral("sheetEmptyHint"));
        KTextStyle{QString(), QColor(0x9E, 0x9E, 0x9E), 13, 400}.applyTo(m_emptyHint);
        ep->addWidget(m_emptyHint, 0, Qt::AlignHCenter);
    }
    ep->addStretch();
    m_area->addWidget(emptyPage);

    m_list = new PersonListView(m_area);
    m_list->setObjectName(QStringLiteral("sheetList"));
    m_area->addWidget(m_list);
    root->addWidget(m_area, 1);

    m_debounce = Clock::createTimer(this, debounceMs, true);
    connect(m_debounce, &ClockTimer::timeout, this, [this] { search(m_pending); });
    // Only the user's edits restart the wait; the clear button searches at once.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_pending = text;
        m_debounce->start();
    });
    connect(m_clear, &QToolButton::clicked, this, [this] {
        // Pressed from the keyboard, the button hides with the text: the keyboard goes back to the
        // box for the next search, not on to whatever follows in the Tab order.
        if (window()->focusWidget() == m_clear)
            m_search->setFocus(Qt::OtherFocusReason);
        m_debounce->stop(); // the text typed before the clear is no longer wanted
        m_pending.clear();
        m_search->clear();
        search(QString());
    });
    connect(m_list, &PersonListView::rowClicked, this, [this](int i) { rowChosen(i); });
    CellPress::steerFrom(m_search, m_list);
    rebuild();
}

void PersonSearchSheet::start() {
    // The first search is for the empty text, whatever the box starts with.
    search(QString());
    afterFrame(this, [this] { m_search->setFocus(Qt::OtherFocusReason); });
}

QString PersonSearchSheet::statusText() const { return m_status->text(); }
QString PersonSearchSheet::titleText() const { return m_title->text(); }
QString PersonSearchSheet::emptyText() const { return m_emptyText->text(); }

QString PersonSearchSheet::resultState() const {
    switch (m_area->currentIndex()) {
    case 0:
        return QStringLiteral("loading");
    case 1:
        return QStringLiteral("empty");
    default:
        return QStringLiteral("list");
    }
}

void PersonSearchSheet::closeWith(const QVariant &result) { KitModal::close(this, result); }

void PersonSearchSheet::beginSearch(const QString &query) {
    m_latest = query;
    setLoading(true);
}

void PersonSearchSheet::setLoading(bool on) {
    m_loading = on;
    rebuild();
}

void PersonSearchSheet::showRows(const QList<KPersonRow> &rows) {
    m_failed = false;
    m_count = int(rows.size());
    m_list->setRows(rows);
    rebuild();
}

void PersonSearchSheet::showFailure() {
    m_failed = true;
    m_count = 0;
    m_list->setRows({});
    m_loading = false;
    rebuild();
}

void PersonSearchSheet::rebuild() {
    m_clear->setVisible(!m_search->text().isEmpty());
    m_statusSpinner->setVisible(m_loading);
    const bool failed = m_failed && !m_loading && !m_texts.failed.isEmpty();
    m_status->setText(m_loading ? m_texts.searching : failed ? QString() : PersonRows::foundText(m_count, m_texts.noun));
    m_emptyText->setText(failed ? m_texts.failed : m_texts.empty);
    if (m_emptyHint)
        m_emptyHint->setVisible(!failed);
    m_area->setCurrentIndex(m_loading ? 0 : (m_count == 0 ? 1 : 2));
}

void PersonSearchSheet::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill); // the two shapes overlap: their union
    const QRectF r = rect();
    path.addRoundedRect(r, 20, 20);
    path.addRect(QRectF(r.left(), r.top() + 20, r.width(), r.height() - 20));
    p.fillPath(path.simplified(), Qt::white);
}

void PersonSearchSheet::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        closeWith(QVariant());
        return;
    }
    QWidget::keyPressEvent(e);
}
