#include "views/marks/mark_setup_page.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <functional>
#include <optional>

#include "controllers/learners/class_controller.h"
#include "controllers/marks/marks_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "models/marks/mark_rules.h"
#include "routes/page_registry.h"
#include "services/marks/marks_service.h"
#include "ui/navigator.h"
#include "utils/gateway/sent_for.h"
#include "utils/top_snack_bar.h"
#include "views/marks/marks_class.h"
#include "views/marks/marks_dialog.h"
#include "views/marks/marks_texts.h"
#include "views/marks/marks_ui.h"
#include "views/marks/task_management_page.h"
#include "widgets/buttons/k_button.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/input/k_switch.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_nav.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"

namespace mark_setup_page_detail {
const PageRegistry::Add route(QStringLiteral("/MarkSetupPage"), [](const RouteCtx &c) { return new MarkSetupPage(c.arguments); });

QString argText(const Json &args, const char *key) {
    const Json &v = args.is_object() && args.contains(key) ? args[key] : Json();
    if (v.is_string())
        return v.get<QString>();
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    return {};
}
// The grade label of the "grade" argument ("0" or 0 is Grade R, 10 or 10.0 Grade 10); none
// unless it names one of the grades offered: a class without a grade ("", or a text of another
// form) chose "Grade " and asked for that grade's subjects, and a real (10.0) did the same.
std::optional<QString> gradeOf(const Json &args) {
    const Json &v = args.is_object() && args.contains("grade") ? args["grade"] : Json();
    QString text = argText(args, "grade");
    if (v.is_number_float() && std::isfinite(v.get<double>()) && std::trunc(v.get<double>()) == v.get<double>())
        text = QString::number(qint64(v.get<double>()));
    const QString label = MarkRules::gradeLabel(text.trimmed());
    if (text.trimmed().isEmpty() || !MarkRules::gradeLabels().contains(label))
        return std::nullopt;
    return label;
}
// Which subject's control had the keyboard, among the tiles' alike ones.
QVariant tileKey(const SubjectModal &s) { return s.id ? QVariant(*s.id) : QVariant(s.name.isEmpty() ? QStringLiteral("No Name") : s.name); }
// Each word capitalised, as the field does while typing on a phone.
QString subjectName(const QString &typed) {
    QStringList words = typed.trimmed().split(QLatin1Char(' '));
    for (QString &w : words)
        if (!w.isEmpty())
            w[0] = w[0].toUpper();
    return words.join(QLatin1Char(' '));
}
// A subject's row: a press anywhere on it that its buttons do not take ticks or unticks the
// subject, as its box does.
class SubjectTile : public QWidget {
public:
    explicit SubjectTile(std::function<void()> onTap) : m_onTap(std::move(onTap)) { setCursor(Qt::PointingHandCursor); }

protected:
    void mousePressEvent(QMouseEvent *e) override { e->setAccepted(e->button() == Qt::LeftButton); }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint()))
            return;
        const std::function<void()> tap = m_onTap; // the tiles are built again by the tap
        if (tap)
            tap();
    }

private:
    std::function<void()> m_onTap;
};
} // namespace mark_setup_page_detail

MarkSetupPage::MarkSetupPage(Json args, QWidget *parent) : QWidget(parent), m_args(std::move(args)) {
    using namespace mark_setup_page_detail;
    setObjectName(QStringLiteral("markSetupPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new PlainAppBar(QStringLiteral("Mark Setup"), true, {}, this));
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A page column in a wide window, not fields across it.
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto *body = new QWidget();
    body->setMaximumWidth(KitLayout::maxPageWidth);
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(10);

    const QString className = argText(m_args, "className");
    if (!className.isEmpty()) {
        auto *banner = new QWidget();
        auto *row = new QHBoxLayout(banner);
        row->addWidget(MaterialIcons::label(0xe86e, 28, QColor(0x32, 0x79, 0xB6)));
        auto *names = new QVBoxLayout();
        names->addWidget(MarksUi::wrapLabel(className, QStringLiteral("font-weight: 700; font-size: 16px;"), "markSetupClass"));
        const QString teacher = argText(m_args, "teacher");
        if (!teacher.isEmpty())
            names->addWidget(MarksUi::wrapLabel(teacher, QStringLiteral("color: #616161;")));
        row->addLayout(names, 1);
        col->addWidget(banner);
    }
    auto *classes = Di::tryFind<ClassController>();
    if (!(classes && classes->customMarksEnabled.value_or(false))) {
        m_sasams = MarksUi::infoBanner(
            QStringLiteral("SASAMS subjects are auto-detected based on class grade. You can modify them here if needed."), "markSetupSasams");
        col->addWidget(m_sasams);
    }
    col->addWidget(MarksUi::wrapLabel(QStringLiteral("Choose a Grade"), QStringLiteral("font-weight: 600;")));
    m_gradeDrop = new KDropDown(MarkRules::gradeLabels(), [this](const QString &g) { chooseGrade(g); });
    m_gradeDrop->setObjectName(QStringLiteral("markSetupGrade"));
    m_gradeDrop->setAccessibleName(QStringLiteral("Choose a Grade"));
    col->addWidget(m_gradeDrop);
    // A switch row: its title and subtitle at the left, the switch at the right.
    auto *showAllRow = new QHBoxLayout();
    auto *showAllTexts = new QVBoxLayout();
    showAllTexts->setSpacing(0);
    const QString showAllTitle = QStringLiteral("Show all subjects");
    const QString showAllSubtitle = QStringLiteral("Include subjects not yet enabled for your school");
    showAllTexts->addWidget(MarksUi::wrapLabel(showAllTitle, QString()));
    showAllTexts->addWidget(MarksUi::wrapLabel(showAllSubtitle, QStringLiteral("color: %1; font-size: 12px;").arg(KitColors::mutedText.name())));
    showAllRow->addLayout(showAllTexts, 1);
    m_showAllSwitch = new KSwitch(false, [this](bool on) { setShowAll(on); });
    m_showAllSwitch->setObjectName(QStringLiteral("markSetupShowAll"));
    m_showAllSwitch->knob()->setAccessibleName(showAllTitle);
    m_showAllSwitch->knob()->setAccessibleDescription(showAllSubtitle);
    showAllRow->addWidget(m_showAllSwitch, 0, Qt::AlignVCenter);
    col->addLayout(showAllRow);
    auto *chooseRow = new QHBoxLayout();
    chooseRow->addWidget(MarksUi::wrapLabel(QStringLiteral("Choose a Subject"), QStringLiteral("font-weight: 600;")), 1);
    m_addCustom = new QPushButton(QStringLiteral("Add Custom"));
    m_addCustom->setObjectName(QStringLiteral("markSetupAddCustom"));
    m_addCustom->setAccessibleName(QStringLiteral("Add Custom"));
    // The darkest blue of its family: the lighter one read at 3.2:1 on the page.
    m_addCustom->setIcon(MaterialIcons::icon(0xe145, QColor(0x0D, 0x47, 0xA1), 18));
    m_addCustom->setStyleSheet(QStringLiteral("QPushButton { border: none; color: #0D47A1; } QPushButton:focus { border: 1px solid #424242; }"));
    m_addCustom->hide();
    connect(m_addCustom, &QPushButton::clicked, this, [this] { fireAndForget(showAddCustomSubjectDialog(), QStringLiteral("add custom subject")); });
    chooseRow->addWidget(m_addCustom);
    col->addLayout(chooseRow);
    m_status = MarksUi::wrapLabel(QStringLiteral("Please select a grade to display subjects."), QStringLiteral("color: #616161;"), "markSetupStatus");
    col->addWidget(m_status);
    m_list = new QWidget();
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(2);
    m_listKeyboard = KeyboardKeeper(m_list);
    col->addWidget(m_list);
    col->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    KButtonOptions o;
    o.onTap = [this] { fireAndForget(done(), QStringLiteral("mark setup done")); };
    o.ignoreBusy = true;
    o.height = 40;
    m_done = new KButton(QStringLiteral("Done"), o, this);
    m_done->setObjectName(QStringLiteral("markSetupDone"));
    m_done->setAccessibleName(QStringLiteral("Done"));
    auto *bottom = new QHBoxLayout();
    bottom->setContentsMargins(16, 8, 16, 12);
    m_done->setMaximumWidth(KitLayout::maxPageWidth - 2 * 16); // as wide as the fields above it
    bottom->addWidget(m_done, 1);
    outer->addLayout(bottom);

    fireAndForget(loadClassSubjects(), QStringLiteral("class subjects"));
    if (const std::optional<QString> grade = gradeOf(m_args))
        chooseGrade(*grade);
}

QString MarkSetupPage::statusText() const { return m_status->isHidden() ? QString() : m_status->text(); }
bool MarkSetupPage::sasamsBannerShown() const { return m_sasams != nullptr; }

// The class's linked subjects start ticked: "Done" replaces the class's subjects with the ticked ones.
QCoro::Task<> MarkSetupPage::loadClassSubjects() {
    QPointer<MarkSetupPage> alive(this);
    co_await MarksClass::ensureSelected();
    if (!alive)
        co_return;
    auto *classes = Di::tryFind<ClassController>();
    const QString classId = classes ? classes->selectedClass.get().id : QString();
    const auto result = co_await MarksService::fetchSubjectsFromKlasWithMeta(classId);
    if (!alive || !result)
        co_return;
    m_classSubjectsKnown = true;
    for (const SubjectModal &s : result->subjects)
        if (s.id && !m_selectedIds.contains(*s.id)) {
            m_selectedIds << *s.id;
            m_selectedNames << s.name;
        }
    renderSubjects();
}

void MarkSetupPage::chooseGrade(const QString &label) {
    m_grade = label;
    {
        const QSignalBlocker block(m_gradeDrop);
        m_gradeDrop->setValue(label);
    }
    m_addCustom->show();
    fireAndForget(loadSubjects(), QStringLiteral("grade subjects"));
}

void MarkSetupPage::setShowAll(bool on) {
    m_showAll = on;
    m_showAllSwitch->setValue(on);
    if (!m_grade.isEmpty())
        fireAndForget(loadSubjects(), QStringLiteral("grade subjects"));
}

QCoro::Task<> MarkSetupPage::loadSubjects() {
    QPointer<MarkSetupPage> alive(this);
    if (m_grade.isEmpty())
        co_return;
    const int generation = ++m_loadGeneration;
    m_loading = true;
    renderSubjects();
    const auto result = co_await MarksService::fetchSubjectsPerSchool(m_grade, m_showAll);
    if (!alive || generation != m_loadGeneration)
        co_return;
    m_loading = false;
    m_failed = !result;
    m_subjects = result.value_or(QList<SubjectModal>{});
    // A read that failed says nothing about the grade's subjects: the list held stays.
    if (auto *classes = Di::tryFind<ClassController>(); classes && result)
        classes->schoolSubjects.set(m_subjects);
    renderSubjects();
}

bool MarkSetupPage::isTicked(const SubjectModal &s) const { return s.id && m_selectedIds.contains(*s.id); }

void MarkSetupPage::toggle(const SubjectModal &s) {
    if (!s.id)
        return;
    const qsizetype at = m_selectedIds.indexOf(*s.id);
    if (at >= 0) {
        m_selectedIds.removeAt(at);
        m_selectedNames.removeAt(at);
    } else {
        m_selectedIds << *s.id;
        m_selectedNames << s.name;
    }
    renderSubjects();
}

void MarkSetupPage::renderSubjects() {
    m_listKeyboard.note();
    LayoutReset::clear(m_listLayout);
    QString status;
    QString style = QStringLiteral("color: #616161;");
    if (m_grade.isEmpty())
        status = QStringLiteral("Please select a grade to display subjects.");
    else if (!m_loading && m_subjects.isEmpty() && !m_failed) {
        status = QStringLiteral("No subjects found for this grade. Tap 'Add Custom' to create one.");
        style = QStringLiteral("color: #A84300;"); // orange that reads at 4.5:1
    }
    m_status->setText(status);
    m_status->setStyleSheet(style);
    m_status->setVisible(!status.isEmpty());
    if (!status.isEmpty())
        return;
    if (m_loading) {
        m_listLayout->addWidget(new LoadingIndicator(32), 0, Qt::AlignHCenter);
        return;
    }
    if (m_failed) {
        // Not "no subjects": the grade may well have some, and the teacher can ask again.
        QPointer<MarkSetupPage> self(this);
        m_listLayout->addWidget(new LoadFailedView(QStringLiteral("The subjects of this grade could not be loaded."),
                                                   {.form = LoadFailedOptions::Form::Inline,
                                                    .button = LoadFailedOptions::Button::Plain,
                                                    .objectName = QStringLiteral("markSetupLoadFailed"),
                                                    .messageName = QStringLiteral("markSetupLoadFailedText"),
                                                    .retryName = QStringLiteral("markSetupRetry"),
                                                    .retryAccessibleName = QStringLiteral("Retry loading the subjects"),
                                                    .onRetry = [self] {
                                                        if (self)
                                                            fireAndForget(self->loadSubjects(), QStringLiteral("grade subjects"));
                                                    }}));
        return;
    }
    for (const SubjectModal &s : m_subjects)
        m_listLayout->addWidget(subjectTile(s));
    m_listKeyboard.restore();
}

QWidget *MarkSetupPage::subjectTile(const SubjectModal &s) {
    auto *tile = new mark_setup_page_detail::SubjectTile([this, s] { toggle(s); });
    tile->setObjectName(QStringLiteral("markSetupSubject"));
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(0, 2, 0, 2);
    const QString name = s.name.isEmpty() ? QStringLiteral("No Name") : s.name;
    auto *box = new QCheckBox(KitKeyboard::shownAsWritten(name));
    box->setObjectName(QStringLiteral("markSetupTick"));
    box->setAccessibleName(name);
    box->setChecked(isTicked(s));
    const QVariant key = mark_setup_page_detail::tileKey(s);
    box->setProperty(KeyboardKeeper::kKey, key);
    connect(box, &QCheckBox::clicked, this, [this, s] { toggle(s); });
    auto *names = new QVBoxLayout();
    names->setSpacing(0);
    auto *top = new QHBoxLayout();
    top->addWidget(box);
    if (s.isCustom)
        top->addWidget(MarksUi::wrapLabel(QStringLiteral("Custom"),
                                                    QStringLiteral("background: #EDE7F6; color: #5E35B1; font-size: 10px;"
                                                                   " border-radius: 6px; padding: 1px 6px;")));
    top->addStretch(1);
    names->addLayout(top);
    const bool notEnabled = m_showAll && !s.selected;
    if (notEnabled)
        names->addWidget(MarksUi::wrapLabel(QStringLiteral("Not enabled for your school"),
                                                      QStringLiteral("color: #A84300; font-size: 12px;"), "markSetupNotEnabled"));
    // The badge and the line under the name are said with the box, which alone has the keyboard.
    QStringList said;
    if (s.isCustom)
        said << QStringLiteral("Custom");
    if (notEnabled)
        said << QStringLiteral("Not enabled for your school");
    box->setAccessibleDescription(said.join(QStringLiteral(", ")));
    row->addLayout(names, 1);
    auto *tasks = new QToolButton();
    tasks->setObjectName(QStringLiteral("markSetupManageTasks"));
    tasks->setToolTip(QStringLiteral("Manage Tasks"));
    tasks->setAccessibleName(QStringLiteral("Manage Tasks ") + name);
    tasks->setIcon(MaterialIcons::icon(0xe85d, QColor(0x32, 0x79, 0xB6), 22));
    tasks->setAutoRaise(true);
    tasks->setProperty(KeyboardKeeper::kKey, key);
    connect(tasks, &QToolButton::clicked, this, [this, s] { showTaskManagement(s); });
    row->addWidget(tasks);
    if (s.isCustom) {
        auto *del = new QToolButton();
        del->setObjectName(QStringLiteral("markSetupDeleteSubject"));
        del->setToolTip(QStringLiteral("Delete Subject"));
        del->setAccessibleName(QStringLiteral("Delete Subject ") + name);
        del->setIcon(MaterialIcons::icon(0xe872, QColor(0xD3, 0x2F, 0x2F), 22));
        del->setAutoRaise(true);
        del->setProperty(KeyboardKeeper::kKey, key);
        connect(del, &QToolButton::clicked, this, [this, s] { fireAndForget(confirmDeleteCustomSubject(s), QStringLiteral("delete subject")); });
        row->addWidget(del);
    }
    return tile;
}

QCoro::Task<> MarkSetupPage::showAddCustomSubjectDialog() {
    QPointer<MarkSetupPage> alive(this);
    if (m_grade.isEmpty())
        co_return;
    QList<MarksDialogField> fields{{QStringLiteral("Subject Name"), QStringLiteral("e.g. Robotics, Drama, Life Skills"), {}, false,
                                    QStringLiteral("markSetupSubjectName"), true}};
    MarksDialogButton add{QStringLiteral("Add"), QStringLiteral("marksDialogConfirm"), false, true};
    add.accept = [](const QStringList &v) -> std::optional<MarksRefusal> {
        if (v[0].trimmed().isEmpty())
            return MarksRefusal();
        return std::nullopt;
    };
    add.confirmWrite = [alive](QStringList v) { return addCustomSubject(alive, std::move(v)); };
    QList<MarksDialogButton> buttons{{QStringLiteral("Cancel"), QStringLiteral("marksDialogCancel")}, add};
    const QString title = QStringLiteral("Add Custom Subject");
    const QString subtitleText = QStringLiteral("Grade: ") + m_grade;
    const MarksDialogAnswer a =
        co_await MarksDialog::ask(title, subtitleText, fields, buttons);
    if (!alive || a.button != 1)
        co_return;
    if (m_addKeptOffline) {
        // The school does not have it yet, and the grade's subjects cannot be read again offline.
        MarksTexts::tellSavedOffline();
        co_return;
    }
    const QString name = mark_setup_page_detail::subjectName(a.values[0]);
    TopSnackBar::success(QStringLiteral("Success"), QStringLiteral("Custom subject \"") + name + QStringLiteral("\" added"));
    co_await loadSubjects();
}

QCoro::Task<bool> MarkSetupPage::addCustomSubject(QPointer<MarkSetupPage> page, QStringList values) {
    if (!page)
        co_return false;
    const QString name = mark_setup_page_detail::subjectName(values[0]);
    const QString grade = MarkRules::gradeNumber(page->m_grade);
    if (!MarksTexts::changeStillHere(page->m_openedFor))
        co_return false; // the dialog stays, with the name typed
    const MarksWrite o = co_await MarksController::ensure().addCustomSubject(grade, name);
    if (page)
        page->m_addKeptOffline = o.ok && o.queued;
    if (page)
        MarksTexts::tellFailed(o, QStringLiteral("Failed to add subject"));
    if (page && o.outcomeUnknown) // it may be there: the list behind the dialog shows it
        fireAndForget(page->loadSubjects(), QStringLiteral("mark setup subjects"));
    co_return o.ok;
}

QCoro::Task<> MarkSetupPage::confirmDeleteCustomSubject(SubjectModal s) {
    QPointer<MarkSetupPage> alive(this);
    // Its delete is already out: a second one would be sent for the same subject.
    if (s.subjectId && m_deleting.contains(*s.subjectId))
        co_return;
    const QString deleteTitle = QStringLiteral("Delete Custom Subject");
    const QString deleteText = QStringLiteral("Are you sure you want to delete \"") + s.name + QStringLiteral("\"?\n\nThis will also remove all assessment tasks for this subject.");
    const QString deleteLabel = QStringLiteral("Delete");
    const bool yes = co_await MarksDialog::confirmDelete(deleteTitle, deleteText, deleteLabel);
    if (!alive || !yes)
        co_return;
    std::optional<KeysInFlight<int>::Run> deleting;
    if (s.subjectId && !(deleting = m_deleting.start(*s.subjectId)))
        co_return; // confirmed in a second dialog while the first delete was out
    const QString subjectId = s.subjectId ? QString::number(*s.subjectId) : QString();
    if (!MarksTexts::changeStillHere(m_openedFor))
        co_return;
    const SentFor sentFor = SentFor::now();
    const MarksWrite o = co_await MarksController::ensure().deleteCustomSubject(subjectId);
    if (!alive) {
        // Left (Back) while the delete was out, it went on: a failure or a missing reply is still
        // said, else the teacher would take the subject as deleted. Not to the next user, nor at
        // another school; the school's reason the gateway has shown already is not said again.
        if (sentFor.stillHere())
            MarksTexts::tellUndone(o, QStringLiteral("Failed to delete subject"));
        co_return;
    }
    deleting.reset();
    if (!o.ok) {
        MarksTexts::tellFailed(o, QStringLiteral("Failed to delete subject"));
        if (o.outcomeUnknown)
            co_await loadSubjects();
        co_return;
    }
    if (o.queued) {
        // Kept offline: the school still has the subject and its tile stays, unticked, as it will
        // be once the delete is sent; the list cannot be read again offline.
        if (isTicked(s))
            toggle(s);
        MarksTexts::tellSavedOffline();
        co_return;
    }
    keyboardFromDeleted(s); // while its tile is still there
    if (isTicked(s))
        toggle(s);
    TopSnackBar::success(QStringLiteral("Success"), QStringLiteral("Subject \"") + s.name + QStringLiteral("\" deleted"));
    co_await loadSubjects();
}

// The keyboard on a deleted subject's control goes to the box of the subject taking its place (the
// one before it when it was the last, "Add Custom" when none is left): left to the list read again,
// it landed on the first custom subject's Delete, and the next Space asked to delete that one.
void MarkSetupPage::keyboardFromDeleted(const SubjectModal &deleted) {
    using namespace mark_setup_page_detail;
    QList<QVariant> keys;
    for (const SubjectModal &s : m_subjects)
        keys << tileKey(s);
    KeyboardKeeper::toNeighbour(m_list, keys, tileKey(deleted), QStringLiteral("markSetupTick"), m_addCustom);
}

void MarkSetupPage::showTaskManagement(const SubjectModal &subject) {
    const QString grade = m_grade;
    const SentFor openedFor = m_openedFor; // the subject is the school's this page was opened at
    fireAndForget(Navigator::instance().push([subject, grade, openedFor] { return new TaskManagementPage(subject, grade, openedFor); }),
                  QStringLiteral("task management"));
}

QCoro::Task<> MarkSetupPage::done() {
    QPointer<MarkSetupPage> alive(this);
    if (!m_classSubjectsKnown) {
        // Without the class's current subjects "Done" could unlink subjects nobody unticked.
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("The class's subjects could not be loaded. Please try again."));
        fireAndForget(loadClassSubjects(), QStringLiteral("class subjects"));
        co_return;
    }
    // The ticks and the class are those of the school the page was opened at: "Done" there would
    // replace the subjects of that school's class under the school selected now.
    if (!MarksTexts::changeStillHere(m_openedFor))
        co_return;
    auto *classes = Di::tryFind<ClassController>();
    bool ok = false;
    const qint64 classId = classes ? classes->selectedClass.get().id.toLongLong(&ok) : 0;
    if (!ok) {
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("No class is selected."));
        co_return;
    }
    QStringList ids;
    for (int id : m_selectedIds)
        ids << QString::number(id);
    m_done->setBusy(true);
    const QString joined = ids.join(QLatin1Char(','));
    const SentFor sentFor = SentFor::now();
    const MarksWrite o = co_await MarksController::ensure().addSubjectToVak(classId, joined);
    // Kept offline, the class's subjects are linked once the computer is back online.
    const auto tell = [&o] { MarksTexts::tellUndone(o, QStringLiteral("Failed to save the class's subjects")); };
    if (!alive) {
        // Left (Back) while the save was out, it went on: a failure or a missing reply is still said,
        // else the teacher would take the subjects as saved. Not to the next user, nor at another school.
        if (sentFor.stillHere())
            tell();
        co_return;
    }
    m_done->setBusy(false);
    tell();
    if (!o.ok)
        co_return; // the ticks stay as the teacher left them (also after no reply: the text says to check)
    Json names = Json::array();
    for (const QString &n : m_selectedNames)
        names.push_back(n);
    // The marks page takes Mark Setup's place, not that of a dialog or page opened over it meanwhile.
    KitNav::whenOnTop(this, [names] {
        fireAndForget(Navigator::instance().offNamed(QStringLiteral("/MarksPage"), RouteArgs(names)), QStringLiteral("marks page"));
    });
}
