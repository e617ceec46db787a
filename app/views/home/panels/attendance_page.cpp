#include "attendance_page.h"

#include <QDate>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "services/home/attendance_service.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/kit_env.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"

namespace attendance_page_detail {
const PageRegistry::Add page(QStringLiteral("AttendancePage"), [](const RouteCtx &c) {
    return new AttendancePage(c.argString(QStringLiteral("learnerId")), c.argString(QStringLiteral("name"), QStringLiteral("Learner")));
});

QLabel *tag(const QString &text, const char *colour, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("color: %1; border: 1px solid %1; border-radius: 4px; padding: 1px 6px; font-size: 11px;")
                         .arg(QLatin1String(colour)));
    return l;
}

QString cardTitle(const AttendanceRecord &r) {
    const QDate d = QDate::fromString(r.date.left(10), Qt::ISODate);
    QString t = d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : r.date;
    if (!r.time.isEmpty())
        t += QStringLiteral(" - ") + r.time;
    return t;
}

// An expandable row: the header toggles the detail rows.
QWidget *card(const AttendanceRecord &r, QWidget *parent) {
    const bool present = r.isPresent();
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("attendanceCard"));
    box->setStyleSheet(QStringLiteral("#attendanceCard { background: white; border-radius: 8px; border: 1px solid #E0E0E0; }"));
    auto *l = new QVBoxLayout(box);
    auto *head = new QToolButton(box);
    head->setObjectName(QStringLiteral("attendanceCardHeader"));
    head->setAccessibleName(cardTitle(r) + QStringLiteral(", ") + r.status);
    head->setCheckable(true);
    head->setAutoRaise(true);
    head->setToolButtonStyle(Qt::ToolButtonTextOnly);
    head->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *hl = new QHBoxLayout(head);
    auto *icon = MaterialIcons::label(MaterialIcons::byName(present ? QStringLiteral("check_circle") : QStringLiteral("cancel")), 24,
                                      present ? QColor(0x2E, 0x7D, 0x32) : QColor(0xC6, 0x28, 0x28), head);
    // A style sheet replaces the palette's text colour, so the icon's colour is part of it.
    icon->setStyleSheet(present ? QStringLiteral("color: #2E7D32; background: #E8F5E9; border-radius: 6px;")
                                : QStringLiteral("color: #C62828; background: #FFEBEE; border-radius: 6px;"));
    hl->addWidget(icon);
    auto *texts = new QVBoxLayout;
    auto *title = new QLabel(cardTitle(r), head);
    title->setObjectName(QStringLiteral("attendanceCardTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    texts->addWidget(title);
    texts->addWidget(KitText::plainLabel(r.status, head));
    auto *tags = new QHBoxLayout;
    tags->addWidget(r.sourceTable == QLatin1String("activities") ? tag(QStringLiteral("Activities"), "#EF6C00", head)
                                                                 : tag(QStringLiteral("Roll Call"), "#00897B", head));
    if (!r.period.isEmpty())
        tags->addWidget(tag(r.period, "#1E88E5", head));
    if (!r.day.isEmpty())
        tags->addWidget(tag(r.day, "#8E24AA", head));
    tags->addStretch(1);
    texts->addLayout(tags);
    hl->addLayout(texts, 1);
    auto *badge = KitText::plainLabel(r.status, head);
    badge->setStyleSheet(QStringLiteral("color: white; font-weight: bold; border-radius: 10px; padding: 2px 10px; background: %1;")
                             .arg(present ? QStringLiteral("#43A047") : QStringLiteral("#E53935")));
    hl->addWidget(badge);
    head->setMinimumHeight(72);
    l->addWidget(head);

    auto *details = new QWidget(box);
    details->setObjectName(QStringLiteral("attendanceDetails"));
    auto *grid = new QGridLayout(details);
    int row = 0;
    const QList<QPair<QString, QString>> rows{{QStringLiteral("Description"), r.description}, {QStringLiteral("Time"), r.time},
                                              {QStringLiteral("Teacher"), r.TeacherName},     {QStringLiteral("Class"), r.ClassName},
                                              {QStringLiteral("Reason for Absence"), r.reason}, {QStringLiteral("Period"), r.period},
                                              {QStringLiteral("Day"), r.day}};
    for (const auto &[label, value] : rows) {
        if (value.isEmpty())
            continue;
        auto *k = new QLabel(label + QStringLiteral(":"), details);
        k->setFixedWidth(140);
        k->setStyleSheet(QStringLiteral("font-weight: bold; color: #616161;"));
        grid->addWidget(k, row, 0, Qt::AlignTop);
        auto *v = KitText::plainLabel(value, details);
        v->setWordWrap(true);
        grid->addWidget(v, row, 1);
        ++row;
    }
    details->setVisible(false);
    l->addWidget(details);
    QObject::connect(head, &QToolButton::toggled, details, &QWidget::setVisible);
    return box;
}
} // namespace attendance_page_detail

AttendanceContent::AttendanceContent(QString learnerId, QString learnerName, QWidget *parent)
    : QWidget(parent), m_learnerId(std::move(learnerId)), m_learnerName(std::move(learnerName)) {
    setObjectName(QStringLiteral("attendanceContent"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    fireAndForget(load(), QStringLiteral("Attendance"));
}

QString AttendanceContent::message() const { return m_message; }

void AttendanceContent::clear() {
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
}

QCoro::Task<> AttendanceContent::load() {
    QPointer alive(this);
    clear();
    m_state = State::Loading;
    auto *spinner = new QProgressBar(this);
    spinner->setObjectName(QStringLiteral("attendanceSpinner"));
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(200);
    m_layout->addWidget(spinner, 0, Qt::AlignCenter);
    bool ok = false;
    const qint64 id = m_learnerId.trimmed().toLongLong(&ok);
    AttendanceService::Load result;
    if (!ok) {
        result.error = QStringLiteral("Failed to load attendance data: the learner id is not a number");
    } else {
        auto *channels = Di::tryFind<ChannelController>();
        const QString sid = channels ? channels->selectedChannel.get().ChannelID : QString();
        result = co_await AttendanceService::fetchLearnerAttendance(id, sid);
        if (!alive)
            co_return;
    }
    clear();
    m_records = result.records;
    if (!result.ok) {
        m_state = State::Failed;
        m_message = QStringLiteral("Error loading attendance data: ") + result.error;
        auto *l = KitText::plainLabel(m_message, this);
        l->setObjectName(QStringLiteral("attendanceMessage"));
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(QStringLiteral("color: red;"));
        m_layout->addWidget(l, 1);
        co_return;
    }
    if (m_records.isEmpty()) {
        m_state = State::Empty;
        m_message = QStringLiteral("No attendance records found for this learner.");
        auto *l = new QLabel(m_message, this);
        l->setObjectName(QStringLiteral("attendanceMessage"));
        l->setAlignment(Qt::AlignCenter);
        m_layout->addWidget(l, 1);
        co_return;
    }
    m_state = State::Records;
    m_message.clear();
    showRecords();
}

void AttendanceContent::showRecords() {
    using namespace attendance_page_detail;
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *col = new QWidget;
    auto *l = new QVBoxLayout(col);
    l->setContentsMargins(16, 16, 16, 16);
    auto *lead = new QLabel(QStringLiteral("Attendance Record for"), col);
    lead->setStyleSheet(QStringLiteral("color: grey;"));
    l->addWidget(lead);
    const AttendanceRecord &first = m_records.first();
    const QString name = first.LearnerName.isEmpty() || first.LearnerSurname.isEmpty()
                             ? m_learnerName
                             : first.LearnerName + QLatin1Char(' ') + first.LearnerSurname;
    auto *heading = new QLabel(name, col);
    heading->setObjectName(QStringLiteral("attendanceName"));
    heading->setTextFormat(Qt::PlainText);
    heading->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: bold;"));
    l->addWidget(heading);

    const AttendanceHistory::Summary s = AttendanceHistory::summarize(m_records);
    auto *summary = new QFrame(col);
    summary->setObjectName(QStringLiteral("attendanceSummary"));
    summary->setStyleSheet(QStringLiteral("#attendanceSummary { background: white; border-radius: 10px; }"));
    auto *sl = new QHBoxLayout(summary);
    const QList<std::tuple<QString, QString, const char *, const char *>> figures{
        {QString::number(s.present), QStringLiteral("Present"), "#43A047", "summaryPresent"},
        {QString::number(s.absent), QStringLiteral("Absent"), "#E53935", "summaryAbsent"},
        {s.rate, QStringLiteral("Attendance Rate"), "#1E88E5", "summaryRate"}};
    for (const auto &[value, label, colour, name] : figures) {
        auto *cell = new QVBoxLayout;
        auto *v = new QLabel(value, summary);
        v->setObjectName(QString::fromLatin1(name));
        v->setAlignment(Qt::AlignCenter);
        v->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: bold; color: %1;").arg(QLatin1String(colour)));
        cell->addWidget(v);
        auto *t = new QLabel(label, summary);
        t->setAlignment(Qt::AlignCenter);
        cell->addWidget(t);
        sl->addLayout(cell, 1);
    }
    l->addWidget(summary);
    for (const auto &[key, records] : AttendanceHistory::monthGroups(m_records)) {
        auto *title = new QLabel(AttendanceHistory::groupTitle(key), col);
        title->setObjectName(QStringLiteral("attendanceGroup"));
        title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600; margin-top: 12px;"));
        l->addWidget(title);
        for (const AttendanceRecord &r : records)
            l->addWidget(card(r, col));
    }
    l->addStretch(1);
    scroll->setWidget(col);
    m_layout->addWidget(scroll, 1);
}

QString AttendancePage::title(const QString &learnerName) {
    return learnerName + QStringLiteral("'s ") +
           KitEnv::localized(QStringLiteral("Attendance"), QStringLiteral("Bywoning"), QStringLiteral("Ukuthamela"));
}

AttendancePage::AttendancePage(QString learnerId, QString learnerName, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("attendancePage"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("attendanceArea"));
    area->setAttribute(Qt::WA_StyledBackground, true);
    area->setStyleSheet(QStringLiteral("#attendanceArea { background: #ECEFF1; }"));
    auto *al = new QVBoxLayout(area);
    al->setContentsMargins(0, 0, 0, 0);
    m_content = new AttendanceContent(learnerId, learnerName, area);
    al->addWidget(m_content);
    l->addWidget(new PlainAppBar(title(learnerName), true, {}, this));
    l->addWidget(area, 1);
}
