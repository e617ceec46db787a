#include "absence_report_form.h"

#include "core/console.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <exception>

#include "controllers/home/absence_report.h"
#include "core/async.h"
#include "core/console.h"
#include "ui/navigator.h"
#include "utils/http_service.h"
#include "views/home/panels/home_panel_ui.h"
#include "widgets/buttons/k_button.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/help/context_help_button.h"
#include "widgets/input/k_small_spinner.h"
#include "widgets/safe_image.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/utils/unsaved_input.h"
#include "widgets/style/app_style.h"

namespace absence_report_form_detail {
const QColor kDarkRed = QColor::fromRgba(0xFFA51A10);
const QSize kPreviewSize(560, 200);
QLabel *caption(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("font-weight: bold; margin-top: 8px;"));
    return l;
}
} // namespace absence_report_form_detail

AbsenceReportForm::AbsenceReportForm(qint64 learnerId, std::function<void()> onSubmitted, QWidget *parent)
    : QWidget(parent), m_onSubmitted(std::move(onSubmitted)) {
    using namespace absence_report_form_detail;
    setObjectName(QStringLiteral("absenceReportForm"));
    m_report = new AbsenceReport(learnerId, this);
    auto *l = new QVBoxLayout(this);

    auto *header = new QHBoxLayout;
    header->addWidget(MaterialIcons::label(MaterialIcons::byName(QStringLiteral("sick")), 24, kDarkRed, this));
    auto *title = new QLabel(QStringLiteral("Submit Sick Note"), this);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    header->addWidget(title, 1);
    ContextHelp help;
    help.title = QStringLiteral("Submit Sick Note");
    help.description = QStringLiteral("Report your child's absence and upload sick note documentation to the school.");
    help.steps = {QStringLiteral("Select the reason for absence from the dropdown menu"),
                  QStringLiteral("Add any additional notes about your child's condition (optional)"),
                  QStringLiteral("Upload a photo of the sick note using camera or gallery (optional)"),
                  QStringLiteral("Review all information and tap \"Submit Sick Note\""),
                  QStringLiteral("You will receive confirmation when successfully submitted"),
                  QStringLiteral("The school will be notified of your child's absence")};
    help.icon = QStringLiteral("sick");
    help.color = kDarkRed;
    header->addWidget(new ContextHelpButton(help, false, this));
    l->addLayout(header);
    auto *learner = new QLabel(QStringLiteral("Learner: ") + m_report->learnerName(), this);
    learner->setTextFormat(Qt::PlainText);
    learner->setObjectName(QStringLiteral("absenceLearner"));
    l->addWidget(learner);

    // The fields scroll between the header and Submit, which stay in sight in a small window.
    auto *fieldsScroll = new QScrollArea(this);
    fieldsScroll->setObjectName(QStringLiteral("absenceFields"));
    fieldsScroll->setFrameShape(QFrame::NoFrame);
    fieldsScroll->setWidgetResizable(true);
    fieldsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fieldsScroll->setFocusPolicy(Qt::NoFocus); // Tab goes from field to field; the fields follow it
    auto *fields = new QWidget(fieldsScroll);
    fields->setObjectName(QStringLiteral("absenceFieldsColumn"));
    auto *fl = new QVBoxLayout(fields);
    fl->setContentsMargins(0, 0, 4, 0); // clear of the scroll bar
    fl->addWidget(caption(QStringLiteral("Absence Reason *"), fields));
    m_reasonBox = new QVBoxLayout;
    fl->addLayout(m_reasonBox);
    fl->addWidget(caption(QStringLiteral("Additional Notes (Optional)"), fields));
    m_note = new QPlainTextEdit(fields);
    m_note->setObjectName(QStringLiteral("absenceNote"));
    m_note->setAccessibleName(QStringLiteral("Additional Notes (Optional)"));
    m_note->setPlaceholderText(QStringLiteral("Enter any additional information about the absence..."));
    m_note->setTabChangesFocus(true);
    m_note->setFixedHeight(m_note->fontMetrics().lineSpacing() * 4 + 16);
    connect(m_note, &QPlainTextEdit::textChanged, this, [this] { m_report->setNote(m_note->toPlainText()); });
    fl->addWidget(m_note);
    fl->addWidget(caption(QStringLiteral("Sick Note Image (Optional)"), fields));
    m_attachArea = new QWidget(fields);
    auto *al = new QVBoxLayout(m_attachArea);
    al->setContentsMargins(0, 0, 0, 0);
    fl->addWidget(m_attachArea);
    m_selected = new QLabel(fields);
    m_selected->setTextFormat(Qt::PlainText);
    m_selected->setObjectName(QStringLiteral("absenceSelected"));
    fl->addWidget(m_selected);
    fl->addStretch(1);
    fieldsScroll->setWidget(fields);
    l->addWidget(fieldsScroll, 1);

    KButtonOptions o;
    o.color = kDarkRed;
    o.icon = MaterialIcons::byName(QStringLiteral("send"));
    o.onTap = [this] { fireAndForget(submit(), QStringLiteral("Submit Sick Note")); };
    o.mainAction = true;
    m_submit = new KButton(QStringLiteral("Submit Sick Note"), o, this);
    m_submit->setObjectName(QStringLiteral("absenceSubmit"));
    m_submit->setAccessibleName(QStringLiteral("Submit Sick Note"));
    l->addWidget(m_submit);

    connect(m_report, &AbsenceReport::changed, this, [this] {
        rebuildReasons();
        rebuildAttachment();
    });
    rebuildReasons();
    rebuildAttachment();
    // A reason chosen, a note typed or a picture attached is asked about before Escape, the close
    // icon or the window throws it away (once submitted, the submit itself is asked about).
    UnsavedInput::watch(this, [this] {
        // The first reason is chosen for the parent as the reasons come: only another one is theirs.
        const bool otherReason = !m_report->reasons().isEmpty() && m_report->reason() != m_report->reasons().first().reason;
        return !m_submitting && !m_submitted && (otherReason || !m_report->note().trimmed().isEmpty() || m_report->hasAttachment());
    });
    fireAndForget(m_report->loadReasons(), QStringLiteral("Absence reasons"));
}

// 600 high where there is room; in a smaller dialog the fields scroll between the header and
// Submit rather than the whole form scrolling Submit out of sight.
QSize AbsenceReportForm::sizeHint() const { return QWidget::sizeHint().expandedTo(QSize(0, 600)); }

void AbsenceReportForm::rebuildReasons() {
    using namespace absence_report_form_detail;
    LayoutReset::clear(m_reasonBox);
    m_reasons = nullptr;
    if (!m_report->reasonsLoaded()) {
        auto *loading = new QWidget(this);
        loading->setObjectName(QStringLiteral("absenceReasonsLoading"));
        auto *row = new QHBoxLayout(loading);
        row->addWidget(new KSmallSpinner(16, QColor(), loading));
        row->addWidget(new QLabel(QStringLiteral("Loading absence reasons..."), loading), 1);
        m_reasonBox->addWidget(loading);
        return;
    }
    if (m_report->loadFailed()) {
        auto *notice = new QLabel(QStringLiteral("Error loading reasons. Using default options."), this);
        notice->setObjectName(QStringLiteral("absenceReasonsError"));
        notice->setStyleSheet(QStringLiteral("color: #A51A10; border: 1px solid #E53935; border-radius: 6px; padding: 6px;"));
        m_reasonBox->addWidget(notice);
    }
    QStringList texts;
    for (const auto &r : m_report->reasons())
        texts.append(r.reason);
    m_reasons = new KDropDown(texts, [this](const QString &text) { m_report->chooseReason(text); }, m_report->reason(),
                              QString(), this);
    m_reasons->setObjectName(QStringLiteral("absenceReason"));
    m_reasons->setAccessibleName(QStringLiteral("Select absence reason"));
    // A reason is chosen as the reasons come: the list offers the reasons alone, no "Please select"
    // that would choose nothing.
    if (!m_report->reason().isEmpty())
        m_reasons->setPlaceholderShown(false);
    m_reasonBox->addWidget(m_reasons);
    // Built once the reasons came, after Submit: Tab meets it where it stands, before the note.
    if (auto *choice = m_reasons->findChild<QComboBox *>())
        LayoutReset::tabBefore({choice}, m_note);
}

void AbsenceReportForm::rebuildAttachment() {
    auto *al = static_cast<QVBoxLayout *>(m_attachArea->layout());
    LayoutReset::clear(al);
    if (!m_report->hasAttachment()) {
        auto *upload = new QPushButton(m_attachArea);
        upload->setObjectName(QStringLiteral("absenceUpload"));
        upload->setAccessibleName(QStringLiteral("Tap to upload sick note image"));
        upload->setFixedHeight(120);
        // Scoped to the button: unscoped, the dashed border would go round each label inside it too.
        upload->setStyleSheet(QStringLiteral("#absenceUpload { border: 2px dashed #BDBDBD; border-radius: 8px; background: #FAFAFA; }"));
        auto *ul = new QVBoxLayout(upload);
        ul->addWidget(MaterialIcons::label(MaterialIcons::byName(QStringLiteral("cloud_upload")), 32, Qt::gray, upload), 0,
                      Qt::AlignHCenter);
        auto *t1 = new QLabel(QStringLiteral("Tap to upload sick note image"), upload);
        t1->setAlignment(Qt::AlignCenter);
        ul->addWidget(t1);
        auto *t2 = new QLabel(QStringLiteral("Camera or Gallery"), upload);
        t2->setAlignment(Qt::AlignCenter);
        t2->setStyleSheet(QStringLiteral("color: %1;").arg(KitColors::mutedText.name()));
        ul->addWidget(t2);
        connect(upload, &QPushButton::clicked, this, [this] { fireAndForget(attachPicture(), QStringLiteral("Sick note picture")); });
        al->addWidget(upload);
        LayoutReset::tabBefore({upload}, m_submit); // built after Submit, it stands above it
        m_previewOf.clear();
        m_preview = QPixmap();
        m_selected->clear();
        m_selected->hide();
        return;
    }
    auto *frame = new QLabel(m_attachArea);
    frame->setObjectName(QStringLiteral("absencePicture"));
    frame->setFixedHeight(200);
    // As wide as the fields, the preview cut at its sides: held at the preview's own width it
    // held the fields wider than the dialog, their right edges cut off.
    frame->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    frame->setAlignment(Qt::AlignCenter);
    m_pictureFrame = frame;
    // The preview is made once per attached picture, off the window's thread; choosing a reason
    // or typing a note only places it again.
    const QByteArray attached = m_report->attachment();
    if (attached.constData() != m_previewOf.constData() || attached.size() != m_previewOf.size()) {
        m_previewOf = attached;
        m_preview = QPixmap();
        fireAndForget(makePreview(attached), QStringLiteral("Sick note picture"));
    }
    if (!m_preview.isNull())
        frame->setPixmap(m_preview);
    auto *clear = new QPushButton(frame);
    clear->setObjectName(QStringLiteral("absenceClearPicture"));
    clear->setAccessibleName(QStringLiteral("Remove picture"));
    clear->setIcon(MaterialIcons::icon(MaterialIcons::close, Qt::white));
    clear->setFixedSize(28, 28);
    clear->setStyleSheet(QStringLiteral("background: rgba(0,0,0,160); border-radius: 14px;"));
    // At the picture's top right corner, wherever the frame's width puts it.
    auto *corner = new QHBoxLayout(frame);
    corner->setContentsMargins(6, 6, 6, 6);
    corner->addStretch(1);
    corner->addWidget(clear, 0, Qt::AlignTop);
    connect(clear, &QPushButton::clicked, this, [this] { m_report->clearAttachment(); });
    al->addWidget(frame);
    m_selected->setVisible(!m_report->attachmentName().isEmpty());
    m_selected->setText(QStringLiteral("Selected: ") + m_report->attachmentName());
}

QCoro::Task<> AbsenceReportForm::makePreview(QByteArray bytes) {
    using namespace absence_report_form_detail;
    QPointer alive(this);
    ++m_previewDecodes;
    const QImage picture = co_await SafeImage::decodeCoveringOffThread(bytes, kPreviewSize);
    if (!alive || bytes.constData() != m_previewOf.constData())
        co_return; // removed or replaced meanwhile
    m_preview = QPixmap::fromImage(picture.scaled(kPreviewSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                                       .copy(QRect(QPoint(0, 0), kPreviewSize)));
    if (m_pictureFrame)
        m_pictureFrame->setPixmap(m_preview);
}

QCoro::Task<> AbsenceReportForm::attachPicture() {
    QPointer alive(this);
    try {
        const std::optional<HomePanelUi::PickedPicture> picked = co_await HomePanelUi::pickPicture(
            QStringLiteral("Select Image Source"), QStringLiteral("Take Photo"), QStringLiteral("Choose from Gallery"));
        if (!alive || !picked)
            co_return;
        // A camera photo is held reduced (upright, 1024 pixels a side at most, JPEG at quality 85),
        // which bounds what the note sends; a file chosen from the gallery is held as it is.
        QByteArray bytes = picked->bytes;
        if (picked->fromCamera) {
            bytes = co_await HomePanelUi::reducePicture(bytes);
            if (!alive)
                co_return;
        }
        const QString problem = m_report->attach(bytes, picked->name);
        if (!problem.isEmpty())
            HomePanelUi::snackError(QString(), QStringLiteral("Error selecting image: ") + problem);
    } catch (const std::exception &e) {
        const QString why = HomePanelUi::pickFailureText(e);
        if (alive)
            HomePanelUi::snackError(QString(), QStringLiteral("Error selecting image: ") + why);
    }
}

QCoro::Task<> AbsenceReportForm::submit() {
    QPointer alive(this);
    if (m_submitting)
        co_return;
    if (m_report->learnerId() <= 0) {
        HomePanelUi::snackError(QStringLiteral("Error"), QStringLiteral("This learner's record has no valid learner id."));
        co_return;
    }
    if (m_report->reason().isEmpty()) {
        HomePanelUi::snackWarning(QStringLiteral("Absence"), QStringLiteral("Please select an absence reason"));
        co_return;
    }
    if (!m_openedFor.unchanged()) {
        HomePanelUi::closeDialogOf(this);
        co_return;
    }
    m_submitting = true;
    HomePanelUi::Progress progress;
    progress.open(QStringLiteral("Submitting sick note..."));
    bool ok = false;
    QString error;
    try {
        ok = co_await m_report->submit();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
        Console::line(QStringLiteral("Submit sick note: ") + error); // the error's own text is for the console
    }
    progress.close();
    if (!alive)
        co_return;
    m_submitting = false;
    if (!m_openedFor.unchanged()) {
        HomePanelUi::closeDialogOf(this);
        co_return;
    }
    if (!error.isEmpty()) {
        HomePanelUi::snackError(QStringLiteral("Error"), QStringLiteral("Failed to submit sick note. Please try again."));
        co_return;
    }
    if (!ok) {
        // No reply may still mean the school has it: a second submit would report the absence twice.
        // A refusal is said once: a reason the gateway has shown is not said again.
        const QString refusal = m_report->lastRefusal();
        if (m_report->lastSubmitGotNoReply())
            HomePanelUi::snackError(QStringLiteral("Error"), GatewayReply::stillRunningText(QStringLiteral("sending the sick note")));
        else if (!m_report->lastRefusalShown())
            HomePanelUi::snackError(QStringLiteral("Error"), refusal.isEmpty() ? QStringLiteral("Failed to submit sick note. Please try again.")
                                                                               : QStringLiteral("Failed to submit sick note: ") + refusal);
        co_return;
    }
    m_submitted = true;
    const std::function<void()> done = m_onSubmitted;
    // Kept offline, the school does not have it yet: the parent is not told it was submitted.
    if (m_report->lastSubmitKeptOffline())
        HomePanelUi::snackSuccess(QStringLiteral("Saved offline"), QStringLiteral("The sick note will be sent once you are back online."));
    else
        HomePanelUi::snackSuccess(QStringLiteral("Success"), QStringLiteral("Sick note submitted successfully"));
    if (done)
        done();
}

void showSickNoteDialog(qint64 learnerId) {
    auto *form = new AbsenceReportForm(learnerId);
    QPointer<AbsenceReportForm> f(form);
    form->setOnSubmitted([f] { HomePanelUi::closeDialogOfOnceUncovered(f); });
    // At most 500 wide, and at most 95 % of the window (the dialog follows the window's size).
    fireAndForget(HomePanelUi::showItemDialog(QStringLiteral("Submit Sick Note"), form, 0.9, 500, true, 0xFFA51A10),
                  QStringLiteral("Submit Sick Note"));
}
