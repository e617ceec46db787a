/*
 * Shows the accounting help as a fixed list of section buttons beside a scrolling card. The texts
 * come as JSON from AccountingHelpText::sections(): the constructor makes a button for each
 * section, and rebuild() turns the blocks of the selected one into widgets through block(), which
 * chooses a builder by the block's "kind". A click goes to select(), which settles the id and
 * calls rebuild(); that restyles the buttons and replaces the content as a whole.
 */
#include "views/accounting/help/accounting_help_page.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "routes/page_registry.h"
#include "utils/type_util.h"
#include "views/accounting/accounting_ui.h"
#include "views/accounting/help/accounting_help_text.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

namespace accounting_help_page_detail {
// Nothing uses this object by name: constructing it at program start is what registers the route.
// The factory makes a new page at each call, so the selected section is not carried over from an
// earlier one.
const PageRegistry::Add page(QStringLiteral("/accounting_help"), [](const RouteCtx &) { return new AccountingHelpPage(); });

QString str(const Json &block, const char *key) { return TypeUtil::textForm(TypeUtil::field(block, key)); }
// A value that is not an array gives an empty list, so a block without its items becomes an empty
// widget and the rest of the section still shows.
QStringList strs(const Json &block, const char *key) {
    QStringList out;
    const Json &v = TypeUtil::field(block, key);
    if (v.is_array())
        for (const Json &s : v)
            out << TypeUtil::textForm(s);
    return out;
}

// Word wrap lets a long text grow downwards within the width of the card instead of pushing the
// page wider.
QLabel *wrapped(const QString &s, qreal size = 14, int weight = 400, const QColor &color = QColor(0xFF212121)) {
    auto *l = AccountingUi::text(s, size, weight, color);
    l->setWordWrap(true);
    return l;
}

// Puts inner on a styled frame, which takes it over through the layout. The rule names the frame
// by its object name because QLabel is itself a QFrame: a plain QFrame selector would draw the
// border and background around each label inside as well.
QWidget *boxed(QWidget *inner, const QString &style, const QString &name) {
    auto *f = new QFrame();
    f->setObjectName(name);
    f->setAttribute(Qt::WA_StyledBackground);
    // Both values go into one arg() call, which fills the places in a single pass. The name
    // helpStep gives "QFrame#helpStep { ... }", so a name has to be usable as a style sheet id.
    f->setStyleSheet(QStringLiteral("QFrame#%1 { %2 }").arg(name, style));
    auto *l = new QVBoxLayout(f);
    l->setContentsMargins(12, 12, 12, 12);
    l->addWidget(inner);
    return f;
}

// A radius of half the fixed side, 12 of 24, makes the square label a full circle; the two have to
// change together.
QLabel *circle(int number) {
    auto *l = AccountingUi::text(QString::number(number), 12, 700, Qt::white);
    l->setFixedSize(24, 24);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("background: #3279B6; border-radius: 12px;"));
    return l;
}

QWidget *list(const QStringList &items, bool numbered) {
    auto *w = new QWidget();
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    int n = 0;
    for (const QString &item : items) {
        auto *row = new QHBoxLayout();
        if (numbered) {
            // Counted here from 1, as the items carry no number of their own. Aligned to the top,
            // the number stays beside the first line of an item that wraps.
            row->addWidget(circle(++n), 0, Qt::AlignTop);
        } else {
            auto *dot = new QLabel();
            dot->setFixedSize(6, 6);
            dot->setStyleSheet(QStringLiteral("background: #3279B6; border-radius: 3px;"));
            row->addWidget(dot, 0, Qt::AlignVCenter);
        }
        row->addWidget(wrapped(item), 1);
        l->addLayout(row);
    }
    return w;
}

// Cells are placed by position and not matched to the header: a row shorter than the header leaves
// its last cells empty, and a longer one adds columns without a heading.
QWidget *table(const QStringList &header, const Json &rows) {
    auto *w = new QFrame();
    w->setObjectName(QStringLiteral("helpTable"));
    // The QLabel rule reaches the cells as descendants of the frame and draws the line under each.
    // With a grid spacing of 0 these pieces meet and read as one line across the row.
    w->setStyleSheet(QStringLiteral("QFrame#helpTable { border: 1px solid #E0E0E0; border-radius: 8px; }"
                                    " QLabel { border-bottom: 1px solid #EEEEEE; padding: 8px; }"));
    auto *g = new QGridLayout(w);
    g->setSpacing(0);
    g->setContentsMargins(0, 0, 0, 0);
    for (int c = 0; c < header.size(); ++c) {
        auto *h = wrapped(header[c], 13, 700);
        // Adds only the background: the padding and bottom line from the frame's sheet still
        // apply, as Qt merges the sheets of a widget and its ancestors.
        h->setStyleSheet(QStringLiteral("background: #F5F5F5;"));
        g->addWidget(h, 0, c);
    }
    // Grid row 0 holds the header, so the body starts at 1; two body rows fill grid rows 1 and 2.
    int r = 1;
    if (rows.is_array())
        for (const Json &row : rows) {
            int c = 0;
            for (const Json &cell : row)
                g->addWidget(wrapped(TypeUtil::textForm(cell), 13), r, c++);
            ++r;
        }
    return w;
}

// Returns a new widget without a parent, which the caller has to put in a layout. The result is
// never null, even for a kind not handled here, because rebuild() adds it without a check. A new
// kind needs its own branch, placed before the final return.
QWidget *block(const Json &b) {
    const QString kind = str(b, "kind");
    if (kind == QLatin1String("paragraph")) {
        auto *l = wrapped(str(b, "text"));
        l->setStyleSheet(QStringLiteral("line-height: 150%;"));
        return l;
    }
    if (kind == QLatin1String("subsection"))
        return AccountingUi::text(str(b, "text"), 17, 700);
    if (kind == QLatin1String("bullets"))
        return list(strs(b, "items"), false);
    if (kind == QLatin1String("numbered"))
        return list(strs(b, "items"), true);
    if (kind == QLatin1String("table"))
        return table(strs(b, "header"), TypeUtil::field(b, "rows"));
    if (kind == QLatin1String("example")) {
        auto *w = new QWidget();
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(wrapped(str(b, "heading"), 14, 700, QColor(0xFF1565C0)));
        // The lines are joined into one label, so they stay together as one text and each can
        // still wrap.
        l->addWidget(wrapped(strs(b, "lines").join(QLatin1Char('\n'))));
        return boxed(w, QStringLiteral("background: #E3F2FD; border: 1px solid #2196F3; border-radius: 8px;"),
                     QStringLiteral("helpExample"));
    }
    if (kind == QLatin1String("warning")) {
        auto *w = new QWidget();
        auto *l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(AccountingUi::icon(0xe002, 22, QColor(AccountingUi::kOrange)), 0, Qt::AlignTop);
        l->addWidget(wrapped(str(b, "text"), 14, 400, QColor(0xFFE65100)), 1);
        return boxed(w, QStringLiteral("background: #FFF3E0; border-left: 4px solid #FF9800;"), QStringLiteral("helpWarning"));
    }
    if (kind == QLatin1String("highlight")) {
        auto *l = AccountingUi::text(str(b, "text"), 18, 700, QColor(0xFF1565C0));
        l->setAlignment(Qt::AlignCenter);
        return boxed(l, QStringLiteral("background: #E8F1F8; border-radius: 8px;"), QStringLiteral("helpHighlight"));
    }
    if (kind == QLatin1String("step")) {
        auto *w = new QWidget();
        auto *l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        // A step brings its number in the data, unlike the items of list(), because each step is a
        // block of its own and no count runs from one to the next.
        l->addWidget(circle(TypeUtil::toInt(TypeUtil::field(b, "number"))), 0, Qt::AlignTop);
        auto *col = new QVBoxLayout();
        col->addWidget(AccountingUi::text(str(b, "title"), 14, 700));
        QStringList lines;
        // The bullets are characters within one label here, not the drawn dots of list(), which
        // keeps the lines close together under the title.
        for (const QString &s : strs(b, "lines"))
            lines << QStringLiteral("• ") + s;
        col->addWidget(wrapped(lines.join(QLatin1Char('\n')), 13, 400, QColor(0xFF757575)));
        l->addLayout(col, 1);
        return boxed(w, QStringLiteral("border: 1px solid #E0E0E0; border-radius: 8px;"), QStringLiteral("helpStep"));
    }
    if (kind == QLatin1String("report")) {
        auto *w = new QWidget();
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(AccountingUi::text(str(b, "title"), 15, 700));
        l->addWidget(wrapped(str(b, "description")));
        auto *tip = new QHBoxLayout();
        tip->addWidget(AccountingUi::icon(0xe0f0, 18, QColor(0xFFFFA000)));
        auto *t = wrapped(str(b, "tip"), 13, 400, QColor(0xFFFFA000));
        // font() gives read-only access, so a copy is changed and set back; the other properties
        // of that font stay as they were.
        QFont f = t->font();
        f.setItalic(true);
        t->setFont(f);
        tip->addWidget(t, 1);
        l->addLayout(tip);
        return boxed(w, QStringLiteral("border: 1px solid #E0E0E0; border-radius: 8px;"), QStringLiteral("helpReport"));
    }
    if (kind == QLatin1String("glossary")) {
        auto *w = new QWidget();
        auto *l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        auto *term = AccountingUi::text(str(b, "term"), 14, 700);
        // Each term stands in a box of its own, so no shared layout lines them up; the fixed width
        // makes the definitions start at the same place in all of them.
        term->setFixedWidth(180);
        l->addWidget(term, 0, Qt::AlignTop);
        l->addWidget(wrapped(str(b, "definition")), 1);
        return boxed(w, QStringLiteral("background: #F5F5F5; border-radius: 6px;"), QStringLiteral("helpGlossary"));
    }
    // An unknown kind shows as an empty widget and does not stop the blocks after it.
    return new QWidget();
}
} // namespace accounting_help_page_detail

// The buttons and the scroll area are made once here, and the content only in rebuild(). That call
// comes last because it goes through m_entries and hands its result to m_scroll.
AccountingHelpPage::AccountingHelpPage(QWidget *parent) : QWidget(parent) {
    using namespace accounting_help_page_detail;
    setObjectName(QStringLiteral("AccountingHelpPage"));
    auto *body = new QWidget();
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(16, 8, 16, 16);
    row->setSpacing(16);
    auto *listBox = new QWidget();
    auto *ll = new QVBoxLayout(listBox);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(2);
    for (const Json &s : AccountingHelpText::sections()) {
        const QString id = str(s, "id");
        auto *b = new QPushButton();
        b->setObjectName(QStringLiteral("helpSection_") + id);
        b->setText(str(s, "title"));
        b->setAccessibleName(str(s, "title"));
        // The id and the icon code travel with the button, so rebuild() can restyle it without
        // looking its section up again.
        b->setProperty("sectionId", id);
        // The icon is given as hexadecimal text: "e5ca" is read as 0xe5ca. A text that cannot be
        // read that way gives 0.
        b->setProperty("iconCode", str(s, "icon").toUInt(nullptr, 16));
        b->setFocusPolicy(Qt::StrongFocus);
        b->setAutoDefault(true);
        b->setCursor(Qt::PointingHandCursor);
        // The section shown is told by its checked state, not by its colour alone, which a
        // screen reader does not say.
        b->setCheckable(true);
        // The id is captured by value, since the loop's own variable is gone by the time of the
        // click.
        connect(b, &QPushButton::clicked, this, [this, id] { select(id); });
        ll->addWidget(b);
        m_entries << b;
    }
    ll->addStretch();
    auto *listCard = AccountingUi::card(listBox, QStringLiteral("helpSectionList"));
    listCard->setFixedWidth(250);
    row->addWidget(listCard);
    m_scroll = new QScrollArea();
    // The content follows the width of the viewport, which is what makes the wrapped labels break
    // there and not run on sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setObjectName(QStringLiteral("helpContentScroll"));
    m_scroll->setStyleSheet(KitColors::transparentScrollAreaCss()); // the content stands on its white card
    row->addWidget(AccountingUi::card(m_scroll, QStringLiteral("helpContentCard")), 1);

    // The frame is the top bar only: the section list stays while the content scrolls.
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(new CustomAppBar(QStringLiteral("Accounting Help")), 0);
    root->addWidget(body, 1);
    rebuild();
}

// An id that matches no section falls back to "basics", so a caller may pass one that does not
// exist and is not left with an empty card.
void AccountingHelpPage::select(const QString &id) {
    bool known = false;
    for (const Json &s : AccountingHelpText::sections())
        known = known || accounting_help_page_detail::str(s, "id") == id;
    m_selected = known ? id : QStringLiteral("basics");
    rebuild();
}

// Brings the buttons and the content into line with m_selected. It makes everything in the content
// again, so no pointer to a widget in there may be kept across a call.
void AccountingHelpPage::rebuild() {
    using namespace accounting_help_page_detail;
    for (QPushButton *b : m_entries) {
        const bool on = b->property("sectionId").toString() == m_selected;
        b->setChecked(on); // pressed again, the section shown stays the checked one
        // The cast keeps 16 bits, so an icon code has to be no higher than 0xFFFF.
        b->setIcon(MaterialIcons::icon(char16_t(b->property("iconCode").toUInt()),
                                       on ? QColor(AccountingUi::kPrimary) : QColor(AccountingUi::kGrey), 20));
        b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 10px 12px; border: none; border-radius: 6px;"
                                        " color: %1; font-weight: %2; background: %3; }")
                             .arg(on ? QStringLiteral("#3279B6") : QStringLiteral("#424242"),
                                  on ? QStringLiteral("700") : QStringLiteral("400"),
                                  on ? QStringLiteral("#E8F1F8") : QStringLiteral("transparent")));
    }
    // The new content is built apart while the old one still stands in the scroll area; the two
    // change places only at the end.
    m_content = new QWidget();
    m_content->setObjectName(QStringLiteral("helpContent"));
    auto *l = new QVBoxLayout(m_content);
    l->setContentsMargins(8, 8, 8, 8);
    l->setSpacing(12);
    for (const Json &s : AccountingHelpText::sections()) {
        if (str(s, "id") != m_selected)
            continue;
        auto *title = AccountingUi::text(str(s, "title"), 24, 700);
        title->setObjectName(QStringLiteral("helpSectionTitle"));
        l->addWidget(title);
        // Blocks that are not an array leave the section with its title alone.
        const Json &blocks = TypeUtil::field(s, "blocks");
        if (blocks.is_array())
            for (const Json &b : blocks)
                l->addWidget(block(b));
    }
    // Takes up the spare height, so that a short section stays at the top of the card and its
    // blocks are not spread out.
    l->addStretch();
    m_scroll->setWidget(m_content); // deletes the previous content
}
