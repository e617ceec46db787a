/*
 * Builds a help page out of a JSON resource and lets the reader pick one section at a time.
 * loadSections reads the resource, the constructor fills a sidebar and a drop-down from it, and
 * both pickers lead to selectSection. That method stores the key, brings both pickers into line
 * and calls buildContent, which makes a new content widget with one child per block of the
 * section. The `block` function maps a block's `kind` to a widget; the helpers above it make the
 * labels, tinted boxes, tables and cards. contentTexts later reads the shown texts back by the
 * object name that `label` gives.
 */
#include "views/fee_reports/fees_help_page.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/async.h"
#include "routes/page_registry.h"
#include "views/help/help_page.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/builders/k_flow_layout.h"
#include "widgets/kit_modal.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

namespace fees_help_page_detail {
// The page is made without a parent, so whoever calls this factory takes over its ownership.
const PageRegistry::Add page(QStringLiteral("/fees_help"), [](const RouteCtx &) { return new FeesHelpPage(); });

const QColor kDark(0x21, 0x21, 0x21);
const QColor kGrey = KitColors::mutedText; // reads on the page background as on the cards
const QColor kPrimary(0x32, 0x79, 0xB6);
const QColor kOrange(0xFF, 0x98, 0x00);

// The text under `key`, or an empty string when the key is missing or holds something other than a
// string, so callers can pass the result on without a check of their own.
QString str(const Json &j, const char *key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// A name the icon set does not know comes back as 0 and is shown as the "article" glyph, so a
// wrong icon name in the resource still gives a visible icon.
char16_t icon(const QString &name) {
    const char16_t c = MaterialIcons::byName(name);
    return c ? c : MaterialIcons::byName(QStringLiteral("article"));
}

// Every text the page shows as guidance goes through here. The object name "helpText" is what
// contentTexts searches for, so a text built another way is left out of that list. Plain text
// format keeps characters such as "<" in the resource from being read as markup.
QLabel *label(const QString &text, int px, const QColor &color, bool bold = false, bool italic = false) {
    auto *l = new QLabel(text);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(bold);
    f.setItalic(italic);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    l->setObjectName(QStringLiteral("helpText"));
    return l;
}

// `alpha` runs from 0 to 255: the 26 used for grounds is about 10 % opaque, and the 77 used for
// borders about 30 %.
QColor tint(const QColor &c, int alpha) {
    QColor t = c;
    t.setAlpha(alpha);
    return t;
}


// The style rule is tied to the object name, because an unscoped border would be inherited by
// every label inside the box. `name` therefore has to be usable as a style sheet id. The widget
// has no parent yet; the layout it is added to gives it one.
QWidget *box(const QString &name, const QColor &background, const QColor &border) {
    auto *w = new QWidget();
    w->setObjectName(name);
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }").arg(name, KitColors::css(background), KitColors::css(border)));
    return w;
}

// The colour darkened until it reads at 4.5:1 on `background` (a light blue or amber title reads
// at about 2.5:1 on its own tint); a colour that reads already is kept.
QColor readableShade(QColor c, const QColor &background) {
    // Each round divides the colour's brightness by 1.15, so twelve rounds leave about 19 % of it
    // (1 / 1.15^12). The cap ends the loop even when darkening cannot reach the ratio, as with
    // black on a dark ground.
    for (int i = 0; i < 12 && KitColors::contrastRatio(c, background) < 4.5; ++i)
        c = c.darker(115);
    return c;
}

// The icon keeps the plain colour while the title gets the darkened shade, since the 4.5:1 test is
// applied to the text only.
QWidget *infoBox(const QString &title, const QString &text, const QColor &color, char16_t glyph) {
    QWidget *w = box(QStringLiteral("helpInfoBox"), tint(color, 26), tint(color, 77));
    auto *row = new QHBoxLayout(w);
    row->addWidget(MaterialIcons::label(glyph, 22, color), 0, Qt::AlignTop);
    auto *col = new QVBoxLayout();
    // Checked on the tint over the page's grey, the darker of the two grounds the box sits on.
    col->addWidget(label(title, 15, readableShade(color, KitColors::over(tint(color, 26), KitColors::pageBackground)), true));
    col->addWidget(label(text, 14, kDark));
    row->addLayout(col, 1);
    return w;
}

// The head of a workflow card: a press anywhere on it opens or closes the card, as its toggle does.
class WorkflowHead : public QWidget {
public:
    // Set by workflowCard once the button exists, and null until then, which the release handler
    // checks. The head's layout makes the button a child of the head, so the pointer lasts as long
    // as the head does.
    QToolButton *toggle = nullptr;

protected:
    // Acts on release and only inside the head, so dragging off before letting go cancels the
    // press. It flips the button rather than the card: the button's `toggled` signal then changes
    // both the chevron and the steps, so mouse and keyboard take the same path. A click on the
    // chevron is handled by the button itself and flips it once.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && toggle)
            toggle->toggle();
    }
};

// A workflow card that opens and closes on a press (collapsed when built): its icon in a box tinted
// with its colour, the title in bold over the grey subtitle, and the toggle's chevron at the end.
QWidget *workflowCard(const Json &wf) {
    // The one colour from the resource is used for the icon, its tinted ground, the focus border
    // and the step numbers.
    const QColor color(str(wf, "color"));
    auto *card = box(QStringLiteral("helpWorkflow"), Qt::white, QColor(0xE0, 0xE0, 0xE0));
    auto *col = new QVBoxLayout(card);
    auto *head = new WorkflowHead();
    head->setObjectName(QStringLiteral("helpWorkflowHead"));
    // A press anywhere on the head opens the card too; the chevron is its control (the keyboard's,
    // and the one a screen reader names), so only the chevron shows the pointing hand.
    auto *hl = new QHBoxLayout(head);
    hl->setContentsMargins(6, 6, 6, 6);
    auto *ic = MaterialIcons::label(icon(str(wf, "icon")), 26, color);
    ic->setObjectName(QStringLiteral("helpWorkflowIcon"));
    ic->setFixedSize(44, 44);
    ic->setAlignment(Qt::AlignCenter);
    ic->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(KitColors::css(tint(color, 26))));
    hl->addWidget(ic, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout();
    titles->setSpacing(2);
    titles->addWidget(label(str(wf, "title"), 15, kDark, true));
    titles->addWidget(label(str(wf, "subtitle"), 13, kGrey));
    hl->addLayout(titles, 1);
    auto *toggle = new QToolButton();
    toggle->setObjectName(QStringLiteral("helpWorkflowToggle"));
    // The checked state is the card's open state. It starts unchecked, which matches the body
    // being hidden below.
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setIcon(MaterialIcons::icon(MaterialIcons::expandMore, kGrey));
    // The button shows only an icon, so the workflow's title and subtitle give it a name and a
    // description for assistive tools.
    toggle->setAccessibleName(str(wf, "title"));
    toggle->setAccessibleDescription(str(wf, "subtitle"));
    toggle->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 4px; }"
                                         "QToolButton:focus { border: 2px solid %1; border-radius: 6px; }").arg(color.name()));
    // The button is also the connection's context object, so the captured pointer cannot be used
    // after the button is gone.
    QObject::connect(toggle, &QToolButton::toggled, toggle, [toggle](bool open) {
        toggle->setIcon(MaterialIcons::icon(open ? MaterialIcons::byName(QStringLiteral("expand_less")) : MaterialIcons::expandMore, kGrey));
    });
    hl->addWidget(toggle, 0, Qt::AlignVCenter);
    head->toggle = toggle;
    // Makes the head itself the target of presses on its icon and texts. It has to come after the
    // titles layout is added to the head's layout, since only then are those labels children of
    // the head that findChildren can reach.
    for (QLabel *l : head->findChildren<QLabel *>())
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    col->addWidget(head);
    auto *body = new QWidget();
    body->setObjectName(QStringLiteral("helpWorkflowSteps"));
    auto *bl = new QVBoxLayout(body);
    int n = 1;
    // `steps` has to be a list of strings in the resource; `get` throws on an entry of another
    // type. The numbers are not stored there but counted here from 1.
    for (const Json &s : wf["steps"]) {
        auto *row = new QHBoxLayout();
        auto *num = new QLabel(QString::number(n++));
        // A fixed 24 by 24 square with a corner radius of 12 gives a full circle.
        num->setFixedSize(24, 24);
        num->setAlignment(Qt::AlignCenter);
        num->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 12px; font-weight: bold;").arg(color.name()));
        row->addWidget(num, 0, Qt::AlignTop);
        row->addWidget(label(QString::fromStdString(s.get<std::string>()), 14, kDark), 1);
        bl->addLayout(row);
    }
    auto *line = new QFrame();
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    bl->addWidget(line);
    auto *tip = new QHBoxLayout();
    tip->addWidget(MaterialIcons::label(icon(QStringLiteral("lightbulb")), 18, QColor(0xFF, 0xC1, 0x07)), 0, Qt::AlignTop);
    tip->addWidget(label(str(wf, "tip"), 13, kGrey, false, true), 1);
    bl->addLayout(tip);
    // An explicit hide keeps the body closed when the page around it is shown; without it the body
    // would appear together with its parent while the button is still unchecked.
    body->hide();
    col->addWidget(body);
    // `toggled` carries the new checked state, so checked means visible. This is the second
    // receiver of the signal, next to the one that swaps the chevron.
    QObject::connect(toggle, &QToolButton::toggled, body, &QWidget::setVisible);
    return card;
}

// `rows` is a list of pairs: entry 0 is the screen's name and entry 1 its description, both
// strings.
QWidget *screenTable(const Json &rows) {
    auto *w = box(QStringLiteral("helpScreenTable"), Qt::white, QColor(0xBD, 0xBD, 0xBD));
    auto *grid = new QGridLayout(w);
    // With no gap between the cells, the bottom borders of two neighbours meet and read as one
    // line across the row.
    grid->setSpacing(0);
    // Stretches of 3 and 6 share the width one to two: of 900 pixels, about 300 go to the names
    // and 600 to the descriptions.
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 6);
    // Wraps a widget in a padded cell, which becomes its parent through the layout. Header cells
    // differ only in their ground and a darker rule.
    auto cellOf = [](QWidget *inner, bool header) {
        auto *c = new QWidget();
        c->setObjectName(QStringLiteral("helpCell"));
        c->setAttribute(Qt::WA_StyledBackground);
        // Scoped to the cell: its label would otherwise draw the rule a second time.
        c->setStyleSheet(header ? QStringLiteral("#helpCell { background: #EEEEEE; border-bottom: 1px solid #BDBDBD; }")
                                : QStringLiteral("#helpCell { border-bottom: 1px solid #E0E0E0; }"));
        auto *l = new QHBoxLayout(c);
        l->setContentsMargins(8, 6, 8, 6);
        l->addWidget(inner, 1);
        return c;
    };
    grid->addWidget(cellOf(label(QStringLiteral("Screen"), 14, kDark, true), true), 0, 0);
    grid->addWidget(cellOf(label(QStringLiteral("Description"), 14, kDark, true), true), 0, 1);
    // Grid row 0 holds the header, so the data starts at 1.
    int r = 1;
    for (const Json &row : rows) {
        auto *name = new QWidget();
        auto *nl = new QHBoxLayout(name);
        nl->setContentsMargins(0, 0, 0, 0);
        nl->addWidget(MaterialIcons::label(icon(QStringLiteral("open_in_new")), 14, QColor(0x19, 0x76, 0xD2)));
        nl->addWidget(label(QString::fromStdString(row[0].get<std::string>()), 14, QColor(0x19, 0x76, 0xD2)), 1);
        grid->addWidget(cellOf(name, false), r, 0);
        grid->addWidget(cellOf(label(QString::fromStdString(row[1].get<std::string>()), 14, kDark), false), r, 1);
        ++r;
    }
    return w;
}

// Turns one block of a section into a widget without a parent, which the caller's layout then
// owns. The kind decides which other keys are read: `text`, `items`, `rows`, or a title or
// question with its text. The "{support_email}" mark is replaced in paragraphs and list lines
// only; in other kinds it would show as written. A new kind needs its own branch here, or it falls
// through to the empty label at the end.
QWidget *block(const Json &b) {
    const QString kind = str(b, "kind");
    if (kind == QLatin1String("paragraph"))
        return label(str(b, "text").replace(QStringLiteral("{support_email}"), HelpPage::supportEmail()), 14, kDark);
    if (kind == QLatin1String("subsection"))
        return label(str(b, "text"), 18, kDark, true);
    if (kind == QLatin1String("bullets") || kind == QLatin1String("numbered")) {
        auto *w = new QWidget();
        auto *col = new QVBoxLayout(w);
        col->setContentsMargins(16, 0, 0, 0);
        // Only moves on for numbered lists, because the conditional below evaluates just the
        // branch it takes: the lines start with "1. ", "2. " and so on, while bullets leave it at
        // 1.
        int n = 1;
        for (const Json &item : b["items"]) {
            QString t = QString::fromStdString(item.get<std::string>());
            t.replace(QStringLiteral("{support_email}"), HelpPage::supportEmail());
            col->addWidget(label((kind == QLatin1String("bullets") ? QStringLiteral("• ") : QString::number(n++) + QStringLiteral(". ")) + t, 14, kDark));
        }
        return w;
    }
    if (kind == QLatin1String("info"))
        return infoBox(str(b, "title"), str(b, "text"), QColor(str(b, "color")), icon(QStringLiteral("lightbulb")));
    if (kind == QLatin1String("warning"))
        return infoBox(str(b, "title"), str(b, "text"), kOrange, MaterialIcons::warning);
    if (kind == QLatin1String("faq")) {
        auto *w = box(QStringLiteral("helpFaq"), QColor(0xF5, 0xF5, 0xF5), QColor(0xF5, 0xF5, 0xF5));
        auto *col = new QVBoxLayout(w);
        auto *q = new QHBoxLayout();
        q->addWidget(MaterialIcons::label(icon(QStringLiteral("help")), 20, QColor(0x21, 0x96, 0xF3)), 0, Qt::AlignTop);
        q->addWidget(label(str(b, "question"), 15, kDark, true), 1);
        col->addLayout(q);
        QLabel *a = label(str(b, "answer"), 14, kDark);
        // Indents the answer past the 20-pixel icon, so that it sits under the question rather
        // than under the icon.
        a->setContentsMargins(28, 0, 0, 0);
        col->addWidget(a);
        return w;
    }
    if (kind == QLatin1String("screens"))
        return screenTable(b["rows"]);
    if (kind == QLatin1String("features")) {
        auto *w = new QWidget();
        auto *flow = new KFlowLayout(w, 16, 16);
        // Each feature is an object with `icon`, `title` and `description`; a missing one gives
        // the fallback icon or an empty label.
        for (const Json &f : b["items"]) {
            auto *card = box(QStringLiteral("helpFeature"), Qt::white, QColor(0xE0, 0xE0, 0xE0));
            card->setFixedWidth(300);
            auto *col = new QVBoxLayout(card);
            auto *ic = MaterialIcons::label(icon(str(f, "icon")), 26, kPrimary);
            ic->setFixedSize(44, 44);
            ic->setAlignment(Qt::AlignCenter);
            ic->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(KitColors::css(tint(kPrimary, 26))));
            col->addWidget(ic);
            col->addWidget(label(str(f, "title"), 15, kDark, true));
            col->addWidget(label(str(f, "description"), 13, kGrey));
            flow->addWidget(card);
        }
        return w;
    }
    if (kind == QLatin1String("checklist")) {
        const QColor color(str(b, "color"));
        auto *w = box(QStringLiteral("helpChecklist"), tint(color, 26), tint(color, 77));
        auto *col = new QVBoxLayout(w);
        // Each entry is a pair of strings: the task, then a smaller italic line beneath it.
        for (const Json &item : b["items"]) {
            auto *row = new QHBoxLayout();
            row->addWidget(MaterialIcons::label(MaterialIcons::checkCircleOutline, 20, color), 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout();
            texts->addWidget(label(QString::fromStdString(item[0].get<std::string>()), 14, kDark));
            texts->addWidget(label(QString::fromStdString(item[1].get<std::string>()), 12, kGrey, false, true));
            row->addLayout(texts, 1);
            col->addLayout(row);
        }
        return w;
    }
    if (kind == QLatin1String("workflows")) {
        auto *w = new QWidget();
        auto *col = new QVBoxLayout(w);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(12);
        for (const Json &wf : b["items"])
            col->addWidget(workflowCard(wf));
        return w;
    }
    // An unknown kind gives an empty label instead of a null pointer, so buildContent can add the
    // result unchecked. contentTexts skips empty labels, so it leaves no trace there either.
    return label(QString(), 14, kDark);
}

// An unreadable resource, broken JSON or a `sections` that is not a list all give an empty list.
// The page then still opens, with empty pickers and "Section not found" as its content.
Json loadSections() {
    QFile f(QStringLiteral(":/assets/text/fees_help.json"));
    if (!f.open(QIODevice::ReadOnly))
        return Json::array();
    const std::optional<Json> doc = tryParseJson(f.readAll());
    // The order of the tests matters: the value must exist and be an object before it can be
    // looked into by key.
    if (!doc || !doc->is_object() || !(*doc)["sections"].is_array())
        return Json::array();
    return (*doc)["sections"];
}
} // namespace fees_help_page_detail

// Reads the resource again on each call, so it works without a page and costs a full parse each
// time.
QStringList FeesHelpPage::sectionKeys() {
    QStringList out;
    for (const Json &s : fees_help_page_detail::loadSections())
        out << fees_help_page_detail::str(s, "key");
    return out;
}

// The order of the steps counts. The sections are loaded before the pickers are filled, the
// pickers are filled before their signals are connected, and the scroll area exists before the
// first selectSection, which puts the content into it.
FeesHelpPage::FeesHelpPage(QWidget *parent) : QWidget(parent) {
    using namespace fees_help_page_detail;
    setObjectName(QStringLiteral("feesHelpPage"));
    m_sections = loadSections();

    auto *search = new QPushButton(MaterialIcons::icon(MaterialIcons::search, Qt::white), QString());
    search->setObjectName(QStringLiteral("helpSearch"));
    search->setToolTip(QStringLiteral("Search help"));
    search->setAccessibleName(QStringLiteral("Search help"));
    search->setFlat(true);
    connect(search, &QPushButton::clicked, this, &FeesHelpPage::showSearchDialog);

    m_sidebarBox = new QWidget();
    m_sidebarBox->setObjectName(QStringLiteral("helpSidebarBox"));
    m_sidebarBox->setFixedWidth(250);
    m_sidebarBox->setAttribute(Qt::WA_StyledBackground);
    m_sidebarBox->setStyleSheet(QStringLiteral("#helpSidebarBox { background: #F5F5F5; border-right: 1px solid #E0E0E0; }"));
    auto *sl = new QVBoxLayout(m_sidebarBox);
    sl->setContentsMargins(0, 8, 0, 8);
    m_sidebar = new QListWidget();
    m_sidebar->setObjectName(QStringLiteral("helpSidebar"));
    m_sidebar->setAccessibleName(QStringLiteral("Help sections"));
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setStyleSheet(QStringLiteral("QListWidget { background: transparent; } QListWidget::item { padding: 8px; }"
                                            "QListWidget::item:selected { background: #E3ECF5; color: #3279B6; font-weight: bold; }"));
    sl->addWidget(m_sidebar);

    m_dropDownBox = new QWidget();
    auto *dl = new QVBoxLayout(m_dropDownBox);
    dl->addWidget(label(QStringLiteral("Select Section"), 13, kGrey));
    m_dropDown = new QComboBox();
    m_dropDown->setObjectName(QStringLiteral("helpDropDown"));
    m_dropDown->setAccessibleName(QStringLiteral("Select Section"));
    dl->addWidget(m_dropDown);

    // Both pickers get the same sections in the same order, with the key stored as item data so
    // that a choice is resolved by key and not by title or position. The sidebar item also keeps
    // its icon name, because selectSection has to draw the icon again in another colour.
    for (const Json &s : m_sections) {
        const QString key = str(s, "key");
        const QIcon ic = MaterialIcons::icon(icon(str(s, "icon")), kGrey);
        auto *item = new QListWidgetItem(ic, str(s, "title"));
        item->setData(Qt::UserRole, key);
        item->setData(Qt::UserRole + 1, str(s, "icon"));
        m_sidebar->addItem(item);
        m_dropDown->addItem(ic, str(s, "title"), key);
    }
    // The row is -1 when the list has no current item, and there is then no item to read. This
    // signal also fires when code changes the row, which is why selectSection blocks it.
    connect(m_sidebar, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            selectSection(m_sidebar->item(row)->data(Qt::UserRole).toString());
    });
    // `activated` is sent only for a choice made by the user, so selectSection can set the index
    // from code without being called back.
    connect(m_dropDown, &QComboBox::activated, this, [this](int i) { selectSection(m_dropDown->itemData(i).toString()); });

    m_scroll = new QScrollArea();
    m_scroll->setObjectName(QStringLiteral("helpContentScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);

    auto *main = new QHBoxLayout();
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(m_sidebarBox);
    auto *right = new QVBoxLayout();
    right->addWidget(m_dropDownBox);
    right->addWidget(m_scroll, 1);
    main->addLayout(right, 1);

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    CustomAppBarOptions o;
    o.optionMenu = search;
    auto *frame = new CustomAppBar(QStringLiteral("School Fees Help & Documentation"), o, this);
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    l->addWidget(frame);
    l->addLayout(main, 1);
    // Shows the section that m_selected starts with and marks it in both pickers.
    selectSection(m_selected);
    // Gives the pickers a first state from the width at this moment; each later resize decides
    // again.
    updateLayout();
}

// Measures the page itself, not the window. The limit is exclusive: at 900 pixels the drop-down
// shows, at 901 the sidebar.
bool FeesHelpPage::showsSidebar() const { return width() > 900; }

void FeesHelpPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    updateLayout();
}

// Shows exactly one of the two pickers. Since selectSection keeps the hidden one up to date as
// well, crossing the limit does not lose the selection.
void FeesHelpPage::updateLayout() {
    const bool wide = showsSidebar();
    m_sidebarBox->setVisible(wide);
    m_dropDownBox->setVisible(!wide);
}

// Every change of section ends here, from either picker or from a caller. The content is rebuilt
// even when the key is the selected one, which closes any opened workflow cards. With an unknown
// key no item is bold, both pickers stay on their earlier entry and the content reads "Section not
// found".
void FeesHelpPage::selectSection(const QString &key) {
    m_selected = key;
    for (int i = 0; i < m_sidebar->count(); ++i) {
        QListWidgetItem *item = m_sidebar->item(i);
        const bool on = item->data(Qt::UserRole).toString() == key;
        QFont f = item->font();
        f.setBold(on);
        item->setFont(f);
        // The selected section's icon in the primary colour with its title, the others grey.
        item->setIcon(MaterialIcons::icon(fees_help_page_detail::icon(item->data(Qt::UserRole + 1).toString()),
                                          on ? fees_help_page_detail::kPrimary : fees_help_page_detail::kGrey));
        // After a click in the sidebar the row is right already; it is moved only when the change
        // came from the drop-down or from code.
        if (on && m_sidebar->currentRow() != i) {
            // Without the blocker, setCurrentRow would send currentRowChanged, which calls
            // selectSection again and builds the content twice.
            QSignalBlocker block(m_sidebar);
            m_sidebar->setCurrentRow(i);
        }
    }
    // Searches the stored keys, not the titles, and gives -1 when no entry has the key.
    const int index = m_dropDown->findData(key);
    if (index >= 0 && m_dropDown->currentIndex() != index)
        m_dropDown->setCurrentIndex(index);
    buildContent();
}

void FeesHelpPage::buildContent() {
    using namespace fees_help_page_detail;
    auto *content = new QWidget();
    content->setObjectName(QStringLiteral("helpContent"));
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(14);
    // Points into m_sections, so no copy of the section is made. The loop does not stop at a
    // match: of two sections with the same key, the last one would be shown.
    const Json *section = nullptr;
    for (const Json &s : m_sections)
        if (str(s, "key") == m_selected)
            section = &s;
    if (!section) {
        col->addWidget(label(QStringLiteral("Section not found"), 16, kGrey), 0, Qt::AlignCenter);
    } else {
        col->addWidget(label(str(*section, "heading"), 26, kDark, true));
        for (const Json &b : (*section)["blocks"])
            col->addWidget(block(b));
    }
    // Takes up the spare height, so that a short section stays at the top instead of spreading
    // out.
    col->addStretch(1);
    m_scroll->setWidget(content); // deletes the earlier content
    // Has to follow setWidget at once, because the pointer held until now refers to the deleted
    // widget.
    m_content = content;
}

// The search also reaches hidden widgets, so the steps of closed workflow cards are included. The
// round step numbers are not, as they do not carry the name.
QStringList FeesHelpPage::contentTexts() const {
    QStringList out;
    if (!m_content)
        return out;
    for (QLabel *l : m_content->findChildren<QLabel *>(QStringLiteral("helpText")))
        if (!l->text().isEmpty())
            out << l->text();
    return out;
}

void FeesHelpPage::showSearchDialog() {
    using namespace fees_help_page_detail;
    auto *w = new QWidget();
    w->setObjectName(QStringLiteral("helpSearchDialog"));
    auto *col = new QVBoxLayout(w);
    col->addWidget(label(QStringLiteral("Search Help"), 18, kDark, true));
    col->addWidget(label(QStringLiteral("Search functionality coming soon. Use the sidebar to navigate sections."), 14, kDark));
    auto *ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("helpSearchOk"));
    ok->setAccessibleName(QStringLiteral("OK"));
    ok->setDefault(true);
    // The dialog is the context object, so the connection ends with the widget that the lambda
    // captures.
    QObject::connect(ok, &QPushButton::clicked, w, [w] { KitModal::close(w); });
    col->addWidget(ok, 0, Qt::AlignRight);
    KitModal::Options o;
    o.maxWidth = 420;
    fireAndForget(KitModal::show(w, o), QStringLiteral("Search Help"));
    // Asked for after the dialog has been handed to `show`, so that the keyboard starts on its
    // only button.
    ok->setFocus();
}
