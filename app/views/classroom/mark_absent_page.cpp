#include "views/classroom/mark_absent_page.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

#include "controllers/classroom/classroom_texts.h"
#include "controllers/classroom/mark_absent.h"
#include "controllers/learners/class_controller.h"
#include "controllers/learners/sa_sams_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "core/toaster.h"
#include "services/app_navigation.h"
#include "ui/navigator.h"
#include "utils/formatters.h"
#include "utils/gateway/sent_for.h"
#include "utils/top_snack_bar.h"
#include "views/classroom/classroom_ui.h"
#include "views/classroom/learner_photos.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_keyboard.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"

namespace mark_absent_page_detail {
using ClassroomTexts::tr;
const QColor kRed700 = QColor(0xD3, 0x2F, 0x2F);
// The dark deep orange: white read at 3.2:1 on the light one, the submit button's label with it.
const QColor kDeepOrange = QColor(0xBF, 0x36, 0x0C);

// The buttons' dates in the app's language, as their captions are ("Begin Datum 05 Mrt. 2026"):
// QDateTime::toString alone writes English month names.
QString shownDay(const QDateTime &d) { return QLocale().toString(d.date(), QStringLiteral("dd MMM yyyy")); }

// A record read without the key holds "" there: an empty full name is none.
QString nameOf(const LearnersModal &l) {
    if (!l.fullName.trimmed().isEmpty())
        return l.fullName;
    const QString joined = (l.name.trimmed() + QLatin1Char(' ') + l.surname.trimmed()).trimmed();
    return joined.isEmpty() ? l.toelatingsnommer.trimmed() : joined;
}

// The photo is asked for by the admission number, or by the id when the learner has none.
QString photoAddress(const LearnersModal &l) {
    const QString number = l.toelatingsnommer.trimmed();
    return LearnerPhotos::addressFor(number.isEmpty() ? l.id : number);
}

QLabel *avatar(const LearnersModal &l) {
    const QString first = l.name.trimmed().isEmpty() ? QStringLiteral("?") : Formatters::firstLetter(l.name.trimmed()).toUpper();
    auto *a = new QLabel(first);
    a->setFixedSize(40, 40);
    a->setAlignment(Qt::AlignCenter);
    a->setStyleSheet(QStringLiteral("QLabel{background:#E3ECF7;color:#1565C0;border-radius:20px;font-weight:600;font-size:16px;}"));
    return a;
}

// "Apply reason to all" acts only on a reason picked from its opened list. A step with the arrow
// keys or a typed letter would otherwise give every learner that reason at once, over the reasons
// picked one by one, while the box itself went back to its hint; those keys open the list
// instead, and the wheel scrolls the page.
class PickFromListOnly : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *box = qobject_cast<QComboBox *>(watched);
        if (!box)
            return false;
        if (event->type() == QEvent::Wheel) {
            event->ignore(); // on to the page
            return true;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            box->showPopup();
            return true;
        default:
            break;
        }
        const QString text = key->text();
        if (!text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace()) {
            box->showPopup();
            return true;
        }
        return false;
    }
};

QPushButton *dateButton(const QString &name, QWidget *owner) {
    auto *b = new QPushButton(owner);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setAutoDefault(true);
    b->setStyleSheet(QStringLiteral("QPushButton{background:#F5F5F5;border:1px solid #E0E0E0;border-radius:10px;padding:8px 12px;text-align:left;}"
                                    "QPushButton:focus{border:2px solid #3279B6;}"));
    return b;
}
} // namespace mark_absent_page_detail

MarkAbsentPage::MarkAbsentPage(QList<LearnersModal> learners, bool signOut, std::optional<QString> period,
                               std::optional<QString> day, std::shared_ptr<MarkAbsentForm::Picks> picks, QWidget *parent)
    : QWidget(parent), m_form(new MarkAbsentForm(std::move(learners), signOut, std::move(period), std::move(day), this)) {
    using namespace mark_absent_page_detail;
    m_form->keepPicksIn(std::move(picks));
    setObjectName(QStringLiteral("markAbsentPage"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#markAbsentPage{background:#FAFAFA;}"));
    const QColor accent = signOut ? kDeepOrange : kRed700;
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // App bar.
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("markAbsentBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral("#markAbsentBar{background:%1;} QLabel{color:white;}").arg(accent.name()));
    auto *barRow = new QHBoxLayout(bar);
    auto *back = new QToolButton;
    back->setObjectName(QStringLiteral("markAbsentBack"));
    MaterialIcons::setButtonIcon(back, MaterialIcons::arrowBack, Qt::white);
    back->setAccessibleName(QStringLiteral("Back"));
    back->setFocusPolicy(Qt::StrongFocus);
    back->setStyleSheet(QStringLiteral("QToolButton{color:white;background:transparent;border:none;font-size:20px;}"
                                       "QToolButton:focus{border:1px solid white;}"));
    connect(back, &QToolButton::clicked, this, [] { Navigator::instance().back(); });
    barRow->addWidget(back);
    m_title = ClassroomUi::label(m_form->title(), 16, Qt::white, 600);
    m_title->setObjectName(QStringLiteral("markAbsentTitle"));
    barRow->addWidget(m_title, 1);
    m_badge = new QLabel;
    m_badge->setObjectName(QStringLiteral("markAbsentBadge"));
    m_badge->setStyleSheet(QStringLiteral("QLabel{background:rgba(255,255,255,0.25);border-radius:10px;padding:2px 10px;}"));
    barRow->addWidget(m_badge);
    col->addWidget(bar);

    // Header: count and dates.
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("markAbsentHeader"));
    header->setAttribute(Qt::WA_StyledBackground, true);
    header->setStyleSheet(QStringLiteral("#markAbsentHeader{background:white;}"));
    auto *hl = new QVBoxLayout(header);
    m_selected = ClassroomUi::label(QString(), 13, QColor(0x42, 0x42, 0x42), 600);
    m_selected->setObjectName(QStringLiteral("markAbsentSelected"));
    hl->addWidget(m_selected);
    auto *dates = new QHBoxLayout;
    m_startButton = dateButton(QStringLiteral("startDateButton"), header);
    m_endButton = dateButton(QStringLiteral("endDateButton"), header);
    connect(m_startButton, &QPushButton::clicked, this, [this] { fireAndForget(pickDate(true), QStringLiteral("start date")); });
    connect(m_endButton, &QPushButton::clicked, this, [this] { fireAndForget(pickDate(false), QStringLiteral("end date")); });
    dates->addWidget(m_startButton, 1);
    dates->addWidget(ClassroomUi::label(QStringLiteral("→"), 14, QColor(0x75, 0x75, 0x75)));
    dates->addWidget(m_endButton, 1);
    hl->addLayout(dates);
    col->addWidget(header);

    // Quick apply.
    auto *apply = new QWidget;
    apply->setObjectName(QStringLiteral("markAbsentApply"));
    apply->setAttribute(Qt::WA_StyledBackground, true);
    apply->setStyleSheet(QStringLiteral("#markAbsentApply{background:#E3F2FD;}"));
    auto *al = new QHBoxLayout(apply);
    al->addWidget(ClassroomUi::label(QStringLiteral("⚡ Quick apply:"), 12, QColor(0x15, 0x65, 0xC0), 600));
    m_applyAll = new QComboBox;
    m_applyAll->setObjectName(QStringLiteral("applyReasonToAll"));
    m_applyAll->setAccessibleName(QStringLiteral("Apply reason to all"));
    m_applyAll->installEventFilter(new PickFromListOnly(m_applyAll));
    connect(m_applyAll, &QComboBox::activated, this, [this](int index) {
        const QString id = m_applyAll->itemData(index).toString();
        m_applyAll->setCurrentIndex(0); // the box never shows a chosen value
        if (index > 0)
            m_form->applyToAll(id);
    });
    al->addWidget(m_applyAll, 1);
    m_clearAll = new QToolButton;
    m_clearAll->setObjectName(QStringLiteral("clearAllReasons"));
    m_clearAll->setText(QStringLiteral("✕"));
    m_clearAll->setToolTip(QStringLiteral("Clear all"));
    m_clearAll->setAccessibleName(QStringLiteral("Clear all"));
    m_clearAll->setFocusPolicy(Qt::StrongFocus);
    connect(m_clearAll, &QToolButton::clicked, this, [this] { m_form->clearAll(); });
    al->addWidget(m_clearAll);
    col->addWidget(apply);

    // Reasons that could not be read are not "no reasons": the page says so and asks again.
    LoadFailedOptions failed;
    failed.form = LoadFailedOptions::Form::Inline;
    failed.objectName = QStringLiteral("absentReasonsFailed");
    failed.retryAccessibleName = QStringLiteral("Retry loading the absence reasons");
    failed.onRetry = [this] { fireAndForget(m_form->loadReasons(), QStringLiteral("absence reasons again")); };
    m_reasonsFailed = new LoadFailedView(QStringLiteral("Absence reasons could not be loaded"), failed);
    m_reasonsFailed->setVisible(false);
    col->addWidget(m_reasonsFailed);

    // Learners.
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("markAbsentList"));
    m_cards = new QVBoxLayout(list);
    m_cards->setSpacing(8);
    scroll->setWidget(list);
    col->addWidget(scroll, 1);

    // Submit.
    auto *footer = m_footer = new QWidget;
    footer->setObjectName(QStringLiteral("markAbsentFooter"));
    footer->setFocusPolicy(Qt::ClickFocus); // holds the keyboard while the submit button is off
    footer->setAttribute(Qt::WA_StyledBackground, true);
    footer->setStyleSheet(QStringLiteral("#markAbsentFooter{background:white;border-top:1px solid #E0E0E0;}"));
    auto *fl = new QHBoxLayout(footer);
    m_submit = ClassroomUi::button(QString(), QStringLiteral("markAbsentSubmit"), accent,
                                   [this] { fireAndForget(submit(), QStringLiteral("mark absent")); });
    m_submit->setMinimumHeight(48);
    fl->addWidget(m_submit);
    col->addWidget(footer);

    connect(m_form, &Notifier::changed, this, [this] { refresh(); });
    if (auto *s = Di::tryFind<SaSamsController>()) {
        connect(&s->absentReasons, &Notifier::changed, this, [this] { refresh(); });
        connect(&s->reasonsFailed, &Notifier::changed, this, [this] { refresh(); });
    }
    connect(&LearnerPhotos::instance(), &LearnerPhotos::settled, this, [this](const QString &address) { showPhotos(address); });
    rebuildCards();
    refresh();
    fireAndForget(m_form->loadReasons(), QStringLiteral("absence reasons"));
}

void MarkAbsentPage::fillReasonBox(QComboBox *box, const QString &placeholder, const QString &currentId) const {
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItem(placeholder, QString());
    int current = 0;
    for (const SasamsAbsentReasonsModel &r : m_form->reasons()) {
        box->addItem(r.reason, r.reasonId);
        if (current == 0 && !currentId.isNull() && r.reasonId == currentId)
            current = box->count() - 1;
    }
    box->setCurrentIndex(current);
}

void MarkAbsentPage::rebuildCards() {
    using namespace mark_absent_page_detail;
    LayoutReset::clear(m_cards);
    m_cardParts.clear();
    const QList<LearnersModal> learners = m_form->learnerList();
    for (int i = 0; i < learners.size(); ++i) {
        const LearnersModal l = learners[i];
        auto *frame = new QWidget;
        frame->setObjectName(QStringLiteral("absentCard%1").arg(i));
        frame->setAttribute(Qt::WA_StyledBackground, true);
        auto *row = new QHBoxLayout(frame);
        QLabel *face = avatar(l);
        face->setObjectName(QStringLiteral("absentAvatar%1").arg(i));
        row->addWidget(face);
        auto *names = new QVBoxLayout;
        QLabel *name = ClassroomUi::label(nameOf(l), 13, QColor(0x21, 0x21, 0x21), 600);
        name->setObjectName(QStringLiteral("absentName%1").arg(i));
        names->addWidget(name);
        // "None" stands for a record without a register class: nothing to show.
        if (!l.regKlas.trimmed().isEmpty() && l.regKlas != QLatin1String("None"))
            names->addWidget(ClassroomUi::label(l.regKlas, 11, QColor(0x75, 0x75, 0x75)));
        row->addLayout(names, 1);
        auto *check = ClassroomUi::label(QStringLiteral("✔"), 14, QColor(0x43, 0xA0, 0x47));
        row->addWidget(check);
        auto *box = new QComboBox;
        box->setObjectName(QStringLiteral("absentReason%1").arg(i));
        box->setAccessibleName(QStringLiteral("Reason for ") + nameOf(l));
        box->setFixedWidth(160);
        box->setEnabled(!l.id.isNull());
        const QString id = l.id;
        connect(box, &QComboBox::activated, this, [this, box, id](int index) {
            if (index > 0)
                m_form->assign(id, box->itemData(index).toString());
        });
        row->addWidget(box);
        m_cards->addWidget(frame);
        m_cardParts << Card{id, frame, check, box, face, photoAddress(l)};
    }
    m_cards->addStretch(1);
    QSet<QString> addresses;
    for (const Card &c : std::as_const(m_cardParts))
        addresses.insert(c.photoAddress);
    for (const QString &address : std::as_const(addresses))
        showPhotos(address);
    m_reasonCount = -1; // the boxes are filled by refresh()
}

// The round photo in place of the initial once it is at hand; until then, or when there is none,
// the initial stays.
void MarkAbsentPage::showPhotos(const QString &address) {
    if (address.isEmpty())
        return;
    const qreal dpr = devicePixelRatioF();
    QPixmap photo;
    for (const Card &c : std::as_const(m_cardParts)) {
        if (c.photoAddress != address || !c.avatar)
            continue;
        if (photo.isNull())
            photo = LearnerPhotos::instance().photo(address, c.avatar->width(), dpr);
        if (photo.isNull())
            return;
        photo.setDevicePixelRatio(dpr);
        c.avatar->setStyleSheet(QString());
        c.avatar->setText(QString());
        c.avatar->setPixmap(photo);
    }
}

void MarkAbsentPage::refresh() {
    using namespace mark_absent_page_detail;
    const int n = int(m_form->learnerList().size());
    if (n != m_cardParts.size())
        rebuildCards();
    const int assigned = m_form->assignedCount();
    m_badge->setText(MarkAbsentForm::badgeText(assigned, n));
    // Read out alone, "1 / 2" says nothing of what it counts.
    m_badge->setAccessibleName(QStringLiteral("Reasons picked: %1 of %2").arg(assigned).arg(n));
    m_badge->setVisible(assigned > 0);
    m_selected->setText(MarkAbsentForm::selectedText(n));
    const QString start = shownDay(m_form->startDate()), end = shownDay(m_form->endDate());
    m_startButton->setText(ClassroomTexts::tr("Start Date") + QStringLiteral("\n📅 ") + start);
    m_startButton->setAccessibleName(ClassroomTexts::tr("Start Date") + QStringLiteral(" ") + start);
    m_endButton->setText(ClassroomTexts::tr("End Date") + QStringLiteral("\n📅 ") + end);
    m_endButton->setAccessibleName(ClassroomTexts::tr("End Date") + QStringLiteral(" ") + end);
    const int reasons = int(m_form->reasons().size());
    if (reasons != m_reasonCount) {
        fillReasonBox(m_applyAll, QStringLiteral("Apply reason to all"), QString());
        m_reasonCount = reasons;
    }
    for (const Card &c : m_cardParts) {
        const std::optional<SasamsAbsentReasonsModel> r = m_form->reasonFor(c.learnerId);
        fillReasonBox(c.reason, QStringLiteral("Select reason"), r ? (r->reasonId.isNull() ? r->id : r->reasonId) : QString());
        c.check->setVisible(r.has_value());
        c.frame->setStyleSheet(r ? QStringLiteral("QWidget#%1{background:white;border:1.5px solid #66BB6A;border-radius:10px;}").arg(c.frame->objectName())
                                 : QStringLiteral("QWidget#%1{background:white;border:1px solid #E0E0E0;border-radius:10px;}").arg(c.frame->objectName()));
    }
    // "Clear all" pressed from the keyboard goes away with the reasons: the keyboard stays in the
    // quick-apply bar rather than moving on to the submit button, which the next Space would press.
    if (assigned == 0 && m_clearAll->hasFocus())
        m_applyAll->setFocus(Qt::OtherFocusReason);
    m_clearAll->setVisible(assigned > 0);
    auto *sasams = Di::tryFind<SaSamsController>();
    m_reasonsFailed->setVisible(reasons == 0 && sasams && sasams->reasonsFailed.get());
    // The submit button is off while the records go. Pressed from the keyboard, it would hand the
    // keyboard on to another control of the page, which the next Space or Enter would press; the
    // keyboard waits on the footer and is back on the button when it is on again.
    const bool submitting = m_form->submitting();
    if (submitting && m_submit->hasFocus()) {
        m_submitFocusWaits = true;
        m_footer->setFocus(Qt::OtherFocusReason);
    }
    m_submit->setEnabled(!submitting);
    if (!submitting && std::exchange(m_submitFocusWaits, false) && window()->focusWidget() == m_footer)
        m_submit->setFocus(Qt::OtherFocusReason);
    m_submit->setText(m_form->submitting() ? QStringLiteral("⏳") : MarkAbsentForm::buttonText(n));
    m_submit->setAccessibleName(MarkAbsentForm::buttonText(n));
}

QCoro::Task<> MarkAbsentPage::pickDate(bool start) {
    QPointer<MarkAbsentPage> alive(this);
    const QDate initial = (start ? m_form->startDate() : m_form->endDate()).date();
    const QDate first = m_form->firstPickable();
    const QDate last = m_form->lastPickable();
    const std::optional<QDate> picked = co_await KTextField::pickDate(first, initial, last);
    if (!alive || !picked)
        co_return;
    m_endButton->setAccessibleDescription(QString());
    if (start)
        m_form->pickStart(*picked);
    else
        m_form->pickEnd(*picked);
}

QCoro::Task<> MarkAbsentPage::submit() {
    QPointer<MarkAbsentPage> alive(this);
    const bool signOut = m_form->signOut();
    const SentFor sentFor = SentFor::now();
    const MarkAbsentForm::Outcome out = co_await m_form->submit();
    // Left with Back while the records went, the outcome is still told, but not to the next user
    // or over another school.
    if (!alive && !sentFor.stillHere())
        co_return;
    if (out.refused) {
        TopSnackBar::error(QStringLiteral("Error"), *out.refused);
        // The one refusal is an end date before the start: the end date takes the keyboard and
        // says why, until a date is picked.
        if (alive)
            KitKeyboard::toRefusedField(m_endButton, *out.refused);
        co_return;
    }
    if (!out.sent)
        co_return;
    if (!out.allRecorded()) {
        TopSnackBar::error(QStringLiteral("Error"), MarkAbsentForm::failureText(signOut, out.recorded, out.failed, out.noReply), 6000);
        co_return;
    }
    // Kept offline, the school does not have them yet: said so, not "Success".
    if (out.queued > 0)
        TopSnackBar::success(QStringLiteral("Saved offline"), MarkAbsentForm::savedOfflineText(signOut, out.recorded, out.queued));
    else // in the app's primary colour, white on the blue
        Toaster::post({.title = QStringLiteral("Success"), .message = MarkAbsentForm::successText(signOut, out.recorded),
                       .argb = 0xFF3279B6, .position = ToastRequest::Position::Top, .durationMs = 3000, .textArgb = 0xFFFFFFFF});
    if (!alive)
        co_return;
    // Back to the class page beneath, when there is one: the roll-call or scan page that handed
    // the learners over must not stay on the stack, or its Done would send everything again.
    // Only while this page is on top: a dialog or page opened over it meanwhile stays, with it.
    const QString classPage = QStringLiteral("/ClassManagementPage");
    Navigator &nav = Navigator::instance();
    if (nav.topWidget() != this)
        co_return;
    if (nav.hasPage(classPage)) {
        nav.backFrom(this);
        nav.backUntil(classPage);
        co_return;
    }
    fireAndForget(AppNavigation::offNamed(classPage), QStringLiteral("class page"));
}
