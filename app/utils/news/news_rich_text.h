#pragma once
// The stored form of rich text (a JSON array of insert operations, with one level of backslash
// escaping undone on reading) and its conversions: editor text -> stored text, stored text ->
// operations with web addresses as links, stored text -> editor text, and operations <->
// QTextDocument. Pure functions; nothing here draws.
#include <QString>
#include <QUrl>
#include <memory>
#include <stdexcept>

#include "core/json.h"

class QTextDocument;

class RichTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace NewsRichText {
// Texts beyond this many characters are not built into a document (RichTextError).
constexpr qsizetype kMaxDocumentChars = 200000;
// The most items one list of a built document holds. Qt takes longer for each item added to a
// list the longer it is (twenty thousand bullets took ten seconds, the longest text allowed many
// minutes, with the window frozen), so longer runs of list lines become consecutive lists; an
// ordered one counts from 1 again after each. The operations read back unchanged.
constexpr int kMaxListItems = 500;

// Rich text: trimmed, starts with "[" and the text holds "insert" anywhere.
bool isRichText(const QString &message);
// The four replacements of the escape layer, in order.
QString undoEscapes(const QString &text);
// "&quot;", "&amp;", "&lt;", "&gt;" replaced, in this order.
QString undoHtmlEntities(const QString &text);

// Editor text (already trimmed) -> stored text (encodeStored): one insert per non-blank line and
// one line-break insert per line; empty content is [{"insert":"\n"}].
QString convertToSimpleRichTextFormat(const QString &content);
// Stored text -> operations, each web address of a text insert cut out as an insert with
// {"a": address}. Any failure: a console line and an empty array.
Json convertToAutoLinkifiedJson(const QString &stored);
// Stored text -> the editor's plain text (attributes and embeds dropped, every line break kept);
// the raw message when it does not decode; plain messages unchanged.
QString extractContentFromMessage(const QString &message);
// A rich-text message written again in the stored form (encodeStored) with everything it holds;
// empty when it is not rich text, does not decode or could not be shown as a document.
QString restoredMessage(const QString &message);
// Ends the operations with a lone line-break insert when they do not already.
void finishOperations(Json &operations);

// Checks operations and builds them into `doc` (cleared first). Only inserts (text or an
// embedded object) and the listed attribute keys are accepted; anything else, a last element
// that is not an object or a text over kMaxDocumentChars throws RichTextError.
void buildDocument(const Json &operations, QTextDocument &doc);
// The document as operations: text inserts with "b", "i", "u", "s" and "a" where set, and one
// line-break insert per block (with "indent", "alignment", "block" when set).
Json documentToOperations(const QTextDocument &doc);
// Operations as stored text (compact JSON).
QString encodeOperations(const Json &operations);
// Operations as the stored form notes and articles are written in: compact JSON in which quotes,
// backslashes, "&" and "'" are written as \u escapes and every line-break escape doubles its
// backslash, so the readers (escape layer undone) give back exactly the same operations.
QString encodeStored(const Json &operations);

// Stored rich text (HTML entities and the escape layer undone) -> its operations, checked as a
// document would take them and ended with a line break. Throws as createRichTextControllerFromJsonString.
Json readStoredOperations(const QString &stored);
// Stored rich text (HTML entities and the escape layer undone) -> a document for editing.
// Throws on text that does not decode, is not an array, or holds operations the document
// refuses; `[]` gives one empty line.
std::unique_ptr<QTextDocument> createRichTextControllerFromJsonString(const QString &stored);

// Web addresses as the feed reader finds them: "http(s)://" and everything up to white space.
const char *webAddressPattern();

// Only http, https and mailto addresses are opened from article content and links.
bool isOpenableLink(const QUrl &url);
} // namespace NewsRichText

namespace NewsRichText {
// Plain text as HTML with web and e-mail addresses as links: web addresses shown without their
// "http://"/"https://" prefix, a full stop at an address's end left outside it.
QString plainTextToLinkedHtml(const QString &text);
} // namespace NewsRichText
