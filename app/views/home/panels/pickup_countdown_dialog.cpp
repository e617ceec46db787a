/*
 * Builds the countdown dialog out of fixed widgets and lets one PickupCountdown drive what changes
 * in them. The constructor lays out the labels, the bar and the Close button, then connects the
 * countdown and starts it. Each tick runs redraw, which reads the time, the colour and the hint
 * back from the countdown, so the dialog keeps no time of its own. Expiry puts a warning over the
 * dialog, and the warning's OK goes back through both. Escape leads to a yes/no question first,
 * while the Close button closes at once.
 */
#include "pickup_countdown_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include "controllers/home/pickup_countdown.h"
#include "core/async.h"
#include "ui/navigator.h"
#include "views/home/panels/panel_dialog_box.h"
#include "widgets/buttons/k_button.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"

namespace pickup_countdown_dialog_detail {
// Both colours are opaque: fromRgba reads its number as 0xAARRGGBB, so the leading ff is the
// alpha, and the three-number form has full alpha by default.
const QColor kBlue = QColor::fromRgba(0xff3279b6);
const QColor kRed = QColor(0xE5, 0x39, 0x35);

// A small decision dialog; resolves true for the positive answer.
QCoro::Task<bool> ask(QString title, QString text, QString no, QString yes) {
    // Made without a parent and handed to the navigator below. The buttons hold the box as a plain
    // pointer, which works because they are its children and cannot be tapped once it is gone.
    auto *box = new PanelDialogBox;
    box->setObjectName(QStringLiteral("closePickupTimer"));
    box->setAccessibleName(title);
    box->setFixedWidth(360);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(20, 20, 20, 16);
    auto *t = new QLabel(title, box);
    t->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    l->addWidget(t);
    auto *m = new QLabel(text, box);
    m->setWordWrap(true);
    l->addWidget(m);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    KButtonOptions n;
    n.color = Qt::transparent;
    n.textColor = kBlue;
    // Each button closes the box with its own answer as the result, and that result is what the
    // co_await at the end receives.
    n.onTap = [box] { Navigator::instance().backFrom(box, QVariant(false)); };
    auto *noButton = new KButton(no, n, box);
    noButton->setObjectName(QStringLiteral("closePickupTimerCancel"));
    noButton->setAccessibleName(no);
    row->addWidget(noButton);
    KButtonOptions y;
    y.onTap = [box] { Navigator::instance().backFrom(box, QVariant(true)); };
    auto *yesButton = new KButton(yes, y, box);
    yesButton->setObjectName(QStringLiteral("closePickupTimerClose"));
    yesButton->setAccessibleName(yes);
    row->addWidget(yesButton);
    l->addLayout(row);
    DialogOptions o;
    o.name = title;
    const QVariant answer = co_await Navigator::instance().showDialog(box, o);
    // A dialog closed without an answer gives an invalid variant, which counts as no, so leaving
    // the question some other way does not confirm it.
    co_return answer.isValid() && answer.toBool();
}
} // namespace pickup_countdown_dialog_detail

LearnerPickupCountdownDialog::LearnerPickupCountdownDialog(const QString &learnerName, const QStringList &learnerNames,
                                                           QWidget *parent)
    : QWidget(parent) {
    using namespace pickup_countdown_dialog_detail;
    setObjectName(QStringLiteral("pickupCountdownDialog"));
    setFixedWidth(400);
    // A plain QWidget subclass does not paint a style sheet background without this attribute. The
    // id selector in the sheet keeps the white and the rounding off the child widgets.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#pickupCountdownDialog { background: white; border-radius: 16px; }"));
    // A list of one is still a single call: with one entry the dialog shows learnerName and not
    // the entry, while with two or more it shows the list and learnerName goes unused.
    const bool many = learnerNames.size() > 1;
    setAccessibleName(many ? QStringLiteral("Learners Called for Pickup") : QStringLiteral("Learner Called for Pickup"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(24, 24, 24, 16);
    auto *icon = MaterialIcons::label(MaterialIcons::checkCircle, 48, QColor(0x43, 0xA0, 0x47), this);
    // The radius of 36 in the sheet is half of this fixed 72, which turns the tinted square into a
    // circle; the two change together.
    icon->setFixedSize(72, 72);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background: #E8F5E9; border-radius: 36px;"));
    l->addWidget(icon, 0, Qt::AlignHCenter);
    m_title = new QLabel(many ? QStringLiteral("Learners Called for Pickup") : QStringLiteral("Learner Called for Pickup"), this);
    m_title->setObjectName(QStringLiteral("pickupTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_title->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: bold; color: #3279b6;"));
    l->addWidget(m_title);
    if (many) {
        auto *names = new QFrame(this);
        names->setObjectName(QStringLiteral("pickupNames"));
        names->setStyleSheet(QStringLiteral("#pickupNames { background: #E3F2FD; border-radius: 8px; }"));
        auto *nl = new QVBoxLayout(names);
        for (const QString &n : learnerNames) {
            auto *row = new QHBoxLayout;
            row->addWidget(MaterialIcons::label(MaterialIcons::person, 18, kBlue, names));
            row->addWidget(KitText::plainLabel(n, names), 1);
            nl->addLayout(row);
        }
        // Many children would stand the dialog taller than the window, its Close below the edge:
        // the names scroll and the rest of the dialog keeps its height.
        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("pickupNamesScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        scroll->setFocusPolicy(Qt::NoFocus); // as the kit's scroll areas: out of the Tab order
        // The scroll area and its viewport paint nothing themselves, so the dialog's white shows
        // round the blue frame of names.
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        scroll->viewport()->setAutoFillBackground(false);
        // setWidget takes the frame over from the dialog: from here it belongs to the scroll area.
        scroll->setWidget(names);
        l->addWidget(scroll, 1);
    } else {
        auto *name = new QLabel(learnerName, this);
        name->setObjectName(QStringLiteral("pickupLearner"));
        // A label guesses by default whether its text is rich text; a name holding something like
        // <b> is shown as typed.
        name->setTextFormat(Qt::PlainText);
        name->setAlignment(Qt::AlignCenter);
        name->setStyleSheet(QStringLiteral("font-size: 18px;"));
        l->addWidget(name);
    }
    m_box = new QFrame(this);
    m_box->setObjectName(QStringLiteral("pickupTimeBox"));
    auto *bl = new QVBoxLayout(m_box);
    auto *caption = new QLabel(QStringLiteral("Time Remaining"), m_box);
    caption->setAlignment(Qt::AlignCenter);
    bl->addWidget(caption);
    m_time = new QLabel(m_box);
    m_time->setObjectName(QStringLiteral("pickupTime"));
    m_time->setAlignment(Qt::AlignCenter);
    // Digits of one width keep the time from shifting sideways as it counts down. The sheet redraw
    // puts on this label sets the colour alone, so the font chosen here stays.
    QFont tf = m_time->font();
    tf.setPixelSize(48);
    tf.setBold(true);
    tf.setStyleHint(QFont::Monospace);
    tf.setFamily(QStringLiteral("monospace"));
    m_time->setFont(tf);
    bl->addWidget(m_time);
    m_bar = new QProgressBar(m_box);
    m_bar->setObjectName(QStringLiteral("pickupProgress"));
    m_bar->setAccessibleName(QStringLiteral("Time Remaining"));
    // The bar works in seconds left, not in seconds gone: it is full at kSeconds and empties
    // towards 0, and redraw passes the remaining seconds in unscaled.
    m_bar->setRange(0, PickupCountdown::kSeconds);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(8);
    bl->addWidget(m_bar);
    l->addWidget(m_box);
    auto *hintRow = new QHBoxLayout;
    hintRow->addWidget(MaterialIcons::label(MaterialIcons::info, 18, Qt::gray, this));
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("pickupHint"));
    m_hint->setWordWrap(true);
    hintRow->addWidget(m_hint, 1);
    l->addLayout(hintRow);
    KButtonOptions close;
    close.onTap = [this] { closeDialog(); };
    auto *closeButton = new KButton(QStringLiteral("Close"), close, this);
    closeButton->setObjectName(QStringLiteral("pickupClose"));
    closeButton->setAccessibleName(QStringLiteral("Close"));
    l->addWidget(closeButton);

    // The countdown comes last because redraw writes to the time, bar, box and hint made above,
    // and it is connected before it starts so that no signal is missed. As a child of the dialog
    // it is destroyed with it.
    m_countdown = new PickupCountdown(this);
    connect(m_countdown, &PickupCountdown::ticked, this, &LearnerPickupCountdownDialog::redraw);
    connect(m_countdown, &PickupCountdown::expired, this, &LearnerPickupCountdownDialog::showTimeoutWarning);
    m_countdown->startCountdown();
    // The time and hint labels were created without text, so the first state is drawn here rather
    // than left to the first tick.
    redraw();
}

// This static show hides QWidget's own show() for this class: a call without a name does not
// compile on a LearnerPickupCountdownDialog. The dialog has no parent here and is passed to the
// navigator, and the caller does not wait for it to close.
void LearnerPickupCountdownDialog::show(const QString &learnerName, const QStringList &learnerNames) {
    auto *dialog = new LearnerPickupCountdownDialog(learnerName, learnerNames);
    DialogOptions o;
    // With the navigator's own Escape closing turned off, the key is left for keyPressEvent, which
    // asks before it closes anything.
    o.dismissible = false;
    o.escapeCloses = false;
    o.name = dialog->accessibleName();
    fireAndForget(Navigator::instance().showDialog(dialog, o), QStringLiteral("Pickup countdown"));
}

QString LearnerPickupCountdownDialog::titleText() const { return m_title->text(); }
QString LearnerPickupCountdownDialog::timeText() const { return m_time->text(); }
QString LearnerPickupCountdownDialog::hintText() const { return m_hint->text(); }
bool LearnerPickupCountdownDialog::showsLastMinute() const { return m_countdown->isLastMinute(); }

// Repaints everything that depends on the time left; safe to repeat, since it sets values and adds
// no widgets. One test, isLastMinute, switches the digits, the bar and the box together, so they
// cannot disagree about the colour.
void LearnerPickupCountdownDialog::redraw() {
    using namespace pickup_countdown_dialog_detail;
    const bool last = m_countdown->isLastMinute();
    const QColor c = last ? kRed : kBlue;
    m_time->setText(m_countdown->timeText());
    m_time->setStyleSheet(QStringLiteral("color: %1;").arg(c.name()));
    m_bar->setValue(m_countdown->remainingSeconds());
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { background: #EEEEEE; border: none; border-radius: 4px; }"
                                        "QProgressBar::chunk { background: %1; border-radius: 4px; }")
                             .arg(c.name()));
    // The id selector matters: QLabel is itself a QFrame, so a sheet written for QFrame would draw
    // the border round the caption and the time as well.
    m_box->setStyleSheet(QStringLiteral("#pickupTimeBox { background: %1; border: 2px solid %2; border-radius: 12px; }")
                             .arg(last ? QStringLiteral("#FFEBEE") : QStringLiteral("#E3F2FD"), c.name()));
    m_hint->setText(m_countdown->hint());
}

void LearnerPickupCountdownDialog::closeDialog() {
    // Stopped before the dialog goes, so that no later tick or expiry can open the warning for a
    // dialog the parent has already closed.
    m_countdown->stop();
    Navigator::instance().backFrom(this);
}

void LearnerPickupCountdownDialog::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        askToClose();
        return;
    }
    QWidget::keyPressEvent(e);
}

void LearnerPickupCountdownDialog::askToClose() {
    // The question may stay open longer than this dialog lives, so the dialog is followed by a
    // QPointer. It is passed as a parameter and not captured: the lambda object is gone after this
    // statement, while a parameter is kept in the coroutine's own frame.
    QPointer<LearnerPickupCountdownDialog> self(this);
    fireAndForget([](QPointer<LearnerPickupCountdownDialog> dialog) -> QCoro::Task<> {
        const bool close = co_await pickup_countdown_dialog_detail::ask(
            QStringLiteral("Close Pickup Timer?"),
            QStringLiteral("The countdown will continue in the background, but you won't see the timer."),
            QStringLiteral("Cancel"), QStringLiteral("Close"));
        if (close && dialog)
            dialog->closeDialog();
    }(self),
                  QStringLiteral("Close Pickup Timer?"));
}

// Runs on the countdown's expired signal. It redraws first, so that the dialog beneath the warning
// shows the countdown's final state.
void LearnerPickupCountdownDialog::showTimeoutWarning() {
    redraw();
    // The flag is set once and not cleared, so one dialog shows at most one warning even if expiry
    // is signalled again.
    if (m_warningOpen)
        return;
    m_warningOpen = true;
    auto *box = new PanelDialogBox;
    box->setObjectName(QStringLiteral("pickupExpired"));
    box->setAccessibleName(QStringLiteral("Pickup Time Expired"));
    box->setFixedWidth(380);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(20, 20, 20, 16);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(MaterialIcons::label(MaterialIcons::warning, 24, QColor(0xFB, 0x8C, 0x00), box));
    auto *title = new QLabel(QStringLiteral("Pickup Time Expired"), box);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    titleRow->addWidget(title, 1);
    l->addLayout(titleRow);
    auto *first = new QLabel(QStringLiteral("10 minutes have passed since calling the learner for pickup."), box);
    first->setWordWrap(true);
    l->addWidget(first);
    auto *reset = new QLabel(QStringLiteral("The learner call status has been automatically reset."), box);
    reset->setWordWrap(true);
    reset->setStyleSheet(QStringLiteral("background: #FFF3E0; border: 1px solid #FFB74D; border-radius: 6px; padding: 8px;"));
    l->addWidget(reset);
    auto *again = new QLabel(QStringLiteral("If you still need to pick up the learner, please call them again."), box);
    again->setWordWrap(true);
    l->addWidget(again);
    // The countdown dialog may be gone by the time OK is tapped, so the handler checks it before
    // the second step back.
    QPointer<LearnerPickupCountdownDialog> self(this);
    KButtonOptions ok;
    ok.onTap = [box, self] {
        // Two steps back: the warning, then the countdown, each only while it is the top entry.
        Navigator::instance().backFrom(box);
        if (self)
            Navigator::instance().backFrom(self.data());
    };
    auto *okButton = new KButton(QStringLiteral("OK"), ok, box);
    okButton->setObjectName(QStringLiteral("pickupExpiredOk"));
    okButton->setAccessibleName(QStringLiteral("OK"));
    l->addWidget(okButton);
    DialogOptions o;
    // Neither a click beside the warning nor Escape closes it, because either would skip OK's
    // second step and leave the expired countdown standing.
    o.dismissible = false;
    o.escapeCloses = false;
    o.name = QStringLiteral("Pickup Time Expired");
    fireAndForget(Navigator::instance().showDialog(box, o), QStringLiteral("Pickup Time Expired"));
}
