/*
 * Shows a form for one child's medical aid details and card pictures, and sends them through a
 * MedicalAidEditor. The editor's values are the shared state: the text fields write each change
 * into them and the pictures are drawn from them, so save has nothing to collect from the widgets.
 * Uploading a card and saving are coroutines of one pattern: they refuse to start while busy, and
 * after a wait they check that the dialog still exists and that m_openedFor is unchanged before
 * acting on the result.
 */
#include "medical_aid_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <exception>

#include "controllers/identity/parents_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "ui/navigator.h"
#include "views/home/panels/home_panel_ui.h"
#include "views/home/panels/panel_dialog_box.h"
#include "widgets/buttons/k_button.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_modal.h"
#include "widgets/safe_image.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/utils/unsaved_input.h"
#include "widgets/dialogs/window_fit.h"

// The editor is made first, since title() and the starting texts of the fields are read from it.
// Without a ParentsController it starts from an empty record.
MedicalAidDialog::MedicalAidDialog(int childIndex, const QString &learnerName, std::function<void()> refresh, QWidget *parent)
    : QWidget(parent), m_learnerName(learnerName), m_refresh(std::move(refresh)) {
    setObjectName(QStringLiteral("medicalAidDialog"));
    auto *parents = Di::tryFind<ParentsController>();
    m_editor = new MedicalAidEditor(parents ? parents->parentRecord.get() : ParentsDetailsModel{}, childIndex, this);
    setAccessibleName(title());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *box = new PanelDialogBox(this);
    outer->addWidget(box);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(20, 20, 20, 12);
    m_title = new QLabel(title(), box);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setObjectName(QStringLiteral("medicalAidTitle"));
    m_title->setWordWrap(true);
    m_title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    l->addWidget(m_title);
    auto *scroll = new QScrollArea(box);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *cl = new QVBoxLayout(content);
    // The kit's labelled fields, as the dialog's buttons are; Enter in one goes on to the next,
    // and saves from the last one.
    const auto addField = [this, content, cl](const QString &label, QString MedicalAidEditor::Values::*member) {
        KTextFieldOptions o;
        o.keyboardType = label == QLatin1String("Contact Number") ? KInputKind::Phone : KInputKind::Text;
        o.hintText = label;
        auto *field = new KTextField(label, o, content);
        field->setObjectName(QStringLiteral("medicalAid_") + label);
        field->setAccessibleName(label);
        // Filled before textChanged is connected, so the starting text is not written back to
        // values as if it were an edit.
        field->controller()->setText(m_editor->values.*member);
        auto *edit = qobject_cast<QLineEdit *>(field->editor());
        connect(edit, &QLineEdit::textChanged, this, [this, member](const QString &t) { m_editor->values.*member = t; });
        cl->addWidget(field);
    };
    addField(QStringLiteral("Medical Aid Name"), &MedicalAidEditor::Values::name);
    addField(QStringLiteral("Contact Name"), &MedicalAidEditor::Values::contactName);
    addField(QStringLiteral("Contact Number"), &MedicalAidEditor::Values::contactNumber);
    addField(QStringLiteral("Schema"), &MedicalAidEditor::Values::schema);
    // slot refers to m_frontBox or m_backBox. The empty layout made under the button is the one
    // showCards fills, so both calls have to come before the first showCards.
    const auto addCard = [this, content, cl](const QString &label, MedicalAidEditor::Side side, QVBoxLayout *&slot) {
        KButtonOptions o;
        o.onTap = [this, side] { fireAndForget(pickCard(side), QStringLiteral("Card picture")); };
        auto *b = new KButton(label, o, content);
        b->setObjectName(side == MedicalAidEditor::Side::Front ? QStringLiteral("uploadFrontCard") : QStringLiteral("uploadBackCard"));
        b->setAccessibleName(label);
        cl->addWidget(b);
        slot = new QVBoxLayout;
        cl->addLayout(slot);
    };
    addCard(QStringLiteral("Upload Front Card Image"), MedicalAidEditor::Side::Front, m_frontBox);
    addCard(QStringLiteral("Upload Back Card Image"), MedicalAidEditor::Side::Back, m_backBox);
    cl->addStretch(1);
    scroll->setWidget(content);
    l->addWidget(scroll, 1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(
        HomePanelUi::textButton(QStringLiteral("Cancel"), QStringLiteral("medicalAidCancel"), [this] {
            if (!m_busy)
                HomePanelUi::closeDialogOf(this);
        }, box));
    KButtonOptions save;
    // this-> is needed: a plain save inside the lambda would name the local KButtonOptions and not
    // the method.
    save.onTap = [this] { fireAndForget(this->save(), QStringLiteral("Medical aid save")); };
    save.mainAction = true;
    m_save = new KButton(QStringLiteral("Save"), save, box);
    m_save->setObjectName(QStringLiteral("medicalAidSave"));
    m_save->setAccessibleName(QStringLiteral("Save"));
    row->addWidget(m_save);
    l->addLayout(row);
    // Shares of the window as it is now, and again when it is resized.
    new WindowFit(this, [this](QSize window) {
        // A window 400 wide gives 380; from about 548 upwards the width stays at 520.
        setFixedWidth(std::min(520, int(window.width() * 0.95)));
        // An upper limit, not a fixed height: a window 800 high allows 680, and longer content
        // scrolls.
        setMaximumHeight(int(window.height() * 0.85));
    });
    showCards();
    // Escape or a click beside it asks before details typed and not saved go (Cancel is meant).
    QList<QWidget *> fields;
    // Collected once, after the fields have been added; one added to content later would not be
    // watched.
    for (QLineEdit *e : content->findChildren<QLineEdit *>())
        fields << e;
    UnsavedInput::watchFields(this, fields, [this] { return m_busy; });
}

// While a save or a card picture is out the dialog stays (Cancel, Escape and a click beside it do
// nothing), so its end is heard: gone, a refused save went unsaid and the parent took it as made.
void MedicalAidDialog::setBusy(bool on) {
    m_busy = on;
    KitModal::setBusy(this, on);
}

QString MedicalAidDialog::title() const { return m_editor->title(m_learnerName); }

// Takes the exact label, so "Schema" finds medicalAid_Schema. An unknown label gives null.
QLineEdit *MedicalAidDialog::field(const QString &label) const {
    auto *f = findChild<KTextField *>(QStringLiteral("medicalAid_") + label);
    return f ? qobject_cast<QLineEdit *>(f->editor()) : nullptr;
}

// Each slot is emptied before it is filled, so a call after an upload replaces the picture instead
// of adding a second one. An empty address leaves the slot bare.
void MedicalAidDialog::showCards() {
    const auto fill = [this](QVBoxLayout *slot, const QString &address) {
        LayoutReset::clear(slot);
        if (address.isEmpty())
            return;
        SafeImageOptions o;
        o.height = 100;
        o.fit = Qt::KeepAspectRatio;
        auto *picture = SafeImage::network(address, o);
        picture->setObjectName(QStringLiteral("medicalAidCard"));
        picture->setParent(this);
        slot->addWidget(picture);
    };
    fill(m_frontBox, m_editor->values.cardFront);
    fill(m_backBox, m_editor->values.cardBack);
}

// The dialog is not marked busy while the gallery is open, so it can be closed, or the school
// changed, before a picture comes back. Both are therefore checked again before the upload starts.
// Choosing no picture ends quietly, without a message.
QCoro::Task<> MedicalAidDialog::pickCard(MedicalAidEditor::Side side) {
    QPointer alive(this);
    if (m_busy)
        co_return;
    // A card is stored under the child of the school the dialog was opened at: once another school
    // (or user) is there it would be stored at that school under this child's id, so nothing is
    // sent and the dialog closes, as a save does.
    if (!m_openedFor.unchanged()) {
        HomePanelUi::closeDialogOf(this);
        co_return;
    }
    try {
        const std::optional<HomePanelUi::PickedPicture> picked = co_await HomePanelUi::pickGalleryPicture();
        if (!alive || !picked)
            co_return;
        if (!m_openedFor.unchanged()) {
            HomePanelUi::closeDialogOf(this);
            co_return;
        }
        setBusy(true);
        const MedicalAidEditor::Outcome up = co_await m_editor->uploadCard(side, picked->bytes, picked->name);
        if (!alive)
            co_return;
        // Busy ends before the outcome is looked at, so a refused upload leaves the form usable
        // for another try.
        setBusy(false);
        if (!m_openedFor.unchanged()) {
            HomePanelUi::closeDialogOf(this); // its outcome is not said at the school chosen since
            co_return;
        }
        if (!up.ok) {
            HomePanelUi::snackError(QStringLiteral("Error"), up.message);
            co_return;
        }
        showCards();
    } catch (const std::exception &e) {
        // Reached from the gallery as well as from the upload. If the gallery failed, busy was not
        // yet set by this call and clearing it changes nothing.
        if (!alive)
            co_return;
        setBusy(false);
        if (!m_openedFor.unchanged()) {
            HomePanelUi::closeDialogOf(this);
            co_return;
        }
        HomePanelUi::snackError(QString(), QStringLiteral("Error selecting image: ") + HomePanelUi::pickFailureText(e));
    }
}

// Busy is set before the wait, so a second tap on Save in the meantime ends at the first check. A
// refused save keeps the dialog open with what was typed.
QCoro::Task<> MedicalAidDialog::save() {
    QPointer alive(this);
    if (m_busy)
        co_return;
    if (!m_openedFor.unchanged()) {
        HomePanelUi::closeDialogOf(this);
        co_return;
    }
    setBusy(true);
    try {
        const MedicalAidEditor::Outcome r = co_await m_editor->save();
        if (!alive)
            co_return;
        setBusy(false);
        if (!m_openedFor.unchanged()) {
            HomePanelUi::closeDialogOf(this);
            co_return;
        }
        if (!r.ok) {
            if (!r.told) // a reason the gateway has shown is not said a second time
                HomePanelUi::snackError(QStringLiteral("Error"), r.message);
            co_return;
        }
        const std::function<void()> refresh = m_refresh;
        // Runs after a successful save only, not after Cancel or a card upload. An empty callback
        // has to be skipped: calling it would throw, and the handler below would report an error
        // for a save that went through.
        if (refresh)
            refresh();
        HomePanelUi::closeDialogOf(this);
        // A save kept offline counts as a success too: the dialog closes the same way and only the
        // heading of the message differs.
        HomePanelUi::snackSuccess(r.keptOffline ? QStringLiteral("Saved offline") : QStringLiteral("Success"), r.message);
    } catch (const std::exception &e) {
        // Logged before the checks, so the failure is recorded even when the dialog is gone and
        // nothing can be shown.
        Console::line(QStringLiteral("Error in _saveMedicalAidInfo: ") + QString::fromUtf8(e.what()));
        if (!alive || !m_openedFor.unchanged())
            co_return;
        setBusy(false);
        HomePanelUi::snackError(QStringLiteral("Error"), QStringLiteral("An error occurred while updating medical aid information"));
    }
}

void MedicalAidDialog::show(int childIndex, const QString &learnerName, std::function<void()> refresh) {
    auto *dialog = new MedicalAidDialog(childIndex, learnerName, std::move(refresh));
    DialogOptions o;
    o.name = dialog->title();
    fireAndForget(Navigator::instance().showDialog(dialog, o), QStringLiteral("Medical aid"));
}
