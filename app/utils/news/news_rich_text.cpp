/*
 * Converts rich text between stored text, lists of insert operations, a QTextDocument, plain text
 * and HTML. Reading runs undoEscapes and then the JSON parser; readStoredOperations also undoes
 * HTML entities first, then ends the list with a line break and checks it. buildDocument turns
 * operations into blocks, documentToOperations walks the blocks back, and encodeStored writes a
 * form that undoEscapes reverses. Line attributes travel with the line break that ends their line,
 * so they are applied once that block is filled.
 */
#include "news_rich_text.h"

#include <QColor>
#include <QFont>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>
#include <QTextListFormat>

#include "core/console.h"

namespace news_rich_text_detail {
const QString kNewline = QStringLiteral("\n");

const QRegularExpression &webAddress() {
    static const QRegularExpression re(QString::fromLatin1(NewsRichText::webAddressPattern()));
    return re;
}

// Attributes of a stretch of text, read by charFormat. Apart from "embed", check throws on a key
// that is in neither set, so an attribute newly handled there must be listed here too.
const QSet<QString> &insertKeys() {
    static const QSet<QString> keys{QStringLiteral("b"), QStringLiteral("i"), QStringLiteral("u"),
                                    QStringLiteral("s"), QStringLiteral("a"), QStringLiteral("font-size"),
                                    QStringLiteral("font-family"), QStringLiteral("color"),
                                    QStringLiteral("background-color")};
    return keys;
}

// Attributes of a whole line, read by applyLineAttributes. On an insert without a line break they
// pass check and have no effect.
const QSet<QString> &lineKeys() {
    static const QSet<QString> keys{QStringLiteral("heading"), QStringLiteral("checked"), QStringLiteral("indent"),
                                    QStringLiteral("alignment"), QStringLiteral("block")};
    return keys;
}

// A missing key or a non-object gives a shared null, so lookups can be chained as in embedKind. A
// found value is a reference into `object` and must not outlive it.
const Json &member(const Json &object, const char *key) {
    static const Json none;
    if (!object.is_object())
        return none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

QString text(const Json &v) { return v.is_string() ? v.get<QString>() : QString(); }

// Text counts only as exactly "true" or "1"; "True", null and objects read as not set.
bool truthy(const Json &v) {
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_number())
        return v.get<double>() != 0;
    return v.is_string() && (v.get<QString>() == QLatin1String("true") || v.get<QString>() == QLatin1String("1"));
}

// A number loses its fraction (2.9 gives 2), but the text "2.9" gives 0, which the callers take as
// not set.
int whole(const Json &v) {
    if (v.is_number())
        return int(v.get<double>());
    return v.is_string() ? v.get<QString>().toInt() : 0;
}

// Throws on anything a stored document may not hold.
void check(const Json &ops) {
    if (!ops.is_array())
        throw RichTextError("rich text is not a list of operations");
    if (!ops.empty() && !ops.back().is_object())
        throw RichTextError("the last operation is not an object");
    // UTF-16 units of the text inserts, line breaks included; embedded objects add nothing.
    // Exactly kMaxDocumentChars still passes.
    qsizetype chars = 0;
    for (const Json &op : ops) {
        if (!op.is_object())
            throw RichTextError("an operation is not an object");
        for (auto it = op.begin(); it != op.end(); ++it)
            if (it.key() != "insert" && it.key() != "attributes")
                throw RichTextError("only insert operations are allowed (found \"" + it.key() + "\")");
        const Json &insert = member(op, "insert");
        if (insert.is_string())
            chars += insert.get<QString>().size();
        else if (!insert.is_object())
            throw RichTextError("an insert is neither text nor an embedded object");
        if (chars > NewsRichText::kMaxDocumentChars)
            throw RichTextError("the rich text is too long to show as a document");
        const Json &attrs = member(op, "attributes");
        if (attrs.is_null())
            continue;
        if (!attrs.is_object())
            throw RichTextError("attributes are not an object");
        // Only the names are checked. Values are judged where they are read: a font size of 200 is
        // ignored, an indent of 50 becomes 10.
        for (auto it = attrs.begin(); it != attrs.end(); ++it) {
            const QString key = QString::fromStdString(it.key());
            if (!insertKeys().contains(key) && !lineKeys().contains(key) && key != QLatin1String("embed"))
                throw RichTextError("unknown attribute \"" + it.key() + "\"");
        }
    }
}

QTextCharFormat charFormat(const Json &attrs) {
    QTextCharFormat f;
    if (!attrs.is_object())
        return f;
    if (truthy(member(attrs, "b")))
        f.setFontWeight(QFont::Bold);
    if (truthy(member(attrs, "i")))
        f.setFontItalic(true);
    if (truthy(member(attrs, "u")))
        f.setFontUnderline(true);
    if (truthy(member(attrs, "s")))
        f.setFontStrikeOut(true);
    // A link brings its own colour and underline. "color" is read further down, so an explicit
    // colour replaces the link's.
    const QString href = text(member(attrs, "a"));
    if (!href.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(href);
        f.setForeground(QColor(0x32, 0x79, 0xB6));
        f.setFontUnderline(true);
    }
    const Json &size = member(attrs, "font-size");
    if (!size.is_null()) {
        // Numbers and names share one text form: "large" gives 18, 14 and "14" both give 14, while
        // "14px" does not convert and gives 0. Anything outside 4 to 96, that 0 included, leaves
        // the size unset.
        const QString s = size.is_string() ? size.get<QString>() : QString::number(size.is_number() ? size.get<double>() : 0);
        double pt = s == QLatin1String("small") ? 10 : s == QLatin1String("large") ? 18 : s == QLatin1String("huge") ? 24 : s.toDouble();
        if (pt >= 4 && pt <= 96)
            f.setFontPointSize(pt);
    }
    const QString family = text(member(attrs, "font-family"));
    if (!family.isEmpty())
        f.setFontFamilies({family});
    const QColor color(text(member(attrs, "color")));
    if (color.isValid())
        f.setForeground(color);
    const QColor background(text(member(attrs, "background-color")));
    if (background.isValid())
        f.setBackground(background);
    return f;
}

// The line attributes applied to the block the line break ends.
void applyLineAttributes(QTextCursor &cursor, const Json &attrs, QTextList *&list, QString &listKind) {
    QTextBlockFormat bf = cursor.blockFormat();
    const int indent = whole(member(attrs, "indent"));
    if (indent > 0)
        bf.setIndent(qMin(indent, 10));
    const QString align = text(member(attrs, "alignment"));
    if (align == QLatin1String("center"))
        bf.setAlignment(Qt::AlignHCenter);
    else if (align == QLatin1String("right"))
        bf.setAlignment(Qt::AlignRight);
    else if (align == QLatin1String("justify"))
        bf.setAlignment(Qt::AlignJustify);
    const Json &checked = member(attrs, "checked");
    // Absent or null means no checkbox, while false means an unticked one, hence the test for null
    // and not for truth.
    if (!checked.is_null())
        bf.setMarker(truthy(checked) ? QTextBlockFormat::MarkerType::Checked : QTextBlockFormat::MarkerType::Unchecked);
    const int heading = whole(member(attrs, "heading"));
    if (heading >= 1 && heading <= 6)
        bf.setHeadingLevel(heading);
    cursor.setBlockFormat(bf);
    if (heading >= 1 && heading <= 6) {
        // The selection is made with a second cursor; on `cursor` itself, a following insertBlock
        // would replace the selected line.
        QTextCursor line(cursor.block());
        line.select(QTextCursor::BlockUnderCursor);
        QTextCharFormat hf;
        hf.setFontWeight(QFont::Bold);
        // Level 1 gives 20 points, level 6 gives 10. Merging overrides the text's own size and
        // weight but keeps the rest, such as colour.
        hf.setFontPointSize(22 - 2 * heading);
        line.mergeCharFormat(hf);
    }
    const QString block = text(member(attrs, "block"));
    if (block == QLatin1String("ul") || block == QLatin1String("ol")) {
        // A new list starts when none is running, when the kind changes between "ul" and "ol", or
        // when the running one is full, so the 501st item of a run opens a second list.
        if (list && listKind == block && list->count() < NewsRichText::kMaxListItems) {
            list->add(cursor.block());
        } else {
            QTextListFormat lf;
            lf.setStyle(block == QLatin1String("ul") ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal);
            list = cursor.createList(lf);
            listKind = block;
        }
        return;
    }
    list = nullptr;
    listKind.clear();
    if (block == QLatin1String("code") || block == QLatin1String("quote")) {
        QTextCursor line(cursor.block());
        line.select(QTextCursor::BlockUnderCursor);
        QTextCharFormat cf;
        if (block == QLatin1String("code"))
            cf.setFontFamilies({QStringLiteral("monospace")});
        else
            cf.setFontItalic(true);
        line.mergeCharFormat(cf);
    }
}

// The embed's kind, from the newer object form or the older "embed" attribute.
QString embedKind(const Json &insert, const Json &attrs) {
    if (insert.is_object())
        return text(member(insert, "_type"));
    return text(member(member(attrs, "embed"), "type"));
}

QString replaceAll(QString s, const QString &from, const QString &to) { return s.replace(from, to); }
} // namespace news_rich_text_detail

const char *NewsRichText::webAddressPattern() { return R"(https?://[^\s]+)"; }

// A quick test, not a proof: "[1] insert page 4" passes too. The functions that go on to parse
// therefore have a fallback for text that does not decode.
bool NewsRichText::isRichText(const QString &message) {
    return message.trimmed().startsWith(QLatin1Char('[')) && message.contains(QLatin1String("insert"));
}

QString NewsRichText::undoEscapes(const QString &text) {
    using news_rich_text_detail::replaceAll;
    QString s = replaceAll(text, QStringLiteral("\\\\"), QStringLiteral("\\"));
    s = replaceAll(s, QStringLiteral("\\\\n"), QStringLiteral("\\n"));
    s = replaceAll(s, QStringLiteral("\\'"), QStringLiteral("'"));
    return replaceAll(s, QStringLiteral("\\\""), QStringLiteral("\""));
}

QString NewsRichText::undoHtmlEntities(const QString &text) {
    QString s = text;
    // The order decides what doubly escaped text becomes: "&amp;lt;" turns into "&lt;" and then
    // "<", while "&amp;quot;" stays at "&quot;" because that step has already run.
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    return s;
}

QString NewsRichText::convertToSimpleRichTextFormat(const QString &content) {
    using news_rich_text_detail::kNewline;
    if (content.isEmpty())
        return QStringLiteral("[{\"insert\":\"\\n\"}]");
    Json ops = Json::array();
    const QStringList lines = content.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A blank line keeps only its break, and a blank last line adds nothing: "a\n\nb" gives
        // "a", break, break, "b", break, and "a\n" gives "a", break.
        const bool blank = lines[i].trimmed().isEmpty();
        if (!blank)
            ops.push_back(Json{{"insert", lines[i]}});
        if (!(i == lines.size() - 1 && blank))
            ops.push_back(Json{{"insert", kNewline}});
    }
    if (ops.empty() || ops.back()["insert"] != Json(kNewline))
        ops.push_back(Json{{"insert", kNewline}});
    // The stored form writes each line break as backslash-"n" and the typed text's own
    // backslashes and quotes as \u escapes, so both readers give the text back as typed.
    return encodeStored(ops);
}

QString NewsRichText::encodeStored(const Json &operations) {
    const QString json = encodeOperations(operations);
    QString out;
    out.reserve(json.size() + 16);
    for (qsizetype i = 0; i < json.size(); ++i) {
        const QChar c = json[i];
        if (c == QLatin1Char('\\') && i + 1 < json.size()) {
            const QChar next = json[i + 1];
            ++i;
            if (next == QLatin1Char('\\'))
                out += QStringLiteral("\\u005c");
            else if (next == QLatin1Char('"'))
                out += QStringLiteral("\\u0022");
            else if (next == QLatin1Char('n'))
                out += QStringLiteral("\\\\n");
            else
                out += c, out += next;
        } else if (c == QLatin1Char('&')) {
            // Left bare, a typed "&lt;" would be turned into "<" by readStoredOperations.
            out += QStringLiteral("\\u0026");
        } else if (c == QLatin1Char('\'')) {
            out += QStringLiteral("\\u0027");
        } else {
            out += c;
        }
    }
    return out;
}

// The text around an address keeps the operation's attributes, while the address gets only "a":
// bold "see X now", X being an address, becomes bold "see ", the link X and bold " now". Neither
// check nor undoHtmlEntities runs here, so embeds and unknown attributes are passed on as they
// are.
Json NewsRichText::convertToAutoLinkifiedJson(const QString &stored) {
    using namespace news_rich_text_detail;
    Json out = Json::array();
    try {
        const Json ops = parseJson(undoEscapes(stored).toUtf8());
        if (!ops.is_array())
            throw RichTextError("the decoded message is not a list");
        for (const Json &op : ops) {
            const Json &insert = member(op, "insert");
            if (!op.is_object() || !insert.is_string()) {
                out.push_back(op);
                continue;
            }
            const QString s = insert.get<QString>();
            auto it = webAddress().globalMatch(s);
            if (!it.hasNext()) {
                out.push_back(op);
                continue;
            }
            const Json &attrs = member(op, "attributes");
            auto piece = [&](const QString &p) {
                if (p.isEmpty())
                    return;
                Json o{{"insert", p}};
                if (op.contains("attributes"))
                    o["attributes"] = attrs;
                out.push_back(std::move(o));
            };
            qsizetype at = 0;
            while (it.hasNext()) {
                const auto m = it.next();
                piece(s.mid(at, m.capturedStart() - at));
                Json link{{"insert", m.captured()}};
                link["attributes"] = Json{{"a", m.captured()}};
                out.push_back(std::move(link));
                at = m.capturedEnd();
            }
            piece(s.mid(at));
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("convertToAutoLinkifiedJson: could not read the message: ") + QString::fromUtf8(e.what()));
        // What was collected so far is given up, so the caller never gets part of a message. A
        // stored `[]` gives the same empty array.
        return Json::array();
    }
    return out;
}

QString NewsRichText::extractContentFromMessage(const QString &message) {
    using namespace news_rich_text_detail;
    if (!isRichText(message))
        return message;
    try {
        const Json ops = parseJson(undoEscapes(message).toUtf8());
        if (!ops.is_array())
            return message;
        // Every line break as stored, blank lines included: the writer ends each line (a blank
        // one too) with one, so an edit saved unchanged keeps the paragraphs the feed shows.
        QString result;
        for (const Json &op : ops) {
            const Json &insert = member(op, "insert");
            if (insert.is_string())
                result += insert.get<QString>();
        }
        // Takes off the closing line break the writer adds, with any other white space at both
        // ends; breaks inside stay.
        return result.trimmed();
    } catch (const std::exception &) {
        return message;
    }
}

QString NewsRichText::restoredMessage(const QString &message) {
    if (!isRichText(message))
        return {};
    try {
        const Json ops = parseJson(undoEscapes(message).toUtf8());
        // One the feed cannot show as rich text is left to be written again from its words.
        news_rich_text_detail::check(ops);
        return encodeStored(ops);
    } catch (const std::exception &) {
        return {};
    }
}

void NewsRichText::finishOperations(Json &operations) {
    using news_rich_text_detail::member;
    if (!operations.is_array())
        operations = Json::array();
    // The whole insert is compared, so a last insert of "abc\n" still gets a line break after it.
    if (operations.empty() || member(operations.back(), "insert") != Json(news_rich_text_detail::kNewline))
        operations.push_back(Json{{"insert", news_rich_text_detail::kNewline}});
}

void NewsRichText::buildDocument(const Json &operations, QTextDocument &doc) {
    using namespace news_rich_text_detail;
    // Refusal comes before the document is cleared, so on RichTextError `doc` keeps its old
    // content. Afterwards each insert is known to be text or an object, which get<QString> below
    // relies on.
    check(operations);
    doc.clear();
    QTextCursor cursor(&doc);
    // One change for the whole text: a document that is laid out is laid out once, not per insert.
    cursor.beginEditBlock();
    QTextList *list = nullptr;
    QString listKind;
    const size_t count = operations.size();
    for (size_t n = 0; n < count; ++n) {
        const Json &op = operations[n];
        const Json &insert = member(op, "insert");
        const Json &attrs = member(op, "attributes");
        const QString kind = embedKind(insert, attrs);
        // An embed is shown as its kind in brackets, or "[embed]" without one. It ends no line and
        // leaves the running list alone.
        if (insert.is_object() || !kind.isEmpty()) {
            QTextCharFormat embed;
            embed.setForeground(QColor(0x75, 0x75, 0x75));
            cursor.insertText(QLatin1Char('[') + (kind.isEmpty() ? QStringLiteral("embed") : kind) + QLatin1Char(']'), embed);
            continue;
        }
        const QTextCharFormat fmt = charFormat(attrs);
        const QStringList parts = insert.get<QString>().split(QLatin1Char('\n'));
        for (qsizetype p = 0; p < parts.size(); ++p) {
            if (!parts[p].isEmpty())
                cursor.insertText(parts[p], fmt);
            // No break follows the last part, so the next operation continues on the same line,
            // perhaps in another format.
            if (p == parts.size() - 1)
                break;
            // A line break ends the current block: its line attributes apply to that block.
            applyLineAttributes(cursor, attrs, list, listKind);
            // The final break closes the last block without opening another. "Hi" and "\n" give
            // one block, which documentToOperations writes as the same two inserts; a further
            // block would add an empty line on each round trip.
            const bool lastBreak = n == count - 1 && p == parts.size() - 2 && parts.back().isEmpty();
            // Fresh formats keep the finished line's alignment, heading and list from passing to
            // the next one.
            if (!lastBreak)
                cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        }
    }
    cursor.endEditBlock();
}

// Writes an insert for each stretch of equal formatting, then a break for the block with its line
// attributes, where buildDocument looks for them. A QTextDocument has at least one block, so the
// result always ends with a lone break.
Json NewsRichText::documentToOperations(const QTextDocument &doc) {
    Json ops = Json::array();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid())
                continue;
            QString t = frag.text();
            // A soft break inside a block becomes a plain line break, which buildDocument makes
            // into a block end. The character standing for an inline object is removed, and a
            // stretch left empty gives no insert.
            t.replace(QChar::LineSeparator, QLatin1Char('\n'));
            t.remove(QChar::ObjectReplacementCharacter);
            if (t.isEmpty())
                continue;
            const QTextCharFormat f = frag.charFormat();
            Json attrs = Json::object();
            if (f.fontWeight() >= QFont::Bold)
                attrs["b"] = true;
            if (f.fontItalic())
                attrs["i"] = true;
            // charFormat underlines links by itself, so "u" is left out here; otherwise loading
            // and saving would add it to each link.
            if (f.isAnchor() && !f.anchorHref().isEmpty())
                attrs["a"] = f.anchorHref();
            else if (f.fontUnderline())
                attrs["u"] = true;
            if (f.fontStrikeOut())
                attrs["s"] = true;
            Json op{{"insert", t}};
            if (!attrs.empty())
                op["attributes"] = std::move(attrs);
            ops.push_back(std::move(op));
        }
        Json line = Json::object();
        const QTextBlockFormat bf = block.blockFormat();
        if (bf.indent() > 0)
            line["indent"] = bf.indent();
        if (bf.alignment() & Qt::AlignHCenter)
            line["alignment"] = "center";
        else if (bf.alignment() & Qt::AlignRight)
            line["alignment"] = "right";
        else if (bf.alignment() & Qt::AlignJustify)
            line["alignment"] = "justify";
        if (bf.headingLevel() > 0)
            line["heading"] = bf.headingLevel();
        if (QTextList *l = block.textList())
            line["block"] = l->format().style() == QTextListFormat::ListDecimal ? "ol" : "ul";
        Json op{{"insert", news_rich_text_detail::kNewline}};
        if (!line.empty())
            op["attributes"] = std::move(line);
        ops.push_back(std::move(op));
    }
    return ops;
}

QString NewsRichText::encodeOperations(const Json &operations) { return dumpJsonText(operations); }

Json NewsRichText::readStoredOperations(const QString &stored) {
    Console::line(QStringLiteral("createRichTextControllerFromJsonString: ") + stored.left(500));
    // Entities go first: a backslash and "&quot;" become a backslash and a quote, which
    // undoEscapes reduces to the quote. In the other order the backslash would remain.
    const QString unescaped = undoEscapes(undoHtmlEntities(stored));
    Console::line(QStringLiteral("createRichTextControllerFromJsonString (unescaped): ") + unescaped.left(500));
    Json ops = parseJson(unescaped.toUtf8());
    if (!ops.is_array())
        throw RichTextError("rich text is not a list of operations");
    // Tested before finishOperations appends a line break, after which the bad element would no
    // longer be the last.
    if (!ops.empty() && !ops.back().is_object())
        throw RichTextError("the last operation is not an object");
    finishOperations(ops);
    news_rich_text_detail::check(ops);
    return ops;
}

std::unique_ptr<QTextDocument> NewsRichText::createRichTextControllerFromJsonString(const QString &stored) {
    const Json ops = readStoredOperations(stored);
    auto doc = std::make_unique<QTextDocument>();
    buildDocument(ops, *doc);
    return doc;
}

// Something must follow the scheme: "mailto:" alone or an "https:" without a host is refused, as
// is any other scheme.
bool NewsRichText::isOpenableLink(const QUrl &url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// Addresses are searched in the raw text and each stretch is escaped as it is added, so the
// escapes themselves are never matched as part of an address.
QString NewsRichText::plainTextToLinkedHtml(const QString &text) {
    static const QRegularExpression re(
        QStringLiteral(R"((https?://[^\s<>"]+|www\.[^\s<>"]+)|([A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)+))"));
    QString html;
    qsizetype at = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        QString found = m.captured();
        while (found.endsWith(QLatin1Char('.')))
            found.chop(1);
        if (found.isEmpty())
            continue;
        html += text.mid(at, m.capturedStart() - at).toHtmlEscaped();
        QString href, shown;
        if (!m.captured(1).isEmpty()) {
            href = found.startsWith(QLatin1String("www.")) ? QStringLiteral("https://") + found : found;
            shown = found;
            shown.remove(QRegularExpression(QStringLiteral("^https?://")));
        } else {
            href = QStringLiteral("mailto:") + found;
            shown = found;
        }
        html += QStringLiteral("<a href=\"") + href.toHtmlEscaped() + QStringLiteral("\">") + shown.toHtmlEscaped() +
                QStringLiteral("</a>");
        // Advances by the shortened length: a ten-character match at 4 that ends in one full stop
        // gives 4 + 9 = 13, so the stop at 13 is output as ordinary text.
        at = m.capturedStart() + found.size();
    }
    html += text.mid(at).toHtmlEscaped();
    // Done after escaping, which would otherwise turn the tags into visible text. Addresses hold
    // no white space, so no break falls inside a link.
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return html;
}
