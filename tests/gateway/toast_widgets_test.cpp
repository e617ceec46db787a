#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QWidget>
#include <memory>

#include "accessibility_audit.h"
#include "test_util.h"
#include "utils/top_snack_bar.h"
#include "utils/k_toasties.h"
#include "widgets/toasts/form_checks.h"
#include "widgets/toasts/snackbar_utils.h"
#include "widgets/static/loading_indicator.h"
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
    ASSERT_TRUE(testutil::waitUntil([&] { return host.current() && host.current()->titleLabel()->text() == "Success"; }));
    EXPECT_EQ(host.current()->toast().argb, 0xE666BB6Au);
    EXPECT_TRUE(testutil::waitUntil([&] { return !host.current(); }));
}

// A busy toast (work under way) carries a spinning mark in its text colour; others carry none.
TEST(ToastWidgets, ABusyToastSpinsBeforeItsText) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    ToastRequest busy;
    busy.title = "Updating";
    busy.message = "Updating learner information...";
    busy.argb = 0xFF1976D2;
    busy.busy = true;
    ToastBar bar(busy, &window);
    bar.resize(400, bar.heightForWidth(400));
    bar.show();
    auto *mark = qobject_cast<LoadingIndicator *>(bar.progressMark());
    ASSERT_TRUE(mark);
    EXPECT_TRUE(mark->isSpinning());
    EXPECT_LT(mark->geometry().right(), bar.titleLabel()->geometry().left());
    EXPECT_EQ(ToastBar(ToastRequest{}, &window).progressMark(), nullptr);
}

// A burst of different toasts (many calls failing at once) keeps only the newest few waiting, so
// the last word shows within seconds rather than after minutes of old ones.
TEST(ToastWidgets, ABurstOfToastsKeepsOnlyTheNewestWaiting) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    ToastHost host(&window);
    for (int i = 0; i < 40; ++i)
        KToasties::error(QStringLiteral("Could not load list %1").arg(i));
    ASSERT_TRUE(host.current());
    EXPECT_EQ(host.current()->messageLabel()->text(), "Could not load list 0");
    EXPECT_EQ(host.queued(), ToastHost::kMaxWaiting);
    host.cancelAll();
}

// A bar about one screen's state goes once what it was shown for is gone, whether it is shown,
// waiting or stacked, and one posted for something already gone shows nothing.
TEST(ToastWidgets, ABarGoesWithWhatItWasShownFor) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    ToastHost host(&window);
    auto owner = std::make_unique<QObject>();
    ToastRequest owned{.message = "Could not load the figures", .durationMs = 60000};
    owned.owner = QPointer<QObject>(owner.get());
    ToastRequest waiting = owned;
    waiting.message = "Could not load the list";
    ToastRequest stacked = owned;
    stacked.stacked = true;
    host.show(owned);
    host.show({.message = "Saved"});
    host.show(waiting);
    host.show(stacked);
    ASSERT_EQ(host.stackedBars().size(), 1);
    ASSERT_EQ(host.queued(), 2);
    owner.reset();
    ASSERT_TRUE(host.current());
    EXPECT_EQ(host.current()->messageLabel()->text(), "Saved");
    EXPECT_EQ(host.queued(), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.stackedBars().isEmpty());
    host.show(owned); // its owner is gone
    EXPECT_EQ(host.queued(), 0);
    EXPECT_EQ(host.current()->messageLabel()->text(), "Saved");
    host.cancelAll();
}

// Stacked bars show at once: a burst keeps only the newest few on screen, newest at the bottom,
// all inside the window.
TEST(ToastWidgets, ABurstOfStackedBarsKeepsOnlyTheNewestOnScreen) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    ToastHost host(&window);
    for (int i = 0; i < 12; ++i)
        host.show({.title = "Error", .message = QStringLiteral("Could not load list %1").arg(i), .argb = 0xE6EF5350u, .stacked = true});
    const QList<QWidget *> bars = host.stackedBars();
    ASSERT_EQ(bars.size(), ToastHost::kMaxStacked);
    EXPECT_EQ(bars.last()->findChild<QLabel *>("snackBarMessage")->text(), "Could not load list 11");
    EXPECT_EQ(bars.first()->findChild<QLabel *>("snackBarMessage")->text(), "Could not load list 9");
    for (QWidget *bar : bars)
        EXPECT_GE(bar->y(), 0);
    int shown = 0;
    for (QWidget *bar : window.findChildren<QWidget *>("snackBar"))
        shown += bar->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, ToastHost::kMaxStacked);
    host.cancelAll();
}

// Each kind of top snack bar reads at 4.5:1 or better (the warning's orange read at 3.5:1).
TEST(ToastWidgets, TopSnackBarsReadOnTheirBackground) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    ToastHost host(&window);
    for (auto kind : {TopSnackBar::Kind::Success, TopSnackBar::Kind::Warning, TopSnackBar::Kind::Error, TopSnackBar::Kind::Info}) {
        host.cancelAll();
        TopSnackBar::show(kind, "Class saved", "The class list was read again");
        ASSERT_TRUE(host.current());
        QApplication::processEvents();
        EXPECT_EQ(testutil::faintTexts(&window).join("; ").toStdString(), "") << int(kind);
    }
    host.cancelAll();
}

// A long title and a message holding a word longer than the bar (an address, a reference) wrap
// inside the bar, floating or stacked, at 800 px and at 400 px: nothing runs past the bar's edge,
// and the bar is tall enough for every line.
TEST(ToastWidgets, LongTitlesAndUnbrokenWordsWrapInsideTheBar) {
    const QString title = QStringLiteral("The attendance register could not be sent to the school office today. ").repeated(3);
    const QString message = QStringLiteral("See https://") + QString(QStringLiteral("x")).repeated(260) + QStringLiteral(" for more");
    for (const int width : {800, 400}) {
        for (const bool stacked : {false, true}) {
            QWidget window;
            window.resize(width, 600);
            window.show();
            ToastHost host(&window);
            host.show({.title = title, .message = message, .argb = 0xE6EF5350u, .stacked = stacked});
            QWidget *bar = stacked ? host.stackedBars().value(0) : static_cast<QWidget *>(host.current());
            ASSERT_TRUE(bar) << width << stacked;
            QApplication::processEvents();
            for (const char *name : {"toastTitle", "toastMessage", "snackBarTitle", "snackBarMessage"}) {
                auto *label = bar->findChild<QLabel *>(name);
                if (!label)
                    continue;
                const QRect inBar(label->mapTo(bar, QPoint(0, 0)), label->size());
                EXPECT_LE(inBar.right(), bar->width() - 1) << name << " at " << width << (stacked ? " stacked" : "");
                EXPECT_LE(inBar.bottom(), bar->height() - 1) << name << " at " << width;
                EXPECT_GE(label->height(), 3 * label->fontMetrics().height() / 2) << name << " wraps at " << width;
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << name << " shows every line";
            }
        }
    }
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

// A required field of invisible marks alone (pasted from a web page) shows nothing and is missing
// as blanks are; a name with any visible letter, a joiner inside an emoji or between letters
// included, is filled in and kept as typed.
TEST(ToastWidgets, FormChecksCountInvisibleMarksAsMissing) {
    const std::pair<const char *, bool> cases[] = {
        {"\u200B", true},                             // zero-width space
        {"\u2060", true},                             // word joiner
        {"\uFEFF", true},                             // byte-order mark
        {"\u00AD", true},                             // soft hyphen
        {"\u200E", true},                             // left-to-right mark
        {"\u200F", true},                             // right-to-left mark
        {"\u200D", true},                             // zero-width joiner
        {" \u200B\t\u2060 ", true},                   // mixed with blanks
        {"\u00A0\u200B", true},                       // with a no-break space
        {"Zo\u200Be", false},                          // a mark between letters
        {"\U0001F469\u200D\U0001F467", false},         // a joiner inside an emoji
        {"\u200BThandi", false},                       // a mark before a name
        {"\u2060.", false},                            // a dot is something to see
    };
    for (const auto &[text, missing] : cases) {
        const QString typed = QString::fromUtf8(text);
        QLineEdit field;
        field.setText(typed);
        EXPECT_EQ(FormChecks::isBlank(typed), missing) << text;
        EXPECT_EQ(FormChecks::missingLines({{&field, "name"}}), missing ? QString::fromUtf8("· Name\n") : QString()) << text;
        EXPECT_EQ(field.text(), typed) << text; // nothing is stripped
    }
}

// The form-check bar (and any floating bar) can be swiped away: dragged far enough towards its
// own window edge or to the side it goes and the next waiting one shows; a short slip, or a drag
// over the page, puts it back where it was.
TEST(ToastWidgets, ABarDraggedOffGoesAShortDragPutsItBack) {
    const struct {
        const char *name;
        QPoint drag;
        bool gone;
    } cases[] = {{"a click", {0, 0}, false},     {"a slip upwards", {0, -10}, false}, {"up off the top", {0, -40}, true},
                 {"down over the page", {0, 120}, false}, {"to the side", {200, 5}, true}, {"a little to the side", {30, 0}, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(400, 300);
        window.show();
        ToastHost host(&window);
        QLineEdit name;
        EXPECT_FALSE(FormChecks::errorsValidate({{&name, "name"}}));
        KToasties::warning("waiting behind it");
        ToastBar *bar = host.current();
        ASSERT_TRUE(bar);
        const QPoint home = bar->pos();
        const QPoint from = bar->mapToGlobal(QPoint(40, 10));
        const auto mouse = [bar](QEvent::Type type, const QPoint &global, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent e(type, QPointF(bar->mapFromGlobal(global)), QPointF(global), button, held, Qt::NoModifier);
            QApplication::sendEvent(bar, &e);
        };
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, from + c.drag / 2, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, from + c.drag, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, from + c.drag, Qt::LeftButton, Qt::NoButton);
        if (c.gone) {
            ASSERT_TRUE(host.current());
            EXPECT_NE(host.current(), bar);
            EXPECT_EQ(host.current()->messageLabel()->text(), "waiting behind it");
        } else {
            EXPECT_EQ(host.current(), bar);
            EXPECT_EQ(bar->pos(), home);
            EXPECT_EQ(host.queued(), 1);
        }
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
