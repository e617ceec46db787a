// The signature and text input pages of the PDF form screen.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "pdf_form_world.h"
#include "views/media/signature_screen.h"
#include "views/media/text_input_screen.h"
#include "widgets/builders/signature_pad.h"
#include "widgets/style/app_style.h"

// Pushes the signature and text input pages through the Navigator, acts on the page that becomes
// current, then awaits the pushed task for its result. Confirming finishes the task with the
// page's value, while going back finishes it with an invalid QVariant. The signature page works on
// the fixture's shared list, so a test seeds that list before the push and can read the page's
// changes from it afterwards. Page pointers are used only until the page is confirmed or left.
class SignatureScreensTest : public PdfFormWorld {
protected:
    std::shared_ptr<SignatureList> list = std::make_shared<SignatureList>();
    // The lambda captures a local copy of the shared pointer, so it holds its own reference to the
    // list instead of reaching through the fixture.
    QCoro::Task<QVariant> pushSignature(QStringList fields, QStringList required) {
        auto l = list;
        return Navigator::instance().push([fields, l, required] { return new SignatureScreen(fields, l, required); });
    }
    // Gives null when the current page is of another type, which is why tests assert the pointer
    // before using it.
    SignatureScreen *signatureScreen() const { return qobject_cast<SignatureScreen *>(Navigator::instance().currentPage()); }
    // Keeps order and duplicates, and marks entries without image bytes: an "a" with an image and
    // a "b" without one give "a", "b:empty".
    static QStringList names(const SignatureList &l) {
        QStringList out;
        for (const SignatureInfo &s : l)
            out << s.fieldName + (s.bytes.isEmpty() ? QStringLiteral(":empty") : QString());
        return out;
    }
};

TEST_F(SignatureScreensTest, ConfirmReplacesTheSelectedFieldsEntryAndReturnsTheList) {
    *list = {{png(QSize(10, 10)), "a"}, {png(QSize(10, 10)), "b_required"}, {png(QSize(10, 10)), "a"}};
    auto task = pushSignature({"a", "b_required"}, {"b_required"});
    SignatureScreen *screen = signatureScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->selectedField(), "a");
    EXPECT_TRUE(screen->existingSignature());
    screen->pad()->addStroke(QPolygonF{{5, 5}, {80, 40}});
    screen->confirm();
    const QVariant result = testutil::await(std::move(task), testutil::scaledWaitMs(5000));
    ASSERT_TRUE(result.canConvert<SignatureList>());
    // Both old "a" entries go and the new one is appended: a, b_required, a becomes b_required, a.
    // No ":empty" suffix means the new entry carries image bytes.
    EXPECT_EQ(names(result.value<SignatureList>()), (QStringList{"b_required", "a"}));
    EXPECT_EQ(names(*list), (QStringList{"b_required", "a"})); // the caller's own list
}

TEST_F(SignatureScreensTest, AnEmptyPadKeepsTheListButClearsStayEvenWhenLeftByBack) {
    *list = {{png(QSize(10, 10)), "a"}, {png(QSize(10, 10)), "b"}};
    auto task = pushSignature({"a", "b"}, {});
    SignatureScreen *screen = signatureScreen();
    ASSERT_TRUE(screen);
    screen->selectField("b");
    screen->clearSignature();
    EXPECT_FALSE(screen->existingSignature());
    screen->confirm();
    EXPECT_EQ(names(testutil::await(std::move(task), testutil::scaledWaitMs(5000)).value<SignatureList>()), QStringList{"a"});

    // The second page starts from the same list, which now holds just "a".
    auto again = pushSignature({"a", "b"}, {});
    signatureScreen()->clearSignature(); // "a", the first field
    Navigator::instance().back();
    EXPECT_FALSE(testutil::await(std::move(again), testutil::scaledWaitMs(5000)).isValid());
    // Back returned no value, yet the clear had already reached the shared list.
    EXPECT_TRUE(list->isEmpty());
}

TEST_F(SignatureScreensTest, WithoutSignatureFieldsNothingIsSelectedOrSigned) {
    auto task = pushSignature({}, {});
    SignatureScreen *screen = signatureScreen();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->selectedField());
    // A stroke is needed here: on a blank pad, a clear that does nothing would look the same as
    // one that works.
    screen->pad()->addStroke(QPolygonF{{5, 5}, {80, 40}});
    screen->clearSignature();
    EXPECT_FALSE(screen->pad()->isEmpty()); // clear does nothing without a field
    screen->confirm();
    EXPECT_TRUE(testutil::await(std::move(task), testutil::scaledWaitMs(5000)).value<SignatureList>().isEmpty());
}

TEST_F(SignatureScreensTest, ItemsMarkRequiredAndSignedFieldsAndChangingFieldClearsThePad) {
    *list = {{png(QSize(10, 10)), "witness"}, {QByteArray(), "parent_required"}};
    // The three fields cover required with an imageless entry, optional and signed, and neither
    // required nor signed.
    auto task = pushSignature({"parent_required", "witness", "other"}, {"parent_required"});
    SignatureScreen *screen = signatureScreen();
    ASSERT_TRUE(screen);
    QComboBox *picker = screen->fieldPicker();
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->itemText(0), "parent_required *");
    EXPECT_TRUE(picker->itemData(0, Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(picker->itemData(1, Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(picker->itemText(1), "witness");
    // An entry with an empty image still counts as signed, but shows no existing signature.
    // Signed names are green and read on the list's white.
    for (int i : {0, 1}) {
        const QColor signedInk = picker->itemData(i, Qt::ForegroundRole).value<QColor>();
        // Checks the hue, not an exact shade: (40, 120, 50) passes since 120 > 100. A bright pure
        // green would pass too but be too pale on white, hence the contrast check.
        EXPECT_GT(signedInk.green(), 2 * std::max(signedInk.red(), signedInk.blue())) << i;
        EXPECT_GE(KitColors::contrastRatio(signedInk, Qt::white), 4.5) << i;
    }
    EXPECT_EQ(picker->itemData(2, Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
    EXPECT_FALSE(screen->existingSignature());
    screen->pad()->addStroke(QPolygonF{{5, 5}, {80, 40}});
    // Switching fields must drop the stroke, or it could be confirmed under the wrong name.
    screen->selectField("witness");
    EXPECT_TRUE(screen->pad()->isEmpty());
    EXPECT_TRUE(screen->existingSignature());
    EXPECT_EQ(picker->currentIndex(), 1);
    Navigator::instance().back();
    testutil::await(std::move(task), testutil::scaledWaitMs(5000));
}

TEST_F(SignatureScreensTest, TextInputListsRequiredFieldsFirstAndReturnsEveryFieldInOrder) {
    const FormFieldValues values{{"learner_name", "Lerato"}, {"parent_name_required", ""}, {"notes", "none"}, {"id_required", "12"}};
    auto task = Navigator::instance().push([values] { return new TextInputScreen(values, {"parent_name_required", "id_required"}); });
    auto *screen = qobject_cast<TextInputScreen *>(Navigator::instance().currentPage());
    ASSERT_TRUE(screen);
    QStringList shown;
    // The search is recursive, so blank labels, hidden ones and the app bar's title are filtered
    // out.
    for (QLabel *l : screen->findChildren<QLabel *>())
        if (!l->text().isEmpty() && l->isVisibleTo(screen) && !l->parentWidget()->inherits("PlainAppBar"))
            shown << l->text();
    EXPECT_EQ(shown, (QStringList{"Required Fields", "parent_name_required *", "id_required *", "Optional Fields", "learner_name", "notes"}));
    EXPECT_EQ(screen->field("learner_name")->text(), "Lerato");
    screen->field("parent_name_required")->setText("Naledi");
    screen->field("notes")->clear();
    screen->confirm();
    // The result follows the input order, not the order on screen. A cleared field comes back as
    // an empty string instead of being left out, and the untouched "12" is kept.
    EXPECT_EQ(testutil::await(std::move(task), testutil::scaledWaitMs(5000)).value<FormFieldValues>(),
              (FormFieldValues{{"learner_name", "Lerato"}, {"parent_name_required", "Naledi"}, {"notes", ""}, {"id_required", "12"}}));

    auto left = Navigator::instance().push([values] { return new TextInputScreen(values, {}); });
    Navigator::instance().back();
    EXPECT_FALSE(testutil::await(std::move(left), testutil::scaledWaitMs(5000)).isValid());
}
