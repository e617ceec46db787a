#include "models/offline/queued_operation.h"
#include "views/assessments/ai_suggestion_card.h"
#include "views/channels/k_channels_card.h"
#include "views/chat/chat_ui.h"
#include "widgets/builders/column_builder.h"
#include "widgets/cards/k_rounded_container.h"
#include "widgets/static/content_not_found.h"
#include "widgets/static/k_divider.h"
#include "widgets/static/k_label.h"
#include "widgets/static/subtitle_text.h"
#include "widgets/static/title_text.h"
#include "widgets/static/k_icon_text.h"
#include "widgets/static/k_loading_icon.h"
#include "widgets/static/no_content_widget.h"
#include "widgets/text/k_info_text.h"
#include "widgets/learners/timetable_grid.h"
#include "widgets/offline/queue_details_sheet.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/text/kit_text.h"
#include "accessibility_audit.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <memory>
#include <vector>

TEST(KitPrimitives, InfoTextTapAndSuffix) {
    int taps = 0;
    KInfoText tappable("Open", {.onTap = [&] { ++taps; }});
    tappable.resize(200, 48);
    tappable.show();
    EXPECT_EQ(tappable.shownText(), "Open >");
    QTest::mouseClick(&tappable, Qt::LeftButton);
    EXPECT_EQ(taps, 1);

    KInfoText plain("Open");
    EXPECT_EQ(plain.shownText(), "Open");
    EXPECT_TRUE(plain.testAttribute(Qt::WA_TransparentForMouseEvents)); // taps reach what lies under it
    EXPECT_GE(plain.minimumSizeHint().height(), 48);
}

// Record text in a plain label or tool tip reads exactly as written, markup and all.
TEST(KitPrimitives, PlainTextLabelsAndToolTipsShowTheTextAsWritten) {
    const char *texts[] = {"Plain & simple", "<b>Thanks</b><!-- hidden -->", "Hi <b>x</b> there", "a < b > c",
                           "Line one\n<i>two</i>", "&lt;b&gt;", ""};
    for (const char *raw : texts) {
        const QString text = QString::fromUtf8(raw);
        std::unique_ptr<QLabel> label(KitText::plainLabel(text));
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << raw;
        EXPECT_EQ(label->text(), text) << raw;
        // A tool tip shows its text as rich text when it looks like markup, as a label left to decide does.
        const QString tip = KitText::plainToolTip(text);
        QString read = tip;
        if (Qt::mightBeRichText(tip)) {
            QTextDocument doc;
            doc.setHtml(tip);
            read = doc.toPlainText();
        }
        EXPECT_EQ(read, text) << raw;
    }
    EXPECT_EQ(KitText::plainToolTip("Plain & simple"), "Plain & simple"); // ordinary text is left alone
    QWidget w;
    KitText::setPlainToolTip(&w, "<b>x</b>");
    EXPECT_EQ(w.toolTip(), KitText::plainToolTip("<b>x</b>"));
}

// A word longer than the window (a web or e-mail address, a file name) in a word-wrapped label of
// record text is broken where the line ends: kept whole it held the label, and its page, as wide as
// itself. Text of ordinary words wraps, and sizes the label, as a QLabel's does.
TEST(KitPrimitives, WrappedLabelsBreakAWordLongerThanTheirLine) {
    const QString longWord = "https://school.example.org/documents/" + QString(120, QChar('x')) + "/report.pdf";
    const QString withLongWord = "See " + longWord + " or write to the office";
    const QString ordinary = "Bring the signed form back to the class teacher by Friday, with the fee";
    using Make = std::function<QLabel *(const QString &)>;
    const std::vector<std::pair<const char *, Make>> kinds = {
        {"plainLabel", [](const QString &t) { QLabel *l = KitText::plainLabel(t); l->setWordWrap(true); return l; }},
        {"styledLabel", [](const QString &t) { return KitText::styledLabel(t, 11, Qt::black); }},
        {"TitleText", [](const QString &t) -> QLabel * { return new TitleText(t); }},
        {"SubtitleText", [](const QString &t) -> QLabel * { return new SubtitleText(t); }},
        {"KLabel", [](const QString &t) -> QLabel * { return new KLabel(t); }},
        {"SettingsUi::label", [](const QString &t) { return SettingsUi::label(t, 14, Qt::black); }},
    };
    for (const auto &[kind, make] : kinds) {
        for (const QString &text : {withLongWord, longWord}) {
            QWidget page;
            auto *col = new QVBoxLayout(&page);
            QLabel *label = make(text);
            col->addWidget(label);
            EXPECT_LE(page.minimumSizeHint().width(), 400) << kind;
            page.resize(800, 600);
            page.show();
            QApplication::processEvents();
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << kind;
            EXPECT_GT(label->heightForWidth(label->width()), label->fontMetrics().lineSpacing() * 2) << kind;
            EXPECT_TRUE(testutil::cutTexts(&page).isEmpty()) << kind << testutil::cutTexts(&page).join('|').toStdString();
        }
        // Ordinary text: the same sizes as a plain word-wrapped QLabel in the same font.
        std::unique_ptr<QLabel> label(make(ordinary));
        QLabel plain(ordinary);
        plain.setTextFormat(Qt::PlainText);
        plain.setWordWrap(true);
        label->ensurePolished();
        plain.setFont(label->font());
        plain.setContentsMargins(label->contentsMargins());
        EXPECT_EQ(label->minimumSizeHint(), plain.minimumSizeHint()) << kind;
        EXPECT_EQ(label->sizeHint(), plain.sizeHint()) << kind;
        for (int w : {120, 300, 700})
            EXPECT_EQ(label->heightForWidth(w), plain.heightForWidth(w)) << kind << " at " << w;
    }
}

// A label not yet polished is measured in the font its style sheet gives it, for a width as for its
// size hints: asked for its height at a width first, one of rich or unwrapped text answered in the
// font from before the sheet (a line a few pixels short). Sheets on the label and on its page.
TEST(KitPrimitives, AWrappedLabelNotYetPolishedIsMeasuredInItsStyledFont) {
    const QString sheet = QStringLiteral("font-size: 16px; font-weight: 600;");
    const struct {
        bool wrap;
        Qt::TextFormat format;
        bool onPage;
    } cases[] = {{true, Qt::PlainText, false}, {true, Qt::AutoText, false}, {false, Qt::PlainText, false},
                 {true, Qt::AutoText, true}, {false, Qt::PlainText, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "wrap " << c.wrap << " format " << int(c.format) << " on page " << c.onPage);
        QWidget page;
        if (c.onPage)
            page.setStyleSheet("QLabel { " + sheet + " }");
        const auto make = [&] {
            auto *l = new KLabel(QStringLiteral("Mokoena"));
            l->setParent(&page);
            l->setWordWrap(c.wrap);
            l->setTextFormat(c.format);
            if (!c.onPage)
                l->setStyleSheet(sheet);
            return l;
        };
        QLabel *fresh = make();
        QLabel *polished = make();
        polished->ensurePolished();
        EXPECT_GT(polished->fontMetrics().height(), QFontMetrics(QApplication::font()).height()) << "the sheet's font is larger";
        EXPECT_EQ(fresh->heightForWidth(300), polished->heightForWidth(300));
        EXPECT_EQ(fresh->sizeHint(), polished->sizeHint());
    }
}

// The text a tool tip shows: Qt reads one that looks like markup as rich text.
QString shownToolTip(const QString &tip) {
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument doc;
    doc.setHtml(tip);
    return doc.toPlainText();
}

// Tool tips that carry record or reply text (a school's name cut on its card, a chat line, a
// script's extracted text, a timetable slot, a stored error page) show it as written: as markup,
// an '<img src=...>' in it made Qt read a local file when the tip came up.
TEST(KitPrimitives, ToolTipsOfRecordTextShowItAsWritten) {
    const QString markup = QStringLiteral("<b>Hill</b> School <img src=\"/dev/zero\"> and a long name that is cut at the width");
    std::map<std::string, QString> shown;

    KChannelsCard card(markup);
    card.resize(160, 120);
    card.show();
    card.titleLabel()->resize(120, card.titleLabel()->height());
    QApplication::processEvents();
    shown["school card"] = card.titleLabel()->toolTip();

    std::unique_ptr<QLabel> line(ChatUi::oneLine(markup, 13, Qt::black));
    shown["chat line"] = line->toolTip();

    ExtractedTextPreview preview(markup, {});
    preview.resize(120, 60);
    preview.show();
    QApplication::processEvents();
    for (QToolButton *b : preview.findChildren<QToolButton *>())
        if (!b->toolTip().isEmpty())
            shown["extracted text"] = b->toolTip();

    TimetableGrid grid;
    TimetableShape shape;
    shape.days = 1;
    shape.periods = 1;
    shape.dayHeaders = {QStringLiteral("Mon")};
    shape.periodHeaders = {QStringLiteral("1")};
    grid.setShape(shape);
    TimetableCell slot;
    slot.kind = TimetableCell::Kind::Filled;
    slot.text = markup;
    grid.setCell(1, 1, slot);
    shown["timetable slot"] = grid.model()->data(grid.model()->index(1, 1), Qt::ToolTipRole).toString();

    QueuedOperation failed;
    failed.endpoint = QStringLiteral("addMerit");
    failed.status = QStringLiteral("failed");
    failed.errorMessage = QStringLiteral("StatusCode => 404 : ") + markup;
    QueueDetailsSheet sheet(Json{{"failedCount", 1}}, {}, {failed}, false, {});
    for (QLabel *l : sheet.findChildren<QLabel *>(QStringLiteral("operationStatus")))
        shown["queued write's error"] = l->toolTip();

    ASSERT_EQ(shown.size(), 5u);
    for (const auto &[where, tip] : shown)
        EXPECT_TRUE(shownToolTip(tip).contains(QLatin1String("<b>Hill</b> School <img src=\"/dev/zero\">")))
            << where << ": " << shownToolTip(tip).toStdString();
}

TEST(KitPrimitives, InfoTextCutsToMaxLinesAndStyleWins) {
    const QString longText = QString("word ").repeated(80);
    KInfoText t(longText, {.maxLines = 2});
    t.resize(150, 100);
    const QStringList lines = t.visibleLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));

    KTextStyle custom{QString(), Qt::red, 22, 700};
    KInfoText styled("x", {.color = Qt::green, .fontWeight = 300, .style = custom});
    EXPECT_EQ(styled.effectiveStyle().color, QColor(Qt::red));
    EXPECT_EQ(styled.effectiveStyle().size, 22);
    KInfoText coloured("x", {.color = Qt::green, .fontWeight = 600});
    EXPECT_EQ(coloured.effectiveStyle().color, QColor(Qt::green));
    EXPECT_EQ(coloured.effectiveStyle().weight, 600);
}

// A line break starts a new line; past the last line allowed, what is left is joined on that line.
TEST(KitPrimitives, InfoTextBreaksAtLineBreaks) {
    struct Case {
        QString text;
        int maxLines;
        QStringList lines;
    };
    for (const Case &c : {Case{"Email required\nName required", 3, {"Email required", "Name required"}},
                          Case{"Email required\r\nName required\n\nSurname", 4, {"Email required", "Name required", "", "Surname"}},
                          Case{"One\nTwo\nThree", 2, {"One", "Two Three"}}}) {
        KInfoText t(c.text, {.maxLines = c.maxLines});
        t.resize(400, 100);
        EXPECT_EQ(t.visibleLines(), c.lines) << c.text.toStdString();
    }
}

TEST(KitPrimitives, IconTextWithoutActionStillHighlights) {
    KIconText row(new QLabel("*"), "Legend");
    row.resize(200, 40);
    row.show();
    QTest::mousePress(&row, Qt::LeftButton);
    EXPECT_TRUE(row.isPressed());
    QTest::mouseRelease(&row, Qt::LeftButton); // does nothing, must not crash
    EXPECT_FALSE(row.isPressed());
}

// A long text keeps to two lines, the second cut with an ellipsis: held to two lines' height but
// centred, the text's first line was cut through at the top and its third at the bottom. A short
// one stays whole beside its icon. Each is read whole.
TEST(KitPrimitives, IconTextKeepsToTwoLinesEndingInAnEllipsis) {
    const QString longText = QStringLiteral("A legend entry that says a great deal more than fits on two lines of this narrow row at all");
    QWidget page;
    auto *col = new QVBoxLayout(&page);
    auto *longRow = new KIconText(new QLabel("*"), longText);
    auto *shortRow = new KIconText(new QLabel("*"), QStringLiteral("Short"));
    col->addWidget(longRow);
    col->addWidget(shortRow);
    page.resize(220, 200);
    page.show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    for (KIconText *row : {longRow, shortRow}) {
        auto *label = row->findChild<QLabel *>(QStringLiteral("iconTextLabel"));
        ASSERT_TRUE(label);
        const QStringList shown = label->text().split(QLatin1Char('\n'));
        const int line = label->fontMetrics().lineSpacing();
        EXPECT_LE(shown.size(), 2);
        EXPECT_GE(label->height(), int(shown.size()) * line) << "a line is cut through";
        EXPECT_EQ(label->accessibleName(), row->text());
    }
    auto *cut = longRow->findChild<QLabel *>(QStringLiteral("iconTextLabel"));
    EXPECT_TRUE(cut->text().endsWith(QChar(0x2026))) << cut->text().toStdString();
    EXPECT_EQ(longRow->text(), longText);
    EXPECT_EQ(shortRow->findChild<QLabel *>(QStringLiteral("iconTextLabel"))->text(), "Short");
}

TEST(KitPrimitives, DividerColoursAndEmptyStates) {
    EXPECT_EQ(KDivider().color().rgba(), 0xFFF2F2F2u);
    const QColor black12 = QColor::fromRgba(0x1F000000);
    EXPECT_EQ(KDivider(black12).color(), black12);
    EXPECT_EQ(NoContentWidget().message(), "No content found");
    EXPECT_EQ(NoContentWidget("Nothing yet").message(), "Nothing yet");
    std::unique_ptr<QWidget> a(contentNotFound()), b(contentNotFound());
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(qobject_cast<QLabel *>(a.get())->text(), "No content found");
}

TEST(KitPrimitives, ColumnBuilderCallsInOrderAndNeverForZero) {
    QList<int> calls;
    auto builder = [&](QWidget *, int i) { calls << i; return new QLabel(QString::number(i)); };
    ColumnBuilder empty(builder, 0);
    ColumnBuilder emptyRows(builder, 0, true);
    EXPECT_TRUE(calls.isEmpty());
    ColumnBuilder three(builder, 3, true);
    EXPECT_EQ(calls, (QList<int>{0, 1, 2}));
    EXPECT_EQ(three.items().size(), 3);
}

TEST(KitPrimitives, LoadingIconTakesHalfTheWindowHeight) {
    QWidget window;
    window.resize(600, 800);
    auto *lay = new QVBoxLayout(&window);
    auto *icon = new KLoadingIcon;
    lay->addWidget(icon);
    window.show();
    EXPECT_EQ(icon->height(), 400);
}

TEST(KitPrimitives, RoundedContainerDefaults) {
    KRoundedContainer card(new QLabel("child"));
    EXPECT_EQ(card.options().padding, QMargins(16, 16, 16, 16));
    EXPECT_EQ(card.options().margin, QMargins(8, 8, 8, 8));
    EXPECT_EQ(card.options().color, QColor(Qt::white));
    KRoundedContainer fixed(new QLabel("child"), {.width = 200});
    EXPECT_EQ(fixed.width(), 216);
}

