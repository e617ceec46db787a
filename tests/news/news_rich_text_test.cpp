// The stored rich-text form: the editor's writer, the feed and editor readers, the document
// built from operations and back, hostile input, and which links may be opened.
#include <gtest/gtest.h>

#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>

#include "backend_test.h"
#include "utils/news/news_rich_text.h"

class NewsRichTextTest : public BackendTest {};

TEST_F(NewsRichTextTest, WriterTable) {
    struct Case {
        const char *content;
        const char *stored;
    } cases[] = {
        {"", R"([{"insert":"\n"}])"},
        {"word", R"([{"insert":"word"},{"insert":"\\n"}])"},
        {"first\n\nsecond", R"([{"insert":"first"},{"insert":"\\n"},{"insert":"\\n"},{"insert":"second"},{"insert":"\\n"}])"},
        {" a \nb", R"([{"insert":" a "},{"insert":"\\n"},{"insert":"b"},{"insert":"\\n"}])"},
        // The typed text's own backslashes and quotes are \u escapes: the escape layer leaves them.
        {R"(C:\new "x" it's & y)", R"([{"insert":"C:\u005cnew \u0022x\u0022 it\u0027s \u0026 y"},{"insert":"\\n"}])"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NewsRichText::convertToSimpleRichTextFormat(QString::fromUtf8(c.content)), QString::fromUtf8(c.stored))
            << c.content;
}

TEST_F(NewsRichTextTest, EditorReaderKeepsBlankLinesAndBadTextRaw) {
    // What the editor opens is what was written, so an edit saved unchanged stores the same text
    // (the blank lines between paragraphs were dropped, and the saved article lost them).
    for (const char *content : {"first\n\nsecond", "a\n\n\nb\nc", "one line", "x\n\n- item\n\ny"}) {
        const QString written = QString::fromUtf8(content);
        const QString stored = NewsRichText::convertToSimpleRichTextFormat(written);
        EXPECT_EQ(NewsRichText::extractContentFromMessage(stored), written) << content;
        EXPECT_EQ(NewsRichText::convertToSimpleRichTextFormat(NewsRichText::extractContentFromMessage(stored)), stored) << content;
    }
    // Breaks inside an insert and lone ones read alike, as the feed shows them.
    EXPECT_EQ(NewsRichText::extractContentFromMessage(QStringLiteral(R"([{"insert":"a\n"},{"insert":"\n"},{"insert":"b"},{"insert":"\n"}])")),
              QStringLiteral("a\n\nb"));
    EXPECT_EQ(NewsRichText::extractContentFromMessage(QStringLiteral("plain old text")), QStringLiteral("plain old text"));
    const QString broken = QStringLiteral(R"([{"insert":"a\"b"}])"); // a quote escaped once breaks after the escape layer
    EXPECT_EQ(NewsRichText::extractContentFromMessage(broken), broken);
}

// A message written again whole (an article updated with its text left as it was): rich text the
// feed can show comes back in the writer's form with its formatting, read by the feed as before;
// anything else gives nothing, and the article is written again from its words.
TEST_F(NewsRichTextTest, RestoredMessageKeepsFormattingOrGivesNothing) {
    const QString rich = QStringLiteral(R"([{"insert":"Hi ","attributes":{"b":true}},{"insert":"there"},{"insert":"\\n"}])");
    EXPECT_EQ(NewsRichText::restoredMessage(rich).toStdString(), rich.toStdString());
    EXPECT_EQ(NewsRichText::convertToAutoLinkifiedJson(NewsRichText::restoredMessage(rich)), NewsRichText::convertToAutoLinkifiedJson(rich));
    for (const char *other : {"plain old text", R"([{"insert":"a"b"}])", R"([{"insert":"x","attributes":{"script":"alert"}}])",
                              R"([{"delete":3,"insert":"x"}])"})
        EXPECT_EQ(NewsRichText::restoredMessage(QString::fromUtf8(other)), QString()) << other;
}

TEST_F(NewsRichTextTest, FeedReaderSplitsAddressesOutOfText) {
    struct Case {
        const char *stored;
        const char *ops;
    } cases[] = {
        {R"([{"insert":"see https://a.org/x and http://b.org, ok"}])",
         R"([{"insert":"see "},{"insert":"https://a.org/x","attributes":{"a":"https://a.org/x"}},{"insert":" and "},)"
         R"({"insert":"http://b.org,","attributes":{"a":"http://b.org,"}},{"insert":" ok"}])"},
        {R"([{"insert":"https://a.org go","attributes":{"b":true}}])",
         R"([{"insert":"https://a.org","attributes":{"a":"https://a.org"}},{"insert":" go","attributes":{"b":true}}])"},
        {R"([{"insert":"HTTPS://A.ORG"}])", R"([{"insert":"HTTPS://A.ORG"}])"},
        {R"([1,{"insert":{"_type":"image"}}])", R"([1,{"insert":{"_type":"image"}}])"},
        // Escape layer: quotes preceded by a backslash and doubled backslashes decode.
        {R"([{\"insert\":\"it\\'s\"}])", R"([{"insert":"it's"}])"},
        {R"([{"insert":"a\"b"}])", "[]"},
        {"not json [insert", "[]"},
        {R"({"insert":"x"})", "[]"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dumpJsonText(NewsRichText::convertToAutoLinkifiedJson(QString::fromUtf8(c.stored))), QString::fromUtf8(c.ops))
            << c.stored;
}

TEST_F(NewsRichTextTest, DocumentFromOperationsAndBack) {
    QTextDocument doc;
    Json ops = parseJson(R"([{"insert":"Hello "},{"insert":"bold","attributes":{"b":true}},{"insert":"\n"},
        {"insert":"link","attributes":{"a":"https://a.org"}},{"insert":"\n","attributes":{"indent":1}}])");
    NewsRichText::buildDocument(ops, doc);
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("Hello bold\nlink"));
    EXPECT_EQ(doc.blockCount(), 2);
    EXPECT_EQ(dumpJsonText(NewsRichText::documentToOperations(doc)), dumpJsonText(ops));

    // The loader of stored text: [] gives one empty line; HTML entities are undone first.
    auto empty = NewsRichText::createRichTextControllerFromJsonString(QStringLiteral("[]"));
    EXPECT_EQ(empty->blockCount(), 1);
    EXPECT_EQ(empty->toPlainText(), QString());
    auto entities = NewsRichText::createRichTextControllerFromJsonString(
        QStringLiteral("[{&quot;insert&quot;:&quot;a &amp; b&quot;}]"));
    EXPECT_EQ(entities->toPlainText(), QStringLiteral("a & b"));
}

// Qt adds each item to a list in time that grows with the list (the longest text allowed, all
// bullets, froze the window for minutes): a long run of list lines is built as lists of at most
// kMaxListItems, every line still an item of its kind, and reads back as the same operations.
TEST_F(NewsRichTextTest, LongListsAreBuiltInPartsAndReadBackWhole) {
    const int items = 2 * NewsRichText::kMaxListItems + 200;
    Json ops = Json::array();
    for (const char *kind : {"ul", "ol"})
        for (int i = 0; i < items; ++i) {
            ops.push_back(Json{{"insert", "item " + std::to_string(i)}});
            ops.push_back(Json{{"insert", "\n"}, {"attributes", Json{{"block", kind}}}});
        }
    QTextDocument doc;
    NewsRichText::buildDocument(ops, doc);
    ASSERT_EQ(doc.blockCount(), 2 * items);
    QSet<QTextList *> lists;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QTextList *list = b.textList();
        ASSERT_NE(list, nullptr) << b.blockNumber();
        EXPECT_LE(list->count(), NewsRichText::kMaxListItems);
        EXPECT_EQ(list->format().style(), b.blockNumber() < items ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal);
        lists.insert(list);
    }
    EXPECT_EQ(lists.size(), 6);
    EXPECT_EQ(dumpJsonText(NewsRichText::documentToOperations(doc)), dumpJsonText(ops));
}

TEST_F(NewsRichTextTest, HostileInputIsRefusedNotCrashed) {
    const QString big(1024 * 1024, QLatin1Char('x'));
    Json huge = Json::array({Json{{"insert", big}}, Json{{"insert", "\n"}}});
    struct Case {
        const char *name;
        Json ops;
    } cases[] = {
        {"delete", parseJson(R"([{"delete":3},{"insert":"\n"}])")},
        {"retain", parseJson(R"([{"retain":1,"insert":"x"},{"insert":"\n"}])")},
        {"unknown attribute", parseJson(R"j([{"insert":"x","attributes":{"script":"alert(1)"}},{"insert":"\n"}])j")},
        {"insert a number", parseJson(R"([{"insert":5},{"insert":"\n"}])")},
        {"last not an object", parseJson(R"([{"insert":"x"},"\n"])")},
        {"1 MB insert", huge},
    };
    for (const Case &c : cases) {
        QTextDocument doc;
        EXPECT_THROW(NewsRichText::buildDocument(c.ops, doc), RichTextError) << c.name;
    }
    EXPECT_THROW(NewsRichText::createRichTextControllerFromJsonString(QStringLiteral("{oops")), std::exception);
    EXPECT_THROW(NewsRichText::createRichTextControllerFromJsonString(QStringLiteral("[\"x\"]")), std::exception);
}

TEST_F(NewsRichTextTest, OnlyWebAndMailLinksOpen) {
    struct Case {
        const char *url;
        bool opens;
    } cases[] = {
        {"https://school.example/docs", true}, {"http://a.org", true}, {"mailto:office@school.example", true},
        {"file:///etc/passwd", false},        {"javascript:alert(1)", false}, {"ftp://a.org", false},
        {"tel:0123", false},                  {"https://", false},             {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NewsRichText::isOpenableLink(QUrl(QString::fromUtf8(c.url))), c.opens) << c.url;
}

TEST_F(NewsRichTextTest, PlainTextLinks) {
    EXPECT_EQ(NewsRichText::plainTextToLinkedHtml(QStringLiteral("See www.a.org/x. Mail me@b.org <now>")),
              QStringLiteral(R"(See <a href="https://www.a.org/x">www.a.org/x</a>. Mail <a href="mailto:me@b.org">me@b.org</a> &lt;now&gt;)"));
    EXPECT_EQ(NewsRichText::plainTextToLinkedHtml(QStringLiteral("go https://a.org/p")),
              QStringLiteral(R"(go <a href="https://a.org/p">a.org/p</a>)"));
}
