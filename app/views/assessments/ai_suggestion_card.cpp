/*
 * Shows one section's AI suggestion on the marking screen and turns clicks and keys on it into the
 * callbacks its owner passed in. The text helpers make display strings and colours from raw
 * values, the ring paints the confidence, the preview opens and shortens the extracted text, and
 * the card puts these together from its own copy of the section. The card never marks anything
 * itself: accepting, adjusting and moving on go out through AISuggestionActions, where any
 * callback may be unset. Only the open or closed state of the reasoning and the extracted text
 * changes within a card, and each toggle is reported so that a card built anew can start the same
 * way.
 */
#include "views/assessments/ai_suggestion_card.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "utils/formatters.h"
#include "views/assessments/assessment_ui.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/keyboard_keeper.h"

QString AiSuggestionText::oneLineSummary(const QString &reasoning) {
    if (reasoning.trimmed().isEmpty())
        return QStringLiteral("No reasoning supplied.");
    const QString first = reasoning.section(QLatin1Char('\n'), 0, 0).trimmed();
    // The length is counted after trimming, in QString's UTF-16 units: a line of 120 passes
    // unchanged, one of 121 is cut and gains the ellipsis.
    return first.size() > 120 ? Formatters::leftWhole(first, 120) + QStringLiteral("…") : first;
}

QString AiSuggestionText::preview(const QString &text) {
    if (text.trimmed().isEmpty())
        return QStringLiteral("No extracted text yet.");
    // Line breaks become spaces before the trim, so those at either end vanish with it:
    // "\nName\nAge\n" gives "Name Age".
    QString one = text;
    one.replace(QLatin1Char('\n'), QLatin1Char(' '));
    one = one.trimmed();
    return one.size() > 80 ? Formatters::leftWhole(one, 80) + QStringLiteral("…") : one;
}

std::optional<double> AiSuggestionText::confidenceAsFraction(const QString &confidence) {
    // The whole word must match once lowered, so "High" counts but "very high" gives none. The
    // fractions fall into the bands of colourFor (0.95 green, 0.78 amber, 0.55 red), so the ring
    // gets the same colour from the label as from the number.
    const QString c = confidence.toLower();
    if (c == QLatin1String("high"))
        return 0.95;
    if (c == QLatin1String("medium"))
        return 0.78;
    if (c == QLatin1String("low"))
        return 0.55;
    return std::nullopt;
}

// The label goes before the value: 0.95 with the label "low" is red. The number decides only when
// the label is none of the three words, and with neither to go by the colour is grey.
QColor AiSuggestionText::colourFor(std::optional<double> value, const QString &label) {
    if (!value && label.isEmpty())
        return AssessmentUi::kGrey;
    const QString l = label.toLower();
    if (l == QLatin1String("high"))
        return AssessmentUi::kGreen;
    if (l == QLatin1String("medium"))
        return AssessmentUi::kAmber;
    if (l == QLatin1String("low"))
        return QColor(0xA5, 0x1A, 0x10);
    if (!value)
        return AssessmentUi::kGrey;
    // Each band includes its lower bound: 0.9 is green, 0.89 and 0.7 are amber, 0.69 is red.
    if (*value >= 0.9)
        return AssessmentUi::kGreen;
    if (*value >= 0.7)
        return AssessmentUi::kAmber;
    return QColor(0xA5, 0x1A, 0x10);
}

QString AiSuggestionText::markText(std::optional<double> mark) {
    if (!mark)
        return QStringLiteral("—");
    // Only a mark with a fraction gets a decimal, and just one: 7 reads "7", 7.5 reads "7.5" and
    // 6.96 is rounded to "7.0".
    if (std::floor(*mark) != *mark)
        return QString::number(*mark, 'f', 1);
    return QString::number(qint64(*mark));
}

ConfidenceRing::ConfidenceRing(std::optional<double> value, const QString &label, int size, QWidget *parent)
    : QWidget(parent), m_value(value), m_label(label) {
    setFixedSize(size, size);
    // Name and tooltip are set once, as no method changes the value later; 0.78 is said as "AI
    // confidence 78 percent".
    setAccessibleName(value ? QStringLiteral("AI confidence %1 percent").arg(qRound(*value * 100)) : QStringLiteral("No AI confidence yet"));
    setToolTip(percentText());
}

// Without a value the arc counts as 0 and isn't drawn; percentText still tells the two apart, with
// a dash for none and "0%" for zero.
double ConfidenceRing::progress() const { return std::clamp(m_value.value_or(0.0), 0.0, 1.0); }

QString ConfidenceRing::percentText() const {
    return m_value ? QString::number(qRound(*m_value * 100)) + QStringLiteral("%") : QStringLiteral("—");
}

void ConfidenceRing::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int stroke = 8;
    // The pen is centred on the circle's line, so half its width lies outside: at 88 px the radius
    // is (88 - 8) / 2 = 40, and the stroke's outer edge at 44 just touches the widget's edge. A
    // radius of 44 would have the ring clipped.
    const qreal radius = (std::min(width(), height()) - stroke) / 2.0;
    const QRectF box(width() / 2.0 - radius, height() / 2.0 - radius, radius * 2, radius * 2);
    p.setPen(QPen(QColor(0xF2, 0xF2, 0xF2), stroke, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(box);
    if (progress() > 0) {
        p.setPen(QPen(colour(), stroke, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // arc thus starts at twelve (90 * 16), and the minus sign runs it clockwise: 0.55 sweeps
        // 198 degrees.
        p.drawArc(box, 90 * 16, -int(progress() * 360 * 16));
    }
    if (percentShown()) {
        p.setPen(AssessmentUi::kDarkPurple);
        QFont f = font();
        f.setPixelSize(13);
        p.setFont(f);
        p.drawText(rect(), Qt::AlignCenter, percentText());
    }
}

// This and the three handlers below only set a flag and ask for a repaint; paintEvent reads both
// flags through percentShown, so either one alone shows the figure.
void ConfidenceRing::enterEvent(QEnterEvent *) {
    m_hovering = true;
    update();
}
void ConfidenceRing::leaveEvent(QEvent *) {
    m_hovering = false;
    update();
}
// The base class isn't called, so the press stays accepted: it doesn't go on to the card, and the
// release that clears the flag comes back to this ring.
void ConfidenceRing::mousePressEvent(QMouseEvent *) {
    m_pressed = true;
    update();
}
void ConfidenceRing::mouseReleaseEvent(QMouseEvent *) {
    m_pressed = false;
    update();
}

ExtractedTextPreview::ExtractedTextPreview(const QString &text, std::function<void(const QString &)> onChanged, QWidget *parent)
    : QWidget(parent), m_onChanged(std::move(onChanged)), m_text(text) {
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_row = new QToolButton(this);
    m_row->setObjectName(QStringLiteral("ai_extracted_line"));
    m_row->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_row->setAutoRaise(true);
    m_row->setAccessibleName(QStringLiteral("View what the AI read for this section"));
    m_row->setIcon(MaterialIcons::icon(MaterialIcons::byName(QStringLiteral("text_snippet")), AssessmentUi::kPurple, 16));
    // The line takes the card's width and is shortened to it: at its full length it widened the
    // card past the AI panel, which then scrolled sideways with the reasoning cut at its edge.
    m_row->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The button's width is the layout's to give, so the text can be fitted only once a resize
    // arrives; the filter catches each one.
    m_row->installEventFilter(this);
    connect(m_row, &QToolButton::clicked, this, &ExtractedTextPreview::toggle);
    col->addWidget(m_row);
    m_field = new QPlainTextEdit(this);
    m_field->setObjectName(QStringLiteral("ai_extracted_text"));
    m_field->setPlainText(text);
    m_field->setPlaceholderText(QStringLiteral("No OCR text available"));
    m_field->setAccessibleName(QStringLiteral("Extracted text"));
    // Tab leaves the field instead of typing a tab character, which keeps the card's buttons
    // within the keyboard's reach.
    m_field->setTabChangesFocus(true);
    m_field->setStyleSheet(QStringLiteral("QPlainTextEdit{background:#F2F2F2;border:none;}QPlainTextEdit:focus{border:1.5px solid #6C4BD0;}"));
    // Four lines of text and 12 px around them; longer text scrolls inside the field.
    m_field->setFixedHeight(m_field->fontMetrics().lineSpacing() * 4 + 12);
    m_field->hide();
    // Connected after the field was filled, so the first text isn't reported as an edit. Each
    // later change reports the whole text, not the difference.
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        if (m_onChanged)
            m_onChanged(m_field->toPlainText());
    });
    col->addWidget(m_field);
    m_note = new QLabel(QStringLiteral("Edits become training data — thanks!"), this);
    m_note->setStyleSheet(QStringLiteral("color:grey;font-size:11px;"));
    m_note->hide();
    col->addWidget(m_note);
    showLine();
}

void ExtractedTextPreview::setSectionName(const QString &name) {
    m_row->setAccessibleName(QStringLiteral("View what the AI read for ") + name);
    m_field->setAccessibleName(QStringLiteral("Extracted text for ") + name);
}

// By the time the resize event arrives, width() already gives the new width. The event is passed
// on, so the button still handles it; and as the button ignores its text's width in the layout, a
// new text doesn't set off another change of width.
bool ExtractedTextPreview::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_row && event->type() == QEvent::Resize)
        showLine();
    return QWidget::eventFilter(watched, event);
}

// Fits the line to the button. What the button needs besides its text is its size hint less the
// present text's width: with a hint of 150 and a text of 120 that is 30, so a button 300 wide
// leaves 270 for the new text. Must run after each change of text, state or width.
void ExtractedTextPreview::showLine() {
    const QString text = lineText();
    // The button's own room around its text: icon, spacing and margins.
    const int room = m_row->width() - (m_row->sizeHint().width() - m_row->fontMetrics().horizontalAdvance(m_row->text()));
    // A button narrower than its icon and margins gives a negative room, which is taken as 0.
    const QString shown = m_row->fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, room));
    if (m_row->text() != shown)
        m_row->setText(shown);
    // The tooltip holds the full line only while the button shows it shortened; otherwise an empty
    // one clears what an earlier width had set.
    KitText::setPlainToolTip(m_row, shown == text ? QString() : text);
}

QString ExtractedTextPreview::lineText() const {
    return m_expanded ? QStringLiteral("Hide extracted text") : AiSuggestionText::preview(m_text);
}

void ExtractedTextPreview::toggle() {
    // The change is made first and reported after; setExpanded itself reports nothing, so the card
    // can restore an open text while it is built without that passing for the teacher's click.
    setExpanded(!m_expanded);
    if (m_onExpandedChanged)
        m_onExpandedChanged(m_expanded);
}

void ExtractedTextPreview::setExpanded(bool expanded) {
    m_expanded = expanded;
    m_field->setVisible(m_expanded);
    m_note->setVisible(m_expanded);
    showLine();
}

// Builds the card for one fixed state: nothing here changes the accepted or focused look
// afterwards, so a new state needs a new card. `open` carries over what was open on the one
// before.
AISuggestionCard::AISuggestionCard(const AssessmentSection &section, bool isAccepted, bool isFocused, AISuggestionActions actions,
                                   AISuggestionOpen open, QWidget *parent)
    : QFrame(parent), m_section(section), m_accepted(isAccepted), m_actions(std::move(actions)), m_expanded(open.reasoning) {
    const QString total = section.totalMarks ? QString::number(*section.totalMarks) : QStringLiteral("?");
    const QString mark = AiSuggestionText::markText(section.aiSuggestedMark);
    // The cards' controls are said with their section: moving by Tab a screen reader heard
    // "Accept AI suggestion" and "Adjust" alike on every card, not which section they would mark.
    const QString said = section.sectionName.isEmpty() ? QStringLiteral("section") : section.sectionName;
    // A section without an id gets -1, here and as the keyboard key below, so several such cards
    // share both.
    setObjectName(QStringLiteral("ai_suggestion_") + QString::number(section.id.value_or(-1)));
    setFocusPolicy(Qt::StrongFocus);
    // The arguments are filled in together, so a section name that contains "%2" is said as
    // written and not taken for a place to fill.
    setAccessibleName(QStringLiteral("AI suggestion for %1 — %2 out of %3, confidence %4")
                          .arg(said, mark, total,
                               section.aiConfidence.isEmpty() ? QStringLiteral("unknown") : section.aiConfidence));
    setStyleSheet(isFocused ? QStringLiteral("AISuggestionCard{background:white;border:2px solid #6C4BD0;border-radius:14px;}")
                            : QStringLiteral("AISuggestionCard{background:white;border:1px solid rgba(108,75,208,40);border-radius:14px;}"));
    auto *col = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *ringBox = new QWidget(this);
    ringBox->setFixedSize(88, 88);
    m_ring = new ConfidenceRing(AiSuggestionText::confidenceAsFraction(section.aiConfidence), section.aiConfidence, 88, ringBox);
    auto *markLabel = new QLabel(QStringLiteral("<b style='font-size:36px;color:#3F2A8A'>%1</b><br>/ %2").arg(mark.toHtmlEscaped(), total),
                                 ringBox);
    markLabel->setObjectName(QStringLiteral("aiMark"));
    markLabel->setAlignment(Qt::AlignCenter);
    markLabel->setGeometry(0, 0, 88, 88);
    // The label lies over the whole ring; without this it would take the hover and the press that
    // make the ring show its percentage.
    markLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    top->addWidget(ringBox);
    auto *right = new QVBoxLayout;
    auto *head = new QHBoxLayout;
    auto *name = new QLabel(section.sectionName.isEmpty() ? QStringLiteral("Section") : section.sectionName, this);
    name->setObjectName(QStringLiteral("aiSectionName"));
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("font-weight:bold;"));
    // A long section name wraps: on one line it made the card wider than the AI panel, which then
    // scrolled sideways with the name and the reasoning cut at its edge.
    name->setWordWrap(true);
    head->addWidget(name, 1);
    if (isAccepted)
        head->addWidget(AssessmentUi::chip(QStringLiteral("✓ AI accepted"), AssessmentUi::kGreen, Qt::white, this));
    right->addLayout(head);
    // The reasoning opens in full and closes again from the keyboard too: a flat button holding
    // its wrapped text, said as shown.
    m_reasoningToggle = new QPushButton(this);
    m_reasoningToggle->setObjectName(QStringLiteral("aiReasoningToggle"));
    m_reasoningToggle->setFlat(true);
    m_reasoningToggle->setCursor(Qt::PointingHandCursor);
    m_reasoningToggle->setStyleSheet(QStringLiteral("QPushButton{border:none;padding:0;text-align:left;}"
                                                    "QPushButton:focus{border:1px solid #6C4BD0;border-radius:4px;}"));
    // As high as its wrapped text at the card's width (a button is one line high by itself).
    QSizePolicy grows(QSizePolicy::Preferred, QSizePolicy::Preferred);
    grows.setHeightForWidth(true);
    m_reasoningToggle->setSizePolicy(grows);
    auto *reasoningBox = new QVBoxLayout(m_reasoningToggle);
    reasoningBox->setContentsMargins(2, 2, 2, 2);
    m_reasoning = new QLabel(m_reasoningToggle);
    m_reasoning->setObjectName(QStringLiteral("aiReasoning"));
    m_reasoning->setTextFormat(Qt::PlainText);
    m_reasoning->setWordWrap(true);
    // Clicks on the text must reach the button beneath, which does the toggling.
    m_reasoning->setAttribute(Qt::WA_TransparentForMouseEvents);
    reasoningBox->addWidget(m_reasoning);
    connect(m_reasoningToggle, &QPushButton::clicked, this, &AISuggestionCard::toggleReasoning);
    right->addWidget(m_reasoningToggle);
    top->addLayout(right, 1);
    col->addLayout(top);
    // Read from m_actions, since the `actions` parameter was moved from in the initialiser list
    // and may be empty by now.
    m_preview = new ExtractedTextPreview(section.aiExtractedText, m_actions.onExtractedTextChanged, this);
    m_preview->setSectionName(said);
    m_preview->setExpanded(open.extractedText);
    m_preview->setOnExpandedChanged(m_actions.onExtractedTextExpanded);
    col->addWidget(m_preview);
    auto *buttons = new QHBoxLayout;
    m_accept = new QPushButton(MaterialIcons::icon(MaterialIcons::check, Qt::white, 16),
                               isAccepted ? QStringLiteral("Accepted") : QStringLiteral("Accept"), this);
    m_accept->setObjectName(QStringLiteral("ai_accept_button"));
    m_accept->setAccessibleName(isAccepted ? QStringLiteral("AI suggestion for %1 already accepted").arg(said)
                                           : QStringLiteral("Accept AI suggestion for %1").arg(said));
    // Disabling stops only the button; Space on the card calls handleAccept directly, which is why
    // that checks m_accepted as well.
    m_accept->setEnabled(!isAccepted);
    m_accept->setStyleSheet(QStringLiteral("QPushButton{background:#6C4BD0;color:white;padding:6px 12px;}QPushButton:disabled{background:#BDBDBD;}"));
    connect(m_accept, &QPushButton::clicked, this, &AISuggestionCard::handleAccept);
    m_adjust = new QPushButton(QStringLiteral("Adjust"), this);
    m_adjust->setObjectName(QStringLiteral("ai_adjust_button"));
    m_adjust->setAccessibleName(QStringLiteral("Adjust the mark for %1").arg(said));
    m_adjust->setFlat(true);
    connect(m_adjust, &QPushButton::clicked, this, [this] {
        // A local copy is called, so the function outlives the card if the call leads the panel to
        // build its cards anew.
        const std::function<void()> go = m_actions.onGoToMark ? m_actions.onGoToMark : m_actions.onAdjust;
        if (go)
            go();
    });
    // Each card's controls are told apart from the other cards' by their section, so the keyboard
    // finds its own control again when the cards are built anew.
    const int key = section.id.value_or(-1);
    // The preview's line button is looked up by the object name its constructor sets, hence the
    // null check; a renamed button would silently lose its key.
    for (QWidget *w : {static_cast<QWidget *>(m_accept), static_cast<QWidget *>(m_adjust), m_preview->findChild<QWidget *>(QStringLiteral("ai_extracted_line")),
                       static_cast<QWidget *>(m_preview->field())})
        if (w)
            w->setProperty(KeyboardKeeper::kKey, key);
    buttons->addWidget(m_accept);
    buttons->addWidget(m_adjust);
    buttons->addStretch(1);
    col->addLayout(buttons);
    showReasoning();
}

// The button has no text of its own, as the label inside draws it, so a screen reader needs the
// text as the accessible name. The description tells what the next press does, not what is shown
// now.
void AISuggestionCard::showReasoning() {
    const QString text = reasoningText();
    m_reasoning->setText(text);
    m_reasoningToggle->setAccessibleName(text);
    m_reasoningToggle->setAccessibleDescription(m_expanded ? QStringLiteral("Shows the reasoning's first line")
                                                           : QStringLiteral("Shows the whole reasoning"));
}

// With "Good.\nUnits missing" the closed card gives "Good." and the open one both lines.
QString AISuggestionCard::reasoningText() const {
    if (!m_expanded)
        return AiSuggestionText::oneLineSummary(m_section.aiReasoning);
    return m_section.aiReasoning.isEmpty() ? QStringLiteral("No reasoning supplied.") : m_section.aiReasoning;
}

void AISuggestionCard::toggleReasoning() {
    m_expanded = !m_expanded;
    showReasoning();
    if (m_actions.onReasoningExpanded)
        m_actions.onReasoningExpanded(m_expanded);
}

// Reached from the button and from Space. A section already accepted does nothing, one without a
// suggested mark has nothing to accept and goes to onAdjust, and the rest go to onAccept.
// m_accepted isn't set here; the accepted look comes with the next card.
void AISuggestionCard::handleAccept() {
    if (m_accepted)
        return;
    if (!m_section.aiSuggestedMark) {
        if (m_actions.onAdjust)
            m_actions.onAdjust();
        return;
    }
    if (m_actions.onAccept)
        m_actions.onAccept();
}

void AISuggestionCard::keyPressEvent(QKeyEvent *e) {
    // A key held down acts once: its repeats neither accept again nor run through the sections.
    if (e->isAutoRepeat()) {
        QFrame::keyPressEvent(e);
        return;
    }
    switch (e->key()) {
    case Qt::Key_Space:
        handleAccept();
        return;
    case Qt::Key_Return:
        if (m_actions.onAdjust)
            m_actions.onAdjust();
        return;
    case Qt::Key_Backtab:
    case Qt::Key_Tab: {
        // Past the first or last section (or on a section without id) the keyboard goes on as
        // everywhere else, into the card's own controls and out of the panel: it was held on the
        // card, and the read text, reasoning and buttons of the last card were out of its reach.
        const bool back = e->key() == Qt::Key_Backtab || (e->modifiers() & Qt::ShiftModifier);
        const std::function<bool()> step = back ? m_actions.onPrevious : m_actions.onNext;
        // A step that returns true has moved the highlight, which may have replaced this card, so
        // the card's own focus is touched only when there is no step or it returned false.
        if (!(step && step()))
            focusNextPrevChild(!back);
        return;
    }
    default:
        QFrame::keyPressEvent(e);
    }
}

// QWidget::event spends Tab and Shift+Tab on moving the focus before keyPressEvent would see them,
// so they are taken out here. Returning true ends their handling, so the parent doesn't act on
// them too.
bool AISuggestionCard::event(QEvent *e) {
    if (e->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(e);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QFrame::event(e);
}
