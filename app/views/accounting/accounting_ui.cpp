/*
 * Builds the widgets and dialog behaviour that the accounting pages share. A form dialog is
 * assembled in steps: formColumn lays out the dialog and returns the column for its rows,
 * addFormActions finds the way back out to put the buttons below the scrolling part, showForm
 * shows it, and sendFormWrite waits for the write and decides whether the dialog closes. The
 * functions near the end keep pages and dialogs from mixing two schools' data. They compare a
 * count or flag taken at the call with its later state, so they have to be called before the
 * change they are meant to notice.
 */
#include "views/accounting/accounting_ui.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <memory>

#include "controllers/accounting/shared_controller.h"
#include "controllers/channels/channel_controller.h"
#include "core/di.h"
#include "core/toaster.h"
#include "ui/after_frame.h"
#include "utils/gateway/sent_for.h"
#include "utils/http_service.h"
#include "widgets/calendar/k_date_pickers.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_modal.h"

namespace AccountingUi {
QLabel *text(const QString &s, qreal size, int weight, const QColor &color) {
    auto *l = new QLabel(s);
    KTextStyle st;
    st.size = size;
    st.weight = weight;
    st.color = color;
    st.applyTo(l);
    // Without a fixed format QLabel guesses, and a name holding something like "<b>" would be
    // drawn as markup instead of as typed.
    l->setTextFormat(Qt::PlainText);
    return l;
}

QLabel *icon(char16_t codepoint, int size, const QColor &color) {
    auto *l = new QLabel(MaterialIcons::glyph(codepoint));
    l->setFont(MaterialIcons::font(size));
    // palette() hands out a read-only reference, so the colour is changed in a copy and the copy
    // is set back.
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// Names the frame first and then uses that name in the style's selector. QLabel is itself a
// QFrame, so a bare "QFrame" rule would draw the border around each text inside the card as well.
// The name therefore has to be one a style sheet selector can hold, without spaces for instance.
// The layout makes the frame the parent of the content.
QWidget *card(QWidget *content, const QString &objectName) {
    auto *frame = new QFrame();
    frame->setObjectName(objectName.isEmpty() ? QStringLiteral("accountingCard") : objectName);
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border: 1px solid #E0E0E0; border-radius: 10px; }")
                             .arg(frame->objectName()));
    auto *l = new QVBoxLayout(frame);
    l->setContentsMargins(16, 16, 16, 16);
    l->addWidget(content);
    return frame;
}

QString outlinedButtonCss() {
    // The seven colours fill %1 to %7 in the order given: text, outline, hover, pressed, then the
    // disabled background, text and outline.
    return QStringLiteral("QPushButton { background: white; color: %1; border: 2px solid %2; border-radius: 10px;"
                          " padding: 6px 14px; font-size: 14px; font-weight: 600; }"
                          "QPushButton:hover { background: %3; }"
                          "QPushButton:pressed { background: %4; }"
                          "QPushButton:disabled { background: %5; color: %6; border-color: %7; }")
        .arg(KitColors::primaryText.name(), KitColors::primary.name(), KitColors::css(KitColors::withAlpha(KitColors::primary, 0.06)),
             KitColors::lightBlue.name(), KitColors::greyBox.name(), KitColors::grey600.name(), KitColors::grey300.name());
}

QPushButton *textButton(const QString &label, char16_t iconCode, std::function<void()> onPress,
                        const QString &objectName) {
    Q_UNUSED(iconCode); // the icon font is not the button's: the label alone reads clearly
    auto *b = new QPushButton(KitKeyboard::shownAsWritten(label));
    b->setObjectName(objectName);
    b->setAccessibleName(label);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(true);
    // The kit's outlined button (white, a 2-px brand-blue outline, round corners, the label in
    // semi-bold brand blue) rather than the system's grey push button. A caller's own style sheet
    // (a filled Generate, a chip) replaces this one.
    b->setStyleSheet(outlinedButtonCss());
    // The button is the connection's context and the handler is moved into the connection, so it
    // lives as long as the button does. An empty handler leaves a button that does nothing when
    // pressed.
    QObject::connect(b, &QPushButton::clicked, b, [f = std::move(onPress)] {
        if (f)
            f();
    });
    return b;
}

void styleChip(QPushButton *chip, bool on, const QColor &tint) {
    chip->setFixedHeight(28);
    // The last number is the alpha out of 255, so 51 is a 20% tint. kPrimary (0xFF3279B6) gives
    // rgba(50,121,182,51) when chosen.
    const QString fill = on ? QStringLiteral("rgba(%1,%2,%3,51)").arg(tint.red()).arg(tint.green()).arg(tint.blue()) : QStringLiteral("white");
    chip->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #BDBDBD; border-radius: 13px; padding: 0 12px; background: %1; color: #212121; }")
                            .arg(fill));
}

void snack(const QString &message, quint32 argb, int durationMs) {
    Toaster::post({QString(), message, argb, ToastRequest::Position::Bottom, durationMs});
}

QWidget *busy() {
    auto *w = new QWidget();
    auto *l = new QVBoxLayout(w);
    l->addStretch();
    l->addWidget(new LoadingIndicator(36), 0, Qt::AlignCenter);
    l->addStretch();
    w->setObjectName(QStringLiteral("accountingBusy"));
    return w;
}

QColor readableOn(quint32 accent, const QString &tint) {
    // fromRgba reads the alpha from the top byte of the accent, which the 0xFF constants set to
    // opaque.
    return KitColors::darkenedToRead(QColor::fromRgba(accent), QColor(tint));
}

QWidget *choicesFailed(const QString &message, const QString &stem, const QString &retryName, std::function<void()> retry) {
    // The stem is joined to both object names: "bankGlAccounts" gives "bankGlAccountsFailed" and
    // "bankGlAccountsRetry".
    return new LoadFailedView(message, {.form = LoadFailedOptions::Form::Inline, .button = LoadFailedOptions::Button::Plain,
                                        .objectName = stem + QStringLiteral("Failed"), .retryName = stem + QStringLiteral("Retry"),
                                        .retryAccessibleName = retryName, .onRetry = std::move(retry)});
}
namespace accounting_ui_detail {
// A scroll area that asks its dialog for the form's whole size but accepts far less height, so the
// form scrolls only when the window is too small. It is also the mark addFormActions looks for
// when it climbs from the rows to the dialog, so a plain QScrollArea in its place would put the
// buttons among the scrolling rows.
class FormScroll : public QScrollArea {
public:
    explicit FormScroll(QSize preferred) : m_preferred(preferred) {}
    // setWidget takes ownership of the form and switches its background filling on, which is why
    // the filling is turned off after that call and not before.
    void take(QWidget *form) {
        setWidget(form);
        form->setAutoFillBackground(false); // the dialog's white shows through
        form->installEventFilter(this);
    }
    // A form that grows (a field's message shown, a row revealed) asks the dialog for room again.
    bool eventFilter(QObject *watched, QEvent *event) override {
        // A LayoutRequest reaches the form when its own layout has changed. updateGeometry then
        // tells the dialog's layout that the hint below is out of date.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        // The base class filters the same widget's events to keep its scrolling in step, so the
        // event is passed on in either case.
        return QScrollArea::eventFilter(watched, event);
    }
    // A valid preferred size wins. Otherwise the form's own hint is used, raised to its minimum,
    // because QScrollArea's hint is capped by the font size and a long form would open already
    // scrolling.
    QSize sizeHint() const override {
        if (m_preferred.isValid())
            return m_preferred;
        const QWidget *w = widget();
        return w ? w->sizeHint().expandedTo(w->minimumSizeHint()) : QScrollArea::sizeHint();
    }
    // The width leaves room for the vertical bar, since the horizontal one is off and a narrower
    // area would cut the form's right edge. With a form at least 400 wide and a bar of 15 the
    // answer is 415, or 380 if the preferred width is 380. The height of 160 is what lets the form
    // shrink and scroll.
    QSize minimumSizeHint() const override {
        const QWidget *w = widget();
        const int width = w ? w->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width() : 0;
        return {m_preferred.isValid() ? qMin(width, m_preferred.width()) : width, 160};
    }

private:
    QSize m_preferred;
};
} // namespace accounting_ui_detail

// An invalid size, which a default QSize is, means that the form's own size is used.
QWidget *formScroll(QWidget *form, QSize preferred) {
    auto *scroll = new accounting_ui_detail::FormScroll(preferred);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->take(form);
    return scroll;
}

// Returns the inner column that scrolls, not the dialog's outer one, so rows the caller adds land
// above the action row. The dialog must not have a layout yet, as the outer column is installed on
// it here.
QVBoxLayout *formColumn(QWidget *dialog, const QString &objectName, int minWidth, int spacing) {
    dialog->setObjectName(objectName);
    dialog->setAttribute(Qt::WA_StyledBackground);
    // The selector is the dialog's run-time class name, which keeps the white off its child
    // controls. Called from a constructor, metaObject() gives the class being constructed, so the
    // call belongs in the constructor of the dialog's own class.
    dialog->setStyleSheet(QString::fromLatin1(dialog->metaObject()->className()) + QStringLiteral(" { background: white; }"));
    dialog->setMinimumWidth(minWidth);
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->setSpacing(spacing);
    // The rows scroll above the action row in a window too small for them all.
    auto *rows = new QWidget();
    auto *l = new QVBoxLayout(rows);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    outer->addWidget(formScroll(rows), 1);
    return l;
}

// Climbs from the rows widget through the scroll area's viewport to the FormScroll, then adds the
// buttons to the layout of the FormScroll's parent, the dialog. A form that is in no FormScroll
// gets the buttons as its own last row.
void addFormActions(QVBoxLayout *form, QWidget *cancel, QWidget *submit) {
    auto *row = new QHBoxLayout();
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(submit);
    // Below the form's scroll area, in the dialog's own column.
    for (QWidget *w = form->parentWidget(); w; w = w->parentWidget())
        if (dynamic_cast<accounting_ui_detail::FormScroll *>(w) && w->parentWidget() && w->parentWidget()->layout()) {
            // The cast holds because formColumn lays the dialog out with a QVBoxLayout. A
            // FormScroll put into another kind of layout must not reach this line.
            static_cast<QVBoxLayout *>(w->parentWidget()->layout())->addLayout(row);
            return;
        }
    form->addLayout(row);
}

// The texts are taken by value because the coroutine still needs them after the caller has gone
// on. A QCoro task starts when it is created, so the write is already under way on entry and this
// function only waits for its answer.
QCoro::Task<> sendFormWrite(QWidget *dialog, QCoro::Task<AccountingReplies::WriteAnswer> write, QString doneText,
                            QString failedText, QString unknownText) {
    // The dialog can be destroyed during the wait, so nothing after the co_await touches it before
    // this pointer is checked.
    QPointer<QWidget> alive(dialog);
    KitModal::setBusy(dialog, true);
    // Has to be taken before the wait: a watch begun afterwards would miss a switch that happened
    // while the write was out.
    const std::function<bool()> schoolLeft = schoolLeftSince(dialog);
    const AccountingReplies::WriteAnswer answer = co_await std::move(write);
    if (!alive)
        co_return;
    KitModal::setBusy(dialog, false);
    // An unknown outcome is told apart from a refusal, because only a refused write can be sent
    // again without the risk of doing it twice.
    if (answer.ok) {
        KitModal::close(dialog, true);
        snack(doneText, kGreen, 4000);
    } else if (answer.outcomeUnknown) {
        KitModal::close(dialog, false);
        snack(unknownText, kRed, 8000);
    } else {
        // Refused after another school was selected: the input is the last school's, and sent
        // again it would be written for the school selected now.
        if (schoolLeft())
            KitModal::close(dialog, false);
        // The message is shown whether or not the dialog was closed just above, and it stays twice
        // as long when the answer says offline.
        snack(answer.failedText(failedText), kRed, answer.offline() ? 8000 : 4000);
    }
}

QCoro::Task<> showForm(QWidget *dialog) {
    KitModal::Options o;
    o.maxWidth = 560;
    o.escapeCloses = true;
    co_await KitModal::show(dialog, o);
}

QWidget *dialog(QWidget *title, QWidget *body, QList<QWidget *> actions, int width) {
    auto *w = new QWidget();
    w->setAttribute(Qt::WA_StyledBackground);
    // White for the dialog and its controls; a text takes the ground it lies on (a grey card).
    w->setStyleSheet(QStringLiteral("* { background: white; } QLabel { background: transparent; }"));
    // The asked width is capped at 900, so a wider request cannot force a larger minimum on the
    // window.
    w->setMinimumWidth(qMin(width, 900));
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(24, 20, 24, 16);
    l->setSpacing(16);
    l->addWidget(title);
    l->addWidget(body, 1);
    auto *row = new QHBoxLayout();
    row->addStretch();
    for (QWidget *a : actions)
        row->addWidget(a);
    l->addLayout(row);
    return w;
}

// The starting day is pulled into the range first: with 2024-01-01 to 2024-12-31, an initial day
// of 2025-03-05 opens at 2024-12-31. first must not be after last.
QCoro::Task<std::optional<QDate>> pickDate(QDate first, QDate initial, QDate last) {
    KDayDialogNames names;
    names.calendar = QStringLiteral("accountingDatePicker");
    names.calendarAccessible = QStringLiteral("Date");
    names.ok = QStringLiteral("accountingDatePickerOk");
    return KDatePickers::pickDay(first, qBound(first, initial, last), last, std::move(names));
}

QPushButton *dateButton(const QString &accessibleName, const QString &objectName) {
    auto *b = new QPushButton();
    b->setObjectName(objectName);
    b->setAccessibleName(accessibleName);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setAutoDefault(true);
    b->setMinimumWidth(180);
    b->setIcon(MaterialIcons::icon(0xe935, QColor(kMuted), 18)); // calendar_today
    b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 8px 12px; border: 1px solid #BDBDBD;"
                                    " border-radius: 6px; background: white; }"));
    return b;
}

void showDate(QPushButton *button, const std::optional<QDate> &date, const QString &none) {
    // The text carries the date; the tool tip names the field.
    button->setText(date ? date->toString(QStringLiteral("yyyy-MM-dd")) : none);
    button->setToolTip(button->accessibleName());
}

QWidget *labelled(const QString &name, QWidget *field) {
    auto *w = new QWidget();
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    QLabel *label = text(name.isEmpty() ? QStringLiteral("X") : name, 12, 500, QColor(kMuted)); // reads on the page as on a card
    // The "X" only serves to measure one line of this font. The height is fixed before the text is
    // cleared, as it could not be measured from an empty label.
    if (name.isEmpty()) {
        label->setFixedHeight(label->sizeHint().height());
        label->clear();
    }
    l->addWidget(label);
    l->addWidget(field);
    return w;
}

void setPagerButtons(QPushButton *first, QPushButton *previous, QPushButton *next, QPushButton *last, bool before, bool after) {
    // Each entry holds a button, whether it is on, and the button that takes the keyboard over. On
    // the first of several pages before is false and after is true, so First and Previous go off
    // and hand over to Next.
    KitKeyboard::setSwitches({{first, before, next}, {previous, before, next}, {next, after, previous}, {last, after, previous}});
}

void onSchoolForgotten(QWidget *page, AccountingSharedController *controller, std::function<void()> forgotten,
                       std::function<void()> reload) {
    if (!page || !controller)
        return;
    // The count is kept because the controller's changed signal can come for other reasons. If it
    // is 2 at the call, a signal that still finds 2 is ignored, and one that finds 3 runs the
    // handlers once and stores 3. It is shared so that the stored value lasts between signals.
    auto forgets = std::make_shared<quint64>(controller->schoolForgets());
    QPointer<QWidget> self(page);
    QPointer<AccountingSharedController> c(controller);
    QObject::connect(controller, &Notifier::changed, page, [self, c, forgets, forgotten, reload] {
        if (!self || !c || c->schoolForgets() == *forgets)
            return;
        *forgets = c->schoolForgets();
        // The new count is stored before this handler runs, so a changed signal raised from inside
        // it does not start the handlers again.
        if (forgotten)
            forgotten();
        // The page can go away before the next frame, hence the second check. After a sign-out the
        // session token is empty and nothing is reloaded.
        afterFrame(self, [self, reload] {
            if (self && reload && !HttpService::instance().sessionToken().isEmpty())
                reload();
        });
    });
}

// loading and failed are kept by address long after this call returns, so they must be members of
// the page or live at least as long, never locals of the caller.
void reloadAtSchoolSwitch(QWidget *page, AccountingSharedController *controller, bool &loading, bool &failed,
                          std::function<void()> redraw, std::function<void()> reload) {
    QPointer<QWidget> self(page);
    bool *busy = &loading; // the page's own flags: used only while it exists
    bool *lost = &failed;
    onSchoolForgotten(page, controller, [self, busy, lost, redraw = std::move(redraw)] {
        if (!self)
            return;
        *busy = true;
        *lost = false;
        if (redraw)
            redraw();
    }, [self, reload = std::move(reload)] {
        if (self && reload)
            reload();
    });
}

// The flag is shared between the watcher and the returned function, so the answer can still be
// asked for after the owner is gone, though a switch after that no longer sets it. Once set it
// stays set: going back to the first school still counts as having left.
std::function<bool()> schoolLeftSince(QObject *owner) {
    auto switched = std::make_shared<bool>(false);
    ChannelController::onSchoolChanged(owner, [switched] { *switched = true; });
    // SentFor::now() runs here, when the function is made, and not each time it is asked.
    return [switched, sent = SentFor::now()] { return *switched || !sent.unchanged(); };
}

void closeAtSchoolSwitch(QWidget *dialog, std::function<bool()> saving) {
    QPointer<QWidget> self(dialog);
    ChannelController::onSchoolChanged(dialog, [self, saving = std::move(saving)] {
        // An empty saving counts as no write being out, so the dialog closes.
        if (self && !(saving && saving()))
            KitModal::close(self);
    });
}
} // namespace AccountingUi
