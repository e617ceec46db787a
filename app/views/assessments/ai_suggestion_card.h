#pragma once
// The AI marker's pieces on the marking screen: the confidence ring, the preview of the text the
// marker read (editable, each edit a correction), and one suggestion card per section with a
// suggested mark (accept, adjust, keyboard: Space accepts, Enter adjusts, Tab/Shift+Tab move on).
#include <QColor>
#include <QFrame>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/assessments/assessment_section.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace AiSuggestionText {
// "No reasoning supplied." for none or blank; else the first line trimmed, cut at 120 plus "…".
QString oneLineSummary(const QString &reasoning);
// "No extracted text yet." for none or blank; else one line, trimmed, cut at 80 plus "…".
QString preview(const QString &text);
// "high" 0.95, "medium" 0.78, "low" 0.55, any case; else none.
std::optional<double> confidenceAsFraction(const QString &confidence);
QColor colourFor(std::optional<double> value, const QString &label);
// "7" for 7.0, "7.5", "—" without a mark.
QString markText(std::optional<double> mark);
} // namespace AiSuggestionText

class ConfidenceRing : public QWidget {
    Q_OBJECT
public:
    ConfidenceRing(std::optional<double> value, const QString &label, int size = 88, QWidget *parent = nullptr);
    double progress() const;
    QColor colour() const { return AiSuggestionText::colourFor(m_value, m_label); }
    QString percentText() const;
    bool percentShown() const { return m_hovering || m_pressed; }

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    std::optional<double> m_value;
    QString m_label;
    bool m_hovering = false;
    bool m_pressed = false;
};

class ExtractedTextPreview : public QWidget {
    Q_OBJECT
public:
    ExtractedTextPreview(const QString &text, std::function<void(const QString &)> onChanged, QWidget *parent = nullptr);
    QString lineText() const;
    bool isExpanded() const { return m_expanded; }
    void toggle();
    void setExpanded(bool expanded);
    // Told each time the read text is opened or closed.
    void setOnExpandedChanged(std::function<void(bool)> f) { m_onExpandedChanged = std::move(f); }
    QPlainTextEdit *field() const { return m_field; }
    // Said with the section it belongs to: each card of the panel has one.
    void setSectionName(const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showLine(); // the line's text, shortened to the button's width
    std::function<void(const QString &)> m_onChanged;
    std::function<void(bool)> m_onExpandedChanged;
    QString m_text;
    bool m_expanded = false;
    QToolButton *m_row = nullptr;
    QPlainTextEdit *m_field = nullptr;
    QLabel *m_note = nullptr;
};

struct AISuggestionActions {
    std::function<void()> onAccept;
    std::function<void()> onAdjust;
    // The Adjust button: the section's mark field takes the keyboard (onAdjust when none is given).
    std::function<void()> onGoToMark;
    std::function<void(const QString &)> onExtractedTextChanged;
    // Tab and Shift+Tab on the card: true when the highlight moved on; none for a section without id.
    std::function<bool()> onNext;
    std::function<bool()> onPrevious;
    // The reasoning or the read text opened (true) or closed on the card.
    std::function<void(bool)> onReasoningExpanded;
    std::function<void(bool)> onExtractedTextExpanded;
};

// What a card shows opened as it is built: the panel builds its cards anew at each highlight,
// accept and reply, and a card keeps what the teacher had opened on it.
struct AISuggestionOpen {
    bool reasoning = false;
    bool extractedText = false;
};

class AISuggestionCard : public QFrame {
    Q_OBJECT
public:
    AISuggestionCard(const AssessmentSection &section, bool isAccepted, bool isFocused, AISuggestionActions actions,
                     AISuggestionOpen open = {}, QWidget *parent = nullptr);
    QPushButton *acceptButton() const { return m_accept; }
    QPushButton *adjustButton() const { return m_adjust; }
    ExtractedTextPreview *preview() const { return m_preview; }
    ConfidenceRing *ring() const { return m_ring; }
    QString reasoningText() const;
    void toggleReasoning();
    void handleAccept();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool event(QEvent *e) override; // Tab and Shift+Tab move the highlight, not keyboard focus

private:
    void showReasoning();

    AssessmentSection m_section;
    bool m_accepted;
    AISuggestionActions m_actions;
    bool m_expanded = false;
    QLabel *m_reasoning = nullptr;
    QPushButton *m_reasoningToggle = nullptr; // holds m_reasoning
    QPushButton *m_accept = nullptr;
    QPushButton *m_adjust = nullptr;
    ExtractedTextPreview *m_preview = nullptr;
    ConfidenceRing *m_ring = nullptr;
};
