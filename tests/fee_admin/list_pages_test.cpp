// The fee structures, discounts and categories pages against the stand-in backend: what each
// write sends (keys, order, flags), how rows read, and that a refused write is an error with the
// form kept and no reload.
#include "answers_util.h"
#include "fee_admin_world.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QColorDialog>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <functional>

#include "accessibility_audit.h"
#include "school_switch.h"
#include "controllers/forms/k_text_controller.h"
#include "views/fee_admin/fee_admin_ui.h"
#include "views/fee_admin/fees_admin_categories_page.h"
#include "views/fee_admin/fees_admin_discounts.h"
#include "views/fee_admin/fees_admin_exemptions.h"
#include "views/fee_admin/fees_admin_settings.h"
#include "views/fee_admin/fees_admin_structures.h"
#include "ui/navigator.h"
#include "utils/http_service.h"
#include "widgets/input/k_text_field.h"

namespace list_pages_test_detail {
// Builds one row as fees_getFeeStructures answers it. The amount, recurring flag and period are
// taken as Json so that a test can send a number, a text or null in their place. A null amount
// still goes out as a key holding null, while a null period leaves its key out altogether, which
// is how the rows reading "Monthly" and "Once" are made.
Json structure(int id, const char *name, Json amount, Json recurring, Json period, int active = 1) {
    Json s{{"fee_structure_id", id}, {"name", name}, {"description", "d"}, {"amount", amount}, {"is_recurring", recurring}};
    if (!period.is_null())
        s["recurrence_period"] = period;
    // The flag goes as the number 1 or 0, not as a boolean. With the default of 1 a row reads
    // "Active"; the row built with 0 in the first test reads "Inactive".
    s["is_active"] = active;
    return s;
}
// Builds one discount row with a fixed name, description and applies_to, so tests can look for
// "Sibling" or "Families with two learners" without naming them again. The id is a text here,
// unlike the numeric id of a structure row. A null value stays in the row as null, and the fixed
// amounts test expects that to read as R 0.00.
Json discount(const char *id, Json value, Json type) {
    Json d{{"discount_id", id}, {"name", "Sibling"}, {"description", "Second child"}, {"discount_value", value}};
    // Without a type the key is missing, not null. The tests expect such a row to be read as a
    // percentage, so 10 with no type is shown as "10%".
    if (!type.is_null())
        d["discount_type"] = type;
    d["applies_to"] = "Families with two learners";
    return d;
}
// Closes the open sheet as a person putting it aside would: Escape, or a click beside it.
void putAside(QWidget *sheet, bool escape) {
    // Climbs from the sheet to the frame that lies over the window. The frame is known by its
    // class name through Qt's meta-object, so its type does not have to be included here. The loop
    // ends on the frame, or on null when no ancestor has that class.
    QWidget *frame = sheet;
    while (frame && !frame->inherits("OverlayFrame"))
        frame = frame->parentWidget();
    // A failed ASSERT returns from this helper only; the test that called it goes on with its next
    // step.
    ASSERT_TRUE(frame);
    // Both ways out are sent to the frame and not to the sheet. The click lands 5 pixels in from
    // the frame's top left corner, which has to be a spot the sheet does not cover, or the press
    // would count as one inside the form.
    if (escape)
        QTest::keyClick(frame, Qt::Key_Escape);
    else
        QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(5, 5));
    // Callers open the next sheet straight after this, so the helper waits until this one has left
    // the open list. The sheet is only compared as a pointer and never read, so it does not matter
    // whether it still exists by then.
    ASSERT_TRUE(testutil::waitUntil([&] { return !KitModal::openContents().contains(sheet); }));
}
} // namespace list_pages_test_detail


// Adds nothing to the fixture; it gives these tests a suite name of their own. Each test gets a
// fresh window and a session at school 77 from FeeAdminTest, and every sheet still open is closed
// after it, even when the test stopped halfway.
class ListPagesTest : public FeeAdminTest {};

// Four entries are answered and three rows expected: the plain text among them is passed over
// without spoiling the list. This differs from a map whose field has the wrong type, which makes
// the whole list unreadable in the next test.
TEST_F(ListPagesTest, StructureRowsReadAmountFrequencyAndStatus) {
    backend.reply("fees_getFeeStructures",
                  ok(Json::array({list_pages_test_detail::structure(1, "Tuition", 1500, 1, nullptr), list_pages_test_detail::structure(2, "Pack", nullptr, 0, nullptr, 0),
                                  list_pages_test_detail::structure(3, "Levy", 1234567.5, 1, "Term"), Json("not a map")})));
    auto page = open<FeesAdminStructures>();
    ASSERT_EQ(page->rows().size(), 3);
    // A null amount reads as R 0.00 and large amounts carry no thousands separator. The frequency
    // is worked out from two fields: recurring with no period is "Monthly", not recurring is
    // "Once", and a period that is given is shown in its own words, here "Term".
    const QStringList expected[] = {{"1", "R 1500.00", "Monthly", "Active"},
                                    {"2", "R 0.00", "Once", "Inactive"},
                                    {"3", "R 1234567.50", "Term", "Active"}};
    for (int i = 0; i < 3; ++i) {
        const auto &r = page->rows()[i];
        EXPECT_EQ((QStringList{r["id"], r["amount"], r["frequency"], r["status"]}), expected[i]) << i;
    }
    EXPECT_FALSE(page->panel()->isShowingEmpty());
}

// A refusal whose reason the gateway has shown is said once, by the gateway; a refusal it has not
// shown (a "message" alone) is said by the page. A structure that does not read is said in words,
// which field failed staying in the console.
TEST_F(ListPagesTest, ARefusalIsSaidOnceAndAStructureThatDoesNotReadInWords) {
    // The name is the number 5 where a text is expected. The id, amount and flag are fine, so this
    // one field is what makes the list unreadable, and it is the field the console check at the
    // end of the test looks for.
    const Json badName = Json::array({Json{{"fee_structure_id", 7}, {"name", 5}, {"amount", 10}, {"is_recurring", 0}}});
    const Json byMessage{{"success", false}, {"message", "Closed"}};
    // `list` answers the read and `create` the save. A null `create` marks a case that ends with
    // the read. `told` is the complete list of notices in order, so a reason said twice fails the
    // comparison as surely as one that is missing.
    const struct {
        const char *what;
        Json list, create;
        QStringList told;
    } cases[] = {
        {"refused read", refusal("Closed"), Json(), {"Error: Closed"}},
        {"read by message", byMessage, Json(), {"Error: Error loading fee structures: Closed"}},
        {"unread structure", ok(badName), Json(),
         {"Error: Error loading fee structures: the fee structures could not be read. Please try again."}},
        {"refused create", ok(Json::array()), refusal("Name already used"), {"Error: Name already used"}},
        {"create by message", ok(Json::array()), byMessage, {"Error: Error creating fee structure: Closed"}},
    };
    // Each case opens a page of its own, so a failed read or a kept form cannot carry over into
    // the next one.
    for (const auto &c : cases) {
        backend.reply("fees_getFeeStructures", c.list);
        toaster.shown.clear();
        auto page = open<FeesAdminStructures>();
        if (!c.create.is_null()) {
            backend.reply("fees_createFeeStructure", c.create);
            // Forgets what the opening read may have said, so that `told` is compared with the
            // notices of the create alone.
            toaster.shown.clear();
            // The form's fields are reached by position: 0 is the name, 1 the description, 2 the
            // amount and 3 the frequency. The description is left out here because it is not
            // required.
            page->openAdd();
            page->field(0)->setText("Tuition");
            page->field(2)->setText("99");
            page->field(3)->setText("Once");
            ASSERT_TRUE(press("feeAdminSheetSave")) << c.what;
            EXPECT_TRUE(testutil::waitUntil([&] { return page->sheet() != nullptr; })) << c.what; // the form kept
        }
        // First waits for one notice, then for every answer still out. Only after that is the list
        // of notices compared whole, so a second notice that trails the first is caught too.
        EXPECT_TRUE(testutil::waitUntil([&] { return !toastTexts().isEmpty(); })) << c.what;
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(toastTexts(), c.told) << c.what;
        EXPECT_FALSE(page->isLoading()) << c.what;
        // A sheet left over from the refused create is closed here. press() works on the newest
        // open sheet or dialog, and the next case must not find this one.
        if (page->sheet()) {
            ASSERT_TRUE(press("feeAdminSheetCancel"));
        }
    }
    // The notice of the unread structure case only says that the structures could not be read. The
    // name of the field that failed has to be in the console, where a maintainer can find it.
    EXPECT_TRUE(consoleHas("\"name\" is not a text"));
}

// Enter in a field of the add sheet did nothing (the sheet is no Qt dialog, so its default button
// was not pressed): it goes on to the next field, and from the last one it saves.
TEST_F(ListPagesTest, EnterInTheSheetsLastFieldSaves) {
    backend.reply("fees_getFeeStructures", ok(Json::array()));
    backend.reply("fees_createFeeStructure", ok(Json{{"structure_id", 8}}, "Saved"));
    auto page = open<FeesAdminStructures>();
    page->openAdd();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->sheet() != nullptr; }));
    QList<QLineEdit *> lines;
    // Collects the line edits inside the sheet's text fields in the order Qt lists the children. A
    // field that has no line edit named "input" is skipped, so the list can be shorter than the
    // form.
    for (auto *f : page->sheet()->findChildren<KTextField *>())
        if (auto *line = f->findChild<QLineEdit *>("input"))
            lines << line;
    // With a single line the first and the last would be the same widget, and Enter could not both
    // move on and save.
    ASSERT_GE(lines.size(), 2);
    // The required fields are filled before any key is pressed. Otherwise the last Enter would be
    // stopped by the form's checks, and no create would go out.
    page->field(0)->setText("Sport levy");
    page->field(2)->setText("250.50");
    page->field(3)->setText("Term");
    lines.first()->setFocus();
    // The same key is sent twice to tell the two meanings apart. In the first line it must leave
    // the create count at 0, and in the last line it must bring it to 1.
    QTest::keyClick(lines.first(), Qt::Key_Return);
    EXPECT_EQ(backend.count("fees_createFeeStructure"), 0);
    QTest::keyClick(lines.last(), Qt::Key_Return);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_createFeeStructure") == 1; }));
    EXPECT_EQ(backend.last("fees_createFeeStructure")->field("name"), "Sport levy");
}

TEST_F(ListPagesTest, StructureCreateAndUpdateSendTheFieldsAsTyped) {
    backend.reply("fees_getFeeStructures", ok(Json::array({list_pages_test_detail::structure(7, "Tuition", 1500, 1, "Annual")})));
    backend.reply("fees_createFeeStructure", ok(Json{{"structure_id", 8}}, "Saved"));
    backend.reply("fees_updateFeeStructure", ok(Json{{"structure_id", 7}}, "Saved"));
    auto page = open<FeesAdminStructures>();

    page->openAdd();
    page->field(0)->setText("Sport levy");
    page->field(2)->setText("250.50");
    page->field(3)->setText("Term");
    ASSERT_TRUE(press("feeAdminSheetSave"));
    // A finished save shows itself by the list being read again: one read came from opening the
    // page, the second follows the create. Waiting for the load to end as well makes sure the rows
    // used by the edit below are those of the second read.
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getFeeStructures") == 2 && !page->isLoading(); }));
    // Compares names, values and order at once. The amount goes out as the text typed, "250.50",
    // and is not turned into a number on the way. An empty description is sent as an empty value
    // instead of being left out, and the school id comes last.
    EXPECT_EQ(ownFields("fees_createFeeStructure"),
              (Fields{{"name", "Sport levy"}, {"description", ""}, {"amount", "250.50"}, {"frequency", "Term"}, {"SID", "77"}}));
    EXPECT_TRUE(toastTexts().contains("Success: New fee structure created successfully"));
    // After a save that worked the form is empty again, so the next add does not start from the
    // entry just made.
    EXPECT_EQ(page->field(0)->text(), "");

    page->edit(page->rows().first());
    // The stored number 1500 is put into the form with two decimals. Since that text is sent back
    // unchanged, an edit that touches nothing sends "1500.00".
    EXPECT_EQ(page->field(2)->text(), "1500.00");
    ASSERT_TRUE(press("feeAdminSheetSave"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getFeeStructures") == 3 && !page->isLoading(); }));
    // An update carries the same fields as a create, in the same order, with the row's id in front
    // of them.
    EXPECT_EQ(keysSent("fees_updateFeeStructure"), (QStringList{"structure_id", "name", "description", "amount", "frequency", "SID"}));
    EXPECT_EQ(sent("fees_updateFeeStructure", "structure_id"), "7");
    EXPECT_EQ(sent("fees_updateFeeStructure", "amount"), "1500.00");
    // The page no longer holds a row as being edited. While it does, the next save would be an
    // update of that row and not a new entry.
    EXPECT_FALSE(page->editing().has_value());
}

// Each case breaks one check: a missing frequency, a space inside the amount, a decimal comma, and
// letters. Neither the space nor the comma is quietly dropped or read as a point, so "1 500" and
// "15,5" are refused and stay in the field as typed.
TEST_F(ListPagesTest, StructureInputThatFailsItsCheckSendsNothing) {
    backend.reply("fees_getFeeStructures", ok(Json::array()));
    auto page = open<FeesAdminStructures>();
    struct Case {
        const char *name, *amount, *frequency, *notice;
    } cases[] = {
        {"Tuition", "1500", "", "Error: Please fill in all required fields"},
        {"Tuition", "1 500", "Term", "Error: Please enter a valid amount, such as 1500 or 1500.00"},
        {"Tuition", "15,5", "Term", "Error: Please enter a valid amount, such as 1500 or 1500.00"},
        {"Tuition", "abc", "Term", "Error: Please enter a valid amount, such as 1500 or 1500.00"},
    };
    for (const Case &c : cases) {
        // All cases share one page, so the fields of the case before are emptied first.
        page->clearForm();
        page->field(0)->setText(c.name);
        page->field(2)->setText(c.amount);
        page->field(3)->setText(c.frequency);
        // The save is called directly, with no sheet open. The checks answer before the call
        // returns, so the notice can be read on the next line without waiting.
        page->save();
        EXPECT_EQ(lastToast(), c.notice) << c.amount;
        EXPECT_EQ(page->field(2)->text(), c.amount);
    }
    // One count after the loop covers all four cases, since a request from any of them would still
    // be in it.
    EXPECT_EQ(backend.count("fees_createFeeStructure"), 0);
    EXPECT_TRUE(page->panel()->isShowingEmpty());
}

TEST_F(ListPagesTest, ARequiredFieldOfBlanksAloneIsMissing) {
    // A name of blanks passed as filled in and was listed as an empty card.
    backend.reply("fees_getFeeStructures", ok(Json::array()));
    backend.reply("fees_getDiscounts", ok(Json::array()));
    backend.reply("fees_getCategories", ok(Json::array()));
    auto structures = open<FeesAdminStructures>();
    auto discounts = open<FeesAdminDiscounts>();
    // Pairs a page with the position left blank. The texts are in form order, so position 3 is the
    // frequency of a structure and the applies-to text of a discount. The description at position
    // 1 is empty in every case and is never the reason for the refusal.
    struct Case {
        FeeAdminListPage *page;
        int blankField;
        const char *texts[4];
    } cases[] = {
        {structures.get(), 0, {"Tuition", "", "1500", "Term"}},
        {structures.get(), 3, {"Tuition", "", "1500", "Term"}},
        {discounts.get(), 0, {"Sibling", "", "10", "Second child"}},
        {discounts.get(), 3, {"Sibling", "", "10", "Second child"}},
    };
    for (const Case &c : cases) {
        c.page->clearForm();
        // Three spaces go into the tested field and valid text into the others, so the blank field
        // is the only thing the save can object to.
        for (int i = 0; i < 4; ++i)
            c.page->field(i)->setText(c.blankField == i ? "   " : c.texts[i]);
        c.page->save();
        EXPECT_EQ(lastToast(), "Error: Please fill in all required fields") << c.blankField;
        // The blanks are refused but not trimmed away: the field still holds the three spaces
        // afterwards.
        EXPECT_EQ(c.page->field(c.blankField)->text(), "   ");
    }
    auto categories = open<FeesAdminCategoriesPage>();
    // A space and a tab together, for the page whose name field has a check and a notice of its
    // own.
    categories->nameField()->setText(" \t ");
    await(categories->saveCategory());
    EXPECT_EQ(lastToast(), "Error: Please enter a category name");
    // Neither character counts as a space in Unicode, so trimming the text would leave both behind
    // and the name would seem to be filled in. A name has to hold something that can be seen.
    categories->nameField()->setText(QString::fromUtf8("\u200E\u200B")); // a direction mark and a zero-width space
    await(categories->saveCategory());
    EXPECT_EQ(lastToast(), "Error: Please enter a category name");
    EXPECT_EQ(backend.count("fees_createFeeStructure"), 0);
    EXPECT_EQ(backend.count("fees_createDiscount"), 0);
    EXPECT_EQ(backend.count("fees_createCategory"), 0);
}

// A refused write: the backend's words in the error notice, the form kept and shown again, no reload.
TEST_F(ListPagesTest, RefusedStructureWritesAreErrorsThatKeepTheForm) {
    // One read is answered with row 7, while the create, update and delete are all refused. The
    // three writes then run one after another on the same page, and the count at the end shows
    // that none of them read the list again.
    backend.reply("fees_getFeeStructures", ok(Json::array({list_pages_test_detail::structure(7, "Tuition", 1500, 1, "Annual")})));
    backend.reply("fees_createFeeStructure", refusal("Name already used"));
    backend.reply("fees_updateFeeStructure", refusal("Structure is locked"));
    backend.reply("fees_deleteFeeStructure", refusal("Structure has invoices"));
    auto page = open<FeesAdminStructures>();

    page->openAdd();
    page->field(0)->setText("Tuition");
    page->field(2)->setText("99");
    page->field(3)->setText("Once");
    ASSERT_TRUE(press("feeAdminSheetSave"));
    // The notice is what shows that the refusal has arrived. The form is compared after it,
    // because before the answer it would hold its text in any case.
    ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains("Error: Name already used"); }));
    EXPECT_FALSE(toastTexts().contains("Success: New fee structure created successfully"));
    EXPECT_EQ(page->field(0)->text(), "Tuition");
    // The sheet is waited for, not read at once, because it closes when the save goes out and
    // comes back with the refusal.
    EXPECT_TRUE(testutil::waitUntil([&] { return page->sheet() != nullptr; }));
    ASSERT_TRUE(press("feeAdminSheetCancel"));

    page->edit(page->rows().first());
    page->field(3)->setText("Monthly");
    ASSERT_TRUE(press("feeAdminSheetSave"));
    ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains("Error: Structure is locked"); }));
    EXPECT_EQ(page->field(3)->text(), "Monthly");
    // The row is still held as being edited, so pressing Save again would send another update of
    // structure 7. Were it lost, the same input would be sent as a new structure.
    EXPECT_TRUE(page->editing().has_value());
    EXPECT_TRUE(testutil::waitUntil([&] { return page->sheet() != nullptr; }));
    ASSERT_TRUE(press("feeAdminSheetCancel"));

    // remove() cannot finish until its confirmation is answered. It is therefore started and left
    // to run, and the next line presses the dialog's button; waiting for it here would keep the
    // test from ever getting there.
    fireAndForget(page->remove("7"), "delete");
    ASSERT_TRUE(press("feeAdminConfirmDelete"));
    ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains("Error: Structure has invoices"); }));
    EXPECT_EQ(sent("fees_deleteFeeStructure", "structure_id"), "7");
    // The single read is the one from opening the page. A refused write changed nothing in the
    // backend, so the list on screen is still right and row 7 stays listed.
    EXPECT_EQ(backend.count("fees_getFeeStructures"), 1);
    EXPECT_FALSE(page->isLoading());
    EXPECT_EQ(page->rows().size(), 1);
}

TEST_F(ListPagesTest, DeleteIsSentOnlyAfterDelete) {
    backend.reply("fees_getFeeStructures", ok(Json::array({list_pages_test_detail::structure(7, "Tuition", 1500, 1, "Annual")})));
    backend.reply("fees_deleteFeeStructure", ok(Json::object(), "Deleted"));
    auto page = open<FeesAdminStructures>();
    fireAndForget(page->remove("7"), "delete");
    ASSERT_TRUE(press("feeAdminConfirmCancel"));
    // Lets everything pending run out before the zero is read, so that a request sent late would
    // still be counted.
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.count("fees_deleteFeeStructure"), 0);
    // The same row is asked for again, which also shows that a cancelled delete leaves the page
    // able to start another.
    fireAndForget(page->remove("7"), "delete");
    ASSERT_TRUE(press("feeAdminConfirmDelete"));
    // Two reads in all: the opening one and the one after the delete. The cancelled delete in
    // between caused none.
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getFeeStructures") == 2 && !page->isLoading(); }));
    EXPECT_TRUE(toastTexts().contains("Success: Fee structure deleted successfully"));
}

// Each row tries another form of the value. A missing type counts as a percentage, and a number
// sent as text is read like a number. Text that is no number becomes "0%", zeros at the end are
// dropped so "7.50" reads "7.5%", and 33.333333 is cut to "33.33%".
TEST_F(ListPagesTest, DiscountRowsShowTheValueByType) {
    backend.reply("fees_getDiscounts", ok(Json::array({list_pages_test_detail::discount("1", 10, nullptr), list_pages_test_detail::discount("2", "15", "percentage"),
                                                       list_pages_test_detail::discount("3", 150, "fixed"), list_pages_test_detail::discount("4", "abc", nullptr),
                                                       list_pages_test_detail::discount("5", 12.5, "percentage"),
                                                       list_pages_test_detail::discount("6", "7.50", "percentage"),
                                                       list_pages_test_detail::discount("7", 33.333333, "percentage")})));
    auto page = open<FeesAdminDiscounts>();
    // The row's "percentage" entry holds whatever the card shows as the value, so for a fixed
    // discount it is an amount such as "R 150.00".
    QStringList shown;
    for (const auto &r : page->rows())
        shown << r["percentage"];
    // A percentage with decimals keeps them (two at most) rather than being rounded to a whole one.
    EXPECT_EQ(shown, (QStringList{"10%", "15%", "R 150.00", "0%", "12.5%", "7.5%", "33.33%"}));
    page->edit(page->rows()[4]);
    EXPECT_EQ(page->field(2)->text(), "12.5"); // the stored value, not the rounded card text
}

// A fixed discount's amount was "R " and its double with two decimals: 1.005 showed R 1.00 and
// 2.675 R 2.67 (their nearest doubles), the reply's own "R 1,500.00" R 0.00 and an amount beyond
// what is held to the cent a long row of digits. It is the shared money form, to the cent.
TEST_F(ListPagesTest, FixedDiscountAmountsAreShownToTheCent) {
    using list_pages_test_detail::discount;
    // The amounts are rounded as the decimals written: 1.005 gives R 1.01 and 2.675 gives R 2.68.
    // A text with a currency sign and commas is read as its amount. A value too large to hold to
    // the cent and a text without a number show a dash, while a null value counts as zero and
    // shows R 0.00.
    const struct {
        Json value;
        const char *shown;
    } cases[] = {{150, "R 150.00"},       {1500, "R 1500.00"}, {"99.5", "R 99.50"}, {1.005, "R 1.01"},
                 {2.675, "R 2.68"},       {"R 1,500.00", "R 1500.00"},          {-20, "R -20.00"},
                 {1e20, "—"},             {"abc", "—"},        {Json(), "R 0.00"}};
    Json list = Json::array();
    int id = 0;
    // The ids count up from 1. The text made by to_string lives until the end of the statement,
    // which is long enough because discount() puts it into the Json before it returns.
    for (const auto &c : cases)
        list.push_back(discount(std::to_string(++id).c_str(), c.value, "fixed"));
    backend.reply("fees_getDiscounts", ok(list));
    auto page = open<FeesAdminDiscounts>();
    // Every case has to come back as a row, also those whose amount shows only a dash. Without
    // this the loop below would compare rows with the wrong cases.
    ASSERT_EQ(page->rows().size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(page->rows()[qsizetype(i)]["percentage"], QString::fromUtf8(cases[i].shown)) << cases[i].value.dump();
}

// Makes one discount and then has an update of another refused, on the same page. Row 4 is a
// percentage without a type, row 5 a fixed amount, and it is the fixed one that is edited.
TEST_F(ListPagesTest, DiscountWritesSendTheirMapsAndRefusalsKeepTheForm) {
    backend.reply("fees_getDiscounts", ok(Json::array({list_pages_test_detail::discount("4", 10, nullptr), list_pages_test_detail::discount("5", 150, "fixed")})));
    backend.reply("fees_createDiscount", ok(Json{{"discount_id", 9}}, "Saved"));
    backend.reply("fees_updateDiscount", refusal("Discount in use"));
    auto page = open<FeesAdminDiscounts>();

    page->openAdd();
    page->field(0)->setText("Early payment");
    page->field(2)->setText("5");
    page->field(3)->setText("Paid by the 1st");
    ASSERT_TRUE(press("feeAdminSheetSave"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getDiscounts") == 2 && !page->isLoading(); }));
    // Nothing in the test chooses a type, so a new discount goes out as a percentage. The value is
    // the typed "5", with no percent sign added to it.
    EXPECT_EQ(ownFields("fees_createDiscount"),
              (Fields{{"name", "Early payment"}, {"description", ""}, {"discount_type", "percentage"}, {"discount_value", "5"},
                      {"applies_to", "Paid by the 1st"}, {"SID", "77"}}));

    // Nothing is changed before saving, so everything the update carries comes from the stored
    // row.
    page->edit(page->rows()[1]);
    ASSERT_TRUE(press("feeAdminSheetSave"));
    ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains("Error: Discount in use"); }));
    EXPECT_EQ(keysSent("fees_updateDiscount"),
              (QStringList{"discount_id", "name", "description", "discount_type", "discount_value", "applies_to", "SID"}));
    // The type follows the row being edited and does not fall back to the percentage a new
    // discount starts with.
    EXPECT_EQ(sent("fees_updateDiscount", "discount_type"), "fixed");
    // A discount's value is put into the form as stored, so 150 stays "150". A structure's amount
    // is filled in with two decimals instead.
    EXPECT_EQ(sent("fees_updateDiscount", "discount_value"), "150");
    // Two reads are the opening one and the one after the create. The refused update adds none.
    EXPECT_EQ(backend.count("fees_getDiscounts"), 2);
    EXPECT_EQ(page->field(0)->text(), "Sibling");
    EXPECT_TRUE(page->editing().has_value());
}

// A stored value with cents keeps its point while it is edited, and a percentage stops at 100
// (a fixed amount does not).
TEST_F(ListPagesTest, DiscountValuesKeepTheirPointAndPercentagesStopAt100) {
    backend.reply("fees_getDiscounts", ok(Json::array({list_pages_test_detail::discount("5", 12.5, "percentage"),
                                                       list_pages_test_detail::discount("6", 250.5, "fixed")})));
    backend.reply("fees_updateDiscount", ok(Json::object(), "Saved"));
    auto page = open<FeesAdminDiscounts>();
    // The form is filled by edit() before the sheet is on screen, so the sheet has to be waited
    // for before its own line edit can be found.
    page->edit(page->rows()[0]);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->sheet() != nullptr; }));
    // The text is changed by keys sent to the line edit and not by setText(), because only typing
    // passes through the half-finished "12." on its way to "12.75".
    auto *line = qobject_cast<QLineEdit *>(page->sheet()->findChild<KTextField *>("feeAdminField2")->editor());
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), "12.5");
    // Moves the cursor to the end without selecting anything, so that Backspace takes away the "5"
    // alone and not the whole text.
    line->end(false);
    QTest::keyClick(line, Qt::Key_Backspace);
    // The point at the end has to survive. If "12." were tidied to "12", the next two keys would
    // make it 1275.
    EXPECT_EQ(page->field(2)->text(), "12.");
    QTest::keyClicks(line, "75");
    EXPECT_EQ(page->field(2)->text(), "12.75");
    ASSERT_TRUE(press("feeAdminSheetSave"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getDiscounts") == 2 && !page->isLoading(); }));
    EXPECT_EQ(sent("fees_updateDiscount", "discount_value"), "12.75");

    // Row 0 is the percentage and row 1 the fixed amount. The limit itself is allowed: 100 is
    // sent, 100.5 is not. The fixed 2505.5 goes through, although it is far above 100.
    struct Case {
        int row;
        const char *value, *notice; // no notice: sent
    } cases[] = {{0, "150", "Error: Please enter a percentage of 100 or less"},
                 {0, "100.5", "Error: Please enter a percentage of 100 or less"},
                 {0, "100", nullptr},
                 {1, "2505.5", nullptr}};
    for (const Case &c : cases) {
        // Taken anew for each case, since the cases that are sent raise the count for those after
        // them.
        const int before = backend.count("fees_updateDiscount");
        toaster.shown.clear();
        // edit() loads the stored row first, which also sets whether the value is judged as a
        // percentage or as an amount. The value of the case is then put over it.
        page->edit(page->rows()[c.row]);
        page->field(2)->setText(c.value);
        page->save();
        if (c.notice) {
            EXPECT_EQ(lastToast(), c.notice) << c.value;
            EXPECT_EQ(backend.count("fees_updateDiscount"), before) << c.value;
        } else {
            // The reload that follows a sent update must be over before the next case takes a row
            // from the list.
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_updateDiscount") == before + 1 && !page->isLoading(); }));
            EXPECT_EQ(sent("fees_updateDiscount", "discount_value"), c.value);
        }
    }
}

// A form its checks refuse stays open with everything typed or chosen, and nothing is sent.
TEST_F(ListPagesTest, RefusedChecksKeepTheSheetOpenWithTheInput) {
    backend.reply("fees_getDiscounts", ok(Json::array()));
    backend.reply("fees_getFeeStructures", ok(Json::array()));
    struct Case {
        const char *what;
        // The two pages have different types, so each case opens its own and hands it back as the
        // base class they share. The loop then needs nothing but the common form methods.
        std::function<std::unique_ptr<FeeAdminListPage>()> open;
        const char *value, *notice;
    } cases[] = {
        {"discount", [this] { return std::unique_ptr<FeeAdminListPage>(open<FeesAdminDiscounts>()); }, "15%",
         "Error: Please enter the percentage as a number, such as 10"},
        {"structure", [this] { return std::unique_ptr<FeeAdminListPage>(open<FeesAdminStructures>()); }, "1 500",
         "Error: Please enter a valid amount, such as 1500 or 1500.00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto page = c.open();
        page->openAdd();
        ASSERT_TRUE(testutil::waitUntil([&] { return page->sheet() != nullptr; }));
        // The sheet is kept as a pointer so that the checks below can tell a sheet that stayed
        // from one that was closed and opened again with the same text.
        FeeAdminUi::FormSheet *sheet = page->sheet();
        // Only the third text is wrong, and it is wrong in another way for each page: a percent
        // sign in a discount value, a space in a structure amount. The other three count as filled
        // in for both forms.
        const QStringList typed{"Sibling", "Second child", c.value, "Two learners"};
        for (int i = 0; i < typed.size(); ++i)
            page->field(i)->setText(typed[i]);
        ASSERT_TRUE(press("feeAdminSheetSave"));
        EXPECT_EQ(lastToast(), c.notice);
        // A sheet closing late would still do so in this time, so the comparisons after it hold
        // for the settled state.
        ASSERT_TRUE(testutil::settle());
        EXPECT_EQ(page->sheet(), sheet);
        EXPECT_TRUE(KitModal::openContents().contains(sheet));
        for (int i = 0; i < typed.size(); ++i)
            EXPECT_EQ(page->field(i)->text(), typed[i]) << i;
        ASSERT_TRUE(press("feeAdminSheetCancel"));
    }
    // Counts cannot be below zero, so a sum of zero means that neither page sent a create.
    EXPECT_EQ(backend.count("fees_createDiscount") + backend.count("fees_createFeeStructure"), 0);

    backend.reply("fees_getCategories", ok(Json::array()));
    auto categories = open<FeesAdminCategoriesPage>();
    categories->openAdd();
    ASSERT_TRUE(testutil::waitUntil([&] { return categories->sheet() != nullptr; }));
    FeeAdminUi::FormSheet *sheet = categories->sheet();
    // Everything is filled in or chosen apart from the name. The refusal must keep the colour, the
    // icon and the grades as well as the text, though these are not text fields.
    categories->descriptionField()->setText("Buses");
    // Colours are numbers with the alpha in the top byte, so 0xFF4CAF50 is the opaque form of
    // #4CAF50.
    categories->selectColor(0xFF4CAF50);
    categories->selectIcon("directions_bus");
    categories->toggleGrade("Grade 2");
    ASSERT_TRUE(press("feeAdminSheetSave"));
    EXPECT_EQ(lastToast(), "Error: Please enter a category name");
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(categories->sheet(), sheet);
    EXPECT_TRUE(KitModal::openContents().contains(sheet));
    EXPECT_EQ(categories->descriptionField()->text(), "Buses");
    EXPECT_EQ(categories->selectedColor(), 0xFF4CAF50u);
    EXPECT_EQ(categories->selectedIcon(), "directions_bus");
    EXPECT_EQ(categories->selectedGrades(), QStringList{"Grade 2"});
    EXPECT_EQ(backend.count("fees_createCategory"), 0);
}

TEST_F(ListPagesTest, AListThatCouldNotBeReadIsNotNoneFoundAndAFailedReloadKeepsTheCards) {
    // "No ... found" and "add your first" over a failed read invited adding the school's entries twice.
    namespace d = list_pages_test_detail;
    // The categories page has load and panel methods of its own, so each case brings small
    // functions that reach them through a plain QWidget. The loop below can then treat all three
    // pages alike.
    struct Case {
        const char *name, *action;
        Json rows;
        std::function<std::unique_ptr<QWidget>()> open;
        std::function<void(QWidget *)> reload;
        std::function<bool(QWidget *)> loading;
        std::function<FeeAdminUi::ListPanel *(QWidget *)> panel;
    };
    // The argument is a null pointer that only carries the page's type into the lambda; it is
    // never followed. From it comes P, and with P the call to open() for that page.
    auto listPage = [this](auto *tag) {
        using P = std::remove_pointer_t<decltype(tag)>;
        return std::function<std::unique_ptr<QWidget>()>([this] { return std::unique_ptr<QWidget>(open<P>()); });
    };
    // Casting down from QWidget is valid here because these helpers are only paired with cases
    // whose page derives from FeeAdminListPage.
    auto reloadList = [](QWidget *w) { static_cast<FeeAdminListPage *>(w)->load(); };
    auto listLoading = [](QWidget *w) { return static_cast<FeeAdminListPage *>(w)->isLoading(); };
    auto listPanel = [](QWidget *w) { return static_cast<FeeAdminListPage *>(w)->panel(); };
    const Case cases[] = {
        {"structures", "fees_getFeeStructures", Json::array({d::structure(7, "Tuition", 1500, 1, "Annual")}),
         listPage(static_cast<FeesAdminStructures *>(nullptr)), reloadList, listLoading, listPanel},
        {"discounts", "fees_getDiscounts", Json::array({d::discount("1", 10, nullptr)}), listPage(static_cast<FeesAdminDiscounts *>(nullptr)),
         reloadList, listLoading, listPanel},
        {"categories", "fees_getCategories", Json::array({Json{{"category_id", 3}, {"name", "Transport"}}}),
         listPage(static_cast<FeesAdminCategoriesPage *>(nullptr)),
         [](QWidget *w) { fireAndForget(static_cast<FeesAdminCategoriesPage *>(w)->loadCategories(), "categories"); },
         [](QWidget *w) { return static_cast<FeesAdminCategoriesPage *>(w)->isLoading(); },
         [](QWidget *w) { return static_cast<FeesAdminCategoriesPage *>(w)->panel(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The first read fails, so there are no cards to fall back on. The panel must show that
        // the list failed, which is a different state from an empty list.
        backend.reply(c.action, refusal("Session expired for this school"));
        auto page = c.open();
        FeeAdminUi::ListPanel *panel = c.panel(page.get());
        EXPECT_TRUE(panel->isShowingFailed());
        EXPECT_FALSE(panel->isShowingEmpty());
        EXPECT_EQ(testutil::accessibilityProblems(page.get()).join("\n").toStdString(), "");

        // Counted after the failed read, so Retry has to add exactly one request and the later
        // reload one more.
        const int asked = backend.count(c.action);
        // The answer is changed before Retry is pressed, since that press sends the next read.
        backend.reply(c.action, ok(c.rows));
        auto *retry = page->findChild<QAbstractButton *>("feeAdminRetry");
        ASSERT_TRUE(retry);
        retry->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.action) == asked + 1 && !c.loading(page.get()); }));
        EXPECT_FALSE(panel->isShowingFailed());
        EXPECT_EQ(page->findChildren<QWidget *>("feeAdminCard").size(), 1);

        // This time the read breaks with a server error whose body is plain text. The page already
        // has a card from the read before, and that card must stay, with neither the failed nor
        // the empty state put in its place.
        backend.replyRaw(c.action, 500, "down", "text/plain");
        c.reload(page.get());
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.action) == asked + 2 && !c.loading(page.get()); }));
        EXPECT_FALSE(panel->isShowingFailed());
        EXPECT_FALSE(panel->isShowingEmpty());
        EXPECT_EQ(page->findChildren<QWidget *>("feeAdminCard").size(), 1);
    }
}

// A list answered as "success" with something other than a list (a text, a number, a map) was read
// as a school with no fee structures or discounts: "No ... found" invited adding them all again.
// The page says the list could not be read, with Retry; a confirmed empty list is still "none".
TEST_F(ListPagesTest, AListAnsweredInAnotherShapeIsNotNoneFound) {
    // `lead` and `what` are the two parts of the notice that differ between the pages. `open`
    // gives up ownership of the page so that both types fit one function, and the loop takes it
    // over at once.
    const struct {
        const char *action, *lead, *what;
        std::function<FeeAdminListPage *()> open;
    } pages[] = {
        {"fees_getFeeStructures", "Error loading fee structures: ", "fee structures", [this] { return open<FeesAdminStructures>().release(); }},
        {"fees_getDiscounts", "Error loading discounts: ", "discounts", [this] { return open<FeesAdminDiscounts>().release(); }},
    };
    for (const auto &p : pages) {
        // The reply counts as a success each time. Only its data has the wrong shape: a text, a
        // number or a single map.
        for (const Json &data : {Json("OK"), Json(5), Json{{"id", 1}}}) {
            SCOPED_TRACE(std::string(p.action) + " " + data.dump());
            backend.reply(p.action, ok(data));
            // Cleared before the page opens, because the notice comes from the first read and the
            // list of notices is compared whole.
            toaster.shown.clear();
            std::unique_ptr<FeeAdminListPage> page(p.open());
            ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
            EXPECT_TRUE(page->panel()->isShowingFailed());
            EXPECT_FALSE(page->panel()->isShowingEmpty());
            // For the discounts this puts together "Error: Error loading discounts: the discounts
            // could not be read. Please try again."
            EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("Error: ") + QString::fromLatin1(p.lead) + QStringLiteral("the ") +
                                                QString::fromLatin1(p.what) + QStringLiteral(" could not be read. Please try again.")});
        }
        // The counterpart: a real list with nothing in it still shows the empty state, so the
        // stricter reading does not turn a school without entries into a failure.
        backend.reply(p.action, ok(Json::array()));
        std::unique_ptr<FeeAdminListPage> page(p.open());
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
        EXPECT_TRUE(page->panel()->isShowingEmpty()) << p.action;
    }
#ifndef NDEBUG // the fee code's diagnostic lines are written in debug builds only
    // The text "OK" appears with its quotes because the line holds the data as Json.
    EXPECT_TRUE(consoleHas("the reply's data is not a list: \"OK\""));
#endif
}

// Another school chosen (or another session signed in) with the fee structures or discounts still
// shown: the last school's rows stayed listed, and Edit, Delete and a sheet left open sent their
// ids under the new school, a list answered after the change was listed there, and a save
// answered after it told 'created successfully' there. Nothing is listed, sent or told now; the
// page says the list could not be read, and Retry reads the school selected now.
TEST_F(ListPagesTest, StructuresAndDiscountsOfAnotherSchoolAreNeitherListedSentNorTold) {
    namespace d = list_pages_test_detail;
    // Holds the four actions of each page, so the loop can answer, hold and count them by role.
    // Both lists give their row the id 7, which lets the delete step use one id for both pages.
    const struct {
        const char *name, *list, *create, *update, *remove;
        Json rows;
        std::function<std::unique_ptr<FeeAdminListPage>()> open;
    } pages[] = {
        {"structures", "fees_getFeeStructures", "fees_createFeeStructure", "fees_updateFeeStructure", "fees_deleteFeeStructure",
         Json::array({d::structure(7, "Tuition", 1500, 1, "Annual")}), [this] { return std::unique_ptr<FeeAdminListPage>(open<FeesAdminStructures>()); }},
        {"discounts", "fees_getDiscounts", "fees_createDiscount", "fees_updateDiscount", "fees_deleteDiscount",
         Json::array({d::discount("7", 10, nullptr)}), [this] { return std::unique_ptr<FeeAdminListPage>(open<FeesAdminDiscounts>()); }},
    };
    // A local type that hides the Then of the fixture inside this test. The first three are things
    // done after the switch; the last two are answers that arrive after it.
    enum Then { Edit, SaveOpenSheet, Delete, ListAnsweredLate, SaveAnsweredLate };
    const std::pair<Then, const char *> steps[] = {{Edit, "edit"},
                                                   {SaveOpenSheet, "save from a sheet left open"},
                                                   {Delete, "delete"},
                                                   {ListAnsweredLate, "list answered late"},
                                                   {SaveAnsweredLate, "save answered late"}};
    for (const auto &p : pages) {
        for (const auto &[then, what] : steps) {
            SCOPED_TRACE(std::string(p.name) + ", " + what);
            // The step before ended at school 78, so each one begins by going back to 77. The
            // replies are set again after the reset, and the counts that must be 0 below then
            // belong to this step alone.
            signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
            backend.reset();
            backend.reply(p.list, ok(p.rows));
            // All writes would be accepted. If no update or delete is sent after the switch, it is
            // the page that held it back and not the backend that refused it.
            for (const char *write : {p.create, p.update, p.remove})
                backend.reply(write, ok(Json::object(), "Done"));
            auto page = p.open();
            ASSERT_EQ(page->rows().size(), 1);
            toaster.shown.clear();
            // The sheet has to be open before the switch, since the step is about a form filled
            // from a row of the school that was left.
            if (then == SaveOpenSheet) {
                page->edit(page->rows().first());
                ASSERT_TRUE(testutil::waitUntil([&] { return page->sheet() != nullptr; }));
            }
            // Holding comes before load(), so this read is certain to be unanswered when the
            // school changes.
            if (then == ListAnsweredLate) {
                backend.hold(p.list); // answered only after the switch
                page->load();
            }
            if (then == SaveAnsweredLate) {
                backend.hold(p.create); // answered only after the switch
                page->openAdd();
                page->field(0)->setText("Sports levy");
                page->field(2)->setText("10");
                page->field(3)->setText("Once");
                ASSERT_TRUE(press("feeAdminSheetSave"));
                // The create must have left under school 77 before the school changes. Otherwise
                // the step would be testing a save made after the switch.
                ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(p.create) == 1; }));
            }
            // The token stays the same and only the school differs, so a page that watched the
            // session alone would not notice.
            signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
            // Both actions are released in every step, whichever of them was held. From here on
            // the late answers reach a page whose school has changed.
            backend.release(p.list);
            backend.release(p.create);
            // The list may already be empty at this point. value(0) gives an empty row in that
            // case, where first() would not be allowed.
            if (then == Edit)
                page->edit(page->rows().value(0));
            if (then == SaveOpenSheet)
                page->save();
            if (then == Delete)
                fireAndForget(page->remove("7"), "delete");
            // The switch, the released answers and the action just tried all get time to play out,
            // so the zeros below mean never and not merely not yet.
            ASSERT_TRUE(testutil::settle());
            EXPECT_EQ(backend.count(p.update), 0);
            EXPECT_EQ(backend.count(p.remove), 0);
            // Covers the sheet that was left open, an edit sheet and a delete confirmation: none
            // of them may be on screen over the new school.
            EXPECT_TRUE(KitModal::openContents().isEmpty());
            EXPECT_TRUE(page->rows().isEmpty());
            // With the old rows gone the page must not claim that the new school has none. It
            // shows the failed state, whose Retry is used next.
            EXPECT_TRUE(page->panel()->isShowingFailed());
            EXPECT_TRUE(toastTexts().filter("successfully").isEmpty()) << toastTexts().join(" | ").toStdString();
            EXPECT_FALSE(page->isLoading());
            backend.delay(p.list, 0);

            // Retry reads the school chosen now.
            auto *retry = page->findChild<QAbstractButton *>("feeAdminRetry");
            ASSERT_TRUE(retry);
            retry->click();
            ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->rows().size() == 1; }));
            EXPECT_EQ(sent(p.list, "SID"), "78");
        }
    }
}

// The same for the fee categories page: the last school's category was edited, deleted or saved
// under the new school, and its answers listed or told there.
TEST_F(ListPagesTest, CategoriesOfAnotherSchoolAreNeitherListedSentNorTold) {
    enum Then { Edit, SaveOpenSheet, Delete, ListAnsweredLate, SaveAnsweredLate };
    const std::pair<Then, const char *> steps[] = {{Edit, "edit"},
                                                   {SaveOpenSheet, "save from a sheet left open"},
                                                   {Delete, "delete"},
                                                   {ListAnsweredLate, "list answered late"},
                                                   {SaveAnsweredLate, "save answered late"}};
    // The steps run as in the test above, through the category page's own methods. Each goes back
    // to school 77 and sets its replies anew before it opens a page.
    for (const auto &[then, what] : steps) {
        SCOPED_TRACE(what);
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        backend.reset();
        backend.reply("fees_getCategories", ok(Json::array({Json{{"category_id", 4}, {"name", "Sport"}, {"structure_count", 0}}})));
        for (const char *write : {"fees_createCategory", "fees_updateCategory", "fees_deleteCategory"})
            backend.reply(write, ok(Json::object(), "Done"));
        auto page = open<FeesAdminCategoriesPage>();
        ASSERT_EQ(page->categories().size(), 1);
        // This is a copy and not a reference, because the page's own list is emptied by the switch
        // and the edit step still needs a category of the old school to ask for.
        const FeeCategory sport = page->categories().first();
        toaster.shown.clear();
        if (then == SaveOpenSheet) {
            page->editCategory(sport);
            ASSERT_TRUE(testutil::waitUntil([&] { return page->sheet() != nullptr; }));
        }
        if (then == ListAnsweredLate) {
            backend.hold("fees_getCategories"); // answered only after the switch
            fireAndForget(page->loadCategories(), "categories");
        }
        // The name alone is enough for a category to be saved, as its colour and icon start with a
        // choice already made.
        if (then == SaveAnsweredLate) {
            backend.hold("fees_createCategory"); // answered only after the switch
            page->openAdd();
            page->nameField()->setText("Transport");
            ASSERT_TRUE(press("feeAdminSheetSave"));
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_createCategory") == 1; }));
        }
        // Changes the school while the sheet, the read or the save of this step is still open or
        // unanswered.
        signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        backend.release("fees_getCategories");
        backend.release("fees_createCategory");
        if (then == Edit)
            page->editCategory(sport);
        if (then == SaveOpenSheet)
            fireAndForget(page->saveCategory(), "save");
        // The second argument is the number of structures using the category, which only shapes
        // the warning in the confirmation. After the switch no confirmation should appear at all.
        if (then == Delete)
            fireAndForget(page->deleteCategory(4, 0), "delete");
        ASSERT_TRUE(testutil::settle());
        EXPECT_EQ(backend.count("fees_updateCategory"), 0);
        EXPECT_EQ(backend.count("fees_deleteCategory"), 0);
        EXPECT_TRUE(KitModal::openContents().isEmpty());
        EXPECT_TRUE(page->categories().isEmpty());
        EXPECT_TRUE(page->panel()->isShowingFailed());
        EXPECT_TRUE(toastTexts().filter("successfully").isEmpty()) << toastTexts().join(" | ").toStdString();
        EXPECT_FALSE(page->isLoading());
        backend.delay("fees_getCategories", 0);

        auto *retry = page->findChild<QAbstractButton *>("feeAdminRetry");
        ASSERT_TRUE(retry);
        retry->click();
        // The reload brings one category again, and the check after it makes sure that the read
        // went out for school 78.
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->categories().size() == 1; }));
        EXPECT_EQ(sent("fees_getCategories", "SID"), "78");
    }
}

TEST_F(ListPagesTest, AnEarlierLoadAnsweringLastDoesNotPutBackTheOlderList) {
    // A slow first read landing after the read that followed a save showed the list without the
    // entry just saved, inviting it to be added twice.
    namespace d = list_pages_test_detail;
    // `before` is what the slow first read answers and `after` what the quick second read answers.
    // It always has one entry more, so the number of cards tells which of the two was kept.
    struct Case {
        const char *name, *action;
        Json before, after;
        std::function<std::unique_ptr<QWidget>()> make;
        std::function<void(QWidget *)> reload;
        std::function<bool(QWidget *)> loading;
    };
    // Makes the page without open(), because open() waits until the first load is over. Here the
    // first read must still be out when the second is sent.
    auto listPage = [](auto *tag) {
        using P = std::remove_pointer_t<decltype(tag)>;
        return std::function<std::unique_ptr<QWidget>()>([] { return std::unique_ptr<QWidget>(new P()); });
    };
    auto reloadList = [](QWidget *w) { static_cast<FeeAdminListPage *>(w)->load(); };
    auto listLoading = [](QWidget *w) { return static_cast<FeeAdminListPage *>(w)->isLoading(); };
    const Json category1{{"category_id", 3}, {"name", "Transport"}}, category2{{"category_id", 4}, {"name", "Sport"}};
    const Case cases[] = {
        {"structures", "fees_getFeeStructures", Json::array({d::structure(7, "Tuition", 1500, 1, "Annual")}),
         Json::array({d::structure(7, "Tuition", 1500, 1, "Annual"), d::structure(8, "Sport levy", 250, 0, nullptr)}),
         listPage(static_cast<FeesAdminStructures *>(nullptr)), reloadList, listLoading},
        {"discounts", "fees_getDiscounts", Json::array({d::discount("1", 10, nullptr)}),
         Json::array({d::discount("1", 10, nullptr), d::discount("2", 5, nullptr)}), listPage(static_cast<FeesAdminDiscounts *>(nullptr)),
         reloadList, listLoading},
        {"categories", "fees_getCategories", Json::array({category1}), Json::array({category1, category2}),
         listPage(static_cast<FeesAdminCategoriesPage *>(nullptr)),
         [](QWidget *w) { fireAndForget(static_cast<FeesAdminCategoriesPage *>(w)->loadCategories(), "categories"); },
         [](QWidget *w) { return static_cast<FeesAdminCategoriesPage *>(w)->isLoading(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The first request is answered after 400 ms and the second without a delay, so the
        // answers arrive in the opposite order to the requests.
        StandInReply slow = StandInReply::json(ok(c.before));
        slow.delayMs = 400;
        backend.replySequence(c.action, {slow, StandInReply::json(ok(c.after))});
        const int asked = backend.count(c.action);
        auto page = c.make();
        page->resize(1000, 800);
        page->show();
        // The first read has to be sent before the reload starts. Were they the other way round,
        // the slow reply would go to the wrong one.
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.action) == asked + 1; }));
        c.reload(page.get());
        // The page counts as loaded once the newer read is answered, though the older one is still
        // out.
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.action) == asked + 2 && !c.loading(page.get()); }));
        EXPECT_TRUE(testutil::waitForAnswers()); // the first read's answer has come by now
        EXPECT_FALSE(c.loading(page.get()));
        // Two cards are the newer list. One card would mean that the late answer had replaced it.
        EXPECT_EQ(page->findChildren<QWidget *>("feeAdminCard").size(), 2);
    }
}

TEST_F(ListPagesTest, CategoryMapKeysOrderFlagsAndIdOnlyOnUpdate) {
    // The grades come as a text that itself holds a Json list, and the sort order as a text as
    // well. The page has to read the first as two grades, and keep the 3 for the update further
    // down.
    backend.reply("fees_getCategories",
                  ok(Json::array({Json{{"category_id", 4}, {"name", "Sport"}, {"color", "#4CAF50"}, {"icon", "pool"}, {"is_taxable", 0},
                                       {"applies_to_grades", "[\"Grade 1\", \"Grade 2\"]"}, {"sort_order", "3"}, {"structure_count", 2}}})));
    backend.reply("fees_createCategory", ok(Json{{"category_id", 5}}));
    backend.reply("fees_updateCategory", ok(Json{{"category_id", 4}}));
    auto page = open<FeesAdminCategoriesPage>();
    ASSERT_EQ(page->categories().size(), 1);
    EXPECT_EQ(page->categories()[0].appliesToGrades.value_or(QStringList()), (QStringList{"Grade 1", "Grade 2"}));

    page->openAdd();
    page->nameField()->setText("Transport");
    page->setTaxable(false);
    // The later grade is ticked first on purpose: the order of the ticks is the order in which the
    // grades are sent.
    page->toggleGrade("Grade 3");
    page->toggleGrade("Grade 1");
    page->selectColor(0x80FF9800); // half-transparent orange from the custom picker
    ASSERT_TRUE(press("feeAdminSheetSave"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getCategories") == 2 && !page->isLoading(); }));
    // Each grade goes as a field of its own under the same key, and the alpha of the chosen colour
    // is dropped, so 0x80FF9800 becomes #FF9800. What was not chosen goes as the form's starting
    // values: the icon "category", a sort order of 0 and an active flag of 1. There is no category
    // id.
    EXPECT_EQ(ownFields("fees_createCategory"),
              (Fields{{"SID", "77"}, {"school_id", "77"}, {"name", "Transport"}, {"description", ""}, {"color", "#FF9800"},
                      {"icon", "category"}, {"is_taxable", "0"}, {"applies_to_grades", "Grade 3"}, {"applies_to_grades", "Grade 1"},
                      {"sort_order", "0"}, {"is_active", "1"}}));
    EXPECT_TRUE(toastTexts().contains("Success: Category created successfully"));

    page->editCategory(page->categories()[0]);
    // The stored "#4CAF50" has no alpha and is taken as opaque.
    EXPECT_EQ(page->selectedColor(), 0xFF4CAF50u);
    page->toggleGrade("Grade 1"); // deselect: removed, order of the rest kept
    ASSERT_TRUE(press("feeAdminSheetSave"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_updateCategory") == 1; }));
    // The id is added at the end, and only for an update. One grade is left after the toggle, so
    // applies_to_grades appears once.
    EXPECT_EQ(keysSent("fees_updateCategory"), (QStringList{"SID", "school_id", "name", "description", "color", "icon", "is_taxable",
                                                            "applies_to_grades", "sort_order", "is_active", "category_id"}));
    EXPECT_EQ(sent("fees_updateCategory", "is_taxable"), "0");
    EXPECT_EQ(sent("fees_updateCategory", "applies_to_grades"), "Grade 2");
    EXPECT_EQ(sent("fees_updateCategory", "category_id"), "4");
    // The sheet was not used to change the sort order or the tax flag, and both go back as they
    // were stored. The update sends all fields, so a value that was lost on the way would
    // overwrite the stored one.
    EXPECT_EQ(sent("fees_updateCategory", "sort_order"), "3");
}

// Unticking every grade of a category that had some left the grades out of the update, so the
// backend kept them while the page said "Category updated successfully": the update now sends the
// grades with no value (all grades). A category that had none, and a new one, still leave them out.
TEST_F(ListPagesTest, ACategoryEditedToAllGradesSendsTheGradesWithNoValue) {
    backend.reply("fees_getCategories",
                  ok(Json::array({Json{{"category_id", 4}, {"name", "Sport"}, {"applies_to_grades", "[\"Grade 1\", \"Grade 2\"]"}},
                                  Json{{"category_id", 6}, {"name", "Trips"}}})));
    backend.reply("fees_updateCategory", ok(Json{{"category_id", 4}}));
    auto page = open<FeesAdminCategoriesPage>();
    ASSERT_EQ(page->categories().size(), 2);
    // Index 0 has two grades, all of which are unticked. Index 1 never had any and is saved
    // unchanged. `sent` says whether the update must name the grades at all.
    struct Case {
        int index;
        QStringList untick;
        bool sent;
    } cases[] = {{0, {"Grade 1", "Grade 2"}, true}, {1, {}, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        // Counts from the update before, so the wait below is for this case's own request.
        const int before = backend.count("fees_updateCategory");
        page->editCategory(page->categories()[c.index]);
        for (const QString &g : c.untick)
            page->toggleGrade(g);
        ASSERT_TRUE(press("feeAdminSheetSave"));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_updateCategory") == before + 1 && !page->isLoading(); }));
        EXPECT_EQ(keysSent("fees_updateCategory").contains("applies_to_grades"), c.sent);
        if (c.sent) {
            // The key is known to be there from the check above, so the empty text is a value that
            // was sent and not a missing field.
            EXPECT_EQ(sent("fees_updateCategory", "applies_to_grades"), "");
        }
    }
}

// A school may store a category's grades as bare numbers ("8", "R"): the edit sheet showed none of
// them ticked, and ticking "Grade 8" sent "8" and "Grade 8". The chip stands for the stored grade.
TEST_F(ListPagesTest, GradesStoredAsBareNumbersAreTheirChips) {
    // Here the grades are a real list, not a text holding one, and each is written without the
    // word "Grade".
    backend.reply("fees_getCategories",
                  ok(Json::array({Json{{"category_id", 4}, {"name", "Tuition"}, {"applies_to_grades", Json::array({"R", "8", "9"})}}})));
    backend.reply("fees_updateCategory", ok(Json{{"category_id", 4}}));
    auto page = open<FeesAdminCategoriesPage>();
    ASSERT_EQ(page->categories().size(), 1);
    page->editCategory(page->categories()[0]);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->sheet() != nullptr; }));
    // Reads the chips as the user sees them. Three must be ticked, and their labels carry the full
    // words though the stored values do not.
    QStringList ticked;
    for (auto *chip : page->sheet()->findChildren<QPushButton *>("categoryGradeOption"))
        if (chip->isChecked())
            ticked << chip->text();
    EXPECT_EQ(ticked, (QStringList{"Grade R", "Grade 8", "Grade 9"}));
    // The stored list is R, 8, 9. Unticking 8 leaves R, 9; ticking Grade 10 gives R, 9, Grade 10;
    // unticking 9 leaves R, Grade 10; ticking it again adds Grade 9 at the end. R was never
    // touched and goes back as it was stored, while a grade ticked anew goes in the chip's words.
    page->toggleGrade("Grade 8");  // unticked: the stored "8" goes
    page->toggleGrade("Grade 10"); // a new grade in the chips' words
    page->toggleGrade("Grade 9");
    page->toggleGrade("Grade 9"); // off and on again: once
    ASSERT_TRUE(press("feeAdminSheetSave"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_updateCategory") == 1; }));
    // The same key comes once for each grade, so all the fields have to be gone through to get the
    // whole list and its order.
    QStringList grades;
    for (const auto &[key, value] : ownFields("fees_updateCategory"))
        if (key == "applies_to_grades")
            grades << value;
    EXPECT_EQ(grades, (QStringList{"R", "Grade 10", "Grade 9"}));
}

// A category save that got no reply in time may have been saved: the words say to check before
// saving again (not "Error saving category"), the list is read again to show it, and the form keeps
// what was typed. A delete without a reply is told and followed the same way.
TEST_F(ListPagesTest, ACategorySaveWithoutAReplyInTimeSaysToCheckFirst) {
    backend.reply("fees_getCategories", ok(Json::array()));
    auto page = open<FeesAdminCategoriesPage>();
    replyLimitUntilSent("fees_createCategory"); // the lists read back are answered however slow the machine
    backend.reply("fees_createCategory", ok(Json{{"category_id", 5}}));
    // The answer comes after 900 ms, so the reply limit set above must run out first for the case
    // to happen.
    backend.delay("fees_createCategory", 900);
    // From now on the list holds the new category, as it would if the backend had made it in spite
    // of the missing reply. The page read its first, empty list before this.
    backend.reply("fees_getCategories", ok(Json::array({Json{{"category_id", 5}, {"name", "Transport"}}})));
    page->openAdd();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->sheet() != nullptr; }));
    page->nameField()->setText("Transport");
    // Taken after the page has opened, so the one read expected later is the one that follows the
    // missing reply.
    const int loads = backend.count("fees_getCategories");
    ASSERT_TRUE(press("feeAdminSheetSave"));
    ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().join('|').contains("No reply came in time"); }));
    EXPECT_EQ(lastToast(), "Error: No reply came in time: saving the category may still be running. Please check whether it "
                           "finished before running it again.");
    EXPECT_FALSE(toastTexts().join('|').contains("Error saving category"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getCategories") == loads + 1 && !page->isLoading(); }));
    // The sheet closed when the save was sent. It comes back with the typed name, so the user can
    // save again once the list shows that the category is not there.
    ASSERT_TRUE(testutil::waitUntil([&] { return page->sheet() != nullptr; }));
    EXPECT_EQ(page->nameField()->text(), "Transport");
    // One create in all: the page did not send it again by itself.
    EXPECT_EQ(backend.count("fees_createCategory"), 1);
    // Closes the form that came back, so that the confirmation of the delete is the newest thing
    // open when its button is pressed.
    ASSERT_TRUE(press("feeAdminSheetCancel"));

    // A delete without a reply in time: the same words, and the list read again.
    backend.reply("fees_deleteCategory", ok(Json::object()));
    backend.delay("fees_deleteCategory", 900);
    const int before = backend.count("fees_getCategories");
    replyLimitUntilSent("fees_deleteCategory");
    fireAndForget(page->deleteCategory(5, 0), "delete");
    ASSERT_TRUE(press("feeAdminConfirmDelete"));
    // The notice about the save begins with the same words, so the wait looks for the part that
    // only the delete's notice has.
    ASSERT_TRUE(testutil::waitUntil([&] { return lastToast().contains("deleting the category"); }));
    EXPECT_EQ(lastToast(), "Error: No reply came in time: deleting the category may still be running. Please check whether it "
                           "finished before running it again.");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getCategories") == before + 1 && !page->isLoading(); }));
    EXPECT_EQ(backend.count("fees_deleteCategory"), 1);
}

// A structure or discount write that got no reply in time may have been made: the words say to
// check (not "Error creating ..."), the list is read again to show it, a save keeps its input, and
// nothing is sent a second time.
TEST_F(ListPagesTest, StructureAndDiscountWritesWithoutAReplyInTimeSayToCheckAndReadTheListAgain) {
    backend.reply("fees_getFeeStructures", ok(Json::array({list_pages_test_detail::structure(7, "Tuition", 1500, 1, "Annual")})));
    backend.reply("fees_getDiscounts", ok(Json::array({list_pages_test_detail::discount("4", 10, nullptr)})));
    auto structures = open<FeesAdminStructures>();
    auto discounts = open<FeesAdminDiscounts>();
    // One write is tried on each page, a create for the structures and a delete for the discounts.
    // Both would be accepted, but 900 ms after they were sent.
    for (const char *action : {"fees_createFeeStructure", "fees_deleteDiscount"}) {
        backend.reply(action, ok(Json{{"id", 8}}));
        backend.delay(action, 900);
    }
    // The end of the sentence that all these notices share. What stands before it names the write,
    // such as "saving the fee structure".
    const QString check = " may still be running. Please check whether it finished before running it again.";

    const int structureLoads = backend.count("fees_getFeeStructures");
    replyLimitUntilSent("fees_createFeeStructure"); // the lists read back are answered however slow the machine
    structures->openAdd();
    structures->field(0)->setText("Sport levy");
    structures->field(2)->setText("250");
    structures->field(3)->setText("Term");
    ASSERT_TRUE(press("feeAdminSheetSave"));
    ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().join('|').contains("No reply came in time"); }));
    EXPECT_EQ(lastToast(), "Error: No reply came in time: saving the fee structure" + check);
    // The list is read once more although no success was reported, because the structure may be in
    // it. The form is then waited for separately, as it comes back on its own.
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getFeeStructures") == structureLoads + 1 && !structures->isLoading(); }));
    ASSERT_TRUE(testutil::waitUntil([&] { return structures->sheet() != nullptr; }));
    EXPECT_EQ(structures->field(0)->text(), "Sport levy");
    // The form that came back has to go before the delete on the other page, since press() looks
    // only at the newest thing open.
    ASSERT_TRUE(press("feeAdminSheetCancel"));

    // Counted apart from the structures, because the two pages read different lists.
    const int discountLoads = backend.count("fees_getDiscounts");
    replyLimitUntilSent("fees_deleteDiscount");
    fireAndForget(discounts->remove("4"), "delete");
    ASSERT_TRUE(press("feeAdminConfirmDelete"));
    ASSERT_TRUE(testutil::waitUntil([&] { return lastToast().contains("deleting the discount"); }));
    EXPECT_EQ(lastToast(), "Error: No reply came in time: deleting the discount" + check);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getDiscounts") == discountLoads + 1 && !discounts->isLoading(); }));

    // Looks through all the notices, not only the last, for the words that would call either write
    // a failure.
    EXPECT_FALSE(toastTexts().join('|').contains("Error creating"));
    EXPECT_FALSE(toastTexts().join('|').contains("Error deleting"));
    EXPECT_EQ(backend.count("fees_createFeeStructure"), 1);
    EXPECT_EQ(backend.count("fees_deleteDiscount"), 1);
}

// With a slow backend the next entry's sheet can be opened and filled in while a save is out;
// that save's answer leaves what is being typed (it emptied the fields under the typing hand).
TEST_F(ListPagesTest, ASaveAnsweredWhileTheNextEntryIsTypedLeavesItsFields) {
    backend.reply("fees_getFeeStructures", ok(Json::array()));
    backend.reply("fees_getDiscounts", ok(Json::array()));
    backend.reply("fees_getCategories", ok(Json::array()));
    // Every create takes 600 ms. That leaves time to open the next sheet and fill it in before the
    // answer to the first one arrives.
    for (const char *action : {"fees_createFeeStructure", "fees_createDiscount", "fees_createCategory"}) {
        backend.reply(action, ok(Json{{"id", 8}}, "Saved"));
        backend.delay(action, 600);
    }
    auto structures = open<FeesAdminStructures>();
    auto discounts = open<FeesAdminDiscounts>();
    // `first` is saved and `next` is typed while that save is out. They differ in nearly every
    // field, so it shows at once which of the two the form holds.
    struct Case {
        FeeAdminListPage *page;
        const char *list, *create;
        const char *first[4], *next[4];
    } cases[] = {
        {structures.get(), "fees_getFeeStructures", "fees_createFeeStructure", {"Tuition", "", "1500", "Annual"}, {"Sport levy", "Kit", "250", "Term"}},
        {discounts.get(), "fees_getDiscounts", "fees_createDiscount", {"Sibling", "", "10", "Two learners"}, {"Early payment", "", "5", "Paid by March"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.create);
        const int loads = backend.count(c.list);
        c.page->openAdd();
        ASSERT_TRUE(testutil::waitUntil([&] { return c.page->sheet() != nullptr; }));
        for (int i = 0; i < 4; ++i)
            c.page->field(i)->setText(c.first[i]);
        ASSERT_TRUE(press("feeAdminSheetSave"));
        // The sheet closes as soon as the save is sent and does not wait for the answer. That is
        // what makes it possible to open the next one.
        ASSERT_TRUE(testutil::waitUntil([&] { return c.page->sheet() == nullptr; }));
        c.page->openAdd();
        ASSERT_TRUE(testutil::waitUntil([&] { return c.page->sheet() != nullptr; }));
        for (int i = 0; i < 4; ++i)
            c.page->field(i)->setText(c.next[i]);
        // The list being read again shows that the answer to the first save has been dealt with.
        // From here the form must still hold the second entry.
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.list) == loads + 1 && !c.page->isLoading(); }));
        EXPECT_EQ(backend.count(c.create), 1);
        // The shared beginning covers "New fee structure" and "New discount". Together with the
        // count it shows that the first entry was saved once and reported.
        EXPECT_TRUE(lastToast().startsWith("Success: New "));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.page->field(i)->text(), c.next[i]) << i;
        // The second sheet is still on screen too; the answer neither closed it nor emptied it.
        EXPECT_NE(c.page->sheet(), nullptr);
        ASSERT_TRUE(press("feeAdminSheetCancel"));
    }

    auto categories = open<FeesAdminCategoriesPage>();
    const int loads = backend.count("fees_getCategories");
    categories->openAdd();
    ASSERT_TRUE(testutil::waitUntil([&] { return categories->sheet() != nullptr; }));
    categories->nameField()->setText("Transport");
    ASSERT_TRUE(press("feeAdminSheetSave"));
    ASSERT_TRUE(testutil::waitUntil([&] { return categories->sheet() == nullptr; }));
    categories->openAdd();
    ASSERT_TRUE(testutil::waitUntil([&] { return categories->sheet() != nullptr; }));
    categories->nameField()->setText("Sport");
    // A choice that is not text must be left alone as well. An answer that cleared the form would
    // set the colour back to the one a new category starts with.
    categories->selectColor(0xFF4CAF50);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getCategories") == loads + 1 && !categories->isLoading(); }));
    EXPECT_EQ(lastToast(), "Success: Category created successfully");
    EXPECT_EQ(categories->nameField()->text(), "Sport");
    EXPECT_EQ(categories->selectedColor(), 0xFF4CAF50u);
    EXPECT_NE(categories->sheet(), nullptr);
}

TEST_F(ListPagesTest, CategoryColoursReadAndTheDeleteWarning) {
    // The message is a function of the count alone, so it is checked without a page. A count of 0
    // leaves out the warning, any other shown here names the number.
    EXPECT_EQ(FeesAdminCategoriesPage::deleteMessage(0), "Are you sure you want to delete this category?");
    EXPECT_EQ(FeesAdminCategoriesPage::deleteMessage(2),
              "Are you sure you want to delete this category?\n\nWarning: This category is used in 2 fee structure(s). "
              "Deleting it may affect those structures.");
    backend.reply("fees_getCategories", ok(Json::array({Json{{"category_id", 4}, {"name", "Sport"}, {"structure_count", 2}}})));
    backend.reply("fees_deleteCategory", refusal("In use"));
    auto page = open<FeesAdminCategoriesPage>();
    // The count of 2 is passed in by the caller, and the dialog's label is read to see that the
    // warning really reaches the user.
    fireAndForget(page->deleteCategory(4, 2), "delete");
    ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
    auto *text = KitModal::openContents().last()->findChild<QLabel *>("feeAdminConfirmText");
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->text().contains("used in 2 fee structure(s)"));
    ASSERT_TRUE(press("feeAdminConfirmDelete"));
    ASSERT_TRUE(testutil::waitUntil([&] { return lastToast() == "Error: In use" && !page->isLoading(); }));
    EXPECT_EQ(sent("fees_deleteCategory", "category_id"), "4");
    // Only the opening read: a refused delete does not read the list again.
    EXPECT_EQ(backend.count("fees_getCategories"), 1);

    // The custom colour dialog shows alpha; a change selects the colour at once.
    auto *dialog = page->chooseCustomColor();
    // The dialog is handed back while it is open, so the test can work on it directly.
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->testOption(QColorDialog::ShowAlphaChannel));
    EXPECT_EQ(dialog->windowTitle(), "Pick a color");
    // The colour has an alpha of 0x40. It counts as selected as soon as the dialog reports it,
    // with no button pressed, and it keeps its alpha on the page. The map that is sent drops it,
    // which leaves #E91E63.
    dialog->setCurrentColor(QColor::fromRgba(0x40E91E63));
    EXPECT_EQ(page->selectedColor(), 0x40E91E63u);
    EXPECT_EQ(page->categoryMap()["color"], "#E91E63");
    dialog->close();
}

// A refused category save or delete said "Exception: Invalid response format" (the service reads
// the refusal's empty result as a bad reply); it says the backend's reason now, or the operation's
// own failure when the backend gave none. A reason the gateway has shown ("desc") was then said a
// second time after the page's lead; it is said once. The form is kept as before.
TEST_F(ListPagesTest, ARefusedCategoryWriteSaysTheBackendsReason) {
    backend.reply("fees_getCategories", ok(Json::array({Json{{"category_id", 4}, {"name", "Sport"}, {"structure_count", 0}}})));
    enum Write { Create, Update, Delete };
    // The reply decides the wording. A reason in "desc" is said by the gateway and the page adds
    // nothing. A reason in "message" follows the page's own lead. With no reason at all the lead
    // is followed by the words for the operation that failed.
    const struct {
        Write write;
        Json reply;
        const char *told;
    } cases[] = {
        {Create, refusal("Name already used"), "Error: Name already used"},
        {Create, Json{{"success", false}, {"message", "The name is taken"}}, "Error: Error saving category: The name is taken"},
        {Create, Json{{"success", false}}, "Error: Error saving category: Failed to create category"},
        {Update, refusal("Category is locked"), "Error: Category is locked"},
        {Update, Json{{"success", false}}, "Error: Error saving category: Failed to update category"},
        {Delete, refusal("Category in use"), "Error: Category in use"},
    };
    // One page serves all the cases. That works because a refused write reads no list again, so
    // the single category stays there to be edited.
    auto page = open<FeesAdminCategoriesPage>();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.told);
        const char *action = c.write == Create ? "fees_createCategory" : c.write == Update ? "fees_updateCategory" : "fees_deleteCategory";
        backend.reply(action, c.reply);
        toaster.shown.clear();
        if (c.write == Delete) {
            fireAndForget(page->deleteCategory(4, 0), "delete");
            ASSERT_TRUE(press("feeAdminConfirmDelete"));
        } else {
            if (c.write == Create)
                page->openAdd();
            else
                page->editCategory(page->categories().first());
            page->nameField()->setText("Transport");
            ASSERT_TRUE(press("feeAdminSheetSave"));
        }
        // The first notice ends the wait, and settling after it gives a second one the time to
        // appear before the list is compared.
        ASSERT_TRUE(testutil::waitUntil([&] { return !toastTexts().isEmpty() && !page->isLoading(); }));
        ASSERT_TRUE(testutil::settle());
        EXPECT_EQ(toastTexts(), QStringList{QString::fromLatin1(c.told)}); // said once
        // A delete has no form to keep, so only the saves are checked for it.
        if (c.write != Delete) {
            EXPECT_TRUE(testutil::waitUntil([&] { return page->sheet() != nullptr; }));
            EXPECT_EQ(page->nameField()->text(), "Transport");
            ASSERT_TRUE(press("feeAdminSheetCancel"));
            // The sheet has to be gone before the next case opens its own.
            ASSERT_TRUE(testutil::waitUntil([&] { return page->sheet() == nullptr; }));
        }
    }
}

// Every control of the pages has a name, is reached by Tab and can be pressed.
TEST_F(ListPagesTest, PagesAndSheetsAreUsableWithAScreenReaderAndTheKeyboard) {
    // One row on each page is enough to have the buttons of a card checked along with those of the
    // page.
    backend.reply("fees_getFeeStructures", ok(Json::array({list_pages_test_detail::structure(7, "Tuition", 1500, 1, "Annual")})));
    backend.reply("fees_getCategories", ok(Json::array({Json{{"category_id", 4}, {"name", "Sport"}, {"structure_count", 1}}})));
    auto structures = open<FeesAdminStructures>();
    // The helper lists what it finds. Comparing the joined text with an empty one makes a failure
    // print every problem and not only their number.
    EXPECT_EQ(testutil::accessibilityProblems(structures.get()).join("\n").toStdString(), "");
    structures->openAdd();
    ASSERT_TRUE(testutil::waitUntil([&] { return structures->sheet() != nullptr; }));
    // An open sheet belongs to the window and not to the page, so looking through the page does
    // not reach it. It is examined on its own.
    EXPECT_EQ(testutil::accessibilityProblems(structures->sheet()).join("\n").toStdString(), "");
    ASSERT_TRUE(press("feeAdminSheetCancel"));

    auto categories = open<FeesAdminCategoriesPage>();
    EXPECT_EQ(testutil::accessibilityProblems(categories.get()).join("\n").toStdString(), "");
    categories->openAdd();
    ASSERT_TRUE(testutil::waitUntil([&] { return categories->sheet() != nullptr; }));
    EXPECT_EQ(testutil::accessibilityProblems(categories->sheet()).join("\n").toStdString(), "");
}


// The category sheet's colour swatches and icon tiles show the chosen one by a tick or a border
// alone; a screen reader hears each by a plain name and the chosen one as checked.
TEST_F(ListPagesTest, TheChosenColourAndIconAreSaidAsCheckedByPlainNames) {
    // The stored colour and icon both differ from what a new category starts with, so the first
    // two cases cannot pass by showing the same choice.
    backend.reply("fees_getCategories",
                  ok(Json::array({Json{{"category_id", 4}, {"name", "Transport"}, {"color", "#FF9800"}, {"icon", "directions_bus"}}})));
    auto page = open<FeesAdminCategoriesPage>();
    // Asks each button what a screen reader would be told, and keeps the names of those reported
    // as checked. More than one name in the result means that an earlier choice was not taken
    // back.
    auto said = [](const QList<QPushButton *> &buttons) {
        QStringList out;
        for (QPushButton *b : buttons) {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(b);
            if (a && a->state().checked)
                out << a->text(QAccessible::Name);
        }
        return out;
    };
    // The cases build on each other. The third presses the eighth swatch in the sheet that the
    // second opened, and the fourth presses the icon already chosen there, so their order must not
    // change.
    struct Case {
        const char *name;
        std::function<void()> act;
        QStringList colour, icon;
    } cases[] = {
        {"a new category", [&] { page->openAdd(); }, {"Blue colour"}, {"category icon"}},
        {"one edited", [&] { page->editCategory(page->categories().first()); }, {"Orange colour"}, {"directions bus icon"}},
        {"another colour pressed", [&] { page->sheet()->findChildren<QPushButton *>("categorySwatch")[7]->click(); }, {"Pink colour"},
         {"directions bus icon"}},
        {"the chosen icon pressed again",
         [&] {
             // The tile is found by its key, not by its place. Pressing the chosen one again must
             // leave it chosen; a button that simply toggles would leave no icon at all.
             for (QPushButton *b : page->sheet()->findChildren<QPushButton *>("categoryIconTile"))
                 if (b->property("iconKey") == "directions_bus")
                     b->click();
         },
         {"Pink colour"}, {"directions bus icon"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        ASSERT_TRUE(testutil::waitUntil([&] { return page->sheet() != nullptr; }));
        const auto swatches = page->sheet()->findChildren<QPushButton *>("categorySwatch");
        const auto icons = page->sheet()->findChildren<QPushButton *>("categoryIconTile");
        // Guards the press on index 7 in the third case, and shows that the colours are offered as
        // expected each time.
        ASSERT_EQ(swatches.size(), 10);
        EXPECT_EQ(said(swatches), c.colour);
        EXPECT_EQ(said(icons), c.icon);
        // Only the sheet of the new category is closed. The one opened by the edit stays for the
        // two cases after it.
        if (QString(c.name) == "a new category") {
            ASSERT_TRUE(press("feeAdminSheetCancel"));
            ASSERT_TRUE(testutil::waitUntil([&] { return page->sheet() == nullptr; }));
        }
    }
}


// A card's Edit or Delete pressed from the keyboard reads the list again, which builds the cards
// anew: the keyboard comes back to that button of the same entry, of the entry taking a deleted
// one's place (the one before it for the last), or to the add button once none is left.
TEST_F(ListPagesTest, TheKeyboardComesBackToItsCardAfterAWriteReadsTheListAgain) {
    using list_pages_test_detail::structure;
    const Json three = Json::array({structure(7, "Tuition", 1500, 1, "Annual"), structure(8, "Sport", 300, 1, "Term"),
                                    structure(9, "Transport", 800, 1, "Monthly")});
    // `card` is the position of the button in the list before the write and `expectedCard` the
    // position in the list after it. They can agree although another entry stands there by then.
    struct Case {
        const char *name;
        int card;           // whose button is pressed
        const char *button; // feeAdminEdit or feeAdminDelete
        const char *confirm;
        Json after;       // the list read after the write
        int expectedCard; // -1: the add button
    };
    // Deleting the middle of three leaves Transport at position 1, so the keyboard goes there.
    // Deleting position 2 leaves nothing to follow it, so it goes back to position 1. After the
    // last entry there is no card left, and the add button takes it.
    const Case cases[] = {
        {"edit", 1, "feeAdminEdit", "feeAdminSheetSave",
         Json::array({structure(7, "Tuition", 1500, 1, "Annual"), structure(8, "Sports", 350, 1, "Term"), structure(9, "Transport", 800, 1, "Monthly")}), 1},
        {"delete a middle one", 1, "feeAdminDelete", "feeAdminConfirmDelete",
         Json::array({structure(7, "Tuition", 1500, 1, "Annual"), structure(9, "Transport", 800, 1, "Monthly")}), 1},
        {"delete the last one", 2, "feeAdminDelete", "feeAdminConfirmDelete",
         Json::array({structure(7, "Tuition", 1500, 1, "Annual"), structure(8, "Sport", 300, 1, "Term")}), 1},
        {"delete the only one left", 0, "feeAdminDelete", "feeAdminConfirmDelete", Json::array(), -1},
    };
    backend.reply("fees_updateFeeStructure", ok(Json::object(), "Updated"));
    backend.reply("fees_deleteFeeStructure", ok(Json::object(), "Deleted"));
    // Qt reports a focused widget only for the active window, so without this the checks on the
    // keyboard would see none.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The last case starts from a single entry, the others from three.
        backend.reply("fees_getFeeStructures", ok(QString(c.name) == "delete the only one left"
                                                      ? Json::array({structure(7, "Tuition", 1500, 1, "Annual")})
                                                      : three));
        // The navigator owns the page and may destroy it on the way back. The guarded pointer
        // turns null by itself then, so the wait at the end of the loop can ask about it.
        QPointer<FeesAdminStructures> page;
        // The page is pushed into the window, unlike in open(), because it must share the active
        // window with its dialogs for the keyboard to move between them.
        Navigator::instance().push([&page] { return page = new FeesAdminStructures; });
        ASSERT_TRUE(testutil::waitUntil([&] { return page && !page->isLoading() && !page->rows().isEmpty(); }));
        const int reads = backend.count("fees_getFeeStructures");
        // Only the buttons inside the list of rows are taken, so their position is the position of
        // the entry.
        auto pressed = page->panel()->rowsBox()->findChildren<QPushButton *>(c.button);
        ASSERT_GT(pressed.size(), c.card);
        pressed[c.card]->setFocus();
        ASSERT_TRUE(testutil::waitUntil([&] { return QApplication::focusWidget() == pressed[c.card]; }));
        // Space is sent to the focused button in place of a call to the page, as the page is to
        // remember which button the keyboard was on.
        QTest::keyClick(pressed[c.card], Qt::Key_Space);
        // The next list is set before the confirmation, since the write that follows it reads the
        // list straight away.
        backend.reply("fees_getFeeStructures", ok(c.after));
        ASSERT_TRUE(press(c.confirm));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getFeeStructures") == reads + 1 && !page->isLoading(); }));
        // Lets events still waiting run, so that the focus is looked at after the new cards have
        // been put in place.
        QCoreApplication::processEvents();
        // Starts with the add button and is replaced when a card is expected. The buttons are
        // looked up afresh, because those found before the write belonged to cards that were built
        // anew.
        QWidget *expected = page->findChild<QWidget *>("feeAdminAdd");
        if (c.expectedCard >= 0) {
            const auto now = page->panel()->rowsBox()->findChildren<QPushButton *>(c.button);
            ASSERT_GT(now.size(), c.expectedCard);
            expected = now[c.expectedCard];
        }
        EXPECT_EQ(QApplication::focusWidget(), expected)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no control");
        Navigator::instance().back();
        // The page has to be gone or hidden before the next case pushes another, so that its focus
        // cannot be mistaken for that of the new one.
        ASSERT_TRUE(testutil::waitUntil([&] { return !page || !page->isVisible(); }));
    }
}

// Back pressed while a save or delete is out lets it go on; what became of it is still told once
// the page has gone (a write that got no reply in time, or was refused without the backend's
// words, passed for done), unless the user has moved to another school meanwhile.
TEST_F(ListPagesTest, AWriteAnsweredAfterThePageHasGoneIsStillTold) {
    using list_pages_test_detail::discount;
    using list_pages_test_detail::structure;
    backend.reply("fees_getFeeStructures", ok(Json::array({structure(7, "Tuition", 1500, 1, "Monthly")})));
    backend.reply("fees_getDiscounts", ok(Json::array({discount("7", 10, "percentage")})));
    const QString check = " may still be running. Please check whether it finished before running it again.";
    // `structures` chooses the page and `remove` the write. `noReply` lets the reply limit run
    // out, and `otherSchool` changes the school once the page has gone.
    struct Case {
        const char *what;
        bool structures, remove;
        const char *action;
        Json reply;
        bool noReply, otherSchool;
        QString told; // empty: nothing of it is said
    } cases[] = {
        {"structure save without a reply", true, false, "fees_createFeeStructure", ok(Json{{"id", 8}}), true, false,
         "Error: No reply came in time: saving the fee structure" + check},
        {"discount delete without a reply", false, true, "fees_deleteDiscount", ok(Json::object()), true, false,
         "Error: No reply came in time: deleting the discount" + check},
        {"structure delete refused", true, true, "fees_deleteFeeStructure", refusal("Structure has invoices"), false, false,
         "Error: Structure has invoices"},
        {"discount save made", false, false, "fees_createDiscount", ok(Json{{"discount_id", 9}}), false, false,
         "Success: New discount created successfully"},
        {"another school meanwhile", false, true, "fees_deleteDiscount", ok(Json::object()), true, true, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        toaster.shown.clear();
        // The limit belongs to the one shared service and not to the page, so every case sets it.
        // At 300 ms it runs out before the answer that takes 900 ms; at 20000 ms it is long enough
        // not to matter.
        HttpService::instance().options().receiveTimeoutMs = c.noReply ? 300 : 20000;
        backend.reply(c.action, c.reply);
        backend.delay(c.action, c.noReply ? 900 : 0);
        if (!c.noReply) { // answered once the page has gone, however slow the machine
            backend.hold(QString::fromLatin1(c.action));
        }
        // Held as the base class, since the page's type depends on the case. release() hands over
        // the page that open() made without destroying it.
        std::unique_ptr<FeeAdminListPage> page;
        if (c.structures)
            page.reset(open<FeesAdminStructures>().release());
        else
            page.reset(open<FeesAdminDiscounts>().release());
        const int before = backend.count(c.action);
        if (c.remove) {
            fireAndForget(page->remove("7"), "delete");
            ASSERT_TRUE(press("feeAdminConfirmDelete"));
        } else {
            page->openAdd();
            ASSERT_TRUE(testutil::waitUntil([&] { return page->sheet() != nullptr; }));
            const QStringList typed{"Sport", "Extra", c.structures ? "300" : "10", c.structures ? "Monthly" : "Two learners"};
            for (int i = 0; i < typed.size(); ++i)
                page->field(i)->setText(typed[i]);
            ASSERT_TRUE(press("feeAdminSheetSave"));
        }
        // The request must have left before the page goes, as the case is about a write already
        // under way.
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.action) == before + 1; }));
        // Destroys the page. What follows the answer can no longer rely on it, so the notice has
        // to come from the part of the write that outlives it.
        page.reset(); // Back while the write is out
        if (c.otherSchool)
            signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        backend.release(QString::fromLatin1(c.action));
        ASSERT_TRUE(testutil::settle());
        // Drops the leading "Error" or "Success" and keeps the rest, such as "New discount created
        // successfully". Every notice with those words is collected, in whatever form it was said,
        // and exactly the expected one must be left.
        if (!c.told.isEmpty())
            EXPECT_EQ(toastTexts().filter(c.told.section(QStringLiteral(": "), 1)), QStringList{c.told}) // told once
                << toastTexts().join(" | ").toStdString();
        else
            EXPECT_FALSE(toastTexts().join('|').contains("deleting the discount")) << toastTexts().join(" | ").toStdString();
    }
}

// The fee categories page left (Back) while a save or delete is out: what became of it is still
// told once, and nothing after a sign-out or under another school chosen meanwhile.
TEST_F(ListPagesTest, ACategoryWriteAnsweredAfterThePageHasGoneIsToldOnlyToWhoSentIt) {
    backend.reply("fees_getCategories", ok(Json::array({Json{{"category_id", 4}, {"name", "Sport"}, {"structure_count", 0}}})));
    // `then` is what happens between leaving the page and the answer. Success and refusal are both
    // tried, because each has words of its own that must not reach another session or school.
    struct Case {
        const char *what;
        bool remove;
        Json reply;
        Then then;
        const char *told; // nullptr: nothing of it is said
    } cases[] = {
        {"save made", false, ok(Json{{"category_id", 5}}), Stays, "Success: Category created successfully"},
        {"save refused", false, Json{{"success", false}, {"message", "Name already used"}}, Stays, "Error: Error saving category: "},
        {"save made, signed out", false, ok(Json{{"category_id", 5}}), SignedOut, nullptr},
        {"save refused, another school", false, refusal("Name already used"), OtherSchool, nullptr},
        {"delete made", true, ok(Json::object()), Stays, "Success: Category deleted successfully"},
        {"delete refused, signed out", true, refusal("Category in use"), SignedOut, nullptr},
        {"delete made, another school", true, ok(Json::object()), OtherSchool, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A case before this one may have signed out or changed the school, so each starts signed
        // in at school 77 again.
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        const char *action = c.remove ? "fees_deleteCategory" : "fees_createCategory";
        backend.reply(action, c.reply);
        // Held before the page opens, and let go by expectToldAfterLeaving() only after the
        // session or school has changed. A time delay could not promise that order on a slow
        // machine.
        backend.hold(action); // answered only once the page has gone (and the session or school)
        auto page = open<FeesAdminCategoriesPage>();
        const int before = backend.count(action);
        if (c.remove) {
            fireAndForget(page->deleteCategory(4, 0), "delete");
            ASSERT_TRUE(press("feeAdminConfirmDelete"));
        } else {
            page->openAdd();
            page->nameField()->setText("Transport");
            ASSERT_TRUE(press("feeAdminSheetSave"));
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(action) == before + 1; }));
        // Only what is said from here on counts, so notices from opening the page or from the
        // cases before are dropped.
        toaster.shown.clear();
        page.reset(); // Back while the write is out
        // None of the page's words (the gateway's toast of a refusal's "desc" is not the page's).
        expectToldAfterLeaving(c.then, c.told, {"Category created", "Category deleted", "Error saving category", "Error deleting category"}, action);
    }
}

// A sheet put aside (Escape, a click beside it) with something typed kept it only until the next
// add cleared it or the next edit filled in the stored row: what was typed was gone unasked. The
// next add, or the next edit of that row, now opens on it; Cancel still clears it.
TEST_F(ListPagesTest, ASheetPutAsideOpensAgainOnWhatWasTyped) {
    using list_pages_test_detail::putAside;
    backend.reply("fees_getFeeStructures", ok(Json::array({list_pages_test_detail::structure(7, "Tuition", 1500, 1, "Annual")})));
    backend.reply("fees_getDiscounts", ok(Json::array({list_pages_test_detail::discount("3", 10, "percentage")})));
    struct Case {
        const char *what;
        std::function<std::unique_ptr<FeeAdminListPage>()> open;
        const char *stored; // the row's name
    } cases[] = {
        {"structures", [this] { return std::unique_ptr<FeeAdminListPage>(open<FeesAdminStructures>()); }, "Tuition"},
        {"discounts", [this] { return std::unique_ptr<FeeAdminListPage>(open<FeesAdminDiscounts>()); }, "Sibling"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto page = c.open();
        ASSERT_EQ(page->rows().size(), 1);
        // Opens the add form or the edit of the only row, and waits for the sheet on either side
        // of that. EXPECT is used because a lambda that returns a value cannot hold an ASSERT.
        const auto openNow = [&](bool add) {
            EXPECT_TRUE(testutil::waitUntil([&] { return page->sheet() == nullptr; })); // the last one closed
            add ? page->openAdd() : page->edit(page->rows().first());
            EXPECT_TRUE(testutil::waitUntil([&] { return page->sheet() != nullptr; }));
            return page->sheet();
        };
        // Putting an untouched form aside must not leave anything behind, and the next add shows
        // an empty name.
        putAside(openNow(true), true); // nothing typed: nothing kept
        FeeAdminUi::FormSheet *sheet = openNow(true);
        EXPECT_EQ(page->field(0)->text(), "");
        page->field(0)->setText("Sport levy");
        putAside(sheet, true);
        sheet = openNow(true);
        EXPECT_EQ(page->field(0)->text(), "Sport levy");
        // The second way of putting aside, by a click, must keep the text just as Escape did.
        putAside(sheet, false);
        sheet = openNow(false); // another entry: the stored row, the add kept aside
        EXPECT_EQ(page->field(0)->text(), c.stored);
        // Now two inputs are kept at once, one for the add and one for the row. The steps below
        // open them in turn to show that neither takes the place of the other.
        page->field(0)->setText("Renamed");
        putAside(sheet, false);
        openNow(true);
        EXPECT_EQ(page->field(0)->text(), "Sport levy");
        EXPECT_FALSE(page->editing().has_value());
        // Cancel gives up the input of the add alone. The text typed for the row is still there
        // when that row is opened next.
        ASSERT_TRUE(press("feeAdminSheetCancel"));
        openNow(true);
        EXPECT_EQ(page->field(0)->text(), ""); // cancelled: cleared
        ASSERT_TRUE(press("feeAdminSheetCancel"));
        openNow(false);
        EXPECT_EQ(page->field(0)->text(), "Renamed");
        EXPECT_TRUE(page->editing().has_value());
        // Cancelling the edit gives up its input as well, so the row opens on its stored name from
        // then on.
        ASSERT_TRUE(press("feeAdminSheetCancel"));
        openNow(false);
        EXPECT_EQ(page->field(0)->text(), c.stored);
        ASSERT_TRUE(press("feeAdminSheetCancel"));
    }

    backend.reply("fees_getCategories", ok(Json::array({Json{{"category_id", 4}, {"name", "Sport"}, {"structure_count", 0}}})));
    auto categories = open<FeesAdminCategoriesPage>();
    categories->openAdd();
    ASSERT_TRUE(testutil::waitUntil([&] { return categories->sheet() != nullptr; }));
    // The category form also keeps choices that are not text, so a colour and a grade are set
    // along with the name.
    categories->nameField()->setText("Transport");
    categories->selectColor(0xFF4CAF50);
    categories->toggleGrade("Grade 2");
    putAside(categories->sheet(), true);
    ASSERT_TRUE(testutil::waitUntil([&] { return categories->sheet() == nullptr; }));
    // Opening another entry in between fills the same form with the stored category. The new
    // category's input has to come through that unharmed.
    categories->editCategory(categories->categories().first());
    ASSERT_TRUE(testutil::waitUntil([&] { return categories->sheet() != nullptr; }));
    EXPECT_EQ(categories->nameField()->text(), "Sport");
    ASSERT_TRUE(press("feeAdminSheetCancel"));
    ASSERT_TRUE(testutil::waitUntil([&] { return categories->sheet() == nullptr; }));
    categories->openAdd();
    ASSERT_TRUE(testutil::waitUntil([&] { return categories->sheet() != nullptr; }));
    EXPECT_EQ(categories->nameField()->text(), "Transport");
    EXPECT_EQ(categories->selectedColor(), 0xFF4CAF50u);
    EXPECT_EQ(categories->selectedGrades(), QStringList{"Grade 2"});
    // The form that comes back is still an add. If the category opened in between were held as
    // being edited, saving would overwrite it with the new name.
    EXPECT_FALSE(categories->editing().has_value());
    ASSERT_TRUE(press("feeAdminSheetCancel"));
    ASSERT_TRUE(testutil::waitUntil([&] { return categories->sheet() == nullptr; }));
    // After Cancel the next add starts with neither the name nor the grade.
    categories->openAdd();
    ASSERT_TRUE(testutil::waitUntil([&] { return categories->sheet() != nullptr; }));
    EXPECT_EQ(categories->nameField()->text(), "");
    EXPECT_EQ(categories->selectedGrades(), QStringList{});
}

// An edit refused while another entry's sheet was opened meanwhile (or opened and cancelled): the
// refused edit came back on whatever the form then held (the new entry, or nothing at all), so
// what was typed into it was gone. The sheet being typed into stays as it is and the refused edit
// waits for its row's next edit; with no sheet open it comes back as sent, as an edit of its row.
TEST_F(ListPagesTest, AnEditRefusedWhileAnotherSheetWasOpenedKeepsItsInput) {
    backend.reply("fees_getFeeStructures", ok(Json::array({list_pages_test_detail::structure(7, "Tuition", 1500, 1, "Annual")})));
    backend.reply("fees_getDiscounts", ok(Json::array({list_pages_test_detail::discount("4", 10, "percentage")})));
    backend.reply("fees_getCategories", ok(Json::array({Json{{"category_id", 4}, {"name", "Sport"}, {"color", "#FF9800"}}})));
    // The refusals take 500 ms, which leaves time to open another sheet and type into it before
    // they arrive.
    for (const char *action : {"fees_updateFeeStructure", "fees_updateDiscount", "fees_updateCategory"}) {
        backend.reply(action, refusal("Locked for the term"));
        backend.delay(action, 500);
    }
    auto structures = open<FeesAdminStructures>();
    auto discounts = open<FeesAdminDiscounts>();
    // Both ways it can go are tried: the other sheet is still open when the refusal comes, or it
    // has been cancelled by then.
    for (bool cancelled : {false, true}) {
        for (FeeAdminListPage *page : {static_cast<FeeAdminListPage *>(structures.get()), static_cast<FeeAdminListPage *>(discounts.get())}) {
            SCOPED_TRACE(page->objectName().toStdString() + (cancelled ? " add cancelled" : " add open"));
            ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->rows().size() == 1; }));
            const QString id = page->rows().first().value("id");
            // The same refusal is said in every round, so its arrival is seen by the number of
            // notices growing and not by the words.
            const int toasts = int(toastTexts().size());
            page->edit(page->rows().first());
            ASSERT_TRUE(testutil::waitUntil([&] { return page->sheet() != nullptr; }));
            page->field(0)->setText("Renamed");
            ASSERT_TRUE(press("feeAdminSheetSave"));
            // The edit's sheet is gone while its save is out, so the add below opens a second form
            // over the same fields.
            ASSERT_TRUE(testutil::waitUntil([&] { return page->sheet() == nullptr; }));
            page->openAdd();
            ASSERT_TRUE(testutil::waitUntil([&] { return page->sheet() != nullptr; }));
            page->field(0)->setText("Next entry");
            if (cancelled) {
                ASSERT_TRUE(press("feeAdminSheetCancel"));
            }
            ASSERT_TRUE(testutil::waitUntil([&] { return int(toastTexts().size()) > toasts && !page->isLoading(); }));
            EXPECT_TRUE(lastToast().contains("Locked for the term")) << lastToast().toStdString();
            // With no sheet open the refused edit may come back at once. It has to be tied to its
            // row again, or saving it a second time would make a new entry.
            if (cancelled) {
                ASSERT_TRUE(testutil::waitUntil([&] { return page->sheet() != nullptr; }));
                ASSERT_TRUE(page->editing().has_value());
                EXPECT_EQ(page->editing()->value("id"), id);
                EXPECT_EQ(page->field(0)->text(), "Renamed");
            } else {
                // Settling gives the refused edit every chance to push itself into the open sheet,
                // which must still hold the new entry and no row.
                ASSERT_TRUE(testutil::settle());
                EXPECT_FALSE(page->editing().has_value());
                EXPECT_EQ(page->field(0)->text(), "Next entry");
                ASSERT_TRUE(press("feeAdminSheetCancel"));
                // The refused text was kept for this row and shows on its next edit, in place of
                // the stored name.
                page->edit(page->rows().first());
                ASSERT_TRUE(testutil::waitUntil([&] { return page->sheet() != nullptr; }));
                EXPECT_EQ(page->field(0)->text(), "Renamed");
            }
            // Cancel also drops the input that was kept, so the next round starts from the stored
            // row again.
            ASSERT_TRUE(press("feeAdminSheetCancel"));
        }
    }

    auto categories = open<FeesAdminCategoriesPage>();
    for (bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "category, add cancelled" : "category, add open");
        ASSERT_TRUE(testutil::waitUntil([&] { return !categories->isLoading() && categories->categories().size() == 1; }));
        categories->editCategory(categories->categories().first());
        ASSERT_TRUE(testutil::waitUntil([&] { return categories->sheet() != nullptr; }));
        categories->nameField()->setText("Sport and culture");
        // The colour is changed together with the name, because the whole refused form has to
        // return and not only its text.
        categories->selectColor(0xFF4CAF50);
        ASSERT_TRUE(press("feeAdminSheetSave"));
        ASSERT_TRUE(testutil::waitUntil([&] { return categories->sheet() == nullptr; }));
        categories->openAdd();
        ASSERT_TRUE(testutil::waitUntil([&] { return categories->sheet() != nullptr; }));
        categories->nameField()->setText("Transport");
        if (cancelled) {
            ASSERT_TRUE(press("feeAdminSheetCancel"));
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return lastToast() == "Error: Locked for the term" && !categories->isLoading(); }));
        if (cancelled) {
            ASSERT_TRUE(testutil::waitUntil([&] { return categories->sheet() != nullptr; }));
            ASSERT_TRUE(categories->editing().has_value());
            EXPECT_EQ(categories->editing()->categoryId, 4);
        } else {
            ASSERT_TRUE(testutil::settle());
            EXPECT_FALSE(categories->editing().has_value());
            EXPECT_EQ(categories->nameField()->text(), "Transport");
            ASSERT_TRUE(press("feeAdminSheetCancel"));
            categories->editCategory(categories->categories().first());
            ASSERT_TRUE(testutil::waitUntil([&] { return categories->sheet() != nullptr; }));
        }
        // Both ways meet here: the edit is open with what was refused, whether it came back by
        // itself or was opened again.
        EXPECT_EQ(categories->nameField()->text(), "Sport and culture");
        EXPECT_EQ(categories->selectedColor(), 0xFF4CAF50u);
        ASSERT_TRUE(press("feeAdminSheetCancel"));
    }
}

// A structure, discount or category whose name or description is one word longer than the window
// (a reference pasted without spaces, a web address) held its card, and the page, that wide: an
// 800x600 window scrolled sideways and cut the card's Edit and Delete off. The word is broken
// where the line ends and shown whole.
TEST_F(ListPagesTest, OneLongWordInARecordKeepsItsPageInTheWindow) {
    // Neither text has a space to break at, and at about 200 characters each is wider than the
    // window. The name goes into the card's heading, the link into the text below it.
    const std::string word = "REF" + std::string(200, '7');
    const std::string link = "https://fees.school.example.org/" + std::string(160, 'x') + "/schedule.pdf";
    Json structure = list_pages_test_detail::structure(7, word.c_str(), 1500, 1, "Annual");
    structure["description"] = link;
    Json discount = list_pages_test_detail::discount("3", 10, "percentage");
    discount["name"] = word;
    discount["applies_to"] = link;
    backend.reply("fees_getFeeStructures", ok(Json::array({structure})));
    backend.reply("fees_getDiscounts", ok(Json::array({discount})));
    backend.reply("fees_getCategories", ok(Json::array({Json{{"category_id", 4}, {"name", word}, {"description", link}}})));
    // Each page is opened by its own function and looked at as a plain widget, since the checks
    // below find everything by object name or type.
    const std::function<std::unique_ptr<QWidget>()> pages[] = {[this] { return std::unique_ptr<QWidget>(open<FeesAdminStructures>()); },
                                                               [this] { return std::unique_ptr<QWidget>(open<FeesAdminDiscounts>()); },
                                                               [this] { return std::unique_ptr<QWidget>(open<FeesAdminCategoriesPage>()); }};
    for (const auto &openPage : pages) {
        std::unique_ptr<QWidget> page = openPage();
        const std::string which = page->metaObject()->className();
        // open() gave the page a width of 1000, so the narrower size is set here, and the layout
        // has to adapt to it.
        page->resize(800, 600);
        QLabel *name = page->findChild<QLabel *>(QStringLiteral("feeAdminCardName"));
        ASSERT_TRUE(name) << which;
        // The label's text is still the word as stored. Breaking it is left to the layout, so no
        // character may be added or cut to make it fit.
        EXPECT_EQ(name->text().toStdString(), word) << which;
        // A wrapped label is tall enough when its height reaches what it needs at its width. This
        // is waited for because the layout catches up only some time after the resize.
        EXPECT_TRUE(testutil::waitUntil([&] { return name->isVisible() && name->height() >= name->heightForWidth(name->width()); })) << which;
        // The smallest width the page asks for decides whether the window can be that narrow at
        // all.
        EXPECT_LE(page->minimumSizeHint().width(), 800) << which;
        auto *scroll = page->findChild<QScrollArea *>();
        ASSERT_TRUE(scroll) << which;
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << which;
        auto *del = page->findChild<QWidget *>(QStringLiteral("feeAdminDelete"));
        ASSERT_TRUE(del) << which;
        // Takes the right edge of the Delete button into the coordinates of the visible area, so a
        // button pushed out to the side is noticed even if no scroll bar is shown.
        EXPECT_LE(del->mapTo(scroll->viewport(), QPoint(del->width(), 0)).x(), scroll->viewport()->width()) << which;
        EXPECT_EQ(testutil::cutTexts(page.get()).join("\n").toStdString(), "") << which;
    }
}

// A fee administration page still open once another school has been entered (a full switch, its
// steps run) kept the last school's rows (or settings) when they were read before it, and with its
// read still out then (dropped as the last school's) it said the list could not be loaded, and read
// nothing again. Each page reads the school entered: school 501 has one row, school 502 two.
TEST_F(ListPagesTest, PagesOpenOverASchoolSwitchShowTheNextSchools) {
    using testutil::SchoolAnswers;
    namespace d = list_pages_test_detail;
    // Must come before the pages are made, so that the switch is under way of being followed when
    // the helper enters the second school.
    testutil::followSelectedSchool();
    SchoolAnswers answers;
    answers.serve(backend, "fees_getFeeStructures", SchoolAnswers::rows([](int i) { return d::structure(i, "Tuition", 1500, 1, "Annual"); }));
    answers.serve(backend, "fees_getDiscounts", SchoolAnswers::rows([](int i) { return d::discount(std::to_string(i).c_str(), 10, nullptr); }));
    answers.serve(backend, "fees_getCategories", SchoolAnswers::rows([](int i) { return Json{{"category_id", i}, {"name", "Transport"}}; }));
    answers.serve(backend, "fees_getFeeExemptions", SchoolAnswers::rows([](int i) {
        return Json{{"exemption_id", i}, {"learner_id", 3100 + i}, {"exemption_type", "partial"}, {"category", "indigent"},
                    {"exemption_percentage", 40}, {"status", "approved"}, {"start_date", "2025-01-15"}, {"learner_name", "Jo"}};
    }));
    // The settings are a single map and not a list, so the two schools are told apart by the text
    // of their payment terms.
    answers.serve(backend, "fees_getSettings", [](int n) { return Json{{"payment_terms", n == 1 ? "Pay by the 7th." : "Pay by the 3rd."}}; });
    // Gives back a function that says what a page shows, in words: the number of its cards. The
    // name is captured as a pointer, which stays valid because only string literals are passed.
    const auto cards = [](const char *name) {
        return [name](QWidget *p) { return QString::number(p->findChildren<QWidget *>(QString::fromLatin1(name)).size()) + " rows"; };
    };
    // Each line holds a name, the action that reads the page, a way to make it, a way to read it,
    // and what it must show for the first and for the second school.
    testutil::expectPagesFollowASchoolSwitch(backend, answers, {
        {"structures", "fees_getFeeStructures", [] { return new FeesAdminStructures(); }, cards("feeAdminCard"), "1 rows", "2 rows"},
        {"discounts", "fees_getDiscounts", [] { return new FeesAdminDiscounts(); }, cards("feeAdminCard"), "1 rows", "2 rows"},
        {"categories", "fees_getCategories", [] { return new FeesAdminCategoriesPage(); }, cards("feeAdminCard"), "1 rows", "2 rows"},
        {"exemptions", "fees_getFeeExemptions", [] { return new FeesAdminExemptions(); }, cards("exemptionCard"), "1 rows", "2 rows"},
        {"settings", "fees_getSettings", [] { return new FeesAdminSettings(); },
         [](QWidget *p) {
             // While it is still loading the page says so in words, so a read that never finishes
             // cannot be taken for the payment terms of either school.
             auto *page = static_cast<FeesAdminSettings *>(p);
             return page->isLoading() ? QStringLiteral("loading") : page->paymentNotice()->text();
         },
         "Pay by the 7th.", "Pay by the 3rd."},
    });
}

// A form the sheet's checks refuse (a required field of blanks, an amount or a percentage that is
// no number) was said only in the notice at the top, with the keyboard left on Save: the field
// refused takes the keyboard, a screen reader hears the notice there, and what was typed stays.
TEST_F(ListPagesTest, ARefusedSheetFieldTakesTheKeyboardAndSaysWhy) {
    backend.reply("fees_getFeeStructures", ok(Json::array()));
    backend.reply("fees_getDiscounts", ok(Json::array()));
    backend.reply("fees_getCategories", ok(Json::array()));
    auto structures = open<FeesAdminStructures>();
    auto discounts = open<FeesAdminDiscounts>();
    auto categories = open<FeesAdminCategoriesPage>();
    // The notice is written without its "Error: " because it is used twice: with that lead for the
    // notice at the top, and without it for the description of the field.
    const struct {
        const char *what;
        std::function<void()> fill; // opens the sheet and types into it
        std::function<FeeAdminUi::FormSheet *()> sheet;
        const char *field;
        QString notice;
    } cases[] = {
        {"structure without a name", [&] { structures->openAdd(); structures->field(0)->setText("  "); structures->field(2)->setText("99");
                                           structures->field(3)->setText("Term"); },
         [&] { return structures->sheet(); }, "feeAdminField0", "Please fill in all required fields"},
        {"structure amount", [&] { structures->openAdd(); structures->field(0)->setText("Tuition"); structures->field(2)->setText("abc");
                                   structures->field(3)->setText("Term"); },
         [&] { return structures->sheet(); }, "feeAdminField2", "Please enter a valid amount, such as 1500 or 1500.00"},
        {"discount value", [&] { discounts->openAdd(); discounts->field(0)->setText("Sibling"); discounts->field(2)->setText("ten");
                                 discounts->field(3)->setText("Second child"); },
         [&] { return discounts->sheet(); }, "feeAdminField2", "Please enter the percentage as a number, such as 10"},
        {"category without a name", [&] { categories->openAdd(); categories->nameField()->setText(" \t "); },
         [&] { return categories->sheet(); }, "categoryName", "Please enter a category name"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case opens the sheet and fills in its fields with exactly one of them wrong, and
        // that is the field named beside it.
        c.fill();
        ASSERT_TRUE(testutil::waitUntil([&] { return c.sheet() != nullptr; }));
        FeeAdminUi::FormSheet *sheet = c.sheet();
        auto *field = sheet->findChild<KTextField *>(QString::fromLatin1(c.field));
        ASSERT_TRUE(field);
        // The editor is the widget inside the field that takes the keys, so it is where the focus
        // and the spoken description have to end up.
        QWidget *editor = field->editor();
        const QString typed = field->text();
        auto *save = sheet->window()->findChild<QAbstractButton *>("feeAdminSheetSave");
        ASSERT_TRUE(save);
        // The keyboard is put on Save first, as it would be for someone who tabbed there. Finding
        // it on the field later then shows that the refusal moved it.
        save->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(press("feeAdminSheetSave"));
        EXPECT_EQ(lastToast(), QStringLiteral("Error: ") + c.notice);
        EXPECT_EQ(c.sheet(), sheet); // the form stays
        // Asks the window for its focused widget and not the application, which holds also when
        // the window is not the active one.
        EXPECT_EQ(editor->window()->focusWidget(), editor);
        EXPECT_EQ(editor->accessibleDescription(), c.notice);
        EXPECT_EQ(field->text(), typed);
        ASSERT_TRUE(press("feeAdminSheetCancel"));
        // The next case may open the same page's form again, and needs this sheet to be gone
        // first.
        ASSERT_TRUE(testutil::waitUntil([&] { return c.sheet() == nullptr; }));
    }
    // None of the four refusals sent anything; a single request from any page would make the sum
    // differ from 0.
    EXPECT_EQ(backend.count("fees_createFeeStructure") + backend.count("fees_createDiscount") + backend.count("fees_createCategory"), 0);
}

// A record with no name gave its card's buttons the names "Edit" and "Delete" alone, so a screen
// reader could not tell such rows apart. They are named after what the card shows instead.
TEST_F(ListPagesTest, AnUnnamedRowsButtonsSayWhatTheCardShows) {
    using list_pages_test_detail::structure;
    // A name of blanks only and, below, a name that is null. Both have to count as no name, as
    // does the empty text of the second structure.
    Json unnamedDiscount = list_pages_test_detail::discount("5", 15, nullptr);
    unnamedDiscount["name"] = "  ";
    Json bareDiscount = list_pages_test_detail::discount("6", 50, "fixed");
    bareDiscount["name"] = nullptr;
    // With applies_to empty as well, the value is all that is left to tell this discount by.
    bareDiscount["applies_to"] = "";
    backend.reply("fees_getFeeStructures",
                  ok(Json::array({structure(1, "Tuition", 1500, 1, nullptr), structure(2, "", 300, 1, "Term")})));
    backend.reply("fees_getDiscounts",
                  ok(Json::array({list_pages_test_detail::discount("4", 10, nullptr), unnamedDiscount, bareDiscount})));
    auto structures = open<FeesAdminStructures>();
    auto discounts = open<FeesAdminDiscounts>();
    // A name is used when there is one. Without it a structure goes by its amount and frequency,
    // and a discount by its value and whom it applies to, joined by a comma. The comma is left out
    // when the second part is empty, so the last one is just "R 50.00".
    struct Case {
        FeeAdminListPage *page;
        int card;
        const char *label;
    } cases[] = {
        {structures.get(), 0, "Tuition"},
        {structures.get(), 1, "R 300.00 Term"},
        {discounts.get(), 0, "Sibling"},
        {discounts.get(), 1, "15%, Families with two learners"},
        {discounts.get(), 2, "R 50.00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(testutil::waitUntil([&] { return !c.page->isLoading() && !c.page->rows().isEmpty(); }));
        // The buttons come in the order of the cards, so the same position in both lists belongs
        // to the same entry.
        const auto edits = c.page->panel()->rowsBox()->findChildren<QPushButton *>("feeAdminEdit");
        const auto deletes = c.page->panel()->rowsBox()->findChildren<QPushButton *>("feeAdminDelete");
        ASSERT_GT(edits.size(), c.card);
        ASSERT_GT(deletes.size(), c.card);
        // The words "Edit" and "Delete" stay in front, so what the button does is heard before
        // which entry it belongs to.
        EXPECT_EQ(edits[c.card]->accessibleName(), QStringLiteral("Edit ") + c.label);
        EXPECT_EQ(deletes[c.card]->accessibleName(), QStringLiteral("Delete ") + c.label);
    }
}
