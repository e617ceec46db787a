/*
 * Shows one teacher in a pressable box and lets the user pick another in a TeacherSearchModal
 * sheet. A click, caught by eventFilter(), or an accessible press starts openSearchModal(), which
 * awaits the sheet, stores the result in m_chosen, writes the name to the controller and then
 * tells onSelected. refresh() fills the box from m_chosen or, without one, from the controller's
 * text, and runs again when that text changes. The constructor creates the labels before it calls
 * setOptions(), which writes to them.
 */
#include "widgets/input/teacher_auto_complete_modal.h"

#include "widgets/kit_accessibility.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "core/async.h"
#include "controllers/forms/k_text_controller.h"
#include "widgets/input/person_rows.h"
#include "widgets/input/teacher_search_modal.h"
#include "widgets/kit_modal.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"

TeacherAutoCompleteModal::TeacherAutoCompleteModal(TeacherAutoCompleteModalOptions options, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("teacherAutoCompleteModal"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(6);
    m_labelLine = KitText::plainLabel(QString(), this);
    m_labelLine->setObjectName(QStringLiteral("teacherLabel"));
    kTFLabelStyle().applyTo(m_labelLine);
    root->addWidget(m_labelLine);

    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("teacherBox"));
    m_box->setAttribute(Qt::WA_StyledBackground);
    m_box->setCursor(Qt::PointingHandCursor);
    m_box->setStyleSheet(QStringLiteral("#teacherBox { background: white; border: 1px solid %1; border-radius: 12px; }")
                             .arg(KitColors::primary.name()));
    // The box is a plain QWidget with no click signal, so its mouse releases are picked up in
    // eventFilter().
    m_box->installEventFilter(this);
    KitAccessibility::setPressable(m_box, [this] { fireAndForget(openSearchModal(), QStringLiteral("teacher search sheet")); },
                                   QAccessible::ComboBox);
    auto *row = new QHBoxLayout(m_box);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    m_initials = KitText::plainLabel(QString(), m_box);
    m_initials->setObjectName(QStringLiteral("teacherInitials"));
    m_initials->setFixedSize(36, 36);
    m_initials->setAlignment(Qt::AlignCenter);
    // The radius is half of the fixed 36, which makes the square label a circle.
    m_initials->setStyleSheet(QStringLiteral("background: %1; border-radius: 18px; border: none;")
                                  .arg(KitColors::css(KitColors::withAlpha(KitColors::primary, 0.1))));
    KTextStyle{QString(), KitColors::primary, 14, 700}.applyTo(m_initials);
    row->addWidget(m_initials);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_text = KitText::plainLabel(QString(), m_box);
    m_text->setObjectName(QStringLiteral("teacherBoxText"));
    m_text->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    texts->addWidget(m_text);
    m_code = KitText::plainLabel(QString(), m_box);
    m_code->setObjectName(QStringLiteral("teacherBoxCode"));
    m_code->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    KTextStyle{QString(), QColor(0x75, 0x75, 0x75), 12, 400}.applyTo(m_code);
    texts->addWidget(m_code);
    row->addLayout(texts, 1);
    auto *search = MaterialIcons::label(MaterialIcons::search, 24, KitColors::primary, m_box);
    search->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    row->addWidget(search);
    // Presses on these labels go to m_box, the one widget that eventFilter() watches, so the whole
    // box reacts as one.
    for (QLabel *l : {m_initials, m_text, m_code, search})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    root->addWidget(m_box);
    setOptions(std::move(options));
}

void TeacherAutoCompleteModal::setOptions(TeacherAutoCompleteModalOptions options) {
    m_o = std::move(options);
    // Without this the former controller would go on refreshing the box, and the same controller
    // set twice would refresh it twice per change. On the first call the connection is empty and
    // nothing happens.
    disconnect(m_ctrlConn);
    if (m_o.controller)
        m_ctrlConn = connect(m_o.controller, &KTextController::textChanged, this, [this] { refresh(); });
    m_labelLine->setText(m_o.label);
    m_labelLine->setVisible(!m_o.label.isEmpty());
    // The box keeps a spoken name even when the label line is hidden.
    m_box->setAccessibleName(m_o.label.isEmpty() ? QStringLiteral("Search teachers") : m_o.label);
    refresh();
}

// isHidden() tells whether the label itself was hidden; isVisible() would also be false while the
// window is not shown yet.
QString TeacherAutoCompleteModal::labelText() const { return m_labelLine->isHidden() ? QString() : m_labelLine->text(); }
QString TeacherAutoCompleteModal::boxText() const { return m_text->text(); }
QString TeacherAutoCompleteModal::boxInitials() const { return m_chosen ? m_initials->text() : QString(); }
QString TeacherAutoCompleteModal::boxShortCode() const { return m_code->isHidden() ? QString() : m_code->text(); }

// With a teacher in m_chosen, a change of the controller's text still leads here but does not
// alter the box.
void TeacherAutoCompleteModal::refresh() {
    if (m_chosen) {
        // A chosen teacher takes the place of the controller's text.
        m_initials->setText(PersonRows::teacherInitials(*m_chosen));
        m_initials->show();
        m_text->setText(PersonRows::teacherName(*m_chosen));
        KTextStyle{QString(), KitColors::black, 15, 600}.applyTo(m_text);
        // A teacher "Anna" with the code "ANN" is described as "Anna, ANN"; with no code the line
        // is hidden and the comma left out.
        m_code->setText(m_chosen->afkorting);
        m_code->setVisible(!m_chosen->afkorting.isEmpty());
        // Named by its label; the teacher chosen is said after it, as a drop-down's value.
        m_box->setAccessibleDescription(m_text->text() +
                                        (m_chosen->afkorting.isEmpty() ? QString() : QStringLiteral(", ") + m_chosen->afkorting));
        return;
    }
    m_initials->hide();
    m_code->hide();
    const QString text = m_o.controller ? m_o.controller->text() : QString();
    if (text.isEmpty()) {
        m_text->setText(QStringLiteral("Tap to search teachers..."));
        KTextStyle{QString(), QColor(0x9E, 0x9E, 0x9E), 15, 400}.applyTo(m_text);
    } else {
        m_text->setText(text);
        KTextStyle{QString(), KitColors::black, 15, 400}.applyTo(m_text);
    }
    m_box->setAccessibleDescription(m_text->text());
}

// Leaves everything as it was when the sheet closes without a teacher.
QCoro::Task<> TeacherAutoCompleteModal::openSearchModal() {
    QPointer<TeacherAutoCompleteModal> alive(this);
    // After an earlier choice the controller holds that teacher's name, so the sheet gets it as
    // its initial query.
    auto *sheet = new TeacherSearchModal(m_o.label, m_o.controller ? m_o.controller->text() : QString());
    KitModal::Options mo;
    mo.sheet = true;
    mo.heightFraction = 0.9;
    const QVariant result = co_await KitModal::show(sheet, mo);
    // The field may be deleted while the sheet is open, so alive comes before any use of a member.
    // The type is checked too, as value() would turn a foreign result into a default-made teacher.
    if (!alive || !result.isValid() || !result.canConvert<TeachersModel>())
        co_return;
    const TeachersModel teacher = result.value<TeachersModel>();
    // Set before the controller's text: setText() can lead straight into refresh() through
    // textChanged, which must find the new teacher.
    m_chosen = teacher;
    if (m_o.controller)
        m_o.controller->setText(PersonRows::teacherName(teacher));
    // Needed besides the signal, as there may be no controller, or its text may already be this
    // name.
    refresh();
    // Comes last, so the callback finds chosenTeacher(), the controller and the box already up to
    // date.
    if (m_o.onSelected)
        m_o.onSelected(teacher);
}

bool TeacherAutoCompleteModal::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_box && event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        // After a press inside, the box also receives a release made outside it. In a box 300
        // wide, letting go at x = 320 opens nothing, so a press can be called off by dragging
        // away.
        if (me->button() == Qt::LeftButton && m_box->rect().contains(me->position().toPoint()))
            fireAndForget(openSearchModal(), QStringLiteral("teacher search sheet"));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
