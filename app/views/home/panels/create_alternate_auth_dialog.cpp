#include "create_alternate_auth_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>
#include <exception>

#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "services/signout/alternate_pickup_service.h"
#include "ui/navigator.h"
#include "views/home/panels/home_panel_ui.h"
#include "views/home/panels/panel_dialog_box.h"
#include "widgets/buttons/k_button.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_modal.h"
#include "widgets/input/k_text_field.h"
#include "widgets/style/material_icons.h"
#include "widgets/style/app_style.h"
#include "widgets/utils/unsaved_input.h"
#include "widgets/dialogs/window_fit.h"

namespace create_alternate_auth_dialog_detail {
QString digits(const QString &text) {
    QString out;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out.append(c);
    return out;
}
} // namespace create_alternate_auth_dialog_detail

CreateAlternateAuthDialog::CreateAlternateAuthDialog(const LearnersModal &learner, const QString &parentId, QWidget *parent)
    : QWidget(parent), m_learner(learner), m_parentId(parentId), m_expiry(Clock::now().addSecs(24 * 3600)) {
    setObjectName(QStringLiteral("createAlternateAuthDialog"));
    try {
        m_openedFor = SentFor::now();
    } catch (const std::exception &e) {
        // No session known: nothing is sent from this dialog.
        Console::line(QStringLiteral("Alternate pickup: the session could not be read: ") + QString::fromUtf8(e.what()));
    }
    setAccessibleName(QStringLiteral("Authorize Alternate Pickup"));
    // Shares of the window as it is now, and again when it is resized.
    new WindowFit(this, [this](QSize window) {
        setFixedWidth(std::min(500, int(window.width() * 0.9)));
        setMaximumHeight(int(window.height() * 0.85));
    });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *box = new PanelDialogBox(this);
    outer->addWidget(box);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 12);
    auto *header = HomePanelUi::dialogHeader(QStringLiteral("Authorize Alternate Pickup"), HomePanelUi::kAccent, box);
    m_headerClose = header->findChild<QPushButton *>(QStringLiteral("itemDialogClose"));
    l->addWidget(header);
    auto *forLine = new QLabel(QStringLiteral("For ") + learner.fullName, box);
    forLine->setTextFormat(Qt::PlainText);
    forLine->setObjectName(QStringLiteral("alternateFor"));
    forLine->setContentsMargins(16, 4, 16, 0);
    l->addWidget(forLine);
    auto *scroll = new QScrollArea(box);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *form = new QWidget;
    auto *fl = new QVBoxLayout(form);
    auto *info = new QLabel(QStringLiteral("Teachers will verify the alternate person's ID before releasing your child."), form);
    info->setWordWrap(true);
    // A dark orange: the lighter one read at under 3.5:1 on the pale box.
    info->setStyleSheet(QStringLiteral("background: #FFF3E0; color: #8D4B00; border: 1px solid #FFB74D; border-radius: 6px; padding: 8px;"));
    fl->addWidget(info);
    // The kit's labelled fields, as the dialog's buttons are; Enter in one goes on to the next, and
    // creates the authorization from the last one.
    const auto add = [form, fl](const QString &label, const char *name, KTextFieldOptions o) {
        o.hintText = label;
        auto *f = new KTextField(label, std::move(o), form);
        f->setObjectName(QString::fromLatin1(name));
        f->setAccessibleName(label);
        fl->addWidget(f);
        return qobject_cast<QLineEdit *>(f->editor());
    };
    KTextFieldOptions nameOptions;
    nameOptions.keyboardType = KInputKind::Text;
    nameOptions.prefixIcon = MaterialIcons::byName(QStringLiteral("person"));
    add(QStringLiteral("Full Name of Authorized Person *"), "alternateName", nameOptions);
    m_nameError = new QLabel(form);
    m_nameError->setStyleSheet(QStringLiteral("color: #D32F2F; font-size: 11px;"));
    m_nameError->hide();
    fl->addWidget(m_nameError);
    KTextFieldOptions idOptions;
    idOptions.keyboardType = KInputKind::Number;
    idOptions.prefixIcon = MaterialIcons::byName(QStringLiteral("credit_card"));
    // Digits only, at most 13 of them, checked as they come.
    idOptions.inputFormatters = {[](const QString &t) { return create_alternate_auth_dialog_detail::digits(t).left(13); }};
    idOptions.onChange = [this](const QString &t) { validateIdNumber(t); };
    QLineEdit *id = add(QStringLiteral("SA ID Number (13 digits) *"), "alternateIdNumber", idOptions);
    id->setMaxLength(13);
    id->setInputMethodHints(Qt::ImhDigitsOnly);
    m_idStatus = new QLabel(form);
    m_idStatus->setObjectName(QStringLiteral("alternateIdStatus"));
    m_idStatus->hide();
    fl->addWidget(m_idStatus);
    fl->addWidget(new QLabel(QStringLiteral("Relationship"), form));
    auto *relationship = new KDropDown(AlternatePickupService::relationshipOptions(),
                                       [this](const QString &r) { m_relationship = r; }, QString(), QString(), form);
    relationship->setObjectName(QStringLiteral("alternateRelationship"));
    relationship->setAccessibleName(QStringLiteral("Select relationship"));
    fl->addWidget(relationship);
    KTextFieldOptions cellOptions;
    cellOptions.keyboardType = KInputKind::Phone;
    cellOptions.prefixIcon = MaterialIcons::byName(QStringLiteral("phone"));
    add(QStringLiteral("Contact Number (optional)"), "alternateCell", cellOptions)->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    KTextFieldOptions noteOptions;
    noteOptions.keyboardType = KInputKind::Text;
    add(QStringLiteral("Note to Teacher (optional)"), "alternateNote", noteOptions);
    KTextFieldOptions expiryOptions;
    expiryOptions.keyboardType = KInputKind::Text;
    expiryOptions.disbaleEditing = true; // picked, never typed
    expiryOptions.prefixIcon = MaterialIcons::byName(QStringLiteral("calendar_today"));
    expiryOptions.onClick = [this] {
        // A disabled field's editor still sees the click through the field's event filter.
        if (m_submitting || m_created)
            return;
        QPointer<CreateAlternateAuthDialog> self(this);
        fireAndForget([](QPointer<CreateAlternateAuthDialog> d) -> QCoro::Task<> {
            if (!d)
                co_return;
            const QDateTime now = Clock::now(); // one reading: the first and last days agree across midnight
            const QDate initial = d->m_expiry.date();
            const std::optional<QDate> picked = co_await KTextField::pickDate(now.date(), initial, now.addSecs(720 * 3600).date());
            if (d && picked && *picked != d->m_expiry.date())
                d->setExpiry(*picked);
        }(self),
                      QStringLiteral("Valid Until"));
    };
    m_expiryField = new KTextField(QStringLiteral("Valid Until *"), expiryOptions, form);
    m_expiryField->setObjectName(QStringLiteral("alternateExpiry"));
    fl->addWidget(m_expiryField);
    auto *limit = new QLabel(QStringLiteral("Maximum 30 days from today. Authorization can be used multiple times until expiry."), form);
    limit->setWordWrap(true);
    limit->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(KitColors::mutedText.name()));
    fl->addWidget(limit);
    fl->addStretch(1);
    scroll->setWidget(form);
    l->addWidget(scroll, 1);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(16, 0, 16, 0);
    KButtonOptions cancel;
    cancel.color = QColor(0x9E, 0x9E, 0x9E);
    cancel.onTap = [this] {
        if (!m_submitting)
            HomePanelUi::closeDialogOf(this);
    };
    auto *cancelButton = new KButton(QStringLiteral("Cancel"), cancel, box);
    cancelButton->setObjectName(QStringLiteral("alternateCancel"));
    cancelButton->setAccessibleName(QStringLiteral("Cancel"));
    row->addWidget(cancelButton);
    KButtonOptions create;
    create.mainAction = true;
    create.onTap = [this] { fireAndForget(submit(), QStringLiteral("Create Authorization")); };
    m_create = new KButton(QStringLiteral("Create Authorization"), create, box);
    m_create->setObjectName(QStringLiteral("alternateCreate"));
    m_create->setAccessibleName(QStringLiteral("Create Authorization"));
    row->addWidget(m_create);
    l->addLayout(row);
    redraw();
    // Escape and the header's close ask before the typed person goes (Cancel is meant).
    QList<QWidget *> typed;
    for (const char *name : {"alternateName", "alternateIdNumber", "alternateCell", "alternateNote"})
        typed << field(QString::fromLatin1(name));
    UnsavedInput::watchFields(this, typed, [this] { return m_submitting || m_created; });
}

bool CreateAlternateAuthDialog::openedForStillHere() const {
    try {
        return m_openedFor.stillHere();
    } catch (const std::exception &) {
        return false; // a session that cannot be read is not the same one
    }
}

QLineEdit *CreateAlternateAuthDialog::field(const QString &name) const {
    auto *f = findChild<KTextField *>(name);
    return f ? qobject_cast<QLineEdit *>(f->editor()) : nullptr;
}

void CreateAlternateAuthDialog::setExpiry(const QDate &day) {
    m_expiry = QDateTime(day, QTime(0, 0));
    redraw();
}

// Whole calendar days from now to the expiry, a part day counting as none, plus one. Counted on the
// calendar, not in 24-hour lengths: late on the evening before a clock change the day of 23 hours
// made a pick one day short (and one of 25 hours one day long).
int CreateAlternateAuthDialog::dayCount() const {
    const QDateTime now = Clock::now();
    const bool ahead = m_expiry >= now;
    const QDateTime &from = ahead ? now : m_expiry;
    const QDateTime &to = ahead ? m_expiry : now;
    qint64 days = from.daysTo(to);
    if (from.addDays(days) > to)
        --days;
    return int(ahead ? days : -days) + 1;
}

void CreateAlternateAuthDialog::validateIdNumber(const QString &text) {
    if (text.isEmpty())
        m_idError.clear();
    else if (text.size() != 13)
        m_idError = QStringLiteral("ID number must be 13 digits");
    else if (!AlternatePickupService::validateSAIdNumber(text))
        m_idError = QStringLiteral("Invalid ID number");
    else
        m_idError.clear();
    redraw();
}

void CreateAlternateAuthDialog::redraw() {
    const QString id = field(QStringLiteral("alternateIdNumber"))->text();
    if (!m_idError.isEmpty()) {
        m_idStatus->setText(m_idError);
        m_idStatus->setStyleSheet(QStringLiteral("color: #D32F2F; font-size: 11px;"));
        m_idStatus->show();
    } else if (id.size() == 13) {
        m_idStatus->setText(QStringLiteral("✓ Valid ID number"));
        m_idStatus->setStyleSheet(QStringLiteral("color: #2E7D32; font-size: 11px;"));
        m_idStatus->show();
    } else {
        m_idStatus->hide();
    }
    const QString until = QLocale(QLocale::English).toString(m_expiry.date(), QStringLiteral("dddd, d MMMM yyyy"));
    const QString days = QStringLiteral("%1 day(s)").arg(dayCount());
    m_expiryField->controller()->setText(until + QStringLiteral("    ") + days);
    // Said with the day and the count, as drawn: the editor takes the keyboard and is what a
    // screen reader reads.
    const QString said = QStringLiteral("Valid Until: ") + until + QStringLiteral(", ") + days;
    m_expiryField->setAccessibleName(said);
    m_expiryField->editor()->setAccessibleName(said);
    m_create->setText(m_submitting ? QStringLiteral("Creating...") : QStringLiteral("Create Authorization"));
    m_create->setDisabledState(m_submitting || m_created);
    // While the authorization is on its way nothing opens over the dialog or closes it: the reply
    // closes it, and a date picker left open over it then kept it open with Create offered again.
    m_expiryField->setEnabled(!m_submitting && !m_created);
    if (m_headerClose)
        m_headerClose->setEnabled(!m_submitting);
}

QCoro::Task<> CreateAlternateAuthDialog::submit() {
    using create_alternate_auth_dialog_detail::digits;
    QPointer alive(this);
    if (m_submitting || m_created)
        co_return;
    const QString name = field(QStringLiteral("alternateName"))->text().trimmed();
    const QString id = digits(field(QStringLiteral("alternateIdNumber"))->text());
    m_nameError->setVisible(name.isEmpty());
    m_nameError->setText(QStringLiteral("Name is required"));
    if (id.isEmpty()) {
        m_idError = QStringLiteral("ID number is required");
        redraw();
    }
    // The first field refused, in the dialog's order, takes the keyboard and says why.
    if (name.isEmpty()) {
        KitKeyboard::toRefusedField(field(QStringLiteral("alternateName")), m_nameError->text());
        co_return;
    }
    if (!m_idError.isEmpty()) {
        KitKeyboard::toRefusedField(field(QStringLiteral("alternateIdNumber")), m_idError);
        co_return;
    }
    if (!AlternatePickupService::validateSAIdNumber(id)) {
        HomePanelUi::snackError(QStringLiteral("Invalid ID"), QStringLiteral("Please enter a valid South African ID number"));
        co_return;
    }
    if (!openedForStillHere()) {
        // Another school or sign-in since the dialog opened: its child is not sent from there.
        Console::line(QStringLiteral("Alternate pickup: not sent, the sign-in or school changed since the dialog opened"));
        HomePanelUi::snackError(QStringLiteral("Error"), QStringLiteral("Failed to create authorization"));
        co_return;
    }
    m_submitting = true;
    KitModal::setBusy(this, true);
    redraw();
    AlternatePickupRequest q;
    q.learnerId = m_learner.toelatingsnommer.isNull() ? QStringLiteral("") : m_learner.toelatingsnommer;
    q.parentId = m_parentId;
    q.fullName = name;
    q.idNumber = id;
    q.relationship = m_relationship;
    q.cell = field(QStringLiteral("alternateCell"))->text().trimmed();
    q.note = field(QStringLiteral("alternateNote"))->text().trimmed();
    q.expires = m_expiry.date();
    const AlternatePickupOutcome r = co_await AlternatePickupService::createAuthorization(q);
    if (!alive)
        co_return;
    m_submitting = false;
    m_created = r.success;
    KitModal::setBusy(this, false);
    redraw();
    if (!openedForStillHere()) {
        // Answered once another school or sign-in came: told there it would read as that school's.
        Console::line(QStringLiteral("Alternate pickup: the reply came after the sign-in or school changed"));
        if (r.success)
            Navigator::instance().backFrom(this, QVariant(true));
        co_return;
    }
    if (r.success) {
        // Covered by something else by now: it stays, with nothing left to send.
        Navigator::instance().backFrom(this, QVariant(true));
        HomePanelUi::snackSuccess(QStringLiteral("Authorization Created"),
                                  QStringLiteral("Alternate pickup authorization has been created and will be visible to teachers."),
                                  4000);
        co_return;
    }
    if (r.noReply) {
        // It may be at the school already: a second Create would make a second authorization.
        HomePanelUi::snackError(QStringLiteral("Error"), QStringLiteral("No reply came in time: the authorization may have been created. "
                                                                        "Please check My Authorizations before creating it again."));
        co_return;
    }
    if (r.refusalShown)
        co_return; // the school's words are on screen already
    HomePanelUi::snackError(QStringLiteral("Error"), r.message.isEmpty() ? QStringLiteral("Failed to create authorization") : r.message);
}

QCoro::Task<bool> CreateAlternateAuthDialog::show(LearnersModal learner, QString parentId) {
    auto *dialog = new CreateAlternateAuthDialog(learner, parentId);
    DialogOptions o;
    o.dismissible = false;
    o.escapeCloses = true; // as "Cancel", but not while the authorization is being created
    o.name = QStringLiteral("Authorize Alternate Pickup");
    const QVariant answer = co_await Navigator::instance().showDialog(dialog, o);
    co_return answer.isValid() && answer.toBool();
}
