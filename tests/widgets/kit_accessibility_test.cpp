// The kit as a screen reader and the keyboard meet it: every control named, icons silent, tappable
// texts and cards reachable and pressable, dialogs named by their title, snack bars announced.
#include "accessibility_audit.h"
#include "backend_test.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QToolButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "core/async.h"
#include "ui/focus_order.h"
#include "ui/navigator.h"
#include "views/home/panels/panel_tile_grid.h"
#include "views/home/panels/teachers_panel.h"
#include "views/identity/social_sign_in_buttons.h"
#include "views/marks/report_card_sparkline.h"
#include "widgets/builders/collapsed_app_bar_with_tabs.h"
#include "widgets/buttons/button_ring.h"
#include "widgets/buttons/k_floating_action_button.h"
#include "widgets/buttons/k_small_button.h"
#include "widgets/cards/k_condition.h"
#include "widgets/cards/k_menu_icons.h"
#include "widgets/text/k_clamped_label.h"
#include "widgets/cards/k_student_card.h"
#include "widgets/help/context_help_button.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/input/k_caption_drop_down.h"
#include "widgets/input/k_searchable_dropdown.h"
#include "widgets/input/search_sheet.h"
#include "widgets/input/k_switch.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/builders/custom_text_field.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/builders/k_pagination_with_custom_app_bar.h"
#include "widgets/buttons/k_button.h"
#include "widgets/custom_snack_bar.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/style/app_style.h"
#include "widgets/gallery/kit_gallery.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_env.h"
#include "widgets/kit_modal.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/k_info_text.h"
#include "widgets/toasts/toast_host.h"

namespace kit_accessibility_test {
struct AccessibilityTest : BackendTest {
    std::unique_ptr<QWidget> window;
    QVBoxLayout *column = nullptr;
    void SetUp() override {
        BackendTest::SetUp();
        KitAccessibility::ensureInstalled();
        window = std::make_unique<QWidget>();
        column = new QVBoxLayout(window.get());
        new ToastHost(window.get());
        Navigator::setAnimationsEnabled(false);
        window->resize(900, 900);
        Navigator::instance().setHost(window.get());
        window->show();
    }
    void TearDown() override {
        KitAccessibility::setAnnouncementObserver({});
        CustomSnackBar::dismissAll();
        Navigator::instance().resetForTests();
        window.reset();
        BackendTest::TearDown();
    }
    // Shows w in the window (which owns it from then on).
    QWidget *place(QWidget *w) {
        column->addWidget(w);
        settle();
        return w;
    }
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    static QAccessibleInterface *a11y(QWidget *w) { return QAccessible::queryAccessibleInterface(w); }
};

// A tile that paints its own words: a dark square with the words under it.
class TileButton : public QAbstractButton {
public:
    TileButton(const QString &text, QColor ink) : m_ink(ink) {
        setText(text);
        setFixedSize(110, 120);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(QRect(20, 6, 70, 56), QColor(0x1E3A5F));
        p.setPen(m_ink);
        p.drawText(QRect(0, 70, width(), 40), Qt::AlignCenter, text());
    }

private:
    QColor m_ink;
};

struct Alert {
    QAccessible::Role role;
    QString name;
};
} // namespace kit_accessibility_test
using kit_accessibility_test::AccessibilityTest;

// An object name handed over as the accessible name is spelled out as one odd word; words pass.
TEST_F(AccessibilityTest, TheAuditFlagsNamesThatReadLikeCode) {
    const std::pair<const char *, bool> cases[] = {{"tbTable", true},       {"save_button", true}, {"Save", false},
                                                   {"Save & Return", false}, {"Merits/Demerits", false},
                                                   {"Grade 4A", false},      {"R 1,234.50", false}};
    for (const auto &[name, flagged] : cases) {
        auto *holder = place(new QWidget);
        auto *l = new QVBoxLayout(holder);
        auto *b = new QPushButton(QStringLiteral("x"));
        b->setAccessibleName(QString::fromUtf8(name));
        l->addWidget(b);
        auto *table = new QTableView;
        table->setAccessibleName(QString::fromUtf8(name));
        l->addWidget(table);
        settle();
        const QStringList problems = testutil::accessibilityProblems(holder);
        EXPECT_EQ(problems.filter(QStringLiteral("reads like code")).size(), flagged ? 2 : 0) << name << ": " << problems.join("; ").toStdString();
        delete holder;
    }
}

// A combo box no label names is read by the entry it shows alone ("2026, combo box").
TEST_F(AccessibilityTest, TheAuditFlagsAComboBoxWithoutALabel) {
    auto *holder = place(new QWidget);
    auto *box = new QComboBox;
    box->addItem("2026");
    (new QVBoxLayout(holder))->addWidget(box);
    settle();
    EXPECT_EQ(testutil::accessibilityProblems(holder).filter("combo box without a label").size(), 1);
    delete holder;
}

// Cards made of a tool button list no children to a reader, yet Tab reaches the buttons in them:
// a "Delete class" on each card is said alike (and an unnamed one is said as nothing) unless each
// is named after its card; buttons in group boxes named apart are told apart by the group, and one
// action offered in two unlike places is not alike rows.
TEST_F(AccessibilityTest, TheAuditReadsTheButtonsInsideCardsAndFindsThemSaidAlike) {
    auto *holder = place(new QWidget);
    auto *column = new QVBoxLayout(holder);
    QList<QToolButton *> deletes, unnamed;
    for (const QString &cls : {QStringLiteral("Maths 6A"), QStringLiteral("Maths 6B")}) {
        auto *card = new QToolButton;
        card->setAccessibleName(cls);
        auto *row = new QHBoxLayout(card);
        auto *del = new QToolButton(card);
        del->setAccessibleName(QStringLiteral("Delete class"));
        row->addWidget(del);
        auto *bare = new QToolButton(card);
        row->addWidget(bare);
        deletes << del;
        unnamed << bare;
        column->addWidget(card);
        auto *group = new QGroupBox(cls);
        (new QVBoxLayout(group))->addWidget(new QPushButton(QStringLiteral("Edit")));
        column->addWidget(group);
    }
    // One action offered twice on unlike places: the list's button and one of its own.
    auto *empty = new QWidget;
    (new QVBoxLayout(empty))->addWidget(new QPushButton(QStringLiteral("Add Class")));
    column->addWidget(empty);
    column->addWidget(new QPushButton(QStringLiteral("Add Class")));
    settle();
    EXPECT_EQ(testutil::alikeNamedControls(holder).join("\n").toStdString(), "Button: Delete class (2 times)");
    EXPECT_EQ(testutil::accessibilityProblems(holder).filter("control without a name").size(), 2);
    for (int i = 0; i < 2; ++i) {
        KitAccessibility::nameAfter(deletes.at(i), i ? QStringLiteral("Maths 6B") : QStringLiteral("Maths 6A"));
        unnamed.at(i)->setAccessibleName(QStringLiteral("Open"));
        KitAccessibility::nameAfter(unnamed.at(i), deletes.at(i)->parentWidget()->accessibleName());
    }
    EXPECT_EQ(testutil::alikeNamedControls(holder).join("\n").toStdString(), "");
    EXPECT_EQ(testutil::accessibilityProblems(holder).join("\n").toStdString(), "");
    delete holder;
}

TEST_F(AccessibilityTest, EveryGallerySectionReadsWell) {
    KitGallery::registerAll();
    ASSERT_FALSE(KitGallery::sections().isEmpty());
    for (const auto &s : KitGallery::sections()) {
        QWidget *w = s.builder ? s.builder() : nullptr;
        if (!w)
            continue;
        place(w);
        EXPECT_EQ(testutil::accessibilityProblems(w).join("\n").toStdString(), "") << "section " << s.name.toStdString();
        delete w;
    }
    // The gallery page as a whole: its header, scrolling and section titles.
    QWidget *page = place(createKitGalleryPage());
    EXPECT_EQ(testutil::accessibilityProblems(page).join("\n").toStdString(), "");
}

TEST_F(AccessibilityTest, WhatTheGalleryOpensReadsWellToo) {
    // The buttons and pickers of the dialog, form and picker sections open dialogs, sheets and
    // snack bars: each dialog or sheet is a dialog with a name and reads well inside.
    KitGallery::registerAll();
    const QStringList sections = {"Dialogs and snack bars", "Buttons, fields, pickers, address search, signature pad",
                                  "Learner and teacher pickers, learner cards", "Bars, small buttons and plain fields"};
    int opened = 0;
    for (const auto &s : KitGallery::sections()) {
        if (!sections.contains(s.name))
            continue;
        QWidget *w = place(s.builder());
        QList<QPointer<QWidget>> pressables;
        for (QWidget *c : w->findChildren<QWidget *>())
            if (qobject_cast<QAbstractButton *>(c) || KitAccessibility::isPressable(c))
                pressables << c;
        for (const QPointer<QWidget> &c : pressables) {
            if (!c || !c->isVisible() || !c->isEnabled())
                continue;
            const QString what = s.name + " / " + c->metaObject()->className() + " " + a11y(c)->text(QAccessible::Name);
            if (auto *b = qobject_cast<QAbstractButton *>(c.data()))
                b->click();
            else
                KitAccessibility::press(c);
            settle();
            while (Navigator::instance().isOverlayOpen()) {
                ++opened;
                QWidget *frame = Navigator::instance().topWidget();
                while (frame && !frame->inherits("OverlayFrame"))
                    frame = frame->parentWidget();
                ASSERT_TRUE(frame) << what.toStdString();
                EXPECT_EQ(a11y(frame)->role(), QAccessible::Dialog) << what.toStdString();
                EXPECT_FALSE(a11y(frame)->text(QAccessible::Name).isEmpty()) << what.toStdString();
                EXPECT_EQ(testutil::accessibilityProblems(frame).join("\n").toStdString(), "") << what.toStdString();
                Navigator::instance().back();
                settle();
            }
            CustomSnackBar::dismissAll();
        }
        delete w;
    }
    EXPECT_GE(opened, 7);
}


TEST_F(AccessibilityTest, ThePageFramesDrawerAndTabsReadWell) {
    auto *frame = static_cast<CustomAppBar *>(place(new CustomAppBar(
        "Learners", {.topTabs = QList<KTabEntry>{{"Grade 1", new QLabel("one")}, {"Grade 2", new QLabel("two")}},
                     .showOptionsMenu = true})));
    EXPECT_EQ(testutil::accessibilityProblems(frame).join("\n").toStdString(), "");
    auto *title = frame->findChild<QLabel *>("appBarTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(a11y(title)->role(), QAccessible::Heading);
    EXPECT_EQ(a11y(title)->text(QAccessible::Name), "Learners");
    frame->openDrawer();
    settle();
    ASSERT_TRUE(frame->isDrawerOpen());
    EXPECT_EQ(testutil::accessibilityProblems(frame).join("\n").toStdString(), "");
    delete frame;

    // The paged list page: its search field, scan button and "Details" switch.
    KPaginationOptions o;
    o.underNeathSearch = KUnderneathBlock{60, {new QLabel("Totals: 12 learners")}};
    auto *paged = place(new KPagiantionWithCustomAppBar(
        {[](int, int, QString, int) -> QCoro::Task<std::optional<QVariantList>> { co_return QVariantList{}; }},
        {[](int, const QVariantList &) { return new QLabel; }}, "Learners", o));
    EXPECT_EQ(testutil::accessibilityProblems(paged).join("\n").toStdString(), "");
    EXPECT_TRUE(testutil::accessibleControls(paged).contains("Button: Scan QR code"))
        << testutil::accessibleControls(paged).join(" | ").toStdString();
}

TEST_F(AccessibilityTest, TheKitsControlsSayWhatTheyAre) {
    struct Row {
        const char *what;
        std::function<QWidget *()> build;
        QStringList controls;
        QString comboLabel{}; // a combo box is read by its entry and named by its label
    };
    const QList<Row> rows = {
        {"button", [] { return new KButton("Save", {.onTap = [] {}}); }, {"Button: Save"}},
        {"painted sign-in button", [] { return new GoogleSignInButton([] {}); }, {"Button: Continue with Google"}},
        {"field with a label", [] { return new KTextField("Email", {.keyboardType = KInputKind::Email}); }, {"EditableText: Email"}},
        {"field without a label", [] { return new KTextField("", {.hintText = "Search learners", .keyboardType = KInputKind::Text}); },
         {"EditableText: Search learners"}},
        {"field with a tappable suffix",
         [] {
             auto *scan = new QLabel(QString(QChar(0xe4ea)));
             scan->setAccessibleName("Scan QR code");
             return new KTextField("Learner", {.keyboardType = KInputKind::Text, .suffixIcon = scan, .onSuffixTap = [] {}});
         },
         {"EditableText: Learner", "Button: Scan QR code"}},
        {"outlined field", [] { return new CustomTextField({.label = "Phone", .hint = "082 123 4567"}); }, {"EditableText: Phone"}},
        {"outlined many-line field", [] { return new CustomTextField({.label = "Description", .maxLines = 3}); },
         {"EditableText: Description"}},
        {"outlined field without a label", [] { return new CustomTextField({.hint = "Search products"}); },
         {"EditableText: Search products"}},
        {"tappable info text", [] { return new KInfoText("Forgot password", {.onTap = [] {}}); }, {"Link: Forgot password"}},
        {"plain info text", [] { return new KInfoText("Only words"); }, {}},
        {"small button", [] { return new KSmallButton("Term 1", [] {}); }, {"RadioButton: Term 1"}},
        {"floating button with an icon only", [] { return new KFloatingActionButton("", MaterialIcons::edit, Qt::blue, [] {}); },
         {"Button: Edit"}},
        {"switch", [] { return new KSwitch(true, [](bool) {}, "Notifications"); }, {"CheckBox: Notifications"}},
        {"menu tile", [] { return new KMenuIcons("Fees", [] {}, 0xe227, {}, Qt::white, Qt::blue); }, {"Button: Fees"}},
        {"condition face", [] { return new KCondition::GoodAveBad_Icons(2, 2, [] {}); }, {"Button: Good"}},
        {"searchable drop-down",
         [] { return new KSearchableDropdown("Medical Aid", {"Bonitas"}, nullptr, 0xe548, {}); }, {"ComboBox: Medical Aid"}},
        {"drop-down", [] { return new KDropDown({"Male", "Female"}, [](const QString &) {}, "Female", "Gender"); },
         {"ComboBox: Female"}, "Gender"},
        {"drop-down with an '&' in its title", [] { return new KDropDown({"7A"}, [](const QString &) {}, {}, "Grade & Class"); },
         {"ComboBox: Please select"}, "Grade & Class"},
        {"drop-down without a title, named by its screen",
         [] {
             auto *d = new KDropDown({"Grade 1"}, [](const QString &) {});
             d->setAccessibleName("Choose a Grade");
             return d;
         },
         {"ComboBox: Please select"}, "Choose a Grade"},
        {"drop-down in a form's row, named by the row's label",
         [] {
             auto *form = new QWidget;
             (new QFormLayout(form))->addRow("Grade *", new KDropDown({"Grade 1", "Grade 2"}, [](const QString &) {}, "Grade 1"));
             return form;
         },
         {"ComboBox: Grade 1"}, "Grade *"},
        {"drop-down with a caption",
         [] { return new KCaptionDropDown("Frequency", {"monthly", "term"}, "term", [](const QString &) {}); },
         {"ComboBox: term"}, "Frequency"},
        {"plain combo box a screen names",
         [] {
             auto *holder = new QWidget;
             auto *box = new QComboBox(holder);
             box->addItems({"2026", "2025"});
             box->setAccessibleName("Year");
             (new QVBoxLayout(holder))->addWidget(box);
             return holder;
         },
         {"ComboBox: 2026"}, "Year"},
        {"learner card", [] { return new KStudentCard({.name = "Thandi Mokoena", .detail = "Grade 4", .onTap = [] {}}); },
         {"Button: Thandi Mokoena, Grade 4"}},
        {"help button", [] { return new ContextHelpButton({.title = "Fees"}, false); }, {"Button: Help for Fees"}},
        // Widgets a screen builds without naming them are named when first shown.
        {"bare icon button",
         [] {
             auto *b = new QToolButton;
             b->setFont(MaterialIcons::font(24));
             b->setText(MaterialIcons::glyph(MaterialIcons::close));
             return b;
         },
         {"Button: Close"}},
        {"icon button with a tool tip",
         [] {
             auto *b = new QToolButton;
             b->setIcon(MaterialIcons::icon(MaterialIcons::refresh, Qt::black));
             b->setToolTip("Reload the list");
             return b;
         },
         {"Button: Reload the list"}},
        {"bare text field",
         [] {
             auto *e = new QLineEdit;
             e->setPlaceholderText("Search by surname");
             return e;
         },
         {"EditableText: Search by surname"}},
        {"search field with a glass in front",
         [] {
             auto *e = new QLineEdit;
             e->setAccessibleName("Search learners");
             e->addAction(MaterialIcons::icon(MaterialIcons::search, Qt::gray), QLineEdit::LeadingPosition);
             return e;
         },
         {"EditableText: Search learners"}},
    };
    for (const Row &r : rows) {
        QWidget *w = place(r.build());
        EXPECT_EQ(testutil::accessibleControls(w), r.controls) << r.what;
        EXPECT_EQ(testutil::accessibilityProblems(w).join("\n").toStdString(), "") << r.what;
        if (!r.comboLabel.isEmpty()) {
            QStringList labels;
            if (auto *combo = w->findChild<QComboBox *>())
                for (const auto &rel : a11y(combo)->relations(QAccessible::Label))
                    labels << rel.first->text(QAccessible::Name);
            EXPECT_EQ(labels, QStringList{r.comboLabel}) << r.what;
        }
        delete w;
    }
}

// Painted buttons that show which one of a set is current (the tabs of a shrinking header, a home
// panel's tiles, a teacher's menu tiles) are said as such: the role, the name, selectable and
// whether selected; Space and the press action press them.
TEST_F(AccessibilityTest, PaintedTabsAndTilesSayWhichIsSelected) {
    struct Row {
        const char *what;
        std::function<QList<QAbstractButton *>(QWidget *holder, int *presses)> build;
        std::function<void(const QList<QAbstractButton *> &, int)> select; // as the page marks the current one
        QAccessible::Role role;
        QStringList names;
    };
    const QList<Row> rows = {
        {"tabs of a shrinking header",
         [](QWidget *holder, int *presses) {
             auto *tabs = new KTabController(2, 0, holder);
             auto *bar = new CollapsedAppBarWithTabs(tabs, {{"Fees", nullptr}, {"Receipts", nullptr}}, [] {}, KitColors::materialBlue, holder);
             QObject::connect(tabs, &KTabController::indexChanged, holder, [presses] { ++*presses; });
             return QList<QAbstractButton *>(bar->pills().cbegin(), bar->pills().cend());
         },
         [](const QList<QAbstractButton *> &b, int i) { b[i]->click(); },
         QAccessible::PageTab, {"Fees", "Receipts"}},
        {"home panel tiles",
         [](QWidget *holder, int *presses) {
             QList<QAbstractButton *> out;
             for (const auto &[type, label] : {std::pair{ItemType::BooksOut, "Books Out"}, std::pair{ItemType::TimeTable, "Timetable"}}) {
                 auto *t = new PanelTile(PanelItemType::Panel::Parents, type, label, holder);
                 QObject::connect(t, &QAbstractButton::clicked, holder, [presses] { ++*presses; });
                 out << t;
             }
             return out;
         },
         [](const QList<QAbstractButton *> &b, int i) {
             for (int k = 0; k < b.size(); ++k)
                 static_cast<PanelTile *>(b[k])->setSelected(k == i);
         },
         QAccessible::Button, {"Books Out", "Timetable"}},
        {"teacher menu tiles",
         [](QWidget *holder, int *presses) {
             QList<QAbstractButton *> out;
             for (const char *title : {"Attendance", "Merits"})
                 out << new TeacherMenuTile({.title = title, .icon = "star", .action = [presses] { ++*presses; }}, 60, holder);
             return out;
         },
         [](const QList<QAbstractButton *> &b, int i) {
             for (int k = 0; k < b.size(); ++k)
                 static_cast<TeacherMenuTile *>(b[k])->setSelected(k == i);
         },
         QAccessible::Button, {"Attendance", "Merits"}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        auto *holder = new QWidget;
        auto *line = new QHBoxLayout(holder);
        int presses = 0;
        const QList<QAbstractButton *> buttons = r.build(holder, &presses);
        for (QAbstractButton *b : buttons)
            if (b->parentWidget() == holder)
                line->addWidget(b);
        if (auto *bar = holder->findChild<CollapsedAppBarWithTabs *>())
            line->addWidget(bar);
        place(holder);
        r.select(buttons, 0);
        const auto selected = [&] {
            QList<bool> out;
            for (QAbstractButton *b : buttons)
                out << (a11y(b)->state().selectable && a11y(b)->state().selected);
            return out;
        };
        ASSERT_EQ(buttons.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QAccessibleInterface *a = a11y(buttons[i]);
            ASSERT_TRUE(a);
            EXPECT_EQ(a->role(), r.role);
            EXPECT_EQ(a->text(QAccessible::Name), r.names[i]);
            EXPECT_TRUE(a->state().focusable);
            ASSERT_TRUE(a->actionInterface());
            EXPECT_TRUE(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        }
        EXPECT_EQ(selected(), (QList<bool>{true, false}));

        r.select(buttons, 1);
        EXPECT_EQ(selected(), (QList<bool>{false, true}));

        // Pressed by a reader and by Space.
        presses = 0;
        a11y(buttons[0])->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(presses, 1);
        QApplication::setActiveWindow(window.get());
        buttons[1]->setFocus(Qt::TabFocusReason);
        QTest::keyClick(buttons[1], Qt::Key_Space);
        EXPECT_EQ(presses, 2);
        delete holder;
    }
}

// A trend line's terms are said with their marks, a term without one as not marked.
TEST_F(AccessibilityTest, ATrendLineSaysItsFigures) {
    auto *spark = static_cast<ReportCardSparkline *>(
        place(new ReportCardSparkline({62.4, std::nullopt, 70.6}, 2, Qt::blue, {"Term 1", "", "Term 3"})));
    QAccessibleInterface *a = a11y(spark);
    EXPECT_EQ(a->text(QAccessible::Name), "Trend across the terms");
    EXPECT_EQ(a->text(QAccessible::Description), "Term 1 62%, Term 2 not marked, Term 3 71%");
}

// A greyed button is unavailable to the keyboard and to screen readers too, and back in the Tab
// order when enabled again.
TEST_F(AccessibilityTest, ADisabledButtonReadsDisabledAndLeavesTheTabOrder) {
    auto *before = static_cast<KButton *>(place(new KButton("Back", {.onTap = [] {}})));
    auto *save = static_cast<KButton *>(place(new KButton("Save", {.onTap = [] {}, .disabled = true})));
    auto *submit = static_cast<KButton *>(place(new KButton("Submit", {.onTap = [] {}})));
    EXPECT_TRUE(a11y(save)->state().disabled);
    EXPECT_FALSE(FocusOrder::of(window.get()).contains(save));
    submit->setDisabledState(true);
    EXPECT_TRUE(a11y(submit)->state().disabled);
    EXPECT_TRUE(FocusOrder::of(window.get()).contains(before));
    EXPECT_FALSE(FocusOrder::of(window.get()).contains(submit));
    save->setDisabledState(false);
    EXPECT_FALSE(a11y(save)->state().disabled);
    EXPECT_TRUE(FocusOrder::of(window.get()).contains(save));
}

// A busy button (its own busy state, or the app-wide flag it follows) reads as busy and unavailable,
// offers no press, and keeps the keyboard focus; cleared, it is a plain pressable button again.
TEST_F(AccessibilityTest, ABusyButtonReadsBusyAndUnavailableAndKeepsTheFocus) {
    Rx<bool> appBusy{false};
    KitEnv::setBusyFlag(&appBusy);
    struct Row {
        const char *what;
        bool followsFlag;
    };
    for (const Row &r : {Row{"own busy state", false}, Row{"app-wide busy flag", true}}) {
        SCOPED_TRACE(r.what);
        int taps = 0;
        auto *b = static_cast<KButton *>(place(new KButton("Submit", {.onTap = [&taps] { ++taps; }, .ignoreBusy = !r.followsFlag})));
        QApplication::setActiveWindow(window.get());
        b->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(b->hasFocus());
        const auto setBusy = [&](bool busy) {
            if (r.followsFlag)
                appBusy.set(busy);
            else
                b->setBusy(busy);
        };
        QAccessibleInterface *a = a11y(b);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->role(), QAccessible::Button);
        EXPECT_EQ(a->text(QAccessible::Name), "Submit");
        EXPECT_FALSE(a->state().busy);
        EXPECT_TRUE(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

        setBusy(true);
        EXPECT_TRUE(a->state().busy);
        EXPECT_TRUE(a->state().disabled);
        EXPECT_FALSE(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // A press shows the button down for a short animation and ends in a tap: none is left to come.
        EXPECT_TRUE(testutil::waitUntil([&] { return !b->isDown(); }));
        EXPECT_EQ(taps, 0);
        EXPECT_TRUE(b->isEnabled());
        EXPECT_TRUE(b->hasFocus());

        setBusy(false);
        EXPECT_FALSE(a->state().busy);
        EXPECT_FALSE(a->state().disabled);
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_TRUE(testutil::waitUntil([&] { return taps == 1; }));
        column->removeWidget(b);
        delete b;
    }
    KitEnv::setBusyFlag(nullptr);
}

// A button whose ring turns while its request is out (a KButton's own, the ring a plain button is
// given) is described "Busy" while it turns, and a KButton reads as busy too (a plain button's own
// interface has no busy state); after it, it is a plain pressable button again, its name unchanged
// throughout.
TEST_F(AccessibilityTest, AButtonWhoseRingTurnsReadsBusyWhileItTurns) {
    struct Row {
        const char *what;
        std::function<QAbstractButton *(int &clicks)> make;
        std::function<void(QAbstractButton *, bool)> turn;
        bool busyState = true;
    };
    const Row rows[] = {
        {"kit button's ring",
         [](int &clicks) { return new KButton("Save", {.onTap = [&clicks] { ++clicks; }}); },
         [](QAbstractButton *b, bool on) { static_cast<KButton *>(b)->setSpinning(on); }},
        {"kit button's lone ring, off meanwhile",
         [](int &clicks) { return new KButton("Save", {.onTap = [&clicks] { ++clicks; }, .ringAlone = true}); },
         [](QAbstractButton *b, bool on) {
             static_cast<KButton *>(b)->setDisabledState(on);
             static_cast<KButton *>(b)->setSpinning(on);
         }},
        {"plain button's ring",
         [](int &clicks) {
             auto *b = new QPushButton("Save");
             QObject::connect(b, &QPushButton::clicked, b, [&clicks] { ++clicks; });
             return b;
         },
         [](QAbstractButton *b, bool on) { ButtonRing::setTurning(b, on, Qt::white); }, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        int clicks = 0;
        QAbstractButton *b = r.make(clicks);
        place(b);
        EXPECT_FALSE(a11y(b)->state().busy);
        EXPECT_EQ(a11y(b)->text(QAccessible::Name), "Save");

        r.turn(b, true);
        EXPECT_EQ(a11y(b)->state().busy, r.busyState);
        EXPECT_EQ(a11y(b)->text(QAccessible::Name), "Save");
        EXPECT_EQ(a11y(b)->text(QAccessible::Description), "Busy");
        EXPECT_EQ(a11y(b)->role(), QAccessible::Button);

        r.turn(b, false);
        EXPECT_FALSE(a11y(b)->state().busy);
        EXPECT_FALSE(a11y(b)->state().disabled);
        EXPECT_EQ(a11y(b)->text(QAccessible::Description), "");
        a11y(b)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_TRUE(testutil::waitUntil([&] { return clicks == 1; }));
        column->removeWidget(b);
        delete b;
    }
}

TEST_F(AccessibilityTest, IconsAreSilentAndTappableTextsArePressedByKeyboardAndScreenReader) {
    auto *field = static_cast<KTextField *>(place(new KTextField("Email", {.keyboardType = KInputKind::Email})));
    auto *icon = field->findChild<QLabel *>("prefixIcon");
    ASSERT_TRUE(icon);
    EXPECT_TRUE(KitAccessibility::isIconText(icon->text()));
    EXPECT_EQ(a11y(icon)->text(QAccessible::Name), "");
    EXPECT_TRUE(a11y(icon)->state().invisible);
    // The floating label names the field it belongs to.
    auto *label = field->findChild<QLabel *>("label");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->buddy(), field->editor());

    int taps = 0;
    auto *text = static_cast<KInfoText *>(place(new KInfoText("Terms and Conditions", {.onTap = [&taps] { ++taps; }})));
    EXPECT_EQ(text->shownText(), "Terms and Conditions >");
    QAccessibleInterface *a = a11y(text);
    EXPECT_EQ(a->role(), QAccessible::Link);
    EXPECT_EQ(a->text(QAccessible::Name), "Terms and Conditions");
    EXPECT_TRUE(a->state().focusable);
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(taps, 1);
    text->setFocus(Qt::TabFocusReason);
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClick(text, Qt::Key_Space);
    EXPECT_EQ(taps, 3);
}

// The faint-text audit judges what is drawn. A text scrolled out of its area (its corner then lies
// over the bar below) and the page's texts under a sheet's dark barrier were judged against what
// covers them and read as faint; a faint text on show, on the page or in the sheet, still is.
TEST_F(AccessibilityTest, TheFaintTextAuditJudgesWhatIsDrawn) {
    const auto filled = [](QWidget *w, QColor c) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, c);
        w->setPalette(p);
        w->setAutoFillBackground(true);
        return w;
    };
    const auto text = [](const char *shown, const char *colour) {
        auto *l = new QLabel(QString::fromUtf8(shown));
        l->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
        return l;
    };
    auto *page = filled(new QWidget, Qt::white);
    auto *lay = new QVBoxLayout(page);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(text("Readable heading", "#212121"));
    lay->addWidget(text("Faint note", "#BBBBBB"));
    auto *scroll = new QScrollArea;
    scroll->setFixedHeight(120);
    auto *rows = filled(new QWidget, Qt::white);
    auto *rowsLay = new QVBoxLayout(rows);
    rowsLay->setContentsMargins(0, 0, 0, 0);
    rowsLay->setSpacing(0);
    for (int i = 0; i < 12; ++i) {
        QLabel *row = text(qPrintable(QStringLiteral("Row %1").arg(i)), "#212121");
        row->setFixedHeight(40);
        rowsLay->addWidget(row);
    }
    scroll->setWidget(rows);
    scroll->setWidgetResizable(true);
    lay->addWidget(scroll);
    auto *bar = filled(new QWidget, Qt::black);
    bar->setFixedHeight(500);
    lay->addWidget(bar);
    Navigator::instance().push([page] { return page; });
    settle();
    ASSERT_TRUE(page->isVisible());
    const QStringList onPage = testutil::faintTexts(window.get());
    EXPECT_EQ(onPage.size(), 1) << onPage.join("\n").toStdString();
    EXPECT_TRUE(onPage.value(0).startsWith("\"Faint note\"")) << onPage.join("\n").toStdString();

    fireAndForget(KPopup::kShowNormalBottomSheet({text("In the sheet", "#BBBBBB"), text("Choose a class", "#212121")}), "t");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
    settle();
    const QStringList underSheet = testutil::faintTexts(window.get());
    EXPECT_EQ(underSheet.size(), 1) << underSheet.join("\n").toStdString();
    EXPECT_TRUE(underSheet.value(0).startsWith("\"In the sheet\"")) << underSheet.join("\n").toStdString();
    Navigator::instance().back();
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
}

// Buttons' texts are judged too, on what lies behind their letters: a flat button's on the page it
// stands on (the kit's link-like button, a style sheet's grey one, a kit button that paints its
// white text itself, on the page and on a dark bar, a tile's words under its dark square); a
// filled button's label is on a backdrop of its own (listed as such by faintTextList, not by
// faintTexts); a disabled button is left out.
TEST_F(AccessibilityTest, TheFaintTextAuditJudgesButtonTextsOnWhatLiesBehindThem) {
    const auto filled = [](QWidget *w, QColor c) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, c);
        w->setPalette(p);
        w->setAutoFillBackground(true);
        return w;
    };
    auto *page = filled(new QWidget, KitColors::pageBackground);
    auto *lay = new QVBoxLayout(page);
    const auto flat = [](const char *text, QColor ink, bool disabled = false) {
        return new KButton(QString::fromUtf8(text), {.onTap = [] {}, .color = Qt::transparent, .textColor = ink, .disabled = disabled});
    };
    lay->addWidget(flat("Forgot password?", KitColors::primary)); // app blue on the page: 4.0:1
    lay->addWidget(flat("Delete", KitColors::red));
    lay->addWidget(flat("Not now", QColor(0xBDBDBD), true));
    lay->addWidget(new KButton(QStringLiteral("Confirm"), {.onTap = [] {}, .color = KitColors::green}));
    auto *skip = new QPushButton(QStringLiteral("&Skip"));
    skip->setStyleSheet(QStringLiteral("QPushButton { color: #9E9E9E; background: transparent; border: none; padding: 6px; }"));
    lay->addWidget(skip);
    auto *more = new QPushButton(QStringLiteral("More"));
    more->setStyleSheet(QStringLiteral("QPushButton { color: #212121; background: transparent; border: none; padding: 6px; }"));
    lay->addWidget(more);
    lay->addWidget(new KSmallButton(QStringLiteral("Later"), [] {}));
    lay->addWidget(new kit_accessibility_test::TileButton(QStringLiteral("Timetable"), QColor(0x9E9E9E)));
    auto *bar = filled(new QWidget, QColor(0x1E3A5F));
    (new QVBoxLayout(bar))->addWidget(new KSmallButton(QStringLiteral("Next"), [] {}));
    lay->addWidget(bar);
    lay->addStretch();
    Navigator::instance().push([page] { return page; });
    settle();
    ASSERT_TRUE(page->isVisible());
    QStringList judged, own;
    for (const testutil::FaintText &f : testutil::faintTextList(window.get()))
        (f.ownBackdrop ? own : judged) << QStringLiteral("%1 %2 on %3").arg(f.text, f.ink.name(), f.behind.name());
    EXPECT_EQ(judged.join("\n").toStdString(), "Forgot password? #3279b6 on #cbd0d6\nSkip #9e9e9e on #cbd0d6\nLater #ffffff on #cbd0d6\n"
                                         "Timetable #9e9e9e on #cbd0d6");
    EXPECT_EQ(own.join("\n").toStdString(), "Confirm #ffffff on #4caf50");
    const QString listed = testutil::faintTexts(window.get()).join("\n");
    EXPECT_FALSE(listed.contains("Confirm")) << listed.toStdString();
    EXPECT_TRUE(listed.contains("\"Skip\" at")) << listed.toStdString();
}

// A label's backdrop is what is drawn, not what its style sheet names. Texts whose style sheet
// says "background: transparent" were taken as painting their own: an orange amount on a white
// card went unjudged as a badge, and a white amount on a blue gradient was read on the colour its
// box shows most (its own letters: white on white). A white card holding a single text is the
// surface it is read on; a pill close around its text, and a label painting its own, are badges.
TEST_F(AccessibilityTest, TheFaintTextAuditReadsLabelsOnWhatIsDrawnBehindThem) {
    const auto label = [](const char *shown, const char *css, int px = 14) {
        auto *l = new QLabel(QString::fromUtf8(shown));
        QFont f = l->font();
        f.setPixelSize(px);
        f.setBold(true);
        l->setFont(f);
        l->setStyleSheet(QString::fromLatin1(css));
        return l;
    };
    const auto box = [](const char *name, const char *css, QWidget *child, int margin) {
        auto *b = new QWidget;
        b->setObjectName(QString::fromLatin1(name));
        b->setAttribute(Qt::WA_StyledBackground);
        b->setStyleSheet(QString::fromLatin1(css));
        auto *l = new QHBoxLayout(b);
        l->setContentsMargins(margin, margin / 2, margin, margin / 2);
        l->addWidget(child);
        return b;
    };
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("auditPage"));
    page->setStyleSheet(QStringLiteral("#auditPage { background: #CBD0D6; }"));
    auto *lay = new QVBoxLayout(page);
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("card"));
    card->setStyleSheet(QStringLiteral("#card { background: white; border-radius: 12px; }"));
    card->setAttribute(Qt::WA_StyledBackground);
    auto *cardLay = new QVBoxLayout(card);
    cardLay->setContentsMargins(16, 12, 16, 12);
    cardLay->addWidget(label("School fees", "color: #212121; background: transparent;"));
    cardLay->addWidget(label("R 1 500.00", "color: #FF9800; background: transparent;", 18));
    lay->addWidget(card);
    lay->addWidget(box("single", "#single { background: white; border-radius: 12px; }",
                       label("R 2 000.00", "color: #FF9800; background: transparent;"), 24));
    lay->addWidget(box("pill", "#pill { background: #FF9800; border-radius: 10px; }",
                       label("Overdue", "color: white; background: transparent;", 11), 6),
                   0, Qt::AlignLeft);
    lay->addWidget(label("3", "color: white; background: #FF9800; border-radius: 8px; padding: 2px 6px;", 11), 0, Qt::AlignLeft);
    auto *hero = new QWidget;
    hero->setObjectName(QStringLiteral("hero"));
    hero->setAttribute(Qt::WA_StyledBackground);
    hero->setStyleSheet(QStringLiteral("#hero { border-radius: 18px; background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
                                       "stop:0 #1E40AF, stop:1 #3279B6); } #hero QLabel { color: white; }"));
    hero->setFixedHeight(140);
    (new QHBoxLayout(hero))->addWidget(label("R 12 845", "background: transparent;", 32), 0, Qt::AlignLeft | Qt::AlignBottom);
    lay->addWidget(hero);
    lay->addStretch();
    Navigator::instance().push([page] { return page; });
    settle();
    ASSERT_TRUE(page->isVisible());
    QStringList judged, own;
    for (const testutil::FaintText &f : testutil::faintTextList(window.get()))
        (f.ownBackdrop ? own : judged) << QStringLiteral("%1 %2 on %3").arg(f.text, f.ink.name(), f.behind.name());
    EXPECT_EQ(judged.join("\n").toStdString(), "R 1 500.00 #ff9800 on #ffffff\nR 2 000.00 #ff9800 on #ffffff");
    EXPECT_EQ(own.join("\n").toStdString(), "Overdue #ffffff on #ff9800\n3 #ffffff on #ff9800");
}

TEST_F(AccessibilityTest, DialogsAreNamedByTheirTitleAndSnackBarsAreAnnounced) {
    using namespace kit_accessibility_test;
    struct Row {
        const char *what;
        std::function<void()> open;
        const char *title;
    };
    const QList<Row> rows = {
        {"pop-up", [] { fireAndForget(KPopup::popUp("Pick a file", {new QLabel("body")}), "t"); }, "Pick a file"},
        {"decision", [] { fireAndForget(KPopup::popUpDecision("Delete this record?", [] {}), "t"); }, "Caution!"},
        {"wrapped content",
         [] { fireAndForget(KPopupStateful::popUp(KPopup::popupContentWrapper(new QLabel("body"), "Forgot Password")), "t"); },
         "Forgot Password"},
        {"bottom sheet", [] { fireAndForget(KPopup::kShowNormalBottomSheet({new QLabel("Choose a class")}), "t"); }, "Choose a class"},
    };
    for (const Row &r : rows) {
        r.open();
        ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); })) << r.what;
        QWidget *top = Navigator::instance().topWidget();
        QWidget *frame = top->parentWidget();
        while (frame && !frame->inherits("OverlayFrame"))
            frame = frame->parentWidget();
        ASSERT_TRUE(frame) << r.what;
        EXPECT_EQ(a11y(frame)->role(), QAccessible::Dialog) << r.what;
        EXPECT_EQ(a11y(frame)->text(QAccessible::Name), r.title) << r.what;
        EXPECT_EQ(testutil::accessibilityProblems(frame).join("\n").toStdString(), "") << r.what;
        Navigator::instance().back();
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); })) << r.what;
    }

    QList<Alert> alerts;
    KitAccessibility::setAnnouncementObserver([&alerts](QWidget *w, const QString &text) {
        alerts.append({a11y(w)->role(), text});
    });
    CustomSnackBar::showError("Could not save");
    Toaster::post({"Saved", "The record is saved", 0xFF4CAF50, ToastRequest::Position::Bottom, 3000});
    settle();
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_EQ(alerts[0].role, QAccessible::AlertMessage);
    EXPECT_EQ(alerts[0].name, "Error, Could not save");
    EXPECT_EQ(alerts[1].role, QAccessible::AlertMessage);
    EXPECT_EQ(alerts[1].name, "Saved, The record is saved");
}

// A page that opens takes the focus from what it covers (to its first control, or itself); a screen
// reader says the page the focus entered by the title its app bar shows.
TEST_F(AccessibilityTest, APageThatOpensIsReadByItsTitle) {
    struct Row {
        const char *what;
        std::function<QWidget *()> build;
        QString name;
    };
    const QList<Row> rows = {
        {"page in the kit's frame", [] { return new CustomAppBar("Learners", {.children = QList<QWidget *>{new QLabel("list")}}); }, "Learners"},
        {"page with the plain bar",
         [] {
             auto *page = new QWidget;
             auto *col = new QVBoxLayout(page);
             col->addWidget(new PlainAppBar("Audit Log", true));
             col->addWidget(new QLabel("entries"));
             return page;
         },
         "Audit Log"},
        {"page without a heading",
         [] {
             auto *page = new QWidget;
             (new QVBoxLayout(page))->addWidget(new QLabel("only words"));
             return page;
         },
         ""},
    };
    Navigator &nav = Navigator::instance();
    QApplication::setActiveWindow(window.get());
    QPointer<KButton> opener;
    fireAndForget(nav.push([&opener] { return opener = new KButton("Open", {.onTap = [] {}}); }), "below");
    settle();
    ASSERT_TRUE(opener);
    for (const Row &r : rows) {
        opener->setFocus();
        fireAndForget(nav.push(r.build), "open");
        settle();
        QWidget *page = nav.currentPage();
        QWidget *focused = QApplication::focusWidget();
        ASSERT_TRUE(page && focused) << r.what;
        EXPECT_TRUE(focused == page || page->isAncestorOf(focused)) << r.what;
        EXPECT_EQ(a11y(page)->text(QAccessible::Name), r.name) << r.what;
        nav.back();
        settle();
    }
}

// A list steered from its search box (Up and Down there, the typing focus staying in the box) says
// each row it makes current, as the list would if it had the focus itself.
TEST_F(AccessibilityTest, ARowSteeredFromTheSearchBoxIsSaid) {
    struct Row {
        const char *what;
        std::function<std::pair<QWidget *, QLineEdit *>()> build;
    };
    const QStringList entries{"Bonitas", "Discovery", "GEMS"};
    const QList<Row> rows = {
        {"searchable drop-down",
         [&] {
             auto *d = new SearchableDropdownDialog("Medical Aid", entries, QString());
             return std::pair<QWidget *, QLineEdit *>{d, d->searchField()};
         }},
        {"search sheet",
         [&] {
             auto *d = new SearchSheet("Medical Aid", QString(), entries);
             return std::pair<QWidget *, QLineEdit *>{d, d->searchField()};
         }},
    };
    QStringList said;
    KitAccessibility::setAnnouncementObserver([&said](QWidget *w, const QString &text) {
        if (qobject_cast<QAbstractItemView *>(w))
            said << text;
    });
    for (const Row &r : rows) {
        auto [content, box] = r.build();
        place(content);
        QApplication::setActiveWindow(window.get());
        box->setFocus();
        settle();
        ASSERT_TRUE(box->hasFocus()) << r.what;
        said.clear();
        for (Qt::Key k : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up})
            QTest::keyClick(box, k);
        EXPECT_TRUE(box->hasFocus()) << r.what;
        EXPECT_EQ(said, QStringList({"Bonitas", "Discovery", "Bonitas"})) << r.what;
        delete content;
    }
}

// The entry a search list marks as the current choice (a tick drawn after it) is read by the entry,
// with "Selected" as its description, not with the tick's name.
TEST_F(AccessibilityTest, TheCurrentChoiceOfASearchListIsSaidInWords) {
    const QStringList entries{"Bonitas", "Discovery", "GEMS"};
    struct Row {
        const char *what;
        QWidget *content;
        QStringList said; // name|description of each row listed
    };
    const QList<Row> rows = {
        {"searchable drop-down", new SearchableDropdownDialog("Medical Aid", entries, "Discovery"),
         {"Bonitas|", "Discovery|Selected", "GEMS|"}},
        {"search sheet (opened on its current text)", new SearchSheet("Medical Aid", "Discovery", entries),
         {"Discovery|Selected"}},
    };
    for (const auto &[what, content, expected] : rows) {
        place(content);
        auto *list = content->findChild<QAbstractItemView *>();
        ASSERT_TRUE(list) << what;
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(list);
        QStringList said;
        for (int i = 0; i < a->childCount(); ++i)
            said << a->child(i)->text(QAccessible::Name) + "|" + a->child(i)->text(QAccessible::Description);
        EXPECT_EQ(said, expected) << what;
    }
}

// A word-wrapped label with padding, a frame or a margin, given the height its lines need, is not
// cut (it was: its room inside them was measured as if the padding were still to come off); the
// same label a line too low is.
TEST(CutTextsCheck, AWrappedLabelWithPaddingIsCutOnlyWhenItsLinesDoNotFit) {
    QWidget window;
    window.resize(500, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString text = QStringLiteral("Overdue: a reminder is sent to every parent whose account is more than thirty days in arrears");
    struct Case {
        const char *what;
        QString style;
        int margin;
    };
    const Case cases[] = {{"padding", QStringLiteral("background: #E3F2FD; border-radius: 8px; padding: 10px;"), 0},
                          {"border", QStringLiteral("border: 3px solid #90CAF9;"), 0},
                          {"margin", QString(), 8},
                          {"none", QString(), 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto *l = new QLabel(text, &window);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setStyleSheet(c.style);
        l->setMargin(c.margin);
        l->ensurePolished();
        l->setGeometry(10, 10, 240, l->heightForWidth(240));
        l->show();
        ASSERT_GT(l->fontMetrics().horizontalAdvance(text), 240) << "shown over more than one line";
        EXPECT_FALSE(testutil::cutTexts(&window).contains(text));
        l->resize(240, l->height() - l->fontMetrics().lineSpacing());
        EXPECT_TRUE(testutil::cutTexts(&window).contains(text));
        delete l;
    }
}

// The cut-text check measures each line a label shows: a clamped title in two lines that fit is
// not cut (measured as one line it was), one too wide or given the height of one line is.
TEST(CutTextsCheck, MeasuresEachLineALabelShows) {
    QWidget window;
    window.resize(400, 300);
    auto *layout = new QVBoxLayout(&window);
    auto *clamped = new KClampedLabel(QStringLiteral("Term two report for Grade ten mathematics, with the marks of every learner"), 2);
    clamped->setFixedWidth(220);
    layout->addWidget(clamped);
    layout->addStretch(1);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(clamped->text().contains(QLatin1Char('\n')));
    EXPECT_TRUE(testutil::cutTexts(&window).isEmpty());

    auto *wide = new QLabel(QStringLiteral("short\nA second line much too long for a label of this width"), &window);
    wide->setGeometry(0, 200, 120, 60);
    auto *low = new QLabel(QStringLiteral("one\ntwo"), &window);
    low->setGeometry(200, 200, 120, low->fontMetrics().height());
    for (QLabel *l : {wide, low}) {
        l->setTextFormat(Qt::PlainText);
        l->show();
    }
    const QStringList cut = testutil::cutTexts(&window);
    EXPECT_TRUE(cut.contains(wide->text()));
    EXPECT_TRUE(cut.contains(low->text()));
    EXPECT_FALSE(cut.contains(clamped->text()));
}
