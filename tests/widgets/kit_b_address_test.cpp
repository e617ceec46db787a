// Address search against the stand-in geocoding host.
#include "backend_test.h"
#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/settings.h"
#include "stand_in_backend.h"
#include "widgets/input/k_address_search.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "test_util.h"

namespace kit_b_address_test {
Json reply() {
    return parseJson(R"([
      {"display_name": "12, Kerk Street, Stellenbosch, 7600", "address": {"house_number": 12, "road": "Kerk Street",
        "suburb": "Dorp", "town": "Stellenbosch", "postcode": "7600"}},
      {"display_name": "Rondebosch Park, Cape Town", "address": {"neighbourhood": "Rondebosch", "county": "City of Cape Town"}},
      "not an object"
    ])");
}

struct AddressFixture : BackendTest {
    KTextController ctrl;
    QList<QStringList> selected;
    QWidget window;
    KAddressSearch *field = nullptr;

    void SetUp() override {
        BackendTest::SetUp();
        Clock::setManual(QDateTime(QDate(2025, 3, 15), QTime(9, 0)));
        backend.reply("/search", reply());
        window.resize(700, 500);
        field = new KAddressSearch("Search for an address (auto-fill)", &ctrl,
                                   [this](const QString &a, const QString &s, const QString &c, const QString &p) {
                                       selected << QStringList{a, s, c, p};
                                   },
                                   &window);
        field->setGeometry(10, 10, 500, 60);
        window.show();
        field->input()->setFocus();
    }
    void type(const QString &t) { QTest::keyClicks(field->input(), t); }
    // The field's own client: its finished signal is a reply the field has handled.
    QNetworkAccessManager *client() const { return field->findChild<QNetworkAccessManager *>(); }
    void settle() {
        Clock::advance(500);
        ASSERT_TRUE(testutil::waitUntil([&] { return !field->isLoading(); }));
    }
};

TEST(KAddressResult, StreetLineSuburbAndCityRules) {
    const Json r = reply();
    const auto a = KAddressResult::fromJson(r[0]);
    EXPECT_EQ(a.address, "12 Kerk Street");
    EXPECT_EQ(a.suburb, "Dorp");
    EXPECT_EQ(a.city, "Stellenbosch");
    EXPECT_EQ(a.postcode, "7600");
    const auto b = KAddressResult::fromJson(r[1]);
    EXPECT_EQ(b.address, "Rondebosch Park"); // first part of the display name
    EXPECT_EQ(b.suburb, "Rondebosch");
    EXPECT_EQ(b.city, "City of Cape Town");
    EXPECT_EQ(KAddressResult::fromJson(parseJson(R"({"address": "x"})")).address, "");
}

TEST_F(AddressFixture, OneTrimmedRequestAfterThePause) {
    type("  ke");
    Clock::advance(600);
    EXPECT_EQ(backend.count("/search"), 0); // "ke" trimmed is too short
    type("rk ");
    Clock::advance(499);
    EXPECT_EQ(backend.count("/search"), 0);
    settle();
    ASSERT_EQ(backend.count("/search"), 1);
    const auto req = *backend.last("/search");
    EXPECT_EQ(req.method, "GET");
    const QList<QPair<QString, QString>> expected{
        {"q", "kerk"}, {"countrycodes", "za"}, {"format", "json"}, {"addressdetails", "1"}, {"limit", "6"}};
    EXPECT_EQ(req.fields, expected);
    EXPECT_EQ(req.header("User-Agent"), "QuorvaleApp/1.0");
    EXPECT_EQ(field->results().size(), 2);
    EXPECT_TRUE(field->panelShown());
}

// The service reads its query as a form, where a "+" is a space: the typed text arrives as written.
TEST_F(AddressFixture, TheQueryArrivesAsTyped) {
    type("Unit 5+6 & 7, Kerk #2");
    settle();
    ASSERT_EQ(backend.count("/search"), 1);
    EXPECT_EQ(backend.last("/search")->field("q"), "Unit 5+6 & 7, Kerk #2");
}

TEST_F(AddressFixture, ChoosingPutsTheStreetLineInAndSkipsTheNextChange) {
    type("kerk");
    settle();
    ASSERT_TRUE(field->panelShown());
    auto *panel = field->panel();
    QTest::mouseClick(panel->viewport(), Qt::LeftButton, {}, panel->visualItemRect(panel->item(0)).center());
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0], QStringList({"12 Kerk Street", "Dorp", "Stellenbosch", "7600"}));
    EXPECT_EQ(ctrl.text(), "12 Kerk Street");
    EXPECT_FALSE(field->panelShown());
    type("a");
    settle();
    EXPECT_EQ(backend.count("/search"), 1); // the first change after a choice starts no search
    type("b");
    settle();
    EXPECT_EQ(backend.count("/search"), 2);
}

// The suggestions are chosen from the field with the keyboard: Down and Up move the current
// row (held at the ends), Enter takes it; without a current row Enter chooses nothing. The typing
// focus stays in the field.
TEST_F(AddressFixture, UpDownAndEnterChooseFromTheField) {
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->input()->setFocus();
    type("kerk");
    settle();
    ASSERT_TRUE(field->panelShown());
    QCoreApplication::processEvents(); // the field is steered once the panel is up
    QTest::keyClick(field->input(), Qt::Key_Return);
    EXPECT_TRUE(selected.isEmpty());
    EXPECT_TRUE(field->panelShown());
    QListWidget *panel = field->panel();
    for (const auto &[key, row] : {std::pair{Qt::Key_Down, 0}, {Qt::Key_Down, 1}, {Qt::Key_Down, 1}, {Qt::Key_Up, 0},
                                   {Qt::Key_Up, 0}, {Qt::Key_Down, 1}}) {
        QTest::keyClick(field->input(), key);
        EXPECT_EQ(panel->currentRow(), row);
    }
    EXPECT_TRUE(field->input()->hasFocus());
    EXPECT_EQ(field->input()->text(), "kerk");
    QTest::keyClick(field->input(), Qt::Key_Return);
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0], QStringList({"Rondebosch Park", "Rondebosch", "City of Cape Town", ""}));
    EXPECT_EQ(ctrl.text(), "Rondebosch Park");
    EXPECT_FALSE(field->panelShown());
    EXPECT_TRUE(field->input()->hasFocus());
}

// Escape closes the list of addresses and keeps what was typed; the next Escape is the page's or
// dialog's own again.
TEST_F(AddressFixture, EscapeClosesTheListAndKeepsTheText) {
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->input()->setFocus();
    type("kerk");
    settle();
    ASSERT_TRUE(field->panelShown());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(field->input(), &escape);
    EXPECT_TRUE(escape.isAccepted());
    EXPECT_FALSE(field->panelShown());
    EXPECT_EQ(field->input()->text(), "kerk");
    EXPECT_TRUE(field->input()->hasFocus());
    EXPECT_TRUE(selected.isEmpty());
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(field->input(), &again);
    EXPECT_FALSE(again.isAccepted()) << "with no list, Escape goes on to what holds the field";
    // A search still out when Escape was pressed does not bring the list back, once its reply is in.
    const int asked = backend.count("/search");
    backend.hold("/search");
    type("s");
    Clock::advance(500);
    ASSERT_TRUE(field->isLoading());
    QKeyEvent whileOut(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(field->input(), &whileOut);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("/search") > asked; }));
    QSignalSpy answered(client(), &QNetworkAccessManager::finished);
    backend.release("/search");
    ASSERT_TRUE(testutil::waitUntil([&] { return answered.size() == 1; }));
    EXPECT_FALSE(field->panelShown());
}

TEST_F(AddressFixture, FailuresEndQuietly) {
    backend.replyRaw("/search", 500, "oops", "text/plain");
    type("kerk");
    settle();
    EXPECT_TRUE(field->results().isEmpty());
    EXPECT_FALSE(field->panelShown());
    backend.replyRaw("/search", 200, "{\"not\": \"a list\"}");
    type("x");
    settle();
    EXPECT_FALSE(field->panelShown());
}

// A search host that keeps sending is cut off at the limit, and what came is read as no suggestions,
// not parsed from memory it has filled; a reply within the limit is still read.
TEST_F(AddressFixture, AReplyPastItsLimitIsCutOffAndReadAsNone) {
    const QByteArray suggestions = dumpJson(kit_b_address_test::reply());
    const struct {
        const char *name;
        qint64 padding;
        int results;
    } cases[] = {{"past the limit", KAddressSearch::kMaxReplyBytes, 0}, {"within the limit", 4096, 2}};
    for (const auto &c : cases) {
        QByteArray body = suggestions;
        body.insert(body.size() - 1, QByteArray(c.padding, ' '));
        backend.replyRaw("/search", 200, body);
        field->input()->clear();
        type(QString("kerk ") + c.name);
        settle();
        EXPECT_EQ(field->results().size(), c.results) << c.name;
        EXPECT_EQ(field->panelShown(), c.results > 0) << c.name;
    }
}

// A suggestion is read by its address and area alone: the pin before it is an icon, not a
// character (a "black circle") said first.
TEST_F(AddressFixture, ASuggestionIsReadByItsAddress) {
    type("kerk");
    settle();
    ASSERT_TRUE(field->panelShown());
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(field->panel());
    ASSERT_TRUE(list);
    QStringList said;
    for (int i = 0; i < list->childCount(); ++i)
        said << list->child(i)->text(QAccessible::Name);
    EXPECT_EQ(said, QStringList({"12, Kerk Street, Stellenbosch, 7600\nDorp, Stellenbosch",
                                 "Rondebosch Park, Cape Town\nRondebosch, City of Cape Town"}));
    EXPECT_FALSE(field->panel()->item(0)->icon().isNull());
}

// While a search is out the tile at the left turns a spinning ring in place of the search glass;
// the reply (or its failure) brings the glass back.
TEST_F(AddressFixture, TheTileSpinsWhileASearchIsOut) {
    auto *spinner = field->findChild<LoadingIndicator *>("searchingSpinner");
    ASSERT_TRUE(spinner);
    EXPECT_FALSE(spinner->isVisible());
    backend.hold("/search");
    type("kerk");
    Clock::advance(500);
    ASSERT_TRUE(field->isLoading());
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_TRUE(spinner->isSpinning());
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("/search") == 1; }));
    backend.release("/search");
    ASSERT_TRUE(testutil::waitUntil([&] { return !field->isLoading(); }));
    EXPECT_FALSE(spinner->isVisible());
}

// A suggestion shows its full address in dark type and, under it, its suburb and city in smaller
// grey type; a row without an area is one line shorter.
TEST_F(AddressFixture, TheAreaStandsUnderTheAddressInGrey) {
    backend.reply("/search", parseJson(R"([
      {"display_name": "12, Kerk Street, Stellenbosch, 7600", "address": {"road": "Kerk Street", "town": "Stellenbosch"}},
      {"display_name": "Nowhere Road", "address": {"road": "Nowhere Road"}}
    ])"));
    type("kerk");
    settle();
    ASSERT_TRUE(field->panelShown());
    QListWidget *panel = field->panel();
    QCoreApplication::processEvents();
    const QImage shot = panel->viewport()->grab().toImage();
    const QRect row = panel->visualItemRect(panel->item(0));
    const int textLeft = 14 + 18 + 10;
    // The darkest grey in a band of the row, past the pin.
    auto darkest = [&](int top, int bottom) {
        int least = 255;
        for (int y = top; y < bottom; ++y)
            for (int x = row.left() + textLeft; x < row.right() - 4; ++x)
                least = std::min(least, qGray(shot.pixel(x, y)));
        return least;
    };
    const int nameLine = QFontMetrics(KTextStyle{QString(), QColor(), 14, 500}.font()).lineSpacing();
    EXPECT_LT(darkest(row.top() + 10, row.top() + 10 + nameLine), 0x50);           // the address, near black
    const int area = darkest(row.top() + 10 + nameLine + 2, row.bottom() - 8);
    EXPECT_GT(area, 0x60);                                                          // the area, grey
    EXPECT_LT(area, 0xB0);                                                          // and drawn at all
    EXPECT_GT(panel->visualItemRect(panel->item(0)).height(), panel->visualItemRect(panel->item(1)).height());
}

// Clear pressed from the keyboard hides with the text: the keyboard is back in the field.
TEST_F(AddressFixture, ClearFromTheKeyboardLeavesItInTheField) {
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto *after = new QLineEdit(&window); // the next control in the Tab order
    after->setGeometry(10, 300, 100, 30);
    after->show();
    field->input()->setFocus();
    type("kerk");
    auto *clear = field->findChild<QToolButton *>("clear");
    ASSERT_TRUE(clear && clear->isVisible());
    clear->setFocus(Qt::TabFocusReason);
    QTest::keyClick(clear, Qt::Key_Space);
    EXPECT_EQ(ctrl.text(), "");
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), field->input());
}

TEST_F(AddressFixture, ResultsWithoutFocusShowNoPanel) {
    auto *other = new QLineEdit(&window);
    other->setGeometry(10, 300, 100, 30);
    other->show();
    type("kerk");
    other->setFocus();
    settle();
    EXPECT_EQ(field->results().size(), 2);
    EXPECT_FALSE(field->panelShown());
}

TEST_F(AddressFixture, ClosingWhileARequestRunsLeavesNoPanel) {
    backend.hold("/search");
    type("kerk");
    Clock::advance(500);
    ASSERT_TRUE(field->isLoading());
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("/search") == 1; }));
    delete field;
    field = nullptr;
    backend.release("/search"); // the late reply must find nothing to touch
    EXPECT_TRUE(testutil::drainEvents());
    EXPECT_TRUE(window.findChildren<QListWidget *>("addressPanel").isEmpty());
}

// Each search's reply answers the text it was sent for: an older one answered after a newer one,
// or after the text was chosen or cut short, changes neither the suggestions nor the panel.
TEST_F(AddressFixture, OnlyTheNewestSearchsReplyIsShown) {
    const Json newer = parseJson(R"([{"display_name": "3, Kerk Street West, Paarl",
                                      "address": {"house_number": "3", "road": "Kerk Street West", "town": "Paarl"}}])");
    backend.replyWith("/search", [&](const StandInRequest &r) {
        StandInReply out = StandInReply::json(r.field("q") == "kerk" ? reply() : newer);
        out.delayMs = r.field("q") == "kerk" ? 300 : 0;
        return out;
    });
    QSignalSpy answered(client(), &QNetworkAccessManager::finished);
    type("kerk");
    Clock::advance(500); // "kerk" is asked for, answered late
    type(" w");
    settle(); // "kerk w" is answered first
    ASSERT_EQ(backend.count("/search"), 2);
    ASSERT_TRUE(testutil::waitUntil([&] { return answered.size() == 2; })); // then the older "kerk"
    ASSERT_EQ(field->results().size(), 1);
    EXPECT_EQ(field->results()[0].address, "3 Kerk Street West");
    EXPECT_FALSE(field->isLoading());
    ASSERT_TRUE(field->panelShown());
    EXPECT_EQ(field->panel()->count(), 1);

    // Cut short to two letters while "kerk" is on its way: no panel comes back for it.
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(field->input(), Qt::Key_Backspace);
    type("kerk");
    Clock::advance(500);
    QTest::keyClick(field->input(), Qt::Key_Backspace);
    QTest::keyClick(field->input(), Qt::Key_Backspace);
    EXPECT_FALSE(field->panelShown());
    ASSERT_TRUE(testutil::waitUntil([&] { return answered.size() == 3; })); // the reply to "kerk" is in
    EXPECT_EQ(backend.count("/search"), 3);
    EXPECT_FALSE(field->panelShown());
    EXPECT_TRUE(field->results().isEmpty());
    EXPECT_FALSE(field->isLoading());
}
// In a form that scrolls, the list of addresses stays under the field as the form is scrolled or
// the window resized, and is hidden while the field is out of sight.
TEST_F(AddressFixture, ThePanelFollowsTheFieldAsTheFormScrolls) {
    QWidget form;
    form.resize(600, 400);
    auto *scroll = new QScrollArea(&form);
    scroll->setGeometry(0, 0, 600, 400);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *lay = new QVBoxLayout(content);
    lay->addSpacing(150);
    auto *inForm = new KAddressSearch("Address", &ctrl, {}, content);
    lay->addWidget(inForm);
    lay->addSpacing(1200);
    scroll->setWidget(content);
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    inForm->input()->setFocus();
    QTest::keyClicks(inForm->input(), "kerk");
    Clock::advance(500);
    ASSERT_TRUE(testutil::waitUntil([&] { return !inForm->isLoading(); }));
    ASSERT_TRUE(inForm->panelShown());
    QListWidget *panel = inForm->panel();
    auto underTheField = [&] { return inForm->mapTo(&form, QPoint(0, inForm->height() + 4)); };
    EXPECT_EQ(panel->pos(), underTheField());

    scroll->verticalScrollBar()->setValue(100);
    EXPECT_TRUE(inForm->panelShown());
    EXPECT_EQ(panel->pos(), underTheField());

    scroll->verticalScrollBar()->setValue(400); // the field is above the viewport now
    EXPECT_FALSE(panel->isVisible());
    scroll->verticalScrollBar()->setValue(0);
    EXPECT_TRUE(inForm->panelShown());
    EXPECT_EQ(panel->pos(), underTheField());

    form.resize(450, 400);
    scroll->resize(450, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->width(), inForm->width());
    EXPECT_EQ(panel->pos(), underTheField());
}
// The list of addresses stays inside the window: under the field where its rows fit there, above
// a field near the window's foot (where it ran off the window, the lower addresses out of reach),
// and held to the room it has, scrolling, in a window too short for it either way.
TEST_F(AddressFixture, TheListOfAddressesStaysInsideTheWindow) {
    const struct {
        const char *where;
        QSize window;
        int fieldTop;
        bool under, whole;
    } cases[] = {
        {"near the top", {800, 600}, 10, true, true},
        {"near the foot", {800, 600}, 520, false, true},
        {"in a short window", {800, 200}, 70, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        window.resize(c.window);
        field->setGeometry(10, c.fieldTop, 500, 60);
        field->clear();
        type("kerk");
        settle();
        ASSERT_TRUE(field->panelShown());
        QListWidget *panel = field->panel();
        const QRect shown = panel->geometry();
        const QRect at(field->pos(), field->size());
        EXPECT_TRUE(window.rect().contains(shown)) << shown.top() << ".." << shown.bottom();
        EXPECT_FALSE(shown.intersects(at));
        EXPECT_EQ(shown.top() > at.bottom(), c.under);
        int rows = 2 * panel->frameWidth();
        for (int i = 0; i < panel->count(); ++i)
            rows += panel->sizeHintForRow(i);
        EXPECT_EQ(shown.height() >= rows, c.whole) << shown.height() << " of " << rows;
    }
}
} // namespace kit_b_address_test
