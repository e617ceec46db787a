/*
 * Supplies the shared parts of a multi-step import page: the step circles, the stack of steps, the
 * Back, Next and Done buttons, the file chooser, the summary cards and the error list. A page
 * calls frame() first, fills the returned stack with boxes from stepBox(), and closes the column
 * with navigation() and endNavigation(). A chosen file goes from pickSpreadsheet() to
 * ImportFileChooser, whose begin() and end() record the state of a read and whose refresh() puts
 * it on screen. Errors reach ImportErrorPanel as a list of lines; it shows the first five and
 * hands the whole list to showErrorLog(). Most builders return widgets without a parent, so the
 * caller must place them in a layout or a dialog that takes ownership.
 */
#include "views/fee_imports/import_wizard_frame.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "core/async.h"
#include "core/toaster.h"
#include "plugins/plugins.h"
#include "ui/navigator.h"
#include "utils/money/money_format.h"
#include "widgets/buttons/k_button.h"
#include "widgets/builders/app_bar_page.h"
#include "widgets/cards/k_rounded_container.h"
#include "widgets/kit_modal.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/k_wrap_label.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/layout_reset.h"

namespace ImportWizard::Colours {
const QColor kDark(0x21, 0x21, 0x21);
const QColor kGrey(0x75, 0x75, 0x75);
// fromRgba reads the number as alpha, red, green, blue, so the leading FF is what makes these
// colours opaque.
const QColor kBlue = QColor::fromRgba(0xFF3279B6);
const QColor kGreen = QColor::fromRgba(0xFF5CB75C);
const QColor kAmber = QColor::fromRgba(0xFFEEAD4D);
const QColor kRed = QColor::fromRgba(0xFFA51A10);
} // namespace ImportWizard::Colours

namespace import_wizard_frame_detail {
// The wizard's colours by their short names, within this file's helpers only.
using ImportWizard::Colours::kAmber;
using ImportWizard::Colours::kBlue;
using ImportWizard::Colours::kDark;
using ImportWizard::Colours::kGreen;
using ImportWizard::Colours::kGrey;
using ImportWizard::Colours::kRed;
const QColor kLight = QColor::fromRgba(0xFFF2F2F2);


// A line of the error log across the list's width, wrapped when it is longer.
class ErrorLineDelegate : public QStyledItemDelegate {
public:
    // The view is both the parent and the source of the width. As its child, the delegate goes
    // when the view goes, so the plain pointer needs no guard.
    explicit ErrorLineDelegate(QListView *view) : QStyledItemDelegate(view), m_view(view) {}
    // The base class wraps the text to the width of the option's rectangle, so the viewport's
    // width is put there first; otherwise a long line could be measured as one row and cut off.
    // The floor of 1 covers a view that has no width yet.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QStyleOptionViewItem wide = option;
        wide.rect.setWidth(std::max(1, m_view->viewport()->width()));
        return QStyledItemDelegate::sizeHint(wide, index);
    }

protected:
    // The base class calls this for measuring as well as for painting, so a change made here
    // affects both.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->decorationAlignment = Qt::AlignHCenter | Qt::AlignTop; // beside the line's start
    }

private:
    QListView *m_view;
};
} // namespace import_wizard_frame_detail

namespace ImportWizard {
void snack(const QString &message, bool isError) {
    Toaster::post({.message = message, .argb = isError ? 0xFFA51A10 : 0xFF5CB75C, .durationMs = 4000,
                   .textArgb = 0xFFFFFFFF});
}

QColor iconShade(const QColor &color) { return KitColors::darkenedToRead(color, Qt::white, 3.0); }

// Plain text is forced because lines may come from an imported file: a value such as "<b>" is
// shown as typed, not read as markup. The label has no parent until the caller adds it to a
// layout.
QLabel *text(const QString &s, int px, const QColor &color, bool bold) {
    auto *l = new KWrapLabel(s); // a long word of a file (a reference, a file name) breaks at the line's end
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(bold);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

// objectName goes into the style sheet as an id selector, so it must be usable as one (no spaces),
// and the border and tint then apply to the card but not to the labels inside it.
// setSummaryValue() later changes the figure in place.
QWidget *summaryCard(const QString &label, const QString &value, char16_t icon, const QColor &color, const QString &objectName) {
    auto *w = new QWidget();
    w->setObjectName(objectName);
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }").arg(objectName, KitColors::css(color, 26), color.name()));
    auto *col = new QVBoxLayout(w);
    col->addWidget(MaterialIcons::label(icon, 28, color), 0, Qt::AlignHCenter);
    auto *v = text(value, 20, color, true);
    v->setObjectName(QStringLiteral("summaryValue"));
    v->setAlignment(Qt::AlignHCenter);
    col->addWidget(v);
    auto *l = text(label, 12, KitColors::mutedText); // the lighter grey read at 4.0:1 on the card's tint
    l->setAlignment(Qt::AlignHCenter);
    col->addWidget(l);
    // The card is announced as one phrase, for example "Families 12", so label and value must be
    // kept together here whenever the value changes.
    w->setAccessibleName(label + QStringLiteral(" ") + value);
    return w;
}

// Finds the figure by the object name summaryCard() gave it, among direct children only. Pass the
// same label the card was built with, because it is not read back from the card but written into
// the accessible name again. An unchanged value returns early, and a widget without such a child
// is left alone.
void setSummaryValue(QWidget *card, const QString &label, const QString &value) {
    auto *v = card->findChild<QLabel *>(QStringLiteral("summaryValue"), Qt::FindDirectChildrenOnly);
    if (!v || v->text() == value)
        return;
    v->setText(value);
    card->setAccessibleName(label + QStringLiteral(" ") + value);
}

// Each entry of lines becomes its own wrapped label under the title; an empty list leaves the
// title alone in the box.
QWidget *infoBox(const QString &title, const QStringList &lines) {
    auto *w = new QWidget();
    w->setObjectName(QStringLiteral("importInfoBox"));
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#importInfoBox { background: #E3F2FD; border: 1px solid #90CAF9; border-radius: 8px; }"));
    auto *col = new QVBoxLayout(w);
    auto *head = new QHBoxLayout();
    head->addWidget(MaterialIcons::label(MaterialIcons::info, 20, import_wizard_frame_detail::kBlue));
    // The darker blue: the app blue reads at about 4:1 on the box's light blue.
    head->addWidget(text(title, 14, KitColors::blue800, true), 1);
    col->addLayout(head);
    for (const QString &l : lines)
        col->addWidget(text(l, 13, QColor(0x42, 0x42, 0x42)));
    return w;
}

// Nothing random here: it formats an amount of money, without grouping the digits.
QString rand(Money amount) { return MoneyFormat{.grouping = false, .sign = MoneyFormat::Sign::AfterSymbol}.format(amount); }

// Divides by 1024 and keeps two decimals, so 1536 bytes give "1.50 KB" and 0 gives "0.00 KB".
// Larger files stay in KB too: 5 MB reads "5120.00 KB".
QString kilobytes(qint64 bytes) { return QString::number(double(bytes) / 1024.0, 'f', 2) + QStringLiteral(" KB"); }

// The model is a child of the dialog's content widget and the list sits in its layout, so both are
// destroyed with it. The log is copied into items, so the caller's list may change while the
// dialog is open.
void showErrorLog(const QStringList &log) {
    auto *w = new QWidget();
    w->setObjectName(QStringLiteral("importErrorsDialog"));
    auto *col = new QVBoxLayout(w);
    col->addWidget(text(QStringLiteral("Import Errors"), 18, QColor(0x21, 0x21, 0x21), true));
    // One list view for the whole log: a file whose every row failed (a school's families) built
    // a row of widgets per error, and View All stopped the window for seconds.
    auto *model = new QStandardItemModel(w);
    // The icon is made once before the loop and shared by the rows, which keeps a log of thousands
    // of lines cheap to build.
    const QIcon mark = MaterialIcons::icon(MaterialIcons::errorOutline, import_wizard_frame_detail::kRed);
    for (const QString &line : log) {
        auto *item = new QStandardItem(mark, line);
        item->setEditable(false);
        item->setData(QColor(0x21, 0x21, 0x21), Qt::ForegroundRole);
        model->appendRow(item);
    }
    auto *list = new QListView();
    list->setObjectName(QStringLiteral("importErrorList"));
    list->setAccessibleName(QStringLiteral("Import Errors"));
    list->setModel(model);
    // A view does not take ownership of its delegate, so the list is passed as its parent as well.
    list->setItemDelegate(new import_wizard_frame_detail::ErrorLineDelegate(list));
    list->setWordWrap(true);
    list->setTextElideMode(Qt::ElideNone);
    // Adjust lays the rows out again when the list changes width, so the delegate measures them
    // for the new width and the wrapping stays right.
    list->setResizeMode(QListView::Adjust);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setIconSize(QSize(16, 16));
    list->setFrameShape(QFrame::NoFrame);
    list->setStyleSheet(QStringLiteral("QListView { font-size: 13px; background: transparent; }"));
    // As wide and tall as the dialog allows, as the rows stood.
    list->setMinimumWidth(480);
    // Grows with the number of lines up to the maximum set below: 3 lines give 8 + 78 = 86 pixels,
    // 15 give 398, and from 16 on the limit of 400 holds. Wrapped lines are not counted, so a
    // short log with long lines may scroll.
    list->setMinimumHeight(std::min(400, 8 + 26 * int(log.size())));
    list->setMaximumHeight(400);
    col->addWidget(list);
    auto *close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("importErrorsClose"));
    close->setAccessibleName(QStringLiteral("Close"));
    QObject::connect(close, &QPushButton::clicked, w, [w] { KitModal::close(w); });
    col->addWidget(close, 0, Qt::AlignRight);
    KitModal::Options o;
    o.maxWidth = 640;
    // The dialog is a coroutine that is not awaited, so this function returns while the dialog is
    // still open.
    fireAndForget(KitModal::show(w, o), QStringLiteral("Import Errors"));
}

// The returned pointers all belong to the tree under body, so the caller has to give body a
// parent. The stack starts empty; the caller adds its pages in step order.
Frame frame(const QStringList &stepLabels) {
    Frame f;
    f.body = new QWidget();
    f.column = new QVBoxLayout(f.body);
    f.column->setContentsMargins(16, 16, 16, 16);
    f.column->setSpacing(12);
    f.indicator = new ImportStepIndicator(stepLabels);
    f.column->addWidget(f.indicator);
    f.steps = new QStackedWidget();
    f.column->addWidget(f.steps);
    // Another step opens at its top, its heading and first figures in view: the page scrolled on to
    // the buttons under the last step (or to the control the keyboard went on to as it was hidden)
    // would show the new one from its middle.
    QStackedWidget *steps = f.steps;
    QObject::connect(steps, &QStackedWidget::currentChanged, steps, [steps] {
        // The parents are walked when the step changes, not when the frame is built, because body
        // is put inside a scroll area only later. The nearest scroll area is the one moved;
        // without one nothing happens.
        for (QWidget *w = steps->parentWidget(); w; w = w->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(w)) {
                area->verticalScrollBar()->setValue(area->verticalScrollBar()->minimum());
                return;
            }
    });
    return f;
}

void underAppBar(QWidget *page, QWidget *body, const QString &title) { AppBarPage::fill(page, title, body); }

// The caller receives two things: the returned page to put in the stack, and through body the
// layout to add the step's controls to. body is written without a check, so it must not be null.
// headingEnd, when given, stands at the right end of the heading's line.
QWidget *stepBox(const QString &heading, const QString &hint, QVBoxLayout **body, QWidget *headingEnd) {
    auto *inner = new QWidget();
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    if (headingEnd) {
        auto *line = new QHBoxLayout();
        line->addWidget(text(heading, 20, import_wizard_frame_detail::kDark, true), 1);
        line->addWidget(headingEnd, 0, Qt::AlignVCenter);
        col->addLayout(line);
    } else {
        col->addWidget(text(heading, 20, import_wizard_frame_detail::kDark, true));
    }
    if (!hint.isEmpty())
        col->addWidget(text(hint, 14, import_wizard_frame_detail::kGrey));
    *body = col;
    // The steps share one stack as tall as the tallest step: a shorter step keeps its controls
    // together at the top rather than spread over the spare height (a caption far above its field).
    auto *page = new QWidget();
    auto *pageCol = new QVBoxLayout(page);
    pageCol->setContentsMargins(0, 0, 0, 0);
    pageCol->addWidget(new KRoundedContainer(inner));
    pageCol->addStretch(1);
    return page;
}

// The callback is moved into the button's options and lives as long as the button keeps it, so
// whatever it captures must still exist when the button is pressed.
KButton *navButton(const QString &label, const QColor &color, char16_t icon, std::function<void()> onTap, const QString &objectName) {
    KButtonOptions o;
    o.color = color;
    o.icon = icon;
    o.onTap = std::move(onTap);
    auto *b = new KButton(label, o);
    b->setObjectName(objectName);
    return b;
}

// The row is not yet in any layout, so a page can add further buttons after Next before
// endNavigation() appends Done and places the row. Until then the row and its buttons have no
// owner.
Navigation navigation(std::function<void()> onBack, const QString &backObjectName, std::function<void()> onNext, const QString &nextObjectName) {
    Navigation n;
    n.row = new QHBoxLayout();
    n.back = navButton(QStringLiteral("Back"), QColor(0x9E, 0x9E, 0x9E), MaterialIcons::arrowBack, std::move(onBack), backObjectName);
    n.row->addWidget(n.back);
    n.row->addStretch(1);
    n.next = navButton(QStringLiteral("Next"), import_wizard_frame_detail::kBlue, MaterialIcons::byName(QStringLiteral("arrow_forward")), std::move(onNext),
                       nextObjectName);
    n.row->addWidget(n.next);
    return n;
}

// Call this last: it adds the row under the steps and then a stretch that takes up the spare
// height, so anything added to the column afterwards would land below that gap. Done simply
// navigates back; it does not look at the state of the import.
KButton *endNavigation(QVBoxLayout *column, QHBoxLayout *row, const QString &doneObjectName) {
    auto *done = navButton(QStringLiteral("Done"), import_wizard_frame_detail::kBlue, MaterialIcons::byName(QStringLiteral("check")),
                           [] { Navigator::instance().back(); }, doneObjectName);
    row->addWidget(done);
    column->addLayout(row);
    column->addStretch(1);
    return done;
}

// Gives an empty string for no problems, so a caller can use that to hide its label. The heading
// is joined straight on to the first problem and must bring its own line break. With 7 problems
// the result is the heading, five lines and "... and 2 more".
QString problemList(const QString &heading, const QStringList &problems) {
    QString out;
    if (!problems.isEmpty()) {
        out = heading;
        out += QStringList(problems.mid(0, 5)).join(QLatin1Char('\n'));
        if (problems.size() > 5)
            out += QStringLiteral("\n... and %1 more").arg(problems.size() - 5);
    }
    return out;
}
} // namespace ImportWizard

// Call this before the buttons are hidden or disabled, and after() once their new state is set. If
// one of them holds the keyboard focus, the page itself takes it meanwhile, so that Qt does not
// pass it to some other control. A second call while the page still holds the focus keeps the wait
// going.
void ImportWizard::ForwardKeyboard::before(QWidget *page, const QList<KButton *> &forward) {
    QWidget *now = page->window()->focusWidget(); // the window's keyboard, active or not
    if (now && forward.contains(now)) {
        waits = true;
        page->setFocus(Qt::OtherFocusReason);
    } else if (now != page) {
        waits = false; // the keyboard has gone elsewhere meanwhile
    }
}

// Acts only if before() parked the focus and it is still on the page, so a user who has moved
// elsewhere is not pulled back. The order of the list decides: the first button that is visible
// and enabled gets the focus. If none is ready, waits stays true and a later call can finish the
// job.
void ImportWizard::ForwardKeyboard::after(QWidget *page, const QList<KButton *> &forward) {
    if (!waits || page->window()->focusWidget() != page)
        return;
    for (KButton *b : forward)
        if (b->isVisibleTo(page) && b->isEnabled()) {
            waits = false;
            b->setFocus(Qt::OtherFocusReason);
            return;
        }
}

ImportStepIndicator::ImportStepIndicator(const QStringList &labels, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("importSteps"));
    // A subclass of QWidget does not paint a style sheet background by itself; this attribute
    // makes it do so.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#importSteps { background: white; border-radius: 8px; }"));
    auto *row = new QHBoxLayout(this);
    for (int i = 0; i < labels.size(); ++i) {
        auto *col = new QVBoxLayout();
        auto *circle = new QLabel(QString::number(i + 1));
        circle->setFixedSize(40, 40);
        circle->setAlignment(Qt::AlignCenter);
        auto *label = new QLabel(labels[i]);
        label->setAlignment(Qt::AlignHCenter);
        col->addWidget(circle, 0, Qt::AlignHCenter);
        col->addWidget(label);
        row->addLayout(col);
        m_circles << circle;
        m_labels << label;
        // A line joins a step to the one after it, so the last step gets none: four labels make
        // four circles and three lines.
        if (i + 1 < labels.size()) {
            auto *line = new QWidget();
            line->setFixedHeight(2);
            line->setAttribute(Qt::WA_StyledBackground);
            row->addWidget(line, 1, Qt::AlignTop);
            row->setAlignment(line, Qt::AlignVCenter);
            m_lines << line;
        }
    }
    // Has to come after the loop, as it styles the circles, labels and lines collected there.
    setStep(1);
}

// Steps count from 1 and the lists from 0. Steps already passed stay blue along with the current
// one: setStep(3) of four colours circles 1 to 3 and leaves the fourth grey.
void ImportStepIndicator::setStep(int step) {
    for (int i = 0; i < m_circles.size(); ++i) {
        const bool on = step >= i + 1;
        m_circles[i]->setStyleSheet(on ? QStringLiteral("background: #3279B6; color: white; border-radius: 20px; font-size: 16px; font-weight: bold;")
                                       : QStringLiteral("background: #F2F2F2; color: #757575; border-radius: 20px; font-size: 16px; font-weight: bold;"));
        m_labels[i]->setStyleSheet(on ? QStringLiteral("color: #3279B6; font-size: 12px; font-weight: bold;")
                                      : QStringLiteral("color: #757575; font-size: 12px;"));
    }
    for (int i = 0; i < m_lines.size(); ++i)
        m_lines[i]->setStyleSheet(step >= i + 2 ? QStringLiteral("background: #3279B6;") : QStringLiteral("background: #F2F2F2;"));
    // value() gives a null pointer for a step outside the list, which leaves the name part empty
    // instead of reading past the end. The label's text is filled in last, so a percent sign in it
    // cannot be taken for a placeholder.
    setAccessibleName(QStringLiteral("Step %1 of %2: %3").arg(step).arg(m_labels.size()).arg(m_labels.value(step - 1) ? m_labels[step - 1]->text() : QString()));
}

// The zone is an ordinary push button, so it can be reached and pressed from the keyboard; its
// click is passed on as pressed.
ImportDropZone::ImportDropZone(const QString &prompt, QWidget *parent) : QWidget(parent), m_prompt(prompt) {
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    m_button = new QPushButton();
    m_button->setObjectName(QStringLiteral("importDropZone"));
    m_button->setMinimumHeight(120);
    m_button->setIcon(MaterialIcons::icon(MaterialIcons::byName(QStringLiteral("cloud_upload")), import_wizard_frame_detail::kBlue, 40));
    m_button->setIconSize(QSize(40, 40));
    m_button->setStyleSheet(QStringLiteral("QPushButton { background: rgba(50,121,182,13); border: 2px solid #3279B6; border-radius: 10px;"
                                           " color: #1B4F7A; font-size: 15px; padding: 12px; }"
                                           "QPushButton:focus { border: 3px solid #1B4F7A; }"));
    connect(m_button, &QPushButton::clicked, this, &ImportDropZone::pressed);
    // As wide as the step, not as its file's name: a long name is shortened to it (showFile).
    m_button->setSizePolicy(QSizePolicy::Ignored, m_button->sizePolicy().verticalPolicy());
    l->addWidget(m_button);
    setFile(QString(), 0);
}

// An empty name means no file is chosen and brings the prompt back. Name and size are kept because
// the shown text is worked out again whenever the width changes.
void ImportDropZone::setFile(const QString &name, qint64 bytes) {
    m_name = name;
    m_bytes = bytes;
    m_button->setAccessibleName(name.isEmpty() ? m_prompt : QStringLiteral("Chosen file ") + name + QStringLiteral(", press to choose another"));
    showFile();
}

void ImportDropZone::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    showFile();
}

// showFile() shortens a name only while the button is visible, so a name set before the first
// showing has to be fitted here.
void ImportDropZone::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    showFile();
}

void ImportDropZone::showFile() {
    if (m_name.isEmpty()) {
        m_button->setText(m_prompt);
        m_button->setToolTip(QString());
        return;
    }
    // A name longer than the button (an export named with its account and period, no spaces) is
    // shortened in its middle, the whole name in the tool tip. Until laid out it is kept whole.
    QString shown = m_name;
    if (m_button->isVisible()) {
        m_button->ensurePolished();
        // A button 400 pixels wide leaves 400 - 40 - 48 = 312 for the name. The floor of 40 used
        // below keeps the width sensible when the button is very narrow. The style has to be
        // applied first, as it sets the font that is measured.
        const int room = m_button->width() - m_button->iconSize().width() - 48; // padding, border, icon gap
        shown = m_button->fontMetrics().elidedText(m_name, Qt::ElideMiddle, std::max(room, 40));
    }
    // This comparison must stay ahead of the doubling of "&" below; after it, a name containing
    // "&" would always differ and get a tool tip though nothing was cut.
    m_button->setToolTip(shown == m_name ? QString() : KitText::plainToolTip(m_name));
    // A button reads "&" as the mark of its shortcut key: "Jan & Feb.csv" showed as "Jan  Feb.csv"
    // with Alt+F choosing a file again.
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    m_button->setText(shown + QLatin1Char('\n') + ImportWizard::kilobytes(m_bytes));
}

// The panel starts hidden and appears with the first log that is not empty.
ImportErrorPanel::ImportErrorPanel(const QString &heading, QWidget *parent) : QWidget(parent) {
    using namespace import_wizard_frame_detail;
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    auto *head = new QHBoxLayout();
    head->addWidget(ImportWizard::text(heading, 15, kRed, true), 1);
    auto *all = new QPushButton(MaterialIcons::icon(MaterialIcons::byName(QStringLiteral("list")), kBlue), QStringLiteral("View All"));
    all->setObjectName(QStringLiteral("importViewAll"));
    all->setAccessibleName(QStringLiteral("View All"));
    all->setFlat(true);
    // The log is read when the button is pressed, so the dialog shows the latest list given to
    // setLog().
    connect(all, &QPushButton::clicked, this, [this] { ImportWizard::showErrorLog(m_log); });
    head->addWidget(all);
    col->addLayout(head);
    m_lines = new QWidget();
    m_lines->setObjectName(QStringLiteral("importErrorLines"));
    m_lines->setAttribute(Qt::WA_StyledBackground);
    m_lines->setStyleSheet(QStringLiteral("#importErrorLines { background: rgba(165,26,16,13); border: 1px solid #A51A10; border-radius: 8px; }"));
    m_lines->setMaximumHeight(200);
    new QVBoxLayout(m_lines);
    col->addWidget(m_lines);
    m_more = ImportWizard::text(QString(), 12, kGrey);
    col->addWidget(m_more);
    setVisible(false);
}

// Replaces the previous log rather than adding to it, and an empty one hides the whole panel. With
// 8 errors the panel shows five and "... and 3 more errors".
void ImportErrorPanel::setLog(const QStringList &log) {
    using namespace import_wizard_frame_detail;
    m_log = log;
    // The cast relies on the constructor having given this widget a QVBoxLayout; change both
    // together.
    auto *l = static_cast<QVBoxLayout *>(m_lines->layout());
    // Without clearing first, the rows of earlier logs would stay above the new ones.
    LayoutReset::clear(l);
    for (int i = 0; i < log.size() && i < 5; ++i) {
        auto *row = new QHBoxLayout();
        row->addWidget(MaterialIcons::label(MaterialIcons::errorOutline, 14, kRed), 0, Qt::AlignTop);
        auto *t = ImportWizard::text(log[i], 12, QColor(0x21, 0x21, 0x21));
        t->setObjectName(QStringLiteral("importErrorLine"));
        row->addWidget(t, 1);
        l->addLayout(row);
    }
    m_more->setText(log.size() > 5 ? QStringLiteral("... and %1 more errors").arg(log.size() - 5) : QString());
    m_more->setVisible(log.size() > 5);
    setVisible(!log.isEmpty());
}

// The parameters are taken by value because the coroutine is suspended while the dialog is open,
// and a reference to the caller's variable could be dead by the time it resumes. An empty result
// covers a missing picker, an error and no choice made; the first two also show a message, the
// last is silent.
QCoro::Task<std::optional<PickedFile>> ImportWizard::pickSpreadsheet(QString dialogTitle, QPointer<QObject> owner) {
    auto picker = Plugins::get<IFilePicker>();
    if (!picker) {
        snack(QStringLiteral("Error selecting file"), true);
        co_return std::nullopt;
    }
    QList<PickedFile> files;
    try {
        FilePickRequest request;
        request.allowedExtensions = {QStringLiteral("csv"), QStringLiteral("xlsx"), QStringLiteral("xls")};
        request.withData = false;
        request.dialogTitle = std::move(dialogTitle);
        files = co_await picker->pickFiles(std::move(request));
    } catch (const std::exception &) {
        // The page may have been destroyed while the dialog was open; the guarded pointer is then
        // null and no message appears for a page that is gone. The successful path makes no such
        // check, so the caller must see to its own lifetime after awaiting.
        if (owner)
            snack(QStringLiteral("Error selecting file"), true);
        co_return std::nullopt;
    }
    if (files.isEmpty())
        co_return std::nullopt;
    co_return files.first();
}

// Must run before begin(), end() or refresh(), which use the two widgets made here without
// checking them.
void ImportFileChooser::build(QVBoxLayout *step, const QString &prompt, const QString &statusObjectName) {
    drop = new ImportDropZone(prompt);
    step->addWidget(drop);
    status = ImportWizard::text(QString(), 13, import_wizard_frame_detail::kRed);
    status->setObjectName(statusObjectName);
    step->addWidget(status);
}

// Each read gets a new number. A caller can compare the one returned with generation after
// waiting: if a second file was chosen meanwhile, the first read holds 1 while generation is 2,
// and its answer can be dropped. The drop zone shows the new name only after refresh().
int ImportFileChooser::begin(const QString &path, qint64 bytes) {
    const int readingNumber = ++generation;
    name = QFileInfo(path).fileName();
    size = bytes;
    reading = true;
    status->setText(QStringLiteral("Reading ") + name + QStringLiteral("..."));
    return readingNumber;
}

// Clears the reading state without looking at generation, so a read that has been overtaken must
// not call it, or it would end the newer one. The text replaces "Reading ..." either way: an empty
// one clears the line, and one given with ok true stays on the page without a pop-up message.
void ImportFileChooser::end(const QString &error, bool ok) {
    reading = false;
    status->setText(error);
    if (!ok)
        ImportWizard::snack(error, true);
}

// Call after begin() or end(), which set the text but not its visibility. An empty status line is
// hidden so that it leaves no gap in the step.
void ImportFileChooser::refresh() {
    drop->setFile(name, size);
    status->setVisible(!status->text().isEmpty());
}
