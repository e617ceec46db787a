#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QDialog>
#include <QSignalSpy>
#include <QWidget>

#include "test_util.h"
#include "utils/k_toasties.h"
#include "widgets/toasts/form_checks.h"
#include "widgets/toasts/snackbar_utils.h"
#include "widgets/toasts/toast_host.h"

namespace toast_widgets_test {
TEST(ToastWidgets, ToastsQueueOverTheWindow) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    ToastHost host(&window);
    KToasties::error("Could not save");
    KToasties::successful("Saved");
    ASSERT_TRUE(host.current());
    EXPECT_EQ(host.current()->titleLabel()->text(), "Error");
    EXPECT_EQ(host.current()->messageLabel()->text(), "Could not save");
    EXPECT_EQ(host.current()->toast().argb, 0xE6EF5350u);
    EXPECT_EQ(host.current()->x(), 8);
    EXPECT_EQ(host.current()->width(), 784);
    EXPECT_EQ(host.current()->geometry().bottom(), 600 - 8 - 1);
    EXPECT_EQ(host.queued(), 1);
    // The same words right after themselves are shown once; after another toast, again.
    KToasties::successful("Saved");
    EXPECT_EQ(host.queued(), 1);
    KToasties::error("Could not save");
    EXPECT_EQ(host.queued(), 2);
    host.cancelAll();
    KToasties::error("Could not save");
    KToasties::error("Could not save");
    EXPECT_EQ(host.queued(), 0);
    KToasties::successful("Saved");
    // The second shows when the first's 2 s are over.
    ASSERT_TRUE(testutil::waitUntil([&] { return host.current() && host.current()->titleLabel()->text() == "Success"; }, 4000));
    EXPECT_EQ(host.current()->toast().argb, 0xE666BB6Au);
    EXPECT_TRUE(testutil::waitUntil([&] { return !host.current(); }, 4000));
}

TEST(ToastWidgets, FormChecks) {
    QWidget window;
    window.resize(400, 300);
    ToastHost host(&window);
    QLineEdit name, surname, email;
    email.setText("a@b.c");
    const FormChecks::RequiredFields fields = {{&name, "name"}, {&surname, "surname"}, {&email, "email"}};
    EXPECT_EQ(FormChecks::missingLines(fields), QString::fromUtf8("· Name\n· Surname\n"));
    KToasties::warning("queued before");
    EXPECT_FALSE(FormChecks::errorsValidate(fields));
    ASSERT_TRUE(host.current());
    EXPECT_EQ(host.current()->titleLabel()->text(), "Error");
    EXPECT_EQ(host.current()->messageLabel()->text(), QString::fromUtf8("· Name\n· Surname"));
    EXPECT_EQ(host.current()->toast().position, ToastRequest::Position::Top);
    EXPECT_EQ(host.current()->y(), 8);
    EXPECT_EQ(host.queued(), 0);
    EXPECT_FALSE(FormChecks::errorsValidate(fields, true, &window));
    ASSERT_TRUE(FormChecks::openDialog());
    EXPECT_EQ(FormChecks::openDialog()->findChild<QLabel *>("whoopsLines")->text(), QString::fromUtf8("· Name\n· Surname\n"));
    FormChecks::closeDialog();
    name.setText("A");
    surname.setText("B");
    EXPECT_TRUE(FormChecks::errorsValidate(fields));
}

// A required field holding only blanks is missing too.
TEST(ToastWidgets, FormChecksCountBlanksAsMissing) {
    const std::pair<const char *, bool> cases[] = {{"", true}, {"   ", true}, {"\t\n", true}, {" a ", false}, {"0", false}};
    for (const auto &[text, missing] : cases) {
        QLineEdit field;
        field.setText(QString::fromLatin1(text));
        EXPECT_EQ(FormChecks::isBlank(QString::fromLatin1(text)), missing) << text;
        EXPECT_EQ(FormChecks::errors(&field), missing) << text;
        EXPECT_EQ(FormChecks::missingLines({{&field, "name"}}), missing ? QString::fromUtf8("· Name\n") : QString()) << text;
    }
}

TEST(ToastWidgets, SnackbarsAndNoToaster) {
    QWidget window;
    {
        ToastHost host(&window);
        SnackbarUtils::showSuccessSnackbar(&window, "Done");
        ASSERT_TRUE(host.current());
        EXPECT_FALSE(host.current()->titleLabel());
        EXPECT_EQ(host.current()->toast().durationMs, 3000);
        EXPECT_EQ(host.current()->toast().argb, SnackbarUtils::kGreen);
    }
    // Without a window's toaster nothing visible happens and nothing fails.
    KToasties::error("nobody sees this");
}
} // namespace toast_widgets_test
