#include "complete_profile_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "controllers/identity/parents_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "ui/navigator.h"
#include "views/home/panels/home_panel_ui.h"
#include "views/home/panels/panel_dialog_box.h"
#include "widgets/buttons/k_button.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/input/k_text_field.h"
#include "widgets/style/material_icons.h"
#include "widgets/style/app_style.h"
#include "widgets/utils/unsaved_input.h"
#include "widgets/kit_keyboard.h"

namespace complete_profile_dialog_detail {
const QStringList kTitles{QStringLiteral("Mr"), QStringLiteral("Mrs"), QStringLiteral("Ms"), QStringLiteral("Dr"),
                          QStringLiteral("Prof")};
} // namespace complete_profile_dialog_detail

QString CompleteProfileDialog::titleChoice(const QString &stored) {
    const QString title = stored.trimmed();
    return title.isEmpty() ? QStringLiteral("Mr") : title;
}

QStringList CompleteProfileDialog::titleChoices(const QString &stored) {
    QStringList choices = complete_profile_dialog_detail::kTitles;
    const QString title = titleChoice(stored);
    if (!choices.contains(title))
        choices << title;
    return choices;
}

CompleteProfileDialog::CompleteProfileDialog(bool many, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("completeProfileDialog"));
    setAccessibleName(QStringLiteral("Complete Your Profile"));
    setFixedWidth(420);
    auto *parents = Di::tryFind<ParentsController>();
    const ParentsDetailsModel r = parents ? parents->parentRecord.get() : ParentsDetailsModel{};
    m_title = titleChoice(r.title);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *box = new PanelDialogBox(this);
    outer->addWidget(box);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(20, 20, 20, 12);
    auto *head = new QHBoxLayout;
    head->addWidget(MaterialIcons::label(MaterialIcons::byName(QStringLiteral("person_outline")), 24,
                                         QColor::fromRgba(HomePanelUi::kAccent), box));
    auto *title = new QLabel(QStringLiteral("Complete Your Profile"), box);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    head->addWidget(title, 1);
    l->addLayout(head);
    auto *sentence = new QLabel(many ? QStringLiteral("Please complete your profile information to call your learners for pickup.")
                                     : QStringLiteral("Please complete your profile information to call your learner for pickup."),
                                box);
    sentence->setObjectName(QStringLiteral("completeProfileSentence"));
    sentence->setWordWrap(true);
    sentence->setStyleSheet(QStringLiteral("color: %1;").arg(KitColors::mutedText.name()));
    l->addWidget(sentence);
    auto *dropdown = new KDropDown(titleChoices(r.title), [this](const QString &t) { m_title = t; }, m_title,
                                   QStringLiteral("Title *"), box);
    dropdown->setObjectName(QStringLiteral("completeProfileTitle"));
    dropdown->setAccessibleName(QStringLiteral("Title *"));
    l->addWidget(dropdown);
    // The kit's labelled fields, as the dialog's title and buttons are; Enter in one goes on to the
    // next, and saves from the last one.
    const auto add = [box, l](const QString &label, const QString &value, const char *name, KInputKind kind) {
        KTextFieldOptions o;
        o.keyboardType = kind;
        o.hintText = label;
        o.prefixIcon = MaterialIcons::byName(kind == KInputKind::Email   ? QStringLiteral("email")
                                             : kind == KInputKind::Phone ? QStringLiteral("phone")
                                                                         : QStringLiteral("person"));
        auto *f = new KTextField(label, o, box);
        f->setObjectName(QString::fromLatin1(name));
        f->setAccessibleName(label);
        f->controller()->setText(value.isNull() ? QString() : value);
        l->addWidget(f);
    };
    add(QStringLiteral("First Name *"), r.name, "profileFirstName", KInputKind::Text);
    add(QStringLiteral("Surname *"), r.surname, "profileSurname", KInputKind::Text);
    add(QStringLiteral("Email *"), r.email, "profileEmail", KInputKind::Email);
    add(QStringLiteral("Cell Number *"), r.cell, "profileCell", KInputKind::Phone);
    field(QStringLiteral("Email *"))->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    field(QStringLiteral("Cell Number *"))->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(HomePanelUi::textButton(QStringLiteral("Cancel"), QStringLiteral("completeProfileCancel"), [this] {
        if (!m_saving)
            Navigator::instance().backFrom(this, QVariant(false));
    }, box));
    KButtonOptions save;
    save.mainAction = true;
    save.onTap = [this] { fireAndForget(saveAndContinue(), QStringLiteral("Complete profile")); };
    auto *saveButton = new KButton(QStringLiteral("Save & Continue"), save, box);
    saveButton->setObjectName(QStringLiteral("completeProfileSave"));
    saveButton->setAccessibleName(QStringLiteral("Save & Continue"));
    row->addWidget(saveButton);
    l->addLayout(row);
    // Escape asks before the details changed here go (Cancel is meant).
    QList<QWidget *> fields;
    for (QLineEdit *e : box->findChildren<QLineEdit *>())
        fields << e;
    UnsavedInput::watchFields(this, fields, [this] { return m_saving; });
}

QLineEdit *CompleteProfileDialog::field(const QString &label) const {
    for (QLineEdit *e : findChildren<QLineEdit *>())
        if (e->accessibleName() == label)
            return e;
    return nullptr;
}

QCoro::Task<> CompleteProfileDialog::saveAndContinue() {
    QPointer alive(this);
    if (m_saving)
        co_return;
    if (!m_openedFor.stillHere()) {
        // Sent now, the last school's details would go out with this school's parent record.
        Navigator::instance().backFrom(this, QVariant(false));
        co_return;
    }
    const QString first = field(QStringLiteral("First Name *"))->text();
    const QString surname = field(QStringLiteral("Surname *"))->text();
    const QString email = field(QStringLiteral("Email *"))->text();
    const QString cell = field(QStringLiteral("Cell Number *"))->text();
    if (first.isEmpty() || surname.isEmpty() || email.isEmpty() || cell.isEmpty()) {
        const QString problem = QStringLiteral("Please fill in all required fields");
        HomePanelUi::snackError(QStringLiteral("Error"), problem);
        // The first of them left empty, in the dialog's order, takes the keyboard and says why.
        const QString label = first.isEmpty()     ? QStringLiteral("First Name *")
                              : surname.isEmpty() ? QStringLiteral("Surname *")
                              : email.isEmpty()   ? QStringLiteral("Email *")
                                                  : QStringLiteral("Cell Number *");
        KitKeyboard::toRefusedField(field(label), problem);
        co_return;
    }
    auto *parents = Di::tryFind<ParentsController>();
    if (!parents)
        co_return;
    m_saving = true;
    HomePanelUi::Progress progress;
    progress.open(QStringLiteral("Saving your details..."));
    const bool saved = co_await parents->updateParentDetails(m_title, email.trimmed(), first.trimmed(), surname.trimmed(),
                                                             cell.trimmed());
    progress.close();
    if (!alive)
        co_return;
    m_saving = false;
    if (!m_openedFor.stillHere())
        Navigator::instance().backFrom(this, QVariant(false));
    else if (saved)
        Navigator::instance().backFrom(this, QVariant(true));
    else if (auto *now = Di::tryFind<ParentsController>(); now && now->lastDetailsUpdateQueued())
        // Kept offline: the school does not have the details yet, so the interrupted call is not made.
        Navigator::instance().backFrom(this, QVariant(false));
}

QCoro::Task<bool> CompleteProfileDialog::ask(bool many) {
    auto *dialog = new CompleteProfileDialog(many);
    DialogOptions o;
    o.dismissible = false;
    o.escapeCloses = true; // as "Cancel"; while saving, the progress dialog on top holds
    o.name = QStringLiteral("Complete Your Profile");
    const QVariant answer = co_await Navigator::instance().showDialog(dialog, o);
    co_return answer.isValid() && answer.toBool();
}
