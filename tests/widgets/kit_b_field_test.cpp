// Text fields, the e-mail check and the choice controls (drop-downs, switch, chips).
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QSpontaneKeyEvent>
#include <QVBoxLayout>
#include <QAccessible>
#include <gtest/gtest.h>
#include <memory>

#include "core/clock.h"
#include "backend_test.h"
#include "dark_stage.h"
#include "controllers/settings/theme_controller.h"
#include "core/di.h"
#include <QToolButton>

#include "widgets/builders/custom_text_field.h"
#include "widgets/buttons/k_button.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/input/custom_input_bar.h"
#include "widgets/input/email_valid.h"
#include "widgets/input/k_auto_complete.h"
#include "widgets/input/k_caption_drop_down.h"
#include "widgets/input/k_multi_select_chips.h"
#include "widgets/input/k_searchable_dropdown.h"
#include "widgets/input/k_switch.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_env.h"
#include "widgets/style/app_style.h"
#include "test_util.h"

namespace kit_b_field_test {
const QColor kRed = QColor::fromRgba(0xFFA51A10);
const QColor kBlue = QColor::fromRgba(0xFF3279B6);

TEST(KTextField, BorderFollowsTheControllerText) {
    KTextController ctrl;
    KTextField f("Name", {.controller = &ctrl, .keyboardType = KInputKind::Text});
    EXPECT_EQ(f.titleColor(), kBlue); // not an error before the user typed or the form was checked
    auto *edit = f.findChild<QLineEdit *>("input");
    ASSERT_TRUE(edit);
    QTest::keyClicks(edit, "a");
    EXPECT_EQ(ctrl.text(), "a");
    EXPECT_EQ(f.titleColor(), kBlue);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(f.titleColor(), kRed);
    ctrl.setText("set by the program");
    EXPECT_EQ(edit->text(), "set by the program");
    EXPECT_EQ(f.titleColor(), kBlue);

    KTextField noCtrl("Free", {.keyboardType = KInputKind::Text});
    EXPECT_EQ(noCtrl.titleColor(), kBlue);
    KTextController filled("x");
    KTextField required("Req", {.controller = &filled, .required = true});
    EXPECT_EQ(required.titleColor(), kBlue);
}

// A screen's member controller is destroyed before the screen's child widgets, which may still
// take a focus change or a key: the field keeps working without it instead of reading it.
TEST(KTextField, OutlivesTheControllerItWasGiven) {
    QWidget window;
    auto ctrl = std::make_unique<KTextController>("kept");
    auto *f = new KTextField("Name", {.controller = ctrl.get(), .keyboardType = KInputKind::Text}, &window);
    window.show();
    auto *edit = f->findChild<QLineEdit *>("input");
    ASSERT_TRUE(edit);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(ctrl->text(), "kep");
    ctrl.reset();
    EXPECT_EQ(f->controller(), nullptr);
    QTest::keyClicks(edit, "x");
    EXPECT_EQ(f->text(), "kepx");
    EXPECT_EQ(f->titleColor(), kBlue);
}

// Typing restyles nothing (a style sheet set again restyles the whole field, on every key); a
// change of colour still reaches the border.
TEST(KTextField, KeysLeaveTheStyleAloneAndAColourChangeReachesTheBorder) {
    QWidget window;
    KTextController ctrl;
    auto *f = new KTextField("Name", {.controller = &ctrl, .keyboardType = KInputKind::Text, .prefixIcon = 0xe7fd}, &window);
    window.show();
    auto *edit = f->findChild<QLineEdit *>("input");
    auto *box = f->findChild<QFrame *>("box");
    ASSERT_TRUE(edit && box);
    edit->setFocus();
    QCoreApplication::processEvents();
    struct StyleChanges : QObject {
        int count = 0;
        bool eventFilter(QObject *, QEvent *e) override {
            count += e->type() == QEvent::StyleChange;
            return false;
        }
    } changes;
    for (QWidget *w : f->findChildren<QWidget *>())
        w->installEventFilter(&changes);
    QTest::keyClicks(edit, "Thandi");
    EXPECT_EQ(f->text(), "Thandi");
    EXPECT_EQ(changes.count, 0);
    EXPECT_TRUE(box->styleSheet().contains(KitColors::css(kBlue))) << box->styleSheet().toStdString();

    KTextController empty;
    KTextField required("Surname", {.controller = &empty, .required = true});
    required.markChecked();
    auto *requiredBox = required.findChild<QFrame *>("box");
    ASSERT_TRUE(requiredBox);
    EXPECT_TRUE(requiredBox->styleSheet().contains(KitColors::css(KitColors::red))) << requiredBox->styleSheet().toStdString();
}

TEST(KTextField, ReadOnlyIsGreyAndIgnoresTaps) {
    KTextController ctrl("2025-01-01");
    int clicks = 0, picks = 0;
    KTextField::setDatePicker([&](QDate, QDate, QDate) -> QCoro::Task<std::optional<QDate>> {
        ++picks;
        co_return QDate(2025, 3, 3);
    });
    KTextField f("Date", {.controller = &ctrl, .onClick = [&] { ++clicks; }, .readOnly = true, .selectDate = true});
    EXPECT_NE(f.titleColor(), kRed);
    EXPECT_NE(f.titleColor(), kBlue);
    testutil::await(f.handleTap());
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(picks, 0);
    EXPECT_FALSE(f.editor()->isEnabled());
    KTextField::setDatePicker(nullptr);
}

TEST(KTextField, NumberInputDropsLettersDecimalDoesNot) {
    KTextController n, d;
    KTextField number("Qty", {.controller = &n, .keyboardType = KInputKind::Number});
    KTextField decimal("Amount", {.controller = &d, .keyboardType = KInputKind::DecimalNumber});
    QTest::keyClicks(number.findChild<QLineEdit *>("input"), "1a2b3");
    QTest::keyClicks(decimal.findChild<QLineEdit *>("input"), "1a2.5");
    EXPECT_EQ(n.text(), "123");
    EXPECT_EQ(d.text(), "1a2.5");

    // Digits of other scripts become the digits they stand for.
    const struct {
        QString pasted, kept;
    } cases[] = {{QStringLiteral("\uFF11\uFF12\uFF13"), "123"}, // full-width, as pasted from a document
                 {QStringLiteral("\u0664\u0665"), "45"},        // Arabic-Indic
                 {QStringLiteral("7\u00B2 8"), "78"}};            // a superscript is no digit
    for (const auto &c : cases) {
        KTextController t;
        KTextField field("Qty", {.controller = &t, .keyboardType = KInputKind::Number});
        field.findChild<QLineEdit *>("input")->insert(c.pasted); // as a paste puts it in
        EXPECT_EQ(t.text(), c.kept) << c.pasted.toStdString();
        EXPECT_EQ(t.text().toInt(), c.kept.toInt());
    }
}

TEST(KTextField, DefaultKindIsMultiLineUpToFiveLines) {
    KTextController c;
    KTextField f("Notes", {.controller = &c});
    EXPECT_EQ(f.maxLines(), 5);
    auto *edit = f.findChild<QPlainTextEdit *>("input");
    ASSERT_TRUE(edit);
    edit->setFocus();
    QTest::keyClicks(edit, "one");
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, "two");
    EXPECT_EQ(c.text(), "one\ntwo");
    const int twoLines = edit->height();
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, "x");
    }
    const int lineH = QFontMetrics(edit->font()).lineSpacing();
    EXPECT_EQ(edit->height(), 5 * lineH + 8);
    EXPECT_GT(edit->height(), twoLines);
    KTextField masked("Password", {.masked = true});
    EXPECT_EQ(masked.maxLines(), 1);
    EXPECT_EQ(masked.findChild<QLineEdit *>("input")->echoMode(), QLineEdit::Password);
}

// A multi-line field given a least number of lines shows that many while empty or short, and
// still grows to five.
TEST(KTextField, AMultiLineFieldShowsItsLeastLines) {
    for (int least : {1, 2, 3, 9}) {
        SCOPED_TRACE(least);
        KTextController c;
        KTextField f("Notes (optional)", {.controller = &c, .minLines = least});
        auto *edit = f.findChild<QPlainTextEdit *>("input");
        ASSERT_TRUE(edit);
        const int lineH = QFontMetrics(edit->font()).lineSpacing();
        EXPECT_EQ(edit->height(), qMin(least, 5) * lineH + 8);
        c.setText(QStringLiteral("a\nb\nc\nd\ne\nf"));
        EXPECT_EQ(edit->height(), 5 * lineH + 8);
        c.setText(QString());
        EXPECT_EQ(edit->height(), qMin(least, 5) * lineH + 8);
    }
}

// A long text that comes in while the field is shown (a settings page filling its form from the
// school's record) or before it has its width: the box grows to show every wrapped line (at most
// five), and follows the window when it is made narrower or wider.
TEST(KTextField, AWrappedTextShowsEveryLine) {
    const QString notice = QStringLiteral("Tuition is payable by the 7th of each month; other fees within 30 days of the invoice date.");
    enum When { Built, Hidden, Shown };
    for (const When when : {Built, Hidden, Shown}) {
        KTextController c(when == Built ? notice : QString());
        QWidget host;
        auto *col = new QVBoxLayout(&host);
        auto *first = new QLineEdit(&host); // takes the focus, as a page's first control would
        col->addWidget(first);
        first->setFocus();
        auto *f = new KTextField("Payment Notice", {.controller = &c});
        col->addWidget(f);
        col->addStretch(1);
        auto *edit = f->findChild<QPlainTextEdit *>("input");
        ASSERT_TRUE(edit);
        if (when == Hidden)
            c.setText(notice);
        host.resize(800, 400);
        host.show();
        QCoreApplication::processEvents();
        if (when == Shown)
            c.setText(notice);
        for (const int width : {800, 500, 1000}) {
            host.resize(width, 400);
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            EXPECT_EQ(edit->verticalScrollBar()->maximum(), 0) << "part of the text is hidden at " << width << " (text given " << int(when) << ")";
        }
    }
}

// Empty and unfocused, the text line (showing the label, or the hint of a field without one)
// stands in the middle of the box rather than on the lower of its two lines; once the label rises
// above a typed text the box is as high as before.
TEST(KTextField, AnEmptyFieldsTextLineIsCentredAndTypingKeepsItsHeight) {
    struct Case {
        const char *label, *hint;
        bool removePrefix;
        KInputKind kind;
    };
    const Case cases[] = {
        {"Email", "", false, KInputKind::Email},
        {"", "Search...", false, KInputKind::Text},
        {"Surname", "", true, KInputKind::Text},
        {"Comment", "", true, KInputKind::Multiline},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.label) + "/" + c.hint);
        QWidget host;
        auto *lay = new QVBoxLayout(&host);
        KTextController ctrl;
        auto *f = new KTextField(c.label, {.controller = &ctrl, .hintText = c.hint, .keyboardType = c.kind, .removePrefix = c.removePrefix});
        lay->addWidget(f);
        lay->addStretch();
        auto *other = new QLineEdit(&host); // takes the focus, so the field rests
        lay->addWidget(other);
        host.resize(400, 200);
        host.show();
        other->setFocus();
        QCoreApplication::processEvents();
        auto *box = f->findChild<QWidget *>("box");
        QWidget *edit = f->editor();
        ASSERT_TRUE(box && edit);
        const auto middleOf = [&](QWidget *w) { return w->mapTo(box, QPoint(0, 0)).y() + w->height() / 2.0; };
        EXPECT_NEAR(middleOf(edit), box->height() / 2.0, 2.5);
        const int resting = box->height();
        ctrl.setText("Mokoena");
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(box->height(), resting);
        if (*c.label) {
            auto *label = f->findChild<QWidget *>("label");
            ASSERT_TRUE(label);
            EXPECT_TRUE(label->isVisible());
            EXPECT_LE(label->mapTo(box, QPoint(0, label->height())).y(), edit->mapTo(box, QPoint(0, 0)).y());
        }
    }
}

// A fixed text before the typed one ("R "): hidden while the label rests in the text line, then on
// that line before the text; it is no part of the text and the field keeps its height.
TEST(KTextField, APrefixTextStandsBeforeTheTypedTextOnceTheLabelFloats) {
    QWidget host;
    auto *lay = new QVBoxLayout(&host);
    KTextController ctrl;
    auto *f = new KTextField("Income", {.controller = &ctrl, .keyboardType = KInputKind::DecimalNumber, .prefixText = "R "});
    lay->addWidget(f);
    auto *other = new QLineEdit(&host);
    lay->addWidget(other);
    host.resize(400, 200);
    host.show();
    other->setFocus();
    QCoreApplication::processEvents();
    auto *prefix = f->findChild<QLabel *>("prefixText");
    ASSERT_TRUE(prefix);
    EXPECT_FALSE(prefix->isVisible());
    auto *box = f->findChild<QWidget *>("box");
    const int resting = box->height();
    f->editor()->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(prefix->isVisible()) << "focused, empty";
    EXPECT_EQ(f->hint(), ""); // no "Enter here" after the prefix
    EXPECT_EQ(f->findChild<QLineEdit *>("input")->placeholderText(), "");
    ctrl.setText("1500");
    other->setFocus();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(prefix->isVisible()) << "with text";
    EXPECT_EQ(f->text(), "1500");
    EXPECT_EQ(box->height(), resting);
    QWidget *edit = f->editor();
    EXPECT_LE(prefix->mapTo(box, QPoint(prefix->width(), 0)).x(), edit->mapTo(box, QPoint(0, 0)).x());
    EXPECT_NEAR(prefix->mapTo(box, QPoint(0, prefix->height() / 2)).y(), edit->mapTo(box, QPoint(0, edit->height() / 2)).y(), 3);
    ctrl.setText("");
    QCoreApplication::processEvents();
    EXPECT_FALSE(prefix->isVisible());
}

TEST(KTextField, EmptyHintIsLocalised) {
    KitEnv::setLanguageProvider([] { return KitEnv::Language::Afrikaans; });
    KTextField f("x");
    EXPECT_EQ(f.hint(), "Voer hier in");
    KitEnv::setLanguageProvider(nullptr);
    EXPECT_EQ(f.hint(), "Enter here");
    KTextField g("x", {.hintText = "Surname"});
    EXPECT_EQ(g.hint(), "Surname");
}

TEST(KTextField, SelectDateWritesThePickedDayAndAlwaysRunsOnClick) {
    Clock::setManual(QDateTime(QDate(2025, 3, 15), QTime(10, 30)));
    QDate first, initial, last;
    std::optional<QDate> answer = QDate(2025, 3, 3);
    KTextField::setDatePicker([&](QDate f, QDate i, QDate l) -> QCoro::Task<std::optional<QDate>> {
        first = f, initial = i, last = l;
        co_return answer;
    });
    KTextController ctrl("old");
    int clicks = 0;
    KTextField f("Date", {.controller = &ctrl, .onClick = [&] { ++clicks; }, .disbaleEditing = true, .selectDate = true});
    testutil::await(f.handleTap());
    EXPECT_EQ(first, QDate(2025, 2, 1));
    EXPECT_EQ(initial, QDate(2025, 3, 15));
    EXPECT_EQ(last, QDate(2026, 1, 1));
    EXPECT_EQ(ctrl.text(), "2025-03-03");
    EXPECT_EQ(clicks, 1);
    answer.reset(); // cancelled
    testutil::await(f.handleTap());
    EXPECT_EQ(ctrl.text(), "2025-03-03");
    EXPECT_EQ(clicks, 2);

    // January: the earliest day is 1 December of the year before; a future first date is the initial day.
    Clock::setManual(QDateTime(QDate(2025, 1, 10), QTime(8, 0)));
    testutil::await(KTextField::selectDateTime());
    EXPECT_EQ(first, QDate(2024, 12, 1));
    testutil::await(KTextField::selectDateTime(QDate(2025, 1, 17)));
    EXPECT_EQ(initial, QDate(2025, 1, 17));
    testutil::await(KTextField::selectDateTime(QDate(2024, 6, 1)));
    EXPECT_EQ(first, QDate(2024, 6, 1));
    EXPECT_EQ(initial, QDate(2025, 1, 10));
    KTextField::setDatePicker(nullptr);
    Clock::reset();
}

// A field that takes no typing but acts on a tap acts on Enter and Space too, and Enter then stays
// with it instead of pressing the form's main button; a field that takes typing keeps its keys.
TEST(KTextField, EnterOrSpaceOnAFieldWithoutTypingActsAsATap) {
    int picks = 0;
    KTextField::setDatePicker([&](QDate, QDate, QDate) -> QCoro::Task<std::optional<QDate>> {
        ++picks;
        co_return QDate(2025, 3, 3);
    });
    struct Case {
        const char *what;
        bool disableEditing, selectDate, onClick;
        Qt::Key key;
        int taps, mainPresses;
    };
    const Case cases[] = {
        {"date, Space", true, true, false, Qt::Key_Space, 1, 0},
        {"date, Enter", true, true, false, Qt::Key_Return, 1, 0},
        {"chooser, Enter", true, false, true, Qt::Key_Enter, 1, 0},
        {"nothing to tap, Enter", true, false, false, Qt::Key_Return, 0, 1},
        {"typing, Space", false, false, true, Qt::Key_Space, 0, 0},
        {"typing, Enter", false, false, true, Qt::Key_Return, 0, 1},
    };
    for (const Case &c : cases) {
        picks = 0;
        int clicks = 0, mainPresses = 0;
        KTextController ctrl;
        QWidget form;
        auto *lay = new QVBoxLayout(&form);
        KTextFieldOptions o{.controller = &ctrl, .keyboardType = KInputKind::Text, .disbaleEditing = c.disableEditing,
                            .selectDate = c.selectDate};
        if (c.onClick)
            o.onClick = [&] { ++clicks; };
        auto *field = new KTextField("Start Date", o);
        lay->addWidget(field);
        lay->addWidget(new KButton("Create", {.onTap = [&] { ++mainPresses; }, .mainAction = true}));
        form.show();
        field->editor()->setFocus();
        QTest::keyClick(field->editor(), c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(picks + clicks, c.taps) << c.what;
        EXPECT_EQ(mainPresses, c.mainPresses) << c.what;
        if (c.selectDate) {
            EXPECT_EQ(ctrl.text(), "2025-03-03") << c.what;
        }
    }
    KTextField::setDatePicker(nullptr);
}

TEST(KTextField, ValidatorMessageShowsUnderTheBox) {
    KTextController c;
    KTextField f("Email", {.controller = &c, .keyboardType = KInputKind::Email,
                           .validator = [](const QString &t) { return emailValid(t) ? QString() : QString("Invalid e-mail"); }});
    EXPECT_EQ(f.validate(), "Invalid e-mail");
    // Said with the field to a screen reader, and no longer once mended.
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(f.editor());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text(QAccessible::Name), "Email");
    EXPECT_EQ(read->text(QAccessible::Description), "Invalid e-mail");
    c.setText("a@b.co");
    EXPECT_EQ(f.validate(), "");
    EXPECT_FALSE(read->text(QAccessible::Description).contains("Invalid"));
}

TEST(EmailValid, Table) {
    struct Case {
        const char *text;
        bool valid;
    };
    const Case cases[] = {
        {"a@b.c", true},         {"first.last@mail.school.za", true}, {"name@domain", false},
        {"name@my-school.com", true}, {" a@b.c", false},              {"a@b.c and more", true},
        {"a,b/c@d.ef", true},    {"", false},
        // Hyphens inside a domain label, never at its start or end.
        {"info@st-marys.co.za", true}, {"x@a-b-c.org", true},         {"x@xn--mnchen-3ya.de", true},
        {"info@-stmarys.co.za", false}, {"info@stmarys-.co.za", false}, {"info@st-marys", false},
        {"info@-.za", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(emailValid(QString::fromUtf8(c.text)), c.valid) << c.text;
}

TEST(KDropDown, PlaceholderFirstAndPickRules) {
    QStringList seenDuringCall;
    QStringList picked;
    KDropDown dd({"Morning", "Afternoon"}, [&](const QString &e) {
        picked << e;
        seenDuringCall = dd.items();
    });
    EXPECT_EQ(dd.items(), QStringList({"Please select", "Morning", "Afternoon"}));
    EXPECT_EQ(dd.shownValue(), "Please select");
    dd.pick("Please select");
    EXPECT_TRUE(picked.isEmpty());
    dd.pick("Afternoon");
    EXPECT_EQ(picked, QStringList{"Afternoon"});
    EXPECT_FALSE(seenDuringCall.contains("Please select")); // the placeholder is out only during the call
    EXPECT_EQ(dd.items().first(), "Please select");
    EXPECT_EQ(dd.shownValue(), "Afternoon");
    EXPECT_EQ(dd.combo()->currentText(), "Afternoon");
    // A user's pick through the combo box goes the same way.
    dd.combo()->setCurrentIndex(1);
    emit dd.combo()->activated(1);
    EXPECT_EQ(picked.last(), "Morning");

    KDropDown unknown({"A", "B"}, [](const QString &) {}, "Z");
    EXPECT_EQ(unknown.shownValue(), "Please select");
    KDropDown empty({}, [](const QString &) {});
    EXPECT_EQ(empty.items(), QStringList{"Please select"});
}

// The value a drop-down is given before its entries are read (or while a list read again lacks
// it) is shown once the entries list it, instead of being lost to "Please select".
TEST(KDropDown, AValueShowsOnceTheEntriesListIt) {
    KDropDown dd({}, [](const QString &) {}, "Grade 7");
    struct Step {
        QStringList items;
        QString shown;
    };
    const QList<Step> steps = {
        {{"Grade 6", "Grade 7"}, "Grade 7"},
        {{"Grade 6"}, "Please select"},
        {{"Grade 7", "Grade 8"}, "Grade 7"},
    };
    EXPECT_EQ(dd.shownValue(), "Please select");
    for (const Step &s : steps) {
        dd.setItems(s.items);
        EXPECT_EQ(dd.shownValue(), s.shown) << s.items.join(",").toStdString();
        EXPECT_EQ(dd.combo()->currentText(), s.shown) << s.items.join(",").toStdString();
    }
}

// A titled drop-down with nothing chosen reads like an empty text field: its title stands alone
// in the middle of the box, where the choice goes, not at the top over "Please select"; once
// something is chosen the title sits above it and the box keeps its height.
TEST(KDropDown, WithNothingChosenTheTitleStandsInTheMiddleOfTheBox) {
    QWidget host;
    auto *lay = new QVBoxLayout(&host);
    auto *gender = new KDropDown({"Male", "Female"}, [](const QString &) {}, {}, "Gender");
    auto *relation = new KDropDown({"Mother", "Father"}, [](const QString &) {}, {}, "Relationship to the learner");
    lay->addWidget(gender);
    lay->addWidget(relation);
    lay->addStretch();
    auto *other = new QLineEdit(&host); // takes the focus, so neither box is drawn focused
    lay->addWidget(other);
    host.resize(400, 300);
    host.show();
    other->setFocus();
    QCoreApplication::processEvents();
    // The rows of the box that hold ink (the text drawn), top and bottom, and the widest row's width.
    struct Ink {
        int top = -1, bottom = -1, left = 1 << 20, right = -1;
    };
    const auto inkOf = [](QWidget *box) {
        const QImage img = box->grab().toImage();
        const QRgb ground = img.pixel(img.width() / 2, 4);
        Ink ink;
        for (int y = 3; y < img.height() - 3; ++y)
            for (int x = 14; x < img.width() - 40; ++x) // inside the rounded border, short of the arrow
                if (img.pixel(x, y) != ground) {
                    ink.top = ink.top < 0 ? y : ink.top;
                    ink.bottom = y;
                    ink.left = std::min(ink.left, x);
                    ink.right = std::max(ink.right, x);
                }
        return ink;
    };
    auto *box = gender->findChild<QWidget *>("dropDownBox");
    ASSERT_TRUE(box);
    const Ink resting = inkOf(box);
    ASSERT_GE(resting.top, 0);
    EXPECT_NEAR((resting.top + resting.bottom) / 2.0, box->height() / 2.0, 3.0);
    EXPECT_LT(resting.bottom - resting.top, gender->combo()->height()) << "one line of text, not a title over a choice";
    // What stands there is the title: a longer title draws a wider text.
    const Ink longer = inkOf(relation->findChild<QWidget *>("dropDownBox"));
    EXPECT_GT(longer.right - longer.left, resting.right - resting.left + 40);
    // Still labelled by its title for a screen reader.
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(gender->combo());
    ASSERT_TRUE(a);
    const auto labels = a->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first().first->text(QAccessible::Name), "Gender");

    const int height = box->height();
    gender->pick("Female");
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(box->height(), height);
    auto *title = gender->findChild<QWidget *>("title");
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->isVisible());
    EXPECT_LE(title->mapTo(box, QPoint(0, title->height())).y(), gender->combo()->mapTo(box, QPoint()).y());
    const Ink chosen = inkOf(box);
    EXPECT_LT(chosen.top, resting.top); // the title over the choice
    EXPECT_EQ(gender->combo()->currentText(), "Female");
}

TEST(KCaptionDropDown, ShowsOnlyWhatTheCallerPassesBack) {
    QString got;
    KCaptionDropDown dd("Frequency", {"monthly", "quarterly", "term", "annually"}, "monthly",
                        [&](const QString &v) { got = v; });
    emit dd.combo()->activated(2);
    EXPECT_EQ(got, "term");
    EXPECT_EQ(dd.combo()->currentText(), "monthly");
    dd.setValue("term");
    EXPECT_EQ(dd.combo()->currentText(), "term");
}

// The wheel over a drop-down the user is not in scrolls the form instead of changing the choice;
// once the drop-down has the focus, the wheel goes through its entries as before.
TEST(DropDownWheel, ScrollsTheFormUnlessTheDropDownHasTheFocus) {
    struct Case {
        const char *what;
        std::function<QWidget *(QStringList &changes)> build;
        std::function<QString(QWidget *)> shown;
        QString next; // the entry below the one shown
    };
    const Case cases[] = {
        {"KDropDown",
         [](QStringList &changes) { return new KDropDown({"Male", "Female"}, [&changes](const QString &v) { changes << v; }, "Male", "Gender"); },
         [](QWidget *w) { return static_cast<KDropDown *>(w)->combo()->currentText(); }, "Female"},
        {"KCaptionDropDown",
         [](QStringList &changes) {
             return new KCaptionDropDown("Frequency", {"monthly", "term"}, "monthly", [&changes](const QString &v) { changes << v; });
         },
         [](QWidget *w) { return static_cast<KCaptionDropDown *>(w)->combo()->currentText(); }, "term"},
        {"a page's own QComboBox",
         [](QStringList &changes) {
             auto *holder = new QWidget;
             auto *box = new QComboBox(holder);
             box->setObjectName("combo");
             box->addItems({"2026", "2025"});
             QObject::connect(box, &QComboBox::activated, box, [&changes, box](int i) { changes << box->itemText(i); });
             (new QVBoxLayout(holder))->addWidget(box);
             return holder;
         },
         [](QWidget *w) { return w->findChild<QComboBox *>("combo")->currentText(); }, "2025"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList changes;
        QScrollArea area;
        area.resize(400, 300);
        auto *form = new QWidget;
        auto *lay = new QVBoxLayout(form);
        auto *other = new QLineEdit;
        lay->addWidget(other);
        QWidget *drop = c.build(changes);
        lay->addWidget(drop);
        lay->addSpacing(1500);
        area.setWidget(form);
        area.setWidgetResizable(true);
        area.show();
        QApplication::setActiveWindow(&area);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
        other->setFocus();
        QComboBox *combo = drop->findChild<QComboBox *>("combo");
        ASSERT_TRUE(combo);
        const QString before = c.shown(drop);
        auto wheelDown = [&] {
            const QPointF at = QRectF(combo->rect()).center();
            QWheelEvent down(at, combo->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                             Qt::NoScrollPhase, false);
            // As from the mouse: only such a wheel event goes on to the parents when ignored.
            QSpontaneKeyEvent::setSpontaneous(&down);
            qApp->notify(combo, &down);
        };
        // Down the page: the form scrolls, the choice stays.
        wheelDown();
        EXPECT_TRUE(changes.isEmpty());
        EXPECT_EQ(c.shown(drop), before);
        EXPECT_GT(area.verticalScrollBar()->value(), 0);
        // In the drop-down: the wheel is its own.
        combo->setFocus();
        const int scrolled = area.verticalScrollBar()->value();
        wheelDown();
        EXPECT_EQ(changes, QStringList{c.next});
        EXPECT_EQ(area.verticalScrollBar()->value(), scrolled);
        EXPECT_EQ(combo->focusPolicy(), Qt::StrongFocus);
    }
}

TEST(KSwitch, MovesOnlyWhenTheCallerPassesTheValue) {
    QList<bool> reported;
    KSwitch sw(false, [&](bool v) { reported << v; }, "Witness");
    sw.knob()->click();
    EXPECT_EQ(reported, QList<bool>{true});
    EXPECT_FALSE(sw.shown());
    sw.setValue(true);
    EXPECT_TRUE(sw.shown());
}

TEST(KMultiSelectChips, ShowsOptionsThenExtrasAndReportsNewLists) {
    const QStringList options{"ADHD", "Asthma", "Eczema"};
    QList<QStringList> reports;
    KMultiSelectChips chips("Medical Conditions / Allergies", options, {"Asthma", "Bee stings"},
                            [&](const QStringList &l) { reports << l; });
    EXPECT_EQ(chips.shownEntries(), QStringList({"ADHD", "Asthma", "Eczema", "Bee stings"}));
    EXPECT_EQ(chips.countText(), "2 selected");
    ASSERT_TRUE(chips.chip("Asthma"));
    EXPECT_TRUE(chips.chip("Asthma")->property("selected").toBool());
    EXPECT_FALSE(chips.chip("ADHD")->property("selected").toBool());

    chips.chip("Asthma")->click();
    EXPECT_EQ(reports.last(), QStringList{"Bee stings"});
    chips.chip("ADHD")->click();
    EXPECT_EQ(reports.last(), QStringList({"Asthma", "Bee stings", "ADHD"}));
    EXPECT_EQ(chips.selected(), QStringList({"Asthma", "Bee stings"})); // nothing kept without the caller

    chips.startAdding();
    EXPECT_TRUE(chips.isAdding());
    chips.customInput()->setText("  Pollen  ");
    chips.addCustom();
    EXPECT_EQ(reports.last(), QStringList({"Asthma", "Bee stings", "Pollen"}));
    EXPECT_FALSE(chips.isAdding());
    chips.setSelected(reports.last());
    const auto before = reports.size();
    chips.startAdding();
    chips.customInput()->setText("Pollen");
    chips.addCustom(); // already there: nothing reported, the input closes
    EXPECT_EQ(reports.size(), before);
    EXPECT_FALSE(chips.isAdding());
    chips.startAdding();
    chips.customInput()->setText("pollen");
    chips.addCustom(); // other letter case is a new entry
    EXPECT_EQ(reports.last().last(), "pollen");
    chips.startAdding();
    chips.customInput()->setText("ADHD");
    chips.addCustom(); // the text of an option selects that option
    EXPECT_EQ(reports.last().last(), "ADHD");
    chips.setSelected({});
    EXPECT_EQ(chips.countText(), "Tap to select");
}
// A chip is read by its entry alone (the tick drawn before a selected one is not read out) and
// says whether it is selected, following what the caller keeps selected rather than the click.
TEST(KMultiSelectChips, AChipIsReadByItsEntryAndSaysItIsSelected) {
    KMultiSelectChips *chips = nullptr;
    bool keep = true;
    chips = new KMultiSelectChips("Conditions", {"ADHD", "Asthma"}, {"Asthma"}, [&](const QStringList &l) {
        if (keep)
            chips->setSelected(l);
    });
    const std::unique_ptr<KMultiSelectChips> owner(chips);
    auto said = [&] {
        QStringList out;
        for (const char *entry : {"ADHD", "Asthma"}) {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(chips->chip(entry));
            out << a->text(QAccessible::Name) + (a->state().checkable ? (a->state().checked ? ": checked" : ": not checked") : "");
        }
        return out.join(", ");
    };
    EXPECT_EQ(said(), "ADHD: not checked, Asthma: checked");
    chips->chip("ADHD")->click();
    EXPECT_EQ(said(), "ADHD: checked, Asthma: checked");
    chips->chip("Asthma")->click();
    EXPECT_EQ(said(), "ADHD: checked, Asthma: not checked");
    keep = false; // a caller that takes no change: the chips stay as they were
    chips->chip("ADHD")->click();
    chips->chip("Asthma")->click();
    EXPECT_EQ(said(), "ADHD: checked, Asthma: not checked");
}

// The keyboard focus stays where the user is: on the chip just toggled with Space (the caller
// answers with setSelected), on the add chip when the free entry closes or when an unselected free
// entry goes.
TEST(KMultiSelectChips, TheFocusStaysOnTheChipTheUserToggles) {
    QWidget window;
    auto *lay = new QVBoxLayout(&window);
    KMultiSelectChips *chips = nullptr;
    chips = new KMultiSelectChips("Conditions", {"ADHD", "Asthma"}, {"Bee stings"},
                                  [&chips](const QStringList &l) { chips->setSelected(l); });
    lay->addWidget(chips);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    for (const char *entry : {"Asthma", "Asthma", "ADHD"}) {
        SCOPED_TRACE(entry);
        QAbstractButton *chip = chips->chip(entry);
        ASSERT_TRUE(chip);
        const bool wasSelected = chip->property("selected").toBool();
        chip->setFocus(Qt::TabFocusReason);
        QTest::keyClick(chip, Qt::Key_Space);
        QCoreApplication::processEvents();
        ASSERT_TRUE(chips->chip(entry));
        EXPECT_NE(chips->chip(entry)->property("selected").toBool(), wasSelected);
        EXPECT_EQ(QApplication::focusWidget(), chips->chip(entry));
    }
    EXPECT_EQ(chips->selected(), QStringList({"Bee stings", "ADHD"}));

    // A free entry toggled off is no longer shown: the focus goes to the add chip.
    QAbstractButton *bee = chips->chip("Bee stings");
    bee->setFocus(Qt::TabFocusReason);
    QTest::keyClick(bee, Qt::Key_Space);
    QCoreApplication::processEvents();
    EXPECT_FALSE(chips->chip("Bee stings"));
    QWidget *add = chips->findChild<QWidget *>("addCustom");
    ASSERT_TRUE(add);
    EXPECT_EQ(QApplication::focusWidget(), add);

    // The free entry: opened, typed into and confirmed with Enter, the focus is back on the add chip.
    chips->startAdding();
    chips->customInput()->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(chips->customInput(), "Pollen");
    QTest::keyClick(chips->customInput(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(chips->selected(), QStringList({"ADHD", "Pollen"}));
    EXPECT_EQ(QApplication::focusWidget(), add);
}

TEST(CustomInputBar, TypingReportsTheSearchTileDoesNothing) {
    QWidget window;
    QStringList changes;
    KTextController ctrl;
    auto *bar = new CustomInputBar("", &ctrl, [&](const QString &t) { changes << t; }, &window);
    window.resize(400, 100);
    window.show();
    EXPECT_EQ(bar->input()->placeholderText(), "Search");
    bar->input()->setFocus();
    QTest::keyClicks(bar->input(), "ma");
    EXPECT_EQ(changes, QStringList({"m", "ma"}));
    QTest::mouseClick(bar->searchTile(), Qt::LeftButton);
    EXPECT_EQ(changes.size(), 2);
    EXPECT_EQ(bar->searchTile()->focusPolicy(), Qt::NoFocus); // the tap leaves the focus where it was
}

// In dark mode the white-on-blue bar turned orange lettered in black, its search tile a blue square
// on it; the bar keeps its blue with its white hint, and its tile, while the page turns dark.
class CustomInputBarDarkMode : public BackendTest {};

TEST_F(CustomInputBarDarkMode, TheBarKeepsItsBlueAndWhite) {
    auto &theme = Di::putPermanent<ThemeController>();
    testutil::DarkStage stage;
    auto *bar = new CustomInputBar("Search", nullptr, {});
    stage.column->addWidget(bar);
    stage.show(QSize(400, 160));
    const auto at = [&](const QImage &shot, const QWidget *w, QPoint p) { return shot.pixelColor(w->mapTo(&stage.window, p) * shot.devicePixelRatio()); };
    const auto brightestOfHint = [&](const QImage &shot) {
        int brightest = 0;
        const QRect hint(bar->input()->mapTo(&stage.window, QPoint(2, 4)), QSize(50, bar->input()->height() - 8));
        for (int y = hint.top(); y <= hint.bottom(); ++y)
            for (int x = hint.left(); x <= hint.right(); ++x)
                brightest = std::max(brightest, qGray(shot.pixel(QPoint(x, y) * shot.devicePixelRatio())));
        return brightest;
    };
    const QImage light = stage.window.grab().toImage();
    const QColor fill = at(light, bar->input(), QPoint(bar->input()->width() - 4, 3));
    const QColor tile = at(light, bar->searchTile(), QPoint(14, 14));
    theme.themeMode.set(ThemeController::Mode::Dark);
    ASSERT_TRUE(stage.overlay->inverting());
    const QImage dark = stage.window.grab().toImage();
    EXPECT_EQ(at(dark, bar->input(), QPoint(bar->input()->width() - 4, 3)).name().toStdString(), fill.name().toStdString());
    EXPECT_EQ(at(dark, bar->searchTile(), QPoint(14, 14)).name().toStdString(), tile.name().toStdString());
    EXPECT_GT(brightestOfHint(dark), 240); // the white hint
    EXPECT_EQ(stage.pageColour(dark).name().toStdString(), "#000000");
    theme.themeMode.set(ThemeController::Mode::Light);
}

// The bar's white letters and hint read on the bar itself, whatever the page's ground is (the menu
// page's is a light grey).
TEST(CustomInputBar, ItsTextAndHintReadOnTheBar) {
    QWidget window;
    QPalette ground = window.palette();
    ground.setColor(QPalette::Window, QColor(0xCD, 0xD3, 0xDA));
    window.setPalette(ground);
    window.setAutoFillBackground(true);
    auto *bar = new CustomInputBar("Search", nullptr, {}, &window);
    window.resize(400, 100);
    bar->resize(400, 60);
    window.show();
    QCoreApplication::processEvents();
    const QImage shot = window.grab().toImage();
    QLineEdit *input = bar->input();
    const QColor behind = shot.pixelColor(input->mapTo(&window, QPoint(input->width() - 3, 3))); // past the text and the cursor
    const QPalette pal = input->palette();
    EXPECT_GE(KitColors::contrastRatio(pal.color(QPalette::Text), behind), 4.5) << behind.name().toStdString();
    EXPECT_GE(KitColors::contrastRatio(pal.color(QPalette::PlaceholderText), behind), 4.5) << behind.name().toStdString();
    // As painted: a sheet's text colour had Qt draw the hint in that white at half strength (2.6:1).
    QColor hint = behind;
    for (int y = 4; y < input->height() - 4; ++y)
        for (int x = 2; x < 52; ++x)
            if (const QColor c = shot.pixelColor(input->mapTo(&window, QPoint(x, y))); c.lightness() > hint.lightness())
                hint = c;
    EXPECT_GE(KitColors::contrastRatio(hint, behind), 4.5) << hint.name().toStdString();
}

TEST(CustomTextField, WritesTheControllerAndShowsTheError) {
    KTextController ctrl;
    QString last;
    CustomTextField f({.controller = &ctrl, .label = "Price", .onChanged = [&](const QString &t) { last = t; },
                       .errorText = "Required"});
    QTest::keyClicks(f.editor(), "12");
    EXPECT_EQ(ctrl.text(), "12");
    EXPECT_EQ(last, "12");
    EXPECT_FALSE(f.findChild<QLabel *>("error")->isHidden());
    f.setErrorText({});
    EXPECT_TRUE(f.findChild<QLabel *>("error")->isHidden());
}

// Text pasted into a one-line field goes on on one line: a cell copied from a spreadsheet comes
// with its line end, an address with its lines. The line edit kept the breaks, unseen, in the text
// it passed on ("thandi@school.org\r\n" signed in as no one, a search for "Smith\n" found nothing).
TEST(OneLineFields, APastedLineBreakIsNotKept) {
    struct Paste {
        QString pasted, kept;
    };
    const QList<Paste> pastes = {{"thandi@school.org\r\n", "thandi@school.org"},
                                 {"12 Main Road\nCape Town", "12 Main Road Cape Town"},
                                 {QString("\n\n082 123 4567\u2028"), "082 123 4567"}};
    struct Field {
        const char *what;
        // Builds the field over the controller; answers what the field told its screen last.
        std::function<QWidget *(KTextController *, QString *told)> build;
    };
    const QList<Field> fields = {
        {"text field",
         [](KTextController *c, QString *told) {
             return new KTextField("Name", {.controller = c, .keyboardType = KInputKind::Text,
                                            .onChange = [told](const QString &t) { *told = t; }});
         }},
        {"e-mail field", [](KTextController *c, QString *) { return new KTextField("Email", {.controller = c, .keyboardType = KInputKind::Email}); }},
        {"password field", [](KTextController *c, QString *) { return new KTextField("Password", {.controller = c, .masked = true}); }},
        {"outlined field",
         [](KTextController *c, QString *told) {
             return new CustomTextField({.controller = c, .label = "Phone", .onChanged = [told](const QString &t) { *told = t; }});
         }},
        {"search bar", [](KTextController *c, QString *told) { return new CustomInputBar("Search", c, [told](const QString &t) { *told = t; }); }},
        {"pick-from-list field", [](KTextController *, QString *told) { return new KAutoComplete({"Smith"}, "Teacher", [told](const QString &t) { *told = t; }); }},
        {"searchable drop-down's search", [](KTextController *, QString *) { return new SearchableDropdownDialog("Medical Aid", {"Bonitas"}, {}); }},
    };
    for (const Field &f : fields)
        for (const Paste &p : pastes) {
            KTextController ctrl;
            QString told;
            std::unique_ptr<QWidget> w(f.build(&ctrl, &told));
            auto *edit = w->findChild<QLineEdit *>();
            ASSERT_TRUE(edit) << f.what;
            QGuiApplication::clipboard()->setText(p.pasted);
            edit->paste();
            const std::string what = std::string(f.what) + " given " + p.pasted.toStdString();
            EXPECT_EQ(edit->text(), p.kept) << what;
            // What the field passed on: its controller, its screen's change action, its value.
            QString passedOn = ctrl.text();
            if (auto *ac = qobject_cast<KAutoComplete *>(w.get())) {
                passedOn = ac->value();
            } else if (auto *sdd = qobject_cast<SearchableDropdownDialog *>(w.get())) {
                passedOn = sdd->customOption();
            }
            EXPECT_EQ(passedOn, p.kept) << what;
            if (!told.isEmpty()) {
                EXPECT_EQ(told, p.kept) << what;
            }
        }
    // A many-line field keeps the lines, as typed with Enter.
    KTextController notes;
    KTextField many("Notes", {.controller = &notes});
    QGuiApplication::clipboard()->setText("12 Main Road\nCape Town");
    qobject_cast<QPlainTextEdit *>(many.editor())->paste();
    EXPECT_EQ(notes.text(), "12 Main Road\nCape Town");
    // Pasted in the middle, the rest follows on the same line and the cursor stands after the paste.
    KTextField one("Name", {.keyboardType = KInputKind::Text});
    auto *edit = qobject_cast<QLineEdit *>(one.editor());
    edit->setText("Thandi Mokoena");
    edit->setCursorPosition(7);
    QGuiApplication::clipboard()->setText("N.\n");
    edit->paste();
    EXPECT_EQ(edit->text(), "Thandi N. Mokoena");
    EXPECT_EQ(edit->cursorPosition(), 10);
}
} // namespace kit_b_field_test
