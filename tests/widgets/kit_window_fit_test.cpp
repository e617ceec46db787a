// Shared parts with long texts or many entries still fit a small window (800 x 600) and use a
// large one (1920 x 1080): nothing holds a page wider than its window.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <functional>

#include "accessibility_audit.h"
#include "test_util.h"

#include "core/clock.h"
#include "views/dashboard/whereabouts_timeline_widget.h"
#include "widgets/buttons/k_button.h"
#include "widgets/cards/k_student_card.h"
#include "widgets/cards/more_info_cards.h"
#include "widgets/input/k_text_field.h"
#include "widgets/payments/manual_payment_instructions.h"
#include "widgets/text/k_clamped_label.h"
#include "widgets/text/k_elided_label.h"
#include "widgets/text/kit_text.h"

namespace kit_window_fit_test {
const QString kLongTitle = QStringLiteral("Understanding Physical Sciences: Mechanics, Waves, Electricity and Chemical Change for the "
                                          "Further Education and Training Phase, Teacher's Edition");
// One word longer than a small window is wide, with no place a line may break inside it: a shared
// document's address as a school pastes it into a record.
const QString kLongWord = QStringLiteral("https://files.example.org/d/1AbCdEfGhIjKlMnOpQrStUvWxYz0123456789aBcDeFgHiJkLmNoPqRsTuVwXyZ"
                                         "9876543210QwErTyUiOpAsDfGhJkLzXcVbNmPlOkIjUhYgTfRdEsWaQ1234567890?usp=sharing");

QString accessibleName(QWidget *w) {
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

// A page as the app shows one: the part in a scrolling column that follows the window's width.
struct Page {
    QWidget window;
    QScrollArea *scroll = nullptr;
    explicit Page(QWidget *part) {
        auto *lay = new QVBoxLayout(&window);
        lay->setContentsMargins(0, 0, 0, 0);
        scroll = new QScrollArea(&window);
        scroll->setWidgetResizable(true);
        auto *column = new QWidget;
        auto *cl = new QVBoxLayout(column);
        cl->addWidget(part);
        cl->addStretch(1);
        scroll->setWidget(column);
        lay->addWidget(scroll);
        window.show();
    }
    void resize(QSize size) {
        window.resize(size);
        QApplication::processEvents();
        QApplication::processEvents();
    }
    bool scrollsSideways() const {
        return scroll->horizontalScrollBar()->maximum() > 0 || scroll->widget()->width() > scroll->viewport()->width();
    }
};

// Books Out's card and a card with actions and extra parts: at 800 px wide neither scrolls
// sideways nor cuts a text, also after the window was wide; short blocks still stand side by side.
TEST(WindowFit, MoreInfoCardsFitTheWindowAtEverySize) {
    struct Case {
        const char *what;
        std::function<MoreInfoCards *()> build;
    };
    const Case cases[] = {
        {"books out",
         [] {
             return new MoreInfoCards({{{"title", "Title"}, {"desc", kLongTitle}},
                                       {{"title", "Subject"}, {"desc", "Physical Sciences"}},
                                       {{"title", "Grade"}, {"desc", "10"}},
                                       {{"title", "ISBN Number"}, {"desc", "978-0-636-13902-4"}, {"newLine", "true"}}});
         }},
        {"with actions and a long note",
         [] {
             return new MoreInfoCards({{{"title", "Notes"}, {"desc", kLongTitle + " " + kLongTitle}, {"newLine", "true"}},
                                       {{"title", "Name"}, {"desc", "Ann"}}, {{"title", "Grade"}, {"desc", "4"}},
                                       {{"title", "Place"}, {"desc", kLongTitle}}},
                                      [] {}, [] {}, {new QLabel("Below")});
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MoreInfoCards *card = c.build();
        Page page(card);
        for (const QSize size : {QSize(1920, 1080), QSize(800, 600), QSize(1920, 1080), QSize(800, 600)}) {
            SCOPED_TRACE(std::to_string(size.width()));
            page.resize(size);
            EXPECT_FALSE(page.scrollsSideways()) << card->minimumSizeHint().width();
            EXPECT_LE(card->minimumSizeHint().width(), 800);
            EXPECT_EQ(testutil::cutTexts(&page.window), QStringList{});
            // Two short blocks of a run share its row.
            const QList<QWidget *> blocks = card->findChildren<QWidget *>("block");
            ASSERT_GE(blocks.size(), 4);
            EXPECT_EQ(blocks[1]->mapTo(card, QPoint()).y(), blocks[2]->mapTo(card, QPoint()).y()) << "the second and third";
        }
    }
}

// The timeline's legend goes on over rows in a narrow card, each entry whole on its line, and
// stands on one row in a wide one.
TEST(WindowFit, TheTimelineLegendWrapsItsEntries) {
    const QDateTime now = Clock::now().toLocalTime();
    const QList<Json> events{Json{{"type", "arrival"}, {"time", now.addSecs(-1800).toString(Qt::ISODate)}},
                             Json{{"type", "sign_out"}, {"time", now.addSecs(-600).toString(Qt::ISODate)}}};
    auto *timeline = new WhereaboutsTimelineWidget(events, now.addSecs(-3600), now.addSecs(3600));
    ASSERT_EQ(timeline->legendTexts().size(), 5); // the day runs: "Current Time" too
    Page page(timeline);
    const auto rowsOfLegend = [&] {
        QList<int> tops;
        for (QLabel *l : timeline->findChildren<QLabel *>("legendText")) {
            EXPECT_LE(l->height(), l->fontMetrics().lineSpacing() + 2) << l->text().toStdString() << " goes over lines";
            const int top = l->mapTo(timeline, QPoint()).y();
            if (!tops.contains(top))
                tops << top;
        }
        return tops.size();
    };
    for (const int width : {360, 300}) {
        SCOPED_TRACE(width);
        page.resize(QSize(width, 600));
        EXPECT_LE(timeline->minimumSizeHint().width(), width - 40);
        EXPECT_FALSE(page.scrollsSideways());
        EXPECT_GE(rowsOfLegend(), 2);
        EXPECT_EQ(testutil::cutTexts(&page.window), QStringList{});
    }
    page.resize(QSize(1920, 1080));
    EXPECT_EQ(rowsOfLegend(), 1);
}

// A field's floating label and a person card's name with a very long text: the field and the card
// fit the window, cut with an ellipsis, and are still read whole.
TEST(WindowFit, LongFieldLabelsAndCardNamesAreCutNotWidened) {
    const QString label = QStringLiteral("Terms & conditions: ") + kLongTitle;
    KTextController ctrl(QStringLiteral("typed"));
    auto *field = new KTextField(label, {.controller = &ctrl, .keyboardType = KInputKind::Text,
                                         .validator = [](const QString &) { return QStringLiteral("Required"); }});
    auto *card = new KStudentCard({.name = kLongTitle, .detail = kLongTitle, .onTap = [] {}});
    auto *both = new QWidget;
    auto *lay = new QVBoxLayout(both);
    lay->addWidget(field);
    lay->addWidget(card);
    Page page(both);
    page.resize(QSize(800, 600));
    field->validate();
    auto *box = field->findChild<QWidget *>("box");
    auto *error = field->findChild<QLabel *>("error");
    ASSERT_TRUE(box && error);
    // The message's lines are laid out level by level, a round of events each.
    EXPECT_TRUE(testutil::waitUntil([&] { return error->isVisible() && box->height() >= box->minimumSizeHint().height(); }));
    EXPECT_FALSE(page.scrollsSideways());
    EXPECT_LE(field->minimumSizeHint().width(), 400);
    EXPECT_LE(card->minimumSizeHint().width(), 400);
    for (QWidget *w : {static_cast<QWidget *>(field), static_cast<QWidget *>(card)})
        EXPECT_LE(w->mapTo(&page.window, QPoint(w->width(), 0)).x(), 800);
    auto *floating = field->findChild<KElidedLabel *>("label");
    ASSERT_TRUE(floating);
    ASSERT_TRUE(floating->isVisible());
    EXPECT_TRUE(floating->shownText().endsWith(QChar(0x2026)));
    EXPECT_EQ(floating->toolTip(), label); // shown whole, its '&' as written
    EXPECT_EQ(field->editor()->accessibleName(), label);
    EXPECT_TRUE(card->accessibleName().startsWith(kLongTitle));
}
// A details card whose text is one word longer than the window (a web address) fits 800 px: the
// word is broken where the line ends, in a short block and in a full-line one, and nothing is cut.
TEST(WindowFit, AWordLongerThanTheWindowIsBrokenNotWidened) {
    auto *card = new MoreInfoCards({{{"title", "Venue"}, {"desc", "Hall"}},
                                    {{"title", "Link"}, {"desc", kLongWord}},
                                    {{"title", "Contact"}, {"desc", "thandiwe.nomvula.mahlangu.parentrepresentative.grade7@northridgeprimaryschoolgovernors.example.org.za"}},
                                    {{"title", "Notes"}, {"desc", kLongWord + "\nSecond line"}, {"newLine", "true"}}});
    Page page(card);
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080), QSize(800, 600)}) {
        SCOPED_TRACE(std::to_string(size.width()));
        page.resize(size);
        EXPECT_LE(card->minimumSizeHint().width(), 400);
        EXPECT_FALSE(page.scrollsSideways());
        EXPECT_EQ(testutil::cutTexts(&page.window), QStringList{});
        const QList<QLabel *> descs = card->findChildren<QLabel *>("blockDesc");
        ASSERT_EQ(descs.size(), 4);
        EXPECT_EQ(descs[1]->text(), kLongWord); // shown and read whole
        // Broken over lines, the address takes more than one line in 800 px and its own line
        // break still starts a line.
        if (size.width() == 800) {
            EXPECT_GE(descs[1]->height(), 2 * descs[1]->fontMetrics().lineSpacing());
            EXPECT_GE(descs[3]->height(), 3 * descs[3]->fontMetrics().lineSpacing());
        }
    }
}

// Buttons with a label longer than the window (a record's name, a translation) fit 800 px: the
// label is cut with an ellipsis, whole in the tool tip and read whole; 1920 px shows it whole.
TEST(WindowFit, LongButtonLabelsAreCutNotWidened) {
    auto *button = new KButton(kLongTitle, {.onTap = [] {}});
    auto *iconButton = new KButton(kLongTitle, {.onTap = [] {}, .icon = 0xe415, .margin = QMargins(8, 4, 8, 4)});
    auto *both = new QWidget;
    auto *lay = new QVBoxLayout(both);
    lay->addWidget(button);
    lay->addWidget(iconButton, 0, Qt::AlignLeft);
    Page page(both);
    page.resize(QSize(800, 600));
    EXPECT_FALSE(page.scrollsSideways());
    for (KButton *b : {button, iconButton}) {
        EXPECT_LE(b->minimumSizeHint().width(), 400);
        EXPECT_LE(b->mapTo(&page.window, QPoint(b->width(), 0)).x(), 800);
        b->grab();
        EXPECT_TRUE(b->shownLabel().endsWith(QChar(0x2026)));
        EXPECT_EQ(b->toolTip(), kLongTitle);
        EXPECT_EQ(accessibleName(b), kLongTitle);
    }
    page.resize(QSize(1920, 1080));
    for (KButton *b : {button, iconButton}) {
        b->grab();
        EXPECT_EQ(b->shownLabel(), kLongTitle);
        EXPECT_EQ(b->toolTip(), "");
    }
}

// A field's message longer than the window goes on to a second line at the field's width and is
// cut there, whole in its tool tip and said whole with the field; the field's box keeps its
// height. A short message stands whole on one line without a tool tip.
TEST(WindowFit, LongFieldMessagesTakeTwoLinesNotTheWindow) {
    const QString longMessage = QStringLiteral("Please add a valid e-mail address: ") + kLongTitle + " " + kLongTitle;
    QString message = longMessage;
    KTextController ctrl(QStringLiteral("typed"));
    auto *field = new KTextField(QStringLiteral("Email"), {.controller = &ctrl, .keyboardType = KInputKind::Text,
                                                           .validator = [&](const QString &) { return message; }});
    auto *below = new KTextField(QStringLiteral("Name"), {});
    auto *both = new QWidget;
    auto *lay = new QVBoxLayout(both);
    lay->addWidget(field);
    lay->addWidget(below);
    Page page(both);
    page.resize(QSize(800, 600));
    field->validate();
    auto *box = field->findChild<QWidget *>("box");
    auto *error = field->findChild<QLabel *>("error");
    ASSERT_TRUE(box && error);
    EXPECT_TRUE(testutil::waitUntil([&] { return error->isVisible() && box->height() >= box->minimumSizeHint().height(); }));
    QApplication::processEvents();
    EXPECT_FALSE(page.scrollsSideways());
    EXPECT_LE(field->minimumSizeHint().width(), 400);
    EXPECT_LE(error->mapTo(&page.window, QPoint(error->width(), 0)).x(), 800);
    EXPECT_EQ(error->text().count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(error->text().endsWith(QChar(0x2026)));
    EXPECT_GE(error->height(), 2 * error->fontMetrics().lineSpacing());
    EXPECT_LE(error->mapTo(both, QPoint(0, error->height())).y(), below->y()) << "the message runs into the next field";
    EXPECT_EQ(error->toolTip(), longMessage);
    EXPECT_EQ(error->accessibleName(), longMessage);
    EXPECT_EQ(field->editor()->accessibleDescription(), longMessage);
    EXPECT_EQ(testutil::cutTexts(&page.window), QStringList{});
    page.resize(QSize(1920, 1080));
    message = QStringLiteral("Required");
    field->validate();
    QApplication::processEvents();
    EXPECT_EQ(error->text(), "Required");
    EXPECT_EQ(error->toolTip(), "");
    EXPECT_EQ(error->accessibleName(), "Required");
}
// A clamped text with line breaks of its own (a note or a message typed over lines) shows no more
// lines than it is allowed, the last cut with an ellipsis and the whole in its tool tip.
TEST(WindowFit, AClampedTextsOwnLineBreaksCountAmongItsLines) {
    const QString text = QStringLiteral("Dear parents,\nThe hall is closed on Friday.\r\nSports day moves to the field behind the hall; every parent is welcome.");
    QWidget window;
    auto *lay = new QVBoxLayout(&window);
    auto *clamped = new KClampedLabel(text, 2);
    lay->addWidget(clamped);
    lay->addStretch(1);
    window.resize(400, 300);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(clamped->text().count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(clamped->text().startsWith(QStringLiteral("Dear parents,\nThe hall is closed on Friday.")));
    EXPECT_TRUE(clamped->text().endsWith(QChar(0x2026)));
    EXPECT_LE(clamped->height(), 2 * clamped->fontMetrics().lineSpacing() + 2);
    EXPECT_EQ(testutil::cutTexts(&window), QStringList{});
    EXPECT_EQ(clamped->toolTip(), text);
    EXPECT_EQ(clamped->accessibleName(), text);
}

// Texts a user selects to copy (a payment reference, a school's contact details) with a word longer
// than the window: the word breaks where the line ends, so the page fits 800 px; the selection is
// copied as written (Ctrl+C and the menu's Copy: no zero-width spaces, the line breaks kept), and a
// screen reader hears the text, not the breaks shown in it.
TEST(WindowFit, ASelectableWordLongerThanTheWindowBreaksAndCopiesAsWritten) {
    const QString word = QStringLiteral("PAY").repeated(66) + QStringLiteral("01"); // 200 letters
    for (const QString &text : {word, QStringLiteral("Reference for Grade 4A:\n") + word + QStringLiteral(" (quote it)")}) {
        SCOPED_TRACE(text.left(30).toStdString());
        auto *label = new QLabel;
        KitText::setSelectableText(label, text);
        Page page(label);
        for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
            SCOPED_TRACE(std::to_string(size.width()));
            page.resize(size);
            EXPECT_FALSE(page.scrollsSideways());
            EXPECT_LE(label->minimumSizeHint().width(), 400);
            EXPECT_EQ(testutil::cutTexts(&page.window), QStringList{});
            if (size.width() == 800) { // the word broken over lines
                EXPECT_GE(label->height(), 2 * label->fontMetrics().lineSpacing());
            }
        }
        EXPECT_EQ(accessibleName(label), text.simplified());

        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        label->setSelection(0, int(label->text().size()));
        QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(clipboard->text(), text);

        clipboard->clear();
        QContextMenuEvent menuAsked(QContextMenuEvent::Mouse, QPoint(4, 4), label->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(label, &menuAsked);
        auto *menu = label->findChild<QMenu *>();
        ASSERT_TRUE(menu);
        QAction *copy = nullptr;
        for (QAction *a : menu->actions())
            if (a->text() == QLatin1String("Copy"))
                copy = a;
        ASSERT_TRUE(copy && copy->isEnabled());
        copy->trigger();
        menu->close();
        EXPECT_EQ(clipboard->text(), text);
    }
}

// A keyboard-selectable label with a word broken for display (a reference of 58 letters): each
// press of an arrow moves the cursor one letter as shown, over the hidden breaks, with Shift too,
// and what is selected so is copied as written. The cursor used to stand still on every other press.
TEST(WindowFit, ArrowsMoveOneShownLetterInABrokenWord) {
    const QString word = QStringLiteral("Kgalagadi").repeated(6) + QStringLiteral("Road");
    auto *label = new QLabel;
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    KitText::setSelectableText(label, QStringLiteral("Ref ") + word);
    ASSERT_TRUE(label->text().contains(QChar(0x200B)));
    Page page(label);
    page.resize(QSize(800, 600));
    page.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page.window));
    label->setFocus(Qt::TabFocusReason);
    const auto selected = [&] { return KitText::withoutBreaks(label->selectedText()); };
    const auto press = [&](Qt::Key key, int times, Qt::KeyboardModifiers mods = {}) {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(label, key, mods);
    };
    struct Case {
        Qt::Key from, arrow;
        int presses;
        bool shift; // the arrows select; else Shift with Home or End selects back to where they started
        const char *expected;
    } cases[] = {
        {Qt::Key_End, Qt::Key_Left, 5, false, "iRoad"},
        {Qt::Key_Home, Qt::Key_Right, 6, false, "Ref Kg"},
        {Qt::Key_End, Qt::Key_Left, 11, true, "alagadiRoad"},
        {Qt::Key_Home, Qt::Key_Right, 10, true, "Ref Kgalag"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        press(c.from, 1);
        press(c.arrow, c.presses, c.shift ? Qt::ShiftModifier : Qt::NoModifier);
        if (!c.shift)
            press(c.from, 1, Qt::ShiftModifier);
        EXPECT_EQ(selected(), QString::fromLatin1(c.expected));
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromLatin1(c.expected));
    }
}

// The same label with a word longer than the window is wide (a reference of 202 letters) keys as the
// text without its breaks does in a plain label: each arrow press moves one letter, also where a
// line ends inside the word (a press there used to move to the next line over the break alone),
// and word steps and Shift selections end where they end in the plain text; what they select is
// copied as written.
TEST(WindowFit, KeysInALabelWithABrokenWordDoAsInThePlainText) {
    const QString text = QStringLiteral("Ref ") + QStringLiteral("Kgalagadi").repeated(22) + QStringLiteral("Road next word");
    auto *label = new QLabel;
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    KitText::setSelectableText(label, text);
    Page page(label);
    page.resize(QSize(800, 600));
    ASSERT_GE(label->height(), 2 * label->fontMetrics().lineSpacing()) << "the word should break over lines";
    QLabel plain(text); // the text as written: no breaks, one word
    plain.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    plain.show();
    const auto selected = [](QLabel *l) { return KitText::withoutBreaks(l->selectedText()).toStdString(); };
    const auto keys = [](QLabel *l, const QList<QPair<Qt::Key, Qt::KeyboardModifiers>> &presses, int times = 1) {
        for (const auto &[key, mods] : presses)
            for (int i = 0; i < (key == Qt::Key_Home || key == Qt::Key_End ? 1 : times); ++i)
                QTest::keyClick(l, key, mods);
    };
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const auto both = [&](const QList<QPair<Qt::Key, Qt::KeyboardModifiers>> &presses, int times, const std::string &what) {
        for (QLabel *l : {label, &plain}) {
            l->setFocus(Qt::TabFocusReason);
            keys(l, presses, times);
        }
        SCOPED_TRACE(what + " x" + std::to_string(times));
        EXPECT_EQ(selected(label), selected(&plain));
    };
    // Every count of arrow presses from either end, with Shift and without (then Shift with Home or
    // End selects back to where they began).
    for (int n = 1; n < int(text.size()); ++n) {
        both({{Qt::Key_Home, ctrl}, {Qt::Key_Right, shift}}, n, "Shift+Right");
        both({{Qt::Key_End, ctrl}, {Qt::Key_Left, shift}}, n, "Shift+Left");
        both({{Qt::Key_Home, ctrl}, {Qt::Key_Right, {}}}, n, "Right");
        QTest::keyClick(label, Qt::Key_Home, ctrlShift);
        QTest::keyClick(&plain, Qt::Key_Home, ctrlShift);
        EXPECT_EQ(selected(label), selected(&plain)) << "Right x" << n;
        if (HasFailure())
            return;
    }
    // Word steps, from the ends and from inside the word.
    struct Case {
        QList<QPair<Qt::Key, Qt::KeyboardModifiers>> presses;
        int times;
        const char *what;
    } cases[] = {
        {{{Qt::Key_Home, ctrl}, {Qt::Key_Right, ctrlShift}}, 2, "Ctrl+Shift+Right from the start"},
        {{{Qt::Key_End, ctrl}, {Qt::Key_Left, ctrlShift}}, 3, "Ctrl+Shift+Left from the end"},
        {{{Qt::Key_Home, ctrl}, {Qt::Key_Right, ctrl}, {Qt::Key_Right, {}}, {Qt::Key_Right, ctrlShift}}, 1, "Ctrl+Shift+Right inside the word"},
        {{{Qt::Key_Home, ctrl}, {Qt::Key_Right, ctrl}, {Qt::Key_Right, {}}, {Qt::Key_Right, {}}, {Qt::Key_Left, ctrlShift}}, 1,
         "Ctrl+Shift+Left inside the word"},
        {{{Qt::Key_End, ctrl}, {Qt::Key_Left, ctrl}, {Qt::Key_Left, ctrl}, {Qt::Key_Left, ctrl}, {Qt::Key_Right, ctrl}, {Qt::Key_Right, ctrlShift}}, 1,
         "Ctrl+Left then Ctrl+Right, then Ctrl+Shift+Right"},
        {{{Qt::Key_Home, ctrl}, {Qt::Key_Right, ctrl}, {Qt::Key_Right, ctrlShift}, {Qt::Key_Left, shift}}, 4, "Shift+Left back into the word"},
    };
    for (const Case &c : cases) {
        both(c.presses, c.times, c.what);
        EXPECT_FALSE(selected(&plain).empty()) << c.what;
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), selected(&plain)) << c.what;
    }
}

// A rich-text label whose record text was given break opportunities (a name of one long word in
// bold) is read by that text: a screen reader spelt the word out between the breaks.
TEST(WindowFit, ARichTextWithALongWordIsReadWithoutItsBreaks) {
    const QString name = QStringLiteral("Nomvula").repeated(10);
    QLabel label(QStringLiteral("<b>") + KitText::breakableHtml(name) + QStringLiteral("</b><br>Student #") +
                 KitText::breakableHtml(QStringLiteral("ADM-2024-0417")));
    ASSERT_TRUE(label.text().contains(QChar(0x200B)));
    EXPECT_EQ(accessibleName(&label), name + QStringLiteral(" Student #ADM-2024-0417"));
}

// The pay-at-office reference the payer quotes, one word of 200 letters: the instructions fit an
// 800x600 window (neither they nor the page scroll sideways) and the reference is copied whole.
TEST(WindowFit, ALongPaymentReferenceBreaksInsideThePayAtOfficeInstructions) {
    const QString reference = QStringLiteral("SCH") + QStringLiteral("0123456789").repeated(19) + QStringLiteral("ABCDEFG");
    ASSERT_EQ(reference.size(), 200);
    auto *instructions = new ManualPaymentInstructions(reference, Money::fromCents(150000), QStringLiteral("School fee payment"), [] {});
    Page page(instructions);
    page.resize(QSize(800, 600));
    EXPECT_FALSE(page.scrollsSideways());
    auto *own = instructions->findChild<QScrollArea *>();
    ASSERT_TRUE(own);
    EXPECT_EQ(own->horizontalScrollBar()->maximum(), 0);
    QLabel *shown = instructions->referenceLabel();
    EXPECT_LE(shown->mapTo(own->viewport(), QPoint(shown->width(), 0)).x(), own->viewport()->width());
    EXPECT_LE(shown->minimumSizeHint().width(), shown->width()); // else the word runs on past its edge, unseen
    EXPECT_EQ(testutil::cutTexts(&page.window), QStringList{});
    shown->setSelection(0, int(shown->text().size()));
    QTest::keyClick(shown, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), reference);
}
} // namespace kit_window_fit_test
