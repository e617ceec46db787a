#pragma once
// The absence report form ("Submit Sick Note") for one learner, placed by its caller in a dialog
// of its own: the reason, an optional note and sick-note picture, and the submit button. A
// confirmed report closes the caller's dialog; any other outcome keeps everything entered.
#include <QByteArray>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

#include "utils/gateway/sent_for.h"

class AbsenceReport;
class KDropDown;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class KButton;

class AbsenceReportForm : public QWidget {
    Q_OBJECT
public:
    // `onSubmitted` closes the caller's dialog after a confirmed report.
    explicit AbsenceReportForm(qint64 learnerId, std::function<void()> onSubmitted = {}, QWidget *parent = nullptr);
    AbsenceReport *report() const { return m_report; }
    KDropDown *reasons() const { return m_reasons; }
    QPlainTextEdit *note() const { return m_note; }
    KButton *submitButton() const { return m_submit; }
    void setOnSubmitted(std::function<void()> f) { m_onSubmitted = std::move(f); }
    // The shown copy of the attached picture (null while it is being made), and how many times
    // one was made: once per picture attached, whatever else changes on the form.
    QPixmap preview() const { return m_preview; }
    int previewDecodes() const { return m_previewDecodes; }

    QCoro::Task<> attachPicture();
    QCoro::Task<> submit();

    // 600 high where there is room. The header, the learner's name and Submit stay in place; the
    // fields between them scroll.
    QSize sizeHint() const override;

private:
    void rebuildReasons();
    void rebuildAttachment();
    QCoro::Task<> makePreview(QByteArray bytes);

    AbsenceReport *m_report = nullptr;
    std::function<void()> m_onSubmitted;
    QVBoxLayout *m_reasonBox = nullptr;
    KDropDown *m_reasons = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QWidget *m_attachArea = nullptr;
    QLabel *m_selected = nullptr;
    QPointer<QLabel> m_pictureFrame;
    QByteArray m_previewOf; // the attachment the preview is made of (shared, so its identity holds)
    QPixmap m_preview;
    int m_previewDecodes = 0;
    KButton *m_submit = nullptr;
    bool m_submitting = false;
    bool m_submitted = false; // confirmed or kept offline: nothing typed is lost when it closes
    // The learner is the record of the school the form was opened at: once another school is
    // chosen (or another user signs in), Submit sends nothing and no outcome is said there.
    SentFor m_openedFor = SentFor::now();
};

// The sick-note dialog of the parents panel: the form under a dark red header.
void showSickNoteDialog(qint64 learnerId);
