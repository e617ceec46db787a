#include "missing_assignments_dialog.h"

#include <QApplication>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "controllers/identity/user_controller.h"
#include "core/di.h"
#include "core/toaster.h"
#include "models/dashboard/section_values.h"
#include "models/marks/mark_rules.h"
#include "services/dashboard/dashboard_service.h"
#include "services/marks/marks_service.h"
#include "utils/gateway/sent_for.h"
#include "core/async.h"
#include "views/dashboard/dashboard_parts.h"
#include "widgets/buttons/k_button.h"
#include "widgets/style/app_style.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_modal.h"
#include "widgets/dialogs/wait_dialog.h"
#include "widgets/style/material_icons.h"
#include "widgets/toasts/snackbar_utils.h"
#include "widgets/utils/unsaved_input.h"

namespace missing_assignments_dialog_detail {
void note(const QString &message) { Toaster::post({QString(), message, 0xFF323232u, ToastRequest::Position::Bottom, 3000}); }
QString termKey(const Json &a) {
    const Json &t = SectionValues::at(a, "term");
    return t.is_null() ? QStringLiteral("1") : SectionValues::text(t, QStringLiteral("1"));
}
double highest(const Json &a) {
    const Json &s = SectionValues::at(a, "criterion_score");
    return s.is_null() ? 100.0 : SectionValues::real(s);
}
// A task sent without its id: a mark for it would be filed under the criterion "null", and every
// such task shared one field, so a mark typed for one went to all of them.
bool keyed(const QString &criterionKey) {
    const QString k = criterionKey.trimmed();
    return !k.isEmpty() && k != QLatin1String("null");
}
std::optional<double> markOf(const QString &trimmed) {
    bool ok = false;
    const double v = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}
} // namespace missing_assignments_dialog_detail

QString MissingAssignmentsDialog::criterionKey(const Json &assignment) {
    return SectionValues::textAt(assignment, "criterion_id", QStringLiteral("null"));
}

MissingAssignmentsDialog::MissingAssignmentsDialog(Json learner, Json assignments, std::function<void()> onSaved, QWidget *parent)
    : QWidget(parent), m_learner(std::move(learner)), m_assignments(std::move(assignments)), m_onSaved(std::move(onSaved)),
      m_openedFor(SentFor::now()) {
    using namespace missing_assignments_dialog_detail;
    using SectionValues::textAt;
    setObjectName(QStringLiteral("missingAssignmentsDialog"));
    DashboardParts::fitDialog(this, QSize(600, 620));
    auto *column = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    head->addWidget(MaterialIcons::label(DashboardParts::icon("edit"), 24, QColor(0xF57C00), this));
    auto *titles = new QVBoxLayout;
    titles->addWidget(DashboardParts::text(QStringLiteral("Input Missing Marks"), this, QStringLiteral("font-weight: 700; font-size: 17px;")));
    titles->addWidget(DashboardParts::text(textAt(m_learner, "full_name", QStringLiteral("Unknown")) + QStringLiteral(" (Grade ") +
                                               textAt(m_learner, "grade", QStringLiteral("?")) + QStringLiteral(") • ") +
                                               QString::number(qint64(m_assignments.size())) + QStringLiteral(" missing assignments"),
                                           this, QStringLiteral("color: %1;").arg(KitColors::mutedText.name()), QStringLiteral("missingSubtitle")));
    head->addLayout(titles, 1);
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("missingClose"));
    m_close->setIcon(MaterialIcons::icon(MaterialIcons::close, QColor(0x616161)));
    m_close->setFlat(true);
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    connect(m_close, &QPushButton::clicked, this, [this] { KitModal::closeFromIcon(this); });
    head->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(head);
    column->addWidget(DashboardParts::text(QStringLiteral("Enter marks for missing assignments. Leave blank to skip."), this,
                                           QStringLiteral("background: #E3F2FD; color: #1565C0; border-radius: 6px; padding: 6px;")));

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    auto *rows = new QVBoxLayout(body);
    for (const Json &a : m_assignments) {
        const QString key = criterionKey(a);
        const QString outOf = SectionValues::text(SectionValues::at(a, "criterion_score"), QStringLiteral("100"));
        QFrame *card = DashboardParts::card(body, QStringLiteral("assignmentCard"));
        auto *h = new QHBoxLayout;
        DashboardParts::column(card)->addLayout(h);
        auto *texts = new QVBoxLayout;
        texts->addWidget(DashboardParts::text(textAt(a, "subject_name", QStringLiteral("Unknown Subject")), card,
                                              QStringLiteral("font-weight: 700;")));
        texts->addWidget(DashboardParts::text(textAt(a, "description", QStringLiteral("Unknown Assignment")), card));
        auto *chips = new QHBoxLayout;
        chips->addWidget(DashboardParts::badge(QStringLiteral("Term ") + textAt(a, "term", QStringLiteral("?")), QColor(0xE3F2FD),
                                               QColor(0x1565C0), card));
        chips->addWidget(DashboardParts::text(QStringLiteral("Out of ") + outOf, card, QStringLiteral("color: %1;").arg(KitColors::mutedText.name())));
        chips->addStretch();
        texts->addLayout(chips);
        h->addLayout(texts, 1);
        auto *fieldBox = new QVBoxLayout;
        auto *fieldRow = new QHBoxLayout;
        auto *edit = new QLineEdit(card);
        edit->setObjectName(QStringLiteral("markField"));
        edit->setProperty("criterion", key);
        edit->setPlaceholderText(QStringLiteral("0"));
        edit->setAccessibleName(QStringLiteral("Mark for ") + textAt(a, "subject_name", QStringLiteral("Unknown Subject")) +
                                QStringLiteral(": ") + textAt(a, "description", QStringLiteral("Unknown Assignment")) +
                                QStringLiteral(", Term ") + textAt(a, "term", QStringLiteral("?")) + QStringLiteral(", out of ") + outOf);
        edit->setToolTip(QStringLiteral("Mark"));
        edit->setFixedWidth(80);
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        const Json &current = SectionValues::at(a, "current_mark");
        if (!current.is_null())
            edit->setText(SectionValues::text(current, QString()));
        fieldRow->addWidget(DashboardParts::text(QStringLiteral("Mark"), card, QStringLiteral("color: %1; font-size: 11px;").arg(KitColors::mutedText.name())));
        fieldRow->addWidget(edit);
        fieldRow->addWidget(DashboardParts::text(QStringLiteral("/") + outOf, card, QStringLiteral("color: %1;").arg(KitColors::mutedText.name())));
        fieldBox->addLayout(fieldRow);
        auto *error = DashboardParts::text(QString(), card, QStringLiteral("color: #D32F2F; font-size: 11px;"), QStringLiteral("markError"));
        error->hide();
        fieldBox->addWidget(error);
        h->addLayout(fieldBox);
        if (!keyed(key)) {
            const QString why = QStringLiteral("This task came without its id: its mark cannot be saved here");
            edit->setEnabled(false);
            edit->setAccessibleDescription(why);
            error->setObjectName(QStringLiteral("markUnavailable"));
            error->setText(why);
            error->show();
            rows->addWidget(card);
            continue;
        }
        // Assessments with the same criterion share one slot: the last one's text serves all.
        QList<QLineEdit *> &slot = m_fields[key];
        for (QLineEdit *other : std::as_const(slot)) {
            other->setText(edit->text());
            connect(edit, &QLineEdit::textEdited, other, &QLineEdit::setText);
            connect(other, &QLineEdit::textEdited, edit, &QLineEdit::setText);
        }
        slot.prepend(edit);
        m_errors[key].prepend(error);
        connect(edit, &QLineEdit::textEdited, error, [error] { error->hide(); });
        rows->addWidget(card);
    }
    rows->addStretch();
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("missingCancel"));
    m_cancel->setAccessibleName(QStringLiteral("Cancel"));
    connect(m_cancel, &QPushButton::clicked, this, [this] { KitModal::close(this); });
    buttons->addWidget(m_cancel);
    KButtonOptions saveLook;
    // The orange in a shade its white words read on (plain orange 700 gave 2.7:1).
    saveLook.color = DashboardParts::ink(QColor(0xF57C00));
    saveLook.icon = DashboardParts::icon("save");
    saveLook.height = 30;
    saveLook.onTap = [this] { fireAndForget(saveMarks(), QStringLiteral("save marks")); };
    m_save = new KButton(QStringLiteral("Save Marks"), saveLook, this);
    m_save->setObjectName(QStringLiteral("saveMarks"));
    m_save->setAccessibleName(QStringLiteral("Save Marks"));
    m_save->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // As wide while saving: "Saving..." is narrower, and Save Marks shrank and Cancel beside it moved.
    m_save->keepWidthFor(QStringLiteral("Saving..."));
    // Enter in the last mark saves, as Save Marks does; in an earlier one it goes on to the next.
    KitKeyboard::setMainButton(m_save);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    // Escape, a click beside the dialog or its cross dropped the marks typed without a word: typed
    // in, it asks first; untouched (or as it was opened) it closes at once.
    QList<QWidget *> typed;
    for (const QList<QLineEdit *> &slot : std::as_const(m_fields))
        for (QLineEdit *edit : slot)
            typed << edit;
    UnsavedInput::watchFields(this, typed);
}

Json MissingAssignmentsDialog::payloadFor(const Json &assignments, const QHash<QString, QString> &typed, const QString &learnerKey) {
    Json payload = Json::object();
    for (const Json &a : assignments) {
        const QString key = criterionKey(a);
        const auto it = typed.find(key);
        if (it == typed.end() || !missing_assignments_dialog_detail::keyed(key))
            continue;
        const QString text = it.value().trimmed();
        if (text.isEmpty() || !missing_assignments_dialog_detail::markOf(text))
            continue;
        payload[missing_assignments_dialog_detail::termKey(a).toStdString()][key.toStdString()][learnerKey.toStdString()] = text;
    }
    return payload;
}

bool MissingAssignmentsDialog::collect(QHash<QString, QString> *typed) {
    bool inRange = true;
    for (const Json &a : m_assignments) {
        const QString key = criterionKey(a);
        QLineEdit *edit = field(key);
        if (!edit)
            continue;
        const QString text = edit->text().trimmed();
        typed->insert(key, text);
        const auto mark = missing_assignments_dialog_detail::markOf(text);
        const double top = missing_assignments_dialog_detail::highest(a);
        const QString outOf = SectionValues::text(SectionValues::at(a, "criterion_score"), QStringLiteral("100"));
        // A typed mark that is no number ("45,5", letters) would be left out while the rest are
        // saved: refused like one out of range.
        const bool notANumber = !text.isEmpty() && !mark;
        if (notANumber || (mark && (*mark < 0 || *mark > top))) {
            inRange = false;
            for (QLabel *error : m_errors.value(key)) {
                error->setText((notANumber ? QStringLiteral("Enter the mark as a number from 0 to ") : QStringLiteral("Enter a mark from 0 to ")) +
                               outOf);
                error->show();
            }
        }
    }
    return inRange;
}

void MissingAssignmentsDialog::setSaving(bool saving) {
    // Save turned off with the keyboard on it handed the keyboard on to the dialog's Close, whose
    // next Space closed the dialog and lost the typed marks: it waits on the dialog instead.
    if (saving && QApplication::focusWidget() == m_save) {
        setFocus(Qt::OtherFocusReason);
        m_keyboardParked = true;
    }
    m_saving = saving;
    KitModal::setBusy(this, saving);
    m_save->setDisabledState(saving);
    m_cancel->setEnabled(!saving);
    // The cross too: closed while the marks were out, the dialog took their answer with it, so a
    // refusal was never told and the section not read again after a save.
    m_close->setEnabled(!saving);
    m_save->setText(saving ? QStringLiteral("Saving...") : QStringLiteral("Save Marks"));
    // A small ring turns where the save icon stood while the marks are sent.
    m_save->setSpinning(saving);
}

void MissingAssignmentsDialog::giveBackKeyboard(QWidget *to) {
    if (!m_keyboardParked)
        return;
    m_keyboardParked = false;
    const QWidget *focus = QApplication::focusWidget();
    if (to && (!focus || focus == this))
        to->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> MissingAssignmentsDialog::saveMarks() {
    QPointer alive(this);
    if (m_saving)
        co_return;
    setSaving(true);
    QHash<QString, QString> typed;
    if (!collect(&typed)) {
        SnackbarUtils::showErrorSnackbar(this, QStringLiteral("Some marks are out of range or not numbers"));
        setSaving(false);
        // The first mark to correct, in the list's order, takes the keyboard and says its reason.
        for (const Json &a : m_assignments) {
            const QString key = criterionKey(a);
            const QLabel *error = fieldError(key);
            if (error && !error->isHidden()) {
                m_keyboardParked = false;
                KitKeyboard::toRefusedField(field(key), error->text());
                co_return;
            }
        }
        giveBackKeyboard(m_save);
        co_return;
    }
    const Json &learnerKeyValue = SectionValues::at(m_learner, "internal_id");
    const QString learnerKey = SectionValues::text(learnerKeyValue, QString());
    const Json payload = payloadFor(m_assignments, typed, learnerKey.isEmpty() ? QStringLiteral("null") : learnerKey);
    if (payload.empty()) {
        const QString problem = QStringLiteral("Please enter at least one mark");
        missing_assignments_dialog_detail::note(problem);
        setSaving(false);
        QLineEdit *first = nullptr; // the first mark that can be typed
        for (const Json &a : m_assignments)
            if ((first = field(criterionKey(a))))
                break;
        if (first) {
            m_keyboardParked = false;
            KitKeyboard::toRefusedField(first, problem);
        } else {
            giveBackKeyboard(m_save);
        }
        co_return;
    }
    // Marks filed under no learner or no teacher would be lost or misattributed: not sent.
    if (learnerKey.isEmpty()) {
        SnackbarUtils::showErrorSnackbar(this, QStringLiteral("Failed to save marks: the learner has no record key"));
        setSaving(false);
        giveBackKeyboard(m_save);
        co_return;
    }
    // The learner and tasks are the school's the dialog was opened at: saved at another, the marks
    // would be filed under that school's teacher for a learner it does not have.
    if (!m_openedFor.stillHere()) {
        SnackbarUtils::showErrorSnackbar(this, QStringLiteral("Failed to save marks: another school is selected now"));
        setSaving(false);
        giveBackKeyboard(m_save);
        co_return;
    }
    auto *users = Di::tryFind<UserController>();
    const QString teacherId = users ? users->teacherRecord.get().id : QString();
    if (teacherId.isEmpty() || teacherId == QLatin1String("0")) {
        SnackbarUtils::showErrorSnackbar(this, QStringLiteral("Failed to save marks: no teacher record for the signed-in user"));
        setSaving(false);
        giveBackKeyboard(m_save);
        co_return;
    }
    const QString dataString = dumpJsonText(payload);
    dashboardDebug(QStringLiteral("📝 Saving marks: ") + MarkRules::markCountsForLog(payload));
    const MarksService::MarksSave save = co_await MarksService::saveMarks(dataString, teacherId);
    if (!alive)
        co_return;
    setSaving(false);
    const WriteOutcome &outcome = save.outcome;
    if (outcome.ok) {
        const auto onSaved = m_onSaved;
        KitModal::close(this);
        if (save.queued) {
            missing_assignments_dialog_detail::note(QStringLiteral("You are offline: the marks will be sent when you are back online"));
        } else {
            SnackbarUtils::showSuccessSnackbar(this, QStringLiteral("Marks saved successfully"));
            if (onSaved)
                onSaved();
        }
        co_return;
    }
    if (save.outcomeUnknown) {
        // The marks went out and may be stored: no kept form inviting a second save. The section
        // is read again, so what the school holds shows.
        const auto onSaved = m_onSaved;
        KitModal::close(this);
        SnackbarUtils::showErrorSnackbar(this, QStringLiteral("No reply came in time: the marks may have been saved. Please check the "
                                                              "learner's marks before saving them again."));
        if (onSaved)
            onSaved();
        co_return;
    }
    // A reason the gateway has shown ("Error: Marks are locked") is not said a second time.
    SnackbarUtils::showErrorSnackbar(this, outcome.message.isEmpty() || save.outcome.refusalShown ? QStringLiteral("Failed to save marks")
                                                                     : QStringLiteral("Failed to save marks: ") + outcome.message);
    giveBackKeyboard(m_save);
}

QCoro::Task<> MissingAssignmentsDialog::showFor(QPointer<QWidget> screen, QString learnerId, std::optional<QString> term, QString year,
                                                std::function<void()> onSaved) {
    using namespace missing_assignments_dialog_detail;
    // Escape gives up the wait (a slow read held the window under the spinner): the dialog then
    // opens no more.
    const QPointer<QWidget> wait = WaitDialog::show(QStringLiteral("missingLoading"), QString(), true);
    const SentFor asked = SentFor::now();
    const Json result = co_await DashboardService::getMissingAssignments(learnerId, term, year);
    if (WaitDialog::givenUp(wait))
        co_return; // given up
    WaitDialog::close(wait);
    // Another school (or user) meanwhile: the learner and the tasks are not theirs to mark.
    if (!screen || !asked.stillHere())
        co_return;
    const Json &success = SectionValues::at(result, "success");
    if (!(success.is_boolean() && success.get<bool>())) {
        note(QStringLiteral("Failed to load missing assignments: ") + SectionValues::textAt(result, "error", QStringLiteral("Unknown error")));
        co_return;
    }
    const Json &learner = SectionValues::at(result, "learner");
    const Json &list = SectionValues::at(result, "missing_assignments");
    if ((!learner.is_null() && !learner.is_object()) || (!list.is_null() && !list.is_array())) {
        note(QStringLiteral("Error loading missing assignments: the reply is not in the expected form"));
        co_return;
    }
    if (list.is_null() || list.empty()) {
        note(QStringLiteral("No missing assignments found"));
        co_return;
    }
    auto *dialog = new MissingAssignmentsDialog(learner.is_object() ? learner : Json::object(), list, std::move(onSaved));
    KitModal::Options d;
    d.escapeCloses = true;
    co_await KitModal::show(dialog, d);
}
