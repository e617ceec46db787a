#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "backend_test.h"
#include "test_util.h"
#include "models/learners/learners_modal.h"
#include "models/notes/learner_notes_model.h"
#include "ui/navigator.h"
#include "views/channels/channel_search_join_view.h"
#include "views/classroom/class_menu_popup.h"
#include "views/home/panels/complete_profile_dialog.h"
#include "views/home/panels/create_alternate_auth_dialog.h"
#include "views/notes/edit_learner_notes_page.h"
#include "views/payments/invoice_email_dialog.h"
#include "views/payments/manual_payment_confirm_dialog.h"
#include "views/settings/language_selection_page.h"
#include "views/settings/terms_dialog.h"
#include "widgets/buttons/k_button.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/input/fixed_auto_complete.h"
#include "widgets/input/k_text_field.h"

namespace kit_form_controls_test {
struct Form {
    const char *name;
    std::function<QWidget *()> build; // a form of its own, or one shown on top (owned there, closed after)
    QStringList fields;  // the kit's labelled fields, by object name
    QStringList buttons; // the kit's buttons, by object name
    bool shown = false;
    QStringList dropDowns{}; // the kit's drop-downs, by object name
    QStringList ownParts{};  // parts (by object name) with controls of their own, not counted
};

// The form of that name in the dialog the navigator shows on top.
QWidget *onTop(const char *name) {
    QWidget *found = nullptr;
    testutil::waitOrEnd([&] {
        QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        found = !top ? nullptr : top->objectName() == QLatin1String(name) ? top : top->findChild<QWidget *>(QLatin1String(name));
        return found != nullptr;
    }, std::string("the form ") + name + " on top");
    return found;
}

LearnersModal anna() {
    LearnersModal l;
    l.fullName = QStringLiteral("Anna Botha");
    return l;
}

// True when `w` is part of one of the kit's own controls below `root` (a text field, a drop-down
// or the search with its suggestions and retry).
bool inKitControl(const QWidget *w, const QWidget *root, const QStringList &ownParts = {}) {
    for (const QWidget *p = w->parentWidget(); p && p != root; p = p->parentWidget())
        if (qobject_cast<const KTextField *>(p) || qobject_cast<const KDropDown *>(p) || qobject_cast<const FixedAutoComplete *>(p) ||
            ownParts.contains(p->objectName()))
            return true;
    return false;
}

LearnerNotesModel storedNote() {
    return LearnerNotesModel::fromJson(Json{{"id", "55"}, {"title", "Essay"}, {"category", "Homework"}, {"dueDate", "2026-04-05"}});
}

Json manualPayment() {
    return Json{{"invoice_id", "81"}, {"invoice_number", "MAN-81"}, {"user_name", "Pat Botha"}, {"total_amount", "350.50"}};
}
} // namespace kit_form_controls_test

class KitFormControlsTest : public BackendTest {};

// The forms on the main paths are built of the kit's labelled fields, drop-downs and buttons, with
// their object and spoken names: no bare system line edit, text box or combo box, and no lettered
// system push button, beside the kit's controls of the same form. (An icon-only button, as a
// dialog header's close, is not lettered and is not counted.)
TEST_F(KitFormControlsTest, FormsAreBuiltOfTheKitsFieldsAndButtons) {
    using namespace kit_form_controls_test;
    const QList<Form> forms{
        {"Complete Your Profile", [] { return new CompleteProfileDialog(false); },
         {"profileFirstName", "profileSurname", "profileEmail", "profileCell"},
         {"completeProfileCancel", "completeProfileSave"}},
        {"Authorize Alternate Pickup", [] { return new CreateAlternateAuthDialog(anna(), QStringLiteral("88")); },
         {"alternateName", "alternateIdNumber", "alternateCell", "alternateNote", "alternateExpiry"},
         {"alternateCancel", "alternateCreate"}},
        {"Rename Class", [] { KClassMenuPopUp::openRenameDialog(); return onTop("renameDialog"); },
         QStringList{"renameField"}, QStringList{"renameCancel", "renameConfirm"}, true},
        {"Add learner sheet", [] { return new AddLearnerSheet; }, QStringList{"qrCodeField"}, QStringList{"addChosenButton"}},
        {"Admission number", [] { return new AdmissionNumberPrompt(anna()); }, QStringList{"admissionField"},
         QStringList{"admissionCancel", "admissionSave"}},
        {"Terms and conditions", [] { return new TermsDialog; }, QStringList{}, QStringList{"termsDialogClose"}},
        // The type chips are the search's choice chips, pills of their own.
        {"School search", [] { return new ChannelSearchJoinView; }, QStringList{"channelSearchField"}, QStringList{}, false,
         QStringList{"countryPicker"}, QStringList{"orgTypeChips"}},
        {"Language search", [] { return new LanguageSelectionPage; }, QStringList{"languageSearch"}, QStringList{}},
        {"Email Invoice", [] { return new InvoiceEmailDialog; }, QStringList{"invoiceEmailField"},
         QStringList{"invoiceEmailCancel", "invoiceEmailSend"}},
        {"Confirm Manual Payment", [] { return new ManualPaymentConfirmDialog(manualPayment()); }, {"manualReceipt", "manualNotes"},
         {"manualConfirmCancel", "manualConfirmSend"}},
        // The attachments keep their own tiles and link field, the rich text its formatting buttons.
        {"Edit Learner Notes", [] { return new EditLearnerNotesPage(storedNote()); }, {"titleField", "dueDateField", "descriptionField"},
         QStringList{"updateNoteButton"}, false, QStringList{"categoryDropDown"}, QStringList{"attachmentSlots", "richTextBox"}},
    };
    for (const Form &form : forms) {
        SCOPED_TRACE(form.name);
        QWidget *built = form.build();
        ASSERT_TRUE(built);
        std::unique_ptr<QWidget> owned(form.shown ? nullptr : built);
        QWidget *w = built;
        for (const QString &name : form.fields) {
            auto *field = w->findChild<KTextField *>(name);
            ASSERT_TRUE(field) << name.toStdString();
            EXPECT_TRUE(qobject_cast<QLineEdit *>(field->editor()) || qobject_cast<QPlainTextEdit *>(field->editor())) << name.toStdString();
            EXPECT_FALSE(field->editor()->accessibleName().isEmpty()) << name.toStdString();
        }
        for (const QString &name : form.buttons) {
            auto *b = w->findChild<QAbstractButton *>(name);
            ASSERT_TRUE(b) << name.toStdString();
            EXPECT_TRUE(qobject_cast<KButton *>(b)) << name.toStdString();
            EXPECT_FALSE(b->accessibleName().isEmpty()) << name.toStdString();
        }
        for (const QString &name : form.dropDowns) {
            auto *box = w->findChild<KDropDown *>(name);
            ASSERT_TRUE(box) << name.toStdString();
            // Said by its title, or by the name given the box.
            QAccessibleInterface *said = QAccessible::queryAccessibleInterface(box->combo());
            EXPECT_TRUE(!box->accessibleName().isEmpty() || (said && !said->text(QAccessible::Name).isEmpty())) << name.toStdString();
        }
        for (QLineEdit *line : w->findChildren<QLineEdit *>())
            EXPECT_TRUE(inKitControl(line, w, form.ownParts)) << "bare line edit " << line->objectName().toStdString();
        for (QPlainTextEdit *box : w->findChildren<QPlainTextEdit *>())
            EXPECT_TRUE(inKitControl(box, w, form.ownParts)) << "bare text box " << box->objectName().toStdString();
        for (QComboBox *combo : w->findChildren<QComboBox *>())
            EXPECT_TRUE(inKitControl(combo, w, form.ownParts)) << "bare combo box " << combo->objectName().toStdString();
        for (QPushButton *b : w->findChildren<QPushButton *>())
            EXPECT_TRUE(b->text().isEmpty() || inKitControl(b, w, form.ownParts))
                << "bare system button " << b->objectName().toStdString() << " '" << b->text().toStdString() << "'";
        if (form.shown)
            KPopup::closeTop();
    }
}

// The add-learner sheet at its own width (a window no wider than the sheet wants) shows the QR
// field's hint whole: its line edit was narrower than the hint, which read "Scan Learner QR ...".
TEST_F(KitFormControlsTest, TheAddLearnerSheetShowsItsQrHintWhole) {
    AddLearnerSheet sheet;
    sheet.adjustSize();
    sheet.show();
    auto *field = sheet.findChild<KTextField *>("qrCodeField");
    ASSERT_TRUE(field);
    auto *qr = qobject_cast<QLineEdit *>(field->editor());
    ASSERT_TRUE(qr);
    EXPECT_EQ(qr->placeholderText(), "Scan Learner QR Code");
    // The line edit keeps two pixels free at each side of its text.
    EXPECT_GE(qr->width() - 4, qr->fontMetrics().horizontalAdvance(qr->placeholderText()));
}

// The Confirm Manual Payment dialog's notes show two lines while empty.
TEST_F(KitFormControlsTest, TheManualPaymentNotesShowTwoLines) {
    std::unique_ptr<ManualPaymentConfirmDialog> dialog(new ManualPaymentConfirmDialog(kit_form_controls_test::manualPayment()));
    auto *notes = dialog->findChild<KTextField *>("manualNotes");
    ASSERT_TRUE(notes);
    auto *edit = qobject_cast<QPlainTextEdit *>(notes->editor());
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->height(), 2 * QFontMetrics(edit->font()).lineSpacing() + 8);
}
