// The signature pad's PNG export and the signing sheet's steps and result.
#include "backend_test.h"
#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QImage>
#include <gtest/gtest.h>

#include "ui/navigator.h"
#include "widgets/builders/k_signature.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/builders/signature_pad.h"
#include "widgets/input/k_switch.h"
#include "widgets/kit_env.h"
#include "widgets/kit_modal.h"
#include "widgets/style/app_style.h"
#include "test_util.h"
#include "ui/page_stack.h"
#include <QTest>

namespace kit_b_signature_test {
TEST(SignaturePad, PngHoldsTheStrokesOnly) {
    SignaturePad pad;
    EXPECT_FALSE(pad.toPngBytes());
    pad.addStroke(QPolygonF{QPointF(50, 40), QPointF(150, 100)});
    const auto png = pad.toPngBytes();
    ASSERT_TRUE(png);
    QImage img;
    ASSERT_TRUE(img.loadFromData(*png, "PNG"));
    EXPECT_EQ(img.size(), QSize(106, 66)); // extent plus 3 px each side
    EXPECT_EQ(img.pixel(0, 0), 0xFFCBD0D6u);
    EXPECT_EQ(qGray(img.pixel(53, 33)), 0); // the stroke's middle is black
    pad.clear();
    EXPECT_TRUE(pad.isEmpty());
    EXPECT_EQ(pad.accessibleName(), "Signature pad"); // it was an unnamed area to a screen reader
}

// A stroke that is one dot (the dot of an "i") was left out of the picture's extent: drawn first
// or off to one side it was cut away.
TEST(SignaturePad, ADotIsInThePicture) {
    SignaturePad pad;
    pad.addStroke(QPolygonF{QPointF(10, 10)});
    pad.addStroke(QPolygonF{QPointF(50, 40), QPointF(150, 100)});
    const auto png = pad.toPngBytes();
    ASSERT_TRUE(png);
    QImage img;
    ASSERT_TRUE(img.loadFromData(*png, "PNG"));
    EXPECT_EQ(img.size(), QSize(146, 96)); // from the dot to the line's end, plus 3 px each side
    EXPECT_LT(qGray(img.pixel(3, 3)), 128); // the dot
}

struct SignatureFixture : BackendTest {
    // The messages of the red "Error" toasts shown so far.
    QStringList errors() const {
        QStringList out;
        for (const auto &t : toaster.shown)
            if (t.title == QLatin1String("Error"))
                out << t.message;
        return out;
    }
    struct Result {
        QStringList sigs;
        QList<int> refused, witnessed;
    };
    std::optional<Result> result;
    int doneCalls = 0;
    void SetUp() override {
        BackendTest::SetUp();
        Navigator::setAnimationsEnabled(false);
    }
    KSignature *open(const QStringList &signers, QCoro::Task<QVariant> &task) {
        auto *s = new KSignature(signers, "Signature needed to assign (Neat work) ", [this](auto sigs, auto ref, auto wit) {
            ++doneCalls;
            result = Result{sigs, ref, wit};
        });
        task = KitModal::show(s, {.sheet = true});
        return s;
    }
    static void sign(KSignature *s, int i) { s->pad(i)->addStroke(QPolygonF{QPointF(10, 10), QPointF(40, 30)}); }
};

TEST_F(SignatureFixture, OneSignerSigns) {
    QCoro::Task<QVariant> task;
    auto *s = open({"Thabo"}, task);
    EXPECT_EQ(s->title(), "Thabo");
    EXPECT_EQ(s->leftText(), "Cancel");
    EXPECT_EQ(s->rightText(), "Done");
    s->tapRight();
    EXPECT_EQ(errors(), QStringList{"Please sign or choose 'Refuse to sign'"});
    EXPECT_EQ(doneCalls, 0);
    sign(s, 0);
    s->tapRight();
    testutil::await(std::move(task));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->sigs.size(), 1);
    QImage img;
    EXPECT_TRUE(img.loadFromData(QByteArray::fromBase64(result->sigs[0].toLatin1()), "PNG"));
    EXPECT_EQ(result->refused, QList<int>{0});
    EXPECT_EQ(result->witnessed, QList<int>{0});
    EXPECT_EQ(doneCalls, 1);
}

TEST_F(SignatureFixture, RefusalNeedsAWitnessSignature) {
    QCoro::Task<QVariant> task;
    auto *s = open({"Thabo"}, task);
    sign(s, 0);
    s->refuseSwitch()->toggle(); // on: clears the pad and turns the witness on
    EXPECT_TRUE(s->pad(0)->isEmpty());
    EXPECT_TRUE(s->witnessSwitch()->shown());
    s->tapRight();
    EXPECT_EQ(errors().last(), "Witness must sign");
    s->witnessSwitch()->toggle(); // off: the pad is hidden
    EXPECT_FALSE(s->padShown());
    s->tapRight();
    EXPECT_EQ(errors().last(), "A witness signature is required when learner refuses to sign");
    s->witnessSwitch()->toggle();
    sign(s, 0);
    s->tapRight();
    testutil::await(std::move(task));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->sigs, QStringList{""});
    EXPECT_EQ(result->refused, QList<int>{1});
    EXPECT_EQ(result->witnessed, QList<int>{1});
}

// Each switch's thumb is grey while off and blue once on.
TEST_F(SignatureFixture, SwitchThumbsAreGreyWhileOff) {
    QCoro::Task<QVariant> task;
    auto *s = open({"Thabo"}, task);
    auto thumb = [](KSwitch *sw) {
        QAbstractButton *knob = sw->knob();
        const QImage img = knob->grab().toImage();
        const bool on = sw->shown();
        // The thumb's middle: 20 px across, 2 px in from the end it sits at.
        const qreal dpr = img.devicePixelRatio();
        const int x = on ? knob->width() - 12 : 12;
        return QColor(img.pixel(int(x * dpr), int(knob->height() / 2 * dpr)));
    };
    for (KSwitch *sw : {s->refuseSwitch(), s->witnessSwitch()}) {
        const QColor off = thumb(sw);
        EXPECT_NEAR(off.red(), 0x9E, 8);
        EXPECT_EQ(off.red(), off.blue()); // grey, not tinted
    }
    s->refuseSwitch()->toggle(); // turns both on
    for (KSwitch *sw : {s->refuseSwitch(), s->witnessSwitch()}) {
        const QColor on = thumb(sw);
        EXPECT_GT(on.blue(), on.red() + 60);
    }
    s->tapLeft();
    testutil::await(std::move(task));
}

// Going on, the next signer's page slides in from the right over 300 ms; going back, the page
// before slides in from the left.
TEST_F(SignatureFixture, PagesSlideInFromTheSideTheyAreReachedFrom) {
    Navigator::setAnimationsEnabled(true);
    QCoro::Task<QVariant> task;
    auto *s = open({"A", "B"}, task);
    QWidget *second = s->pad(1)->parentWidget();
    QWidget *first = s->pad(0)->parentWidget();
    sign(s, 0);
    s->tapRight();
    EXPECT_EQ(s->current(), 1);
    EXPECT_GT(second->x(), 0);
    EXPECT_TRUE(testutil::waitUntil([&] { return second->x() == 0; }));
    s->tapLeft();
    EXPECT_EQ(s->current(), 0);
    EXPECT_LT(first->x(), 0);
    EXPECT_TRUE(testutil::waitUntil([&] { return first->x() == 0; }));
    Navigator::setAnimationsEnabled(false);
    s->tapLeft();
    testutil::await(std::move(task));
}

// The signer's name heads the sheet as a pop-up's title does (large, in the kit's blue) and is
// said as a heading; it follows the signer.
TEST_F(SignatureFixture, TheSignersNameHeadsTheSheet) {
    QCoro::Task<QVariant> task;
    auto *s = open({"Thabo", "Lerato"}, task);
    auto *title = s->findChild<QLabel *>("title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Thabo");
    EXPECT_EQ(title->font().pixelSize(), 25);
    EXPECT_EQ(title->palette().color(QPalette::WindowText).name(), KitColors::primary.name());
    QAccessibleInterface *said = QAccessible::queryAccessibleInterface(title);
    ASSERT_TRUE(said);
    EXPECT_EQ(said->role(), QAccessible::Heading);
    sign(s, 0);
    s->tapRight();
    EXPECT_EQ(title->text(), "Lerato");
    s->tapLeft();
    s->tapLeft();
    testutil::await(std::move(task));
}

// The message above the switches keeps to two lines: a merit's long description pushed the pad
// and its buttons down out of the sheet. It is read whole.
TEST_F(SignatureFixture, ALongMessageKeepsToTwoLines) {
    QString message = QStringLiteral("Signature needed to assign (");
    for (int i = 0; i < 40; ++i)
        message += QStringLiteral("Helped a classmate with the science project after school ");
    message += QStringLiteral(") ");
    auto *s = new KSignature({"Thabo"}, message, {});
    QCoro::Task<QVariant> task = KitModal::show(s, {.sheet = true});
    QCoreApplication::processEvents();
    auto *msg = s->findChild<QLabel *>("message");
    ASSERT_TRUE(msg);
    ASSERT_GT(msg->width(), 0);
    const int line = msg->fontMetrics().lineSpacing();
    EXPECT_LE(msg->height(), 2 * line + 4);
    EXPECT_LE(msg->heightForWidth(msg->width()), 2 * line + 4);
    EXPECT_EQ(msg->accessibleName(), message);
    s->closeSheet();
    testutil::await(std::move(task));
}

TEST_F(SignatureFixture, ThreeSignersStepThroughAndBackKeepsStrokes) {
    QCoro::Task<QVariant> task;
    auto *s = open({"A", "B", "C"}, task);
    // Each pad is said with its signer: three pads of one name could not be told apart.
    EXPECT_EQ(s->pad(0)->accessibleName(), "Signature pad, A");
    EXPECT_EQ(s->pad(2)->accessibleName(), "Signature pad, C");
    sign(s, 0);
    s->tapRight();
    EXPECT_EQ(s->title(), "B");
    EXPECT_EQ(s->leftText(), "Back");
    EXPECT_EQ(s->rightText(), "Next");
    s->tapLeft();
    EXPECT_EQ(s->title(), "A");
    EXPECT_FALSE(s->pad(0)->isEmpty());
    s->tapRight();
    sign(s, 1);
    s->tapRight();
    EXPECT_EQ(s->rightText(), "Done");
    EXPECT_EQ(s->title(), "C");
    s->refuseSwitch()->toggle();
    sign(s, 2);
    s->tapRight();
    testutil::await(std::move(task));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->sigs.size(), 3);
    EXPECT_EQ(result->refused, QList<int>({0, 0, 1}));
    EXPECT_EQ(result->witnessed, QList<int>({0, 0, 1}));
}

TEST_F(SignatureFixture, CancelOnTheFirstPageClosesWithoutCallingBack) {
    QCoro::Task<QVariant> task;
    auto *s = open({"A", "B"}, task);
    s->tapLeft();
    testutil::await(std::move(task));
    EXPECT_EQ(doneCalls, 0);
    EXPECT_TRUE(KitModal::openContents().isEmpty());
}
} // namespace kit_b_signature_test

namespace kit_b_signature_test {
// A refusal taken back leaves nothing of the witness's drawing on the pad: the signer must sign,
// and only the signer's own strokes go out as the signature.
TEST_F(SignatureFixture, RefusalTakenBackDropsTheWitnessDrawing) {
    QCoro::Task<QVariant> task;
    auto *s = open({"Thabo"}, task);
    s->refuseSwitch()->toggle();
    s->pad(0)->addStroke(QPolygonF{QPointF(5, 5), QPointF(200, 120)}); // the witness signs
    s->refuseSwitch()->toggle(); // the learner will sign after all
    EXPECT_TRUE(s->pad(0)->isEmpty());
    s->tapRight();
    EXPECT_EQ(errors().last(), "Please sign or choose 'Refuse to sign'");
    EXPECT_EQ(doneCalls, 0);
    sign(s, 0);
    s->tapRight();
    testutil::await(std::move(task));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->refused, QList<int>{0});
    QImage img;
    ASSERT_TRUE(img.loadFromData(QByteArray::fromBase64(result->sigs.value(0).toLatin1()), "PNG"));
    EXPECT_EQ(img.size(), QSize(36, 26)); // the learner's stroke only
}
} // namespace kit_b_signature_test

namespace kit_b_signature_test {
// The sheet its callers open dismissible: Escape or a click beside it closed it and the signatures
// drawn were gone unasked. Once drawn they stay until Cancel, the close icon or Done; an empty
// sheet still goes with Escape.
TEST_F(SignatureFixture, DrawnSignaturesAreNotDismissedUnasked) {
    for (const bool drawn : {false, true}) {
        SCOPED_TRACE(drawn ? "drawn" : "empty");
        auto *s = new KSignature({"A", "B"}, "Signature needed", [this](auto, auto, auto) { ++doneCalls; });
        QCoro::Task<QVariant> task = KPopup::kShowBottomSheet(s);
        QCoreApplication::processEvents();
        OverlayFrame *frame = nullptr;
        for (QWidget *w = s; w && !frame; w = w->parentWidget())
            frame = qobject_cast<OverlayFrame *>(w);
        ASSERT_TRUE(frame);
        if (drawn) {
            sign(s, 0);
            s->tapRight(); // the first page done, the second drawn on
            sign(s, 1);
            QTest::keyClick(frame, Qt::Key_Escape);
            QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(4, 4)); // on the barrier above the sheet
            QCoreApplication::processEvents();
            ASSERT_TRUE(KitModal::openContents().contains(frame->content())) << "dropped unasked";
            EXPECT_FALSE(s->pad(0)->isEmpty());
            s->closeSheet();
        } else {
            QTest::keyClick(frame, Qt::Key_Escape);
        }
        testutil::await(std::move(task));
        EXPECT_TRUE(KitModal::openContents().isEmpty());
    }
    EXPECT_EQ(doneCalls, 0);
}
} // namespace kit_b_signature_test
