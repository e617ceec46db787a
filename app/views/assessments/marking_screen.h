#pragma once
// "/assessments/:assessmentId/mark/:learnerId": one learner's script beside the marking panel
// (one mark field per section, overall comments, the running total), saved as marks plus the
// shown document uploaded as the marked script; previous and next step through the learners.
// Marks outside 0..the section's maximum, or that are not numbers, are refused under their
// field and nothing is sent while one is refused.
#include <QByteArray>
#include <QColor>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "widgets/utils/keyboard_keeper.h"

class AssessmentController;
class KPdfPage;
class LoadFailedView;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

class MarkingScreen : public QWidget {
    Q_OBJECT
public:
    MarkingScreen(int assessmentId, int learnerId, QWidget *parent = nullptr);

    // A script past this (the largest file a bulk upload takes) is not read into memory.
    static constexpr qint64 kMaxScriptBytes = 104857600;

    // "7.0", "7.5", "0.0"; empty without a mark.
    static QString canonicalMark(std::optional<double> mark);
    // The typed text as a number ("." decimals, sign and exponent allowed); none when not a number.
    static std::optional<double> parseMark(const QString &text);
    // Why the typed text is refused for a section worth `total` marks; empty when it is taken.
    static QString markError(const QString &text, std::optional<int> total);

    // "loading", "failed" (the script could not be read: Retry), "no script", "no upload" or "marking".
    QString bodyState() const;
    QLineEdit *markField(int sectionId) const;
    QString markErrorText(int sectionId) const;
    QString totalText() const;
    QPlainTextEdit *commentsField() const { return m_comments; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *previousButton() const { return m_prev; }
    QPushButton *nextButton() const { return m_next; }
    KPdfPage *viewer() const { return m_viewer; }
    bool isTeacherMode() const { return m_teacherMode; }
    QColor penColour() const { return m_teacherMode ? QColor(Qt::red) : QColor(Qt::green); }
    void setTeacherMode(bool teacher);
    // A corrected extracted text of a section: from then on saves send the corrections.
    void setCorrectedText(int sectionId, const QString &text);
    // The document shown, as loaded (empty while none is).
    QByteArray shownDocument() const { return m_document; }

    QCoro::Task<> saveMarksAndAnnotations();
    QCoro::Task<> stepLearner(bool forward);
    // Back: asks first while marks, comments or corrections are not saved, then closes the page.
    QCoro::Task<> leave();

    // The AI marker panel: shown when the assessment allows AI marking and has a memo or a
    // model answer; open until closed (its button, the toolbar or Escape).
    bool aiPanelEnabled() const;
    bool aiPanelOpen() const { return m_aiPanelOpen; }
    void setAIPanelOpen(bool open);
    std::optional<int> focusedSectionId() const { return m_focusedSectionId; }
    void focusSection(std::optional<int> sectionId);
    // Adjust on a suggestion: the section is highlighted and its mark field takes the keyboard.
    void adjustSection(int sectionId);
    // True when the highlight moved (false at either end, or for a section not in the script).
    bool moveFocus(int sectionId, bool forward);
    void requestAISuggestions();
    QWidget *aiPanel() const { return m_aiPanel; }
    QString aiFooterText() const;
    QList<QPair<int, QString>> correctedTexts() const { return m_correctedTexts; }

signals:
    void documentShown(int pages);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void render();
    void renderPanel();
    void syncMarkFields();
    void onMarkEdited(int key, const QString &text);
    // The marks of the paper being marked, as the assessment gives them (none: not known here).
    std::optional<int> paperTotal() const;
    void showDocumentOf(const QString &address);
    QCoro::Task<> loadDocument(QString address);
    QCoro::Task<> enter();
    QWidget *buildToolbar();
    QWidget *buildSectionCard(int index);
    void renderAIPanel();
    // Where the script, the marks panel and the AI panel cannot fit side by side, the AI panel
    // starts closed so the script stays in view; opened there by the user, it takes the script's place.
    // `ai`: the AI panel is to show. Decides the script's column before the panel appears.
    void fitColumns(bool ai);
    void refitColumns(); // after a resize or show, for the AI panel as it is
    QCoro::Task<> acceptAndFocus(int sectionId);
    // True when nothing unsaved would go, or the teacher agreed to drop it.
    QCoro::Task<bool> mayDropEdits();

    int m_assessmentId = 0;
    int m_learnerId = 0;
    AssessmentController *m_controller = nullptr;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_message = nullptr;
    QWidget *m_loadingPage = nullptr;
    LoadFailedView *m_loadFailed = nullptr;
    QWidget *m_marking = nullptr;
    KPdfPage *m_viewer = nullptr;
    QLabel *m_viewerStatus = nullptr;
    LoadFailedView *m_documentFailed = nullptr; // the script's document could not be fetched: Retry
    QWidget *m_viewerBox = nullptr;
    QWidget *m_panelBox = nullptr;
    QVBoxLayout *m_panelHost = nullptr;
    QWidget *m_panel = nullptr;
    QPlainTextEdit *m_comments = nullptr;
    QLabel *m_total = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_prev = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_teacherButton = nullptr;
    QPushButton *m_moderatorButton = nullptr;
    QLabel *m_penCircle = nullptr;
    QMap<int, QLineEdit *> m_markFields;
    QMap<int, QLabel *> m_markErrors;
    QMap<int, QString> m_markTexts;   // the typed text per section key, kept across panel rebuilds
    QMap<int, QString> m_refused;     // section key -> message while its text is refused
    QList<QPair<int, QString>> m_correctedTexts;
    QString m_storedComments; // the overall comments of the shown script as loaded
    std::optional<int> m_shownScriptId;
    quint64 m_edits = 0;      // edits of marks, comments and corrections so far
    quint64 m_editsSaved = 0; // m_edits when the shown script was loaded or last saved
    QString m_documentAddress;        // the address whose document is shown or loading
    QByteArray m_document;
    QWidget *m_aiBox = nullptr;
    QVBoxLayout *m_aiHost = nullptr;
    QWidget *m_aiPanel = nullptr;
    QPushButton *m_aiToggle = nullptr;
    QLabel *m_aiFooter = nullptr;
    bool m_aiPanelOpen = true;
    bool m_aiPanelChosen = false; // opened or closed by the user (or a caller), not by the window's width
    bool m_aiPanelClosedForRoom = false; // closed by the window's width alone: open again once it fits
    std::optional<int> m_focusedSectionId;
    // Section ids whose suggestion card has its reasoning or read text opened, while the cards show.
    QSet<int> m_openReasonings;
    QSet<int> m_openReadTexts;
    bool m_teacherMode = true;
    bool m_editing = false;
    // The panels are built again as the script changes: the control with the keyboard is found
    // again by name in the new panel.
    KeyboardKeeper m_keyboard{this};
};
