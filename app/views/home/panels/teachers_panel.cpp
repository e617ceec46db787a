#include "teachers_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "controllers/channels/channel_controller.h"
#include "controllers/classroom/presence_controller.h"
#include "controllers/home/menu_access.h"
#include "controllers/home/miscellaneous_controller.h"
#include "controllers/home/panel_config_controller.h"
#include "controllers/identity/user_controller.h"
#include "controllers/learners/class_controller.h"
#include "controllers/marks/marks_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "utils/gateway/sent_for.h"
#include "core/di.h"
#include "models/home/panel_item_type.h"
#include "routes/page_registry.h"
#include "ui/navigator.h"
#include "utils/http_service.h"
#include "utils/top_snack_bar.h"
#include "utils/type_util.h"
#include "views/home/panels/home_panel_ui.h"
#include "views/home/take_picture_screen.h"
#include "views/identity/teacher_invitation_qr_dialog.h"
#include "views/learners/time_table_page.h"
#include "views/media/qr_scanner.h"
#include "widgets/static/load_failed_view.h"
#include "views/notes/class_notes_page.h"
#include "widgets/utils/keyboard_keeper.h"
#include "widgets/buttons/k_button.h"
#include "widgets/builders/k_network_fade_image.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_env.h"
#include "widgets/safe_image.h"
#include "widgets/style/material_icons.h"
#include "widgets/style/app_style.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/utils/relabel_on_language.h"
#include "widgets/utils/grid_arrows.h"

namespace teachers_panel_detail {
TeachersModel teacher() {
    auto *users = Di::tryFind<UserController>();
    return users ? users->teacherRecord.get() : TeachersModel{};
}
QString roleText() {
    auto *channels = Di::tryFind<ChannelController>();
    return channels ? channels->selectedChannel.get().roleId : QString();
}
// The role whose panel rules apply. A user may hold several roles at the school ("2,4"): an
// administrator among them sees every item, else a teacher's rules apply, else the first role's.
int roleNumber() {
    const QStringList roles = HomeTabs::rolesOf(roleText());
    if (roles.contains(QStringLiteral("1")))
        return 1;
    if (roles.contains(QStringLiteral("2")))
        return 2;
    const QString r = roles.value(0);
    // 0 (no such role) past int's range: its low bits could name a role ("4294967298" as 2).
    return r.isEmpty() ? 0 : TypeUtil::toInt32(Json(r));
}
Json teacherIdJson() {
    const QString id = teacher().id;
    return id.isEmpty() ? Json() : Json(id);
}
void route(const QString &name) { HomePanelUi::openRoute(name); }
QString localized(const char *en, const char *af, const char *zu) {
    return KitEnv::localized(QString::fromUtf8(en), QString::fromUtf8(af), QString::fromUtf8(zu));
}
// The photo (already decoded near its shown size) in a circle of the size.
QPixmap roundPhoto(const QImage &image, int size) {
    const QPixmap src = QPixmap::fromImage(image);
    QPixmap out(size, size);
    out.fill(Qt::transparent);
    if (src.isNull())
        return out;
    const QPixmap scaled = src.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addEllipse(0, 0, size, size);
    p.setClipPath(clip);
    p.drawPixmap((size - scaled.width()) / 2, (size - scaled.height()) / 2, scaled);
    return out;
}
} // namespace teachers_panel_detail

// ---- tiles ---------------------------------------------------------------------------------------

TeacherMenuTile::TeacherMenuTile(TeacherMenuItem item, int tileSize, QWidget *parent)
    : QAbstractButton(parent), m_item(std::move(item)), m_tile(tileSize), m_labelPixels(tileSize > 60 ? 13 : 12),
      m_iconPixels(tileSize / 2) {
    KitAccessibility::setSelected(this, false); // said selected while it is the item opened
    setObjectName(QStringLiteral("teacherTile"));
    setAccessibleName(m_item.title);
    KitText::setPlainToolTip(this, m_item.title);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        const std::function<void()> act = m_item.action;
        if (act)
            act();
    });
}

void TeacherMenuTile::setSelected(bool selected) {
    m_selected = selected;
    KitAccessibility::setSelected(this, selected);
    update();
}

void TeacherMenuTile::setTextSizes(int labelPixels, int iconPixels) {
    m_labelPixels = labelPixels;
    m_iconPixels = iconPixels;
    updateGeometry();
    update();
}

QFont TeacherMenuTile::labelFont() const {
    QFont f = font();
    f.setPixelSize(m_labelPixels);
    f.setBold(m_selected);
    return f;
}

// As wide as the title needs to stand whole in two lines (a long isiZulu one, "Ukubizwa Kwamagama
// Kothisha", lost its last word), within a bound past which it is cut.
QSize TeacherMenuTile::sizeHint() const {
    QFont f = labelFont();
    f.setBold(true); // the widest it is drawn: selected
    const QFontMetrics fm(f);
    const QStringList words = m_item.title.split(QLatin1Char(' '));
    int twoLines = fm.horizontalAdvance(m_item.title);
    for (qsizetype k = 1; k < words.size(); ++k)
        twoLines = std::min(twoLines, std::max(fm.horizontalAdvance(words.mid(0, k).join(QLatin1Char(' '))),
                                               fm.horizontalAdvance(words.mid(k).join(QLatin1Char(' ')))));
    return QSize(std::clamp(twoLines + 2, m_tile + 40, m_tile + 80), m_tile + 44);
}

QString TeacherMenuTile::shownTitle() const {
    const QFontMetrics fm(labelFont());
    const QStringList words = m_item.title.split(QLatin1Char(' '));
    QString first, rest;
    for (const QString &w : words) {
        const QString next = first.isEmpty() ? w : first + QLatin1Char(' ') + w;
        if (rest.isEmpty() && fm.horizontalAdvance(next) <= width())
            first = next;
        else
            rest = rest.isEmpty() ? w : rest + QLatin1Char(' ') + w;
    }
    return rest.isEmpty() ? first : first + QLatin1Char('\n') + fm.elidedText(rest, Qt::ElideRight, width());
}

// Qt takes the second press of a double click for a press of its own: the tile's page would open
// twice. The first click has already run the action.
void TeacherMenuTile::mouseDoubleClickEvent(QMouseEvent *e) { e->accept(); }

void TeacherMenuTile::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box((width() - m_tile) / 2.0, 4, m_tile, m_tile);
    // The icon box keeps its true colours in dark mode (inverted in advance under the inversion);
    // the title turns with the page.
    const auto boxColour = [this](QRgb c) { return SafeImage::trueColourIn(QColor::fromRgba(c), this); };
    QColor border = boxColour(m_item.colour);
    border.setAlphaF(hasFocus() ? 0.8 : 0.2);
    QColor shadow = boxColour(m_item.colour);
    shadow.setAlphaF(0.25);
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawRoundedRect(box.translated(0, 2), 14, 14);
    p.setBrush(boxColour(m_selected ? 0xFFBBDEFB : m_item.background));
    p.setPen(QPen(border, hasFocus() ? 2 : 1));
    p.drawRoundedRect(box, 14, 14);
    const char16_t code = MaterialIcons::byName(m_item.icon);
    if (code) {
        p.setFont(MaterialIcons::font(m_iconPixels));
        p.setPen(boxColour(m_selected ? 0xFF3279B6 : m_item.colour));
        p.drawText(box, Qt::AlignCenter, MaterialIcons::glyph(code));
    }
    p.setFont(labelFont());
    p.setPen(m_selected ? QColor::fromRgba(0xFF3279B6) : palette().color(QPalette::WindowText));
    const QRectF text(0, box.bottom() + 4, width(), height() - box.bottom() - 4);
    p.drawText(text, Qt::AlignHCenter | Qt::AlignTop, shownTitle());
}

// ---- the panel ---------------------------------------------------------------------------------

QList<TeacherMenuItem> TeachersPanel::menuItemsFor(const QString &role, const Json &teacherId) {
    using namespace teachers_panel_detail;
    // The teacher's ID as a whole number; "0" (and 0) when absent or unreadable.
    std::optional<qint64> parsed = 0;
    if (teacherId.is_number_integer()) {
        parsed = teacherId.get<qint64>();
    } else if (teacherId.is_string()) {
        bool ok = false;
        const qint64 n = teacherId.get<QString>().trimmed().toLongLong(&ok);
        parsed = ok ? std::optional<qint64>(n) : std::nullopt;
    }
    const QString idText = QString::number(parsed.value_or(0));
    const std::optional<int> notesId = parsed ? std::optional<int>(int(*parsed)) : std::nullopt;
    QList<TeacherMenuItem> items;
    auto add = [&items](QString title, const char *icon, QRgb colour, QRgb background, QString opens, std::function<void()> act) {
        items.append(TeacherMenuItem{std::move(title), QString::fromLatin1(icon), colour, background, std::move(opens), std::move(act)});
    };
    add(localized("Teacher Roll Call", "Onderwyser Bywoning", "Ukubizwa Kwamagama Kothisha"), "check_circle", 0xFF5CB75C,
        0xFFE8F5E9, QStringLiteral("MarkPresentPage"), [] { HomePanelUi::openPage(QStringLiteral("MarkPresentPage")); });
    add(localized("Roll Call Scan", "Teenwoordigheid Skandeering", "Ukuskena Kokubizwa Kwamagama"), "qr_code_scanner",
        0xFF3279B6, 0xFFE3F2FD, QStringLiteral("/rollcallScan"), [] { route(QStringLiteral("/rollcallScan")); });
    add(QStringLiteral("Learner Sign-out"), "exit_to_app", 0xFFEEAD4D, 0xFFFFF3E0, QStringLiteral("/LearnerSignoutOptions"),
        [] { route(QStringLiteral("/LearnerSignoutOptions")); });
    add(QStringLiteral("Signed Out Today"), "exit_to_app", 0xFFFF5722, 0xFFFBE9E7, QStringLiteral("/signedOutToday"),
        [] { route(QStringLiteral("/signedOutToday")); });
    add(localized("Learner Management", "Leerder Bestuur", "Ukuphatha Umfundi"), "people", 0xFF9C27B0, 0xFFF3E5F5,
        QStringLiteral("/LearnerManagementPage"), [] { route(QStringLiteral("/LearnerManagementPage")); });
    add(QStringLiteral("Timetable"), "calendar_today", 0xFF3F51B5, 0xFFE8EAF6, QStringLiteral("TeacherTimeTablePage:") + idText,
        [idText, hasRecord = !teacherId.is_null()] {
            // Without the teacher record the page asks for it first rather than reading teacher 0.
            fireAndForget(Navigator::instance().push([idText, hasRecord] {
                return PageRegistry::buildUnder(QStringLiteral("/teacherTimeTablePage"), [idText, hasRecord]() -> QWidget * {
                    return hasRecord ? new TeacherTimeTablePage(idText) : TeacherTimeTablePage::forSignedInTeacher();
                });
            }),
                          QStringLiteral("TeacherTimeTablePage"));
        });
    add(QStringLiteral("Set Timetable"), "table_chart", 0xFF283593, 0xFFE8EAF6, QStringLiteral("/teacherTimetableSet"),
        [] { route(QStringLiteral("/teacherTimetableSet")); });
    add(QStringLiteral("My Class Notes"), "note", 0xFF009688, 0xFFE0F2F1,
        QStringLiteral("ClassNotesPage:") + (notesId ? QString::number(*notesId) : QStringLiteral("none")), [notesId] {
            fireAndForget(Navigator::instance().push([notesId] {
                return new ClassNotesPage(notesId, std::nullopt, QStringLiteral("My Class Notes"));
            }),
                          QStringLiteral("ClassNotesPage"));
        });
    add(localized("My Yard Duty", "Tereindiens", "Umsebenzi Wami Wegceke"), "shield", 0xFF795548, 0xFFEFEBE9,
        QStringLiteral("/teacherYardDuty"), [] { route(QStringLiteral("/teacherYardDuty")); });
    add(localized("My Classes", "My Klasse", "Amaklasi Ami"), "class", 0xFF3279B6, 0xFFE3F2FD, QStringLiteral("/teacherClasses"),
        [] { route(QStringLiteral("/teacherClasses")); });
    add(QStringLiteral("Marks Overview"), "assessment", 0xFF673AB7, 0xFFEDE7F6, QStringLiteral("/marksOverview"),
        [] { route(QStringLiteral("/marksOverview")); });
    add(QStringLiteral("Marks Analytics"), "analytics", 0xFF3F51B5, 0xFFE8EAF6, QStringLiteral("/marksAnalytics"),
        [] { route(QStringLiteral("/marksAnalytics")); });
    // Any of the user's roles at the school counts ("1,2": an administrator who teaches).
    const QStringList roles = HomeTabs::rolesOf(role);
    const bool admin = roles.contains(QStringLiteral("1"));
    const bool staff = admin || roles.contains(QStringLiteral("2"));
    if (staff)
        add(QStringLiteral("Appointments"), "event_note", 0xFF673AB7, 0xFFEDE7F6, QStringLiteral("/appointments"),
            [] { route(QStringLiteral("/appointments")); });
    if (admin)
        add(QStringLiteral("Link a Teacher"), "person_add", 0xFF009688, 0xFFE0F2F1, QStringLiteral("QRScanner"), [] {
            fireAndForget(Navigator::instance().push([] { return new QRScanner(QStringLiteral("Scan Teacher's QR Code"), false); }),
                          QStringLiteral("QRScanner"));
        });
    if (staff)
        add(QStringLiteral("Invite Teacher"), "qr_code", 0xFF3F51B5, 0xFFE8EAF6, QStringLiteral("TeacherInvitationQRDialog"),
            [] { TeacherInvitationQRDialog::open(); });
    if (staff || roles.contains(QStringLiteral("9")))
        add(QStringLiteral("Bus Check-in"), "qr_code_scanner", 0xFF009688, 0xFFE0F2F1, QStringLiteral("/bus-checkin"),
            [] { route(QStringLiteral("/bus-checkin")); });
    add(QStringLiteral("Help & Support"), "help_center", 0xFF3279B6, 0xFFE3F2FD, QStringLiteral("/help"),
        [] { route(QStringLiteral("/help")); });
    add(QStringLiteral("Emergency SOS"), "warning", 0xFFF44336, 0xFFFFEBEE, QStringLiteral("EmergencyDialog"),
        [] { HomePanelUi::openPage(QStringLiteral("EmergencyDialog")); });
    return items;
}

QList<QPair<QString, QString>> TeachersPanel::itemsForType(int type, int roleId) {
    QList<ItemType> types;
    if (type == 0)
        types = {ItemType::ChatMessages, ItemType::BooksOut, ItemType::DailyActivities, ItemType::TimeTable, ItemType::LearnerNotes};
    else if (type == 1)
        types = {ItemType::Merits};
    else if (type == 2)
        types = {ItemType::SportTimeTable, ItemType::ActivityScan, ItemType::PayFees};
    QList<QPair<QString, QString>> items;
    for (ItemType t : types)
        items.append({PanelItemType::name(t), PanelItemType::displayName(t)});
    if (roleId != 1)
        if (auto *rules = Di::tryFind<PanelConfigController>())
            items = rules->filterItems(roleId, items);
    return items;
}

void TeachersPanel::onTypeChange() {
    using namespace teachers_panel_detail;
    auto *misc = Di::tryFind<MiscellaneousController>();
    const int type = misc ? misc->selectedTab.get() : 0;
    const TeachersModel me = teacher();
    // The classes of the type chosen on My Classes, asked for by the type's id (the tab's number is
    // no type: "1" and "2" are other types' ids); every type's while none is chosen.
    if (!me.id.isEmpty())
        if (auto *classes = Di::tryFind<ClassController>())
            fireAndForget(classes->getClassPerTeacherList(me.id, MiscellaneousController::classTypeOfTab(type).value_or(QStringLiteral(""))),
                          QStringLiteral("Teacher classes"));
    const QList<QPair<QString, QString>> items = itemsForType(type, roleNumber());
    if (!misc)
        return;
    misc->menuItems.set(items);
    if (misc->selectedMenuItem.get() >= items.size())
        misc->selectedMenuItem.set(-1);
    misc->update();
}

std::optional<QByteArray> TeachersPanel::customPhoto(const Json &value) {
    if (!value.is_object() || TypeUtil::field(value, "success") != Json(true))
        return std::nullopt;
    const Json &data = TypeUtil::field(value, "data");
    if (!data.is_object() || TypeUtil::field(data, "hasCustomImage") != Json(true))
        return std::nullopt;
    const Json &image = TypeUtil::field(data, "imageData");
    if (!image.is_string())
        return std::nullopt;
    QString text = image.get<QString>();
    if (text.startsWith(QLatin1String("data:image"))) {
        const qsizetype comma = text.indexOf(QLatin1Char(','));
        if (comma >= 0)
            text = text.mid(comma + 1);
    }
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return decoded.decoded;
}

QWidget *TeachersPanel::create() {
    try {
        return new TeachersPanel();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("🔴 TeachersPanel build failed: ") + QString::fromUtf8(e.what()));
        // The error's own text went to the console above; the teacher reads what failed.
        auto *error = new QLabel(QStringLiteral("Error loading teacher panel: the panel could not be built. Please open the tab "
                                                "again."));
        error->setTextFormat(Qt::PlainText);
        error->setObjectName(QStringLiteral("teachersPanelError"));
        error->setAlignment(Qt::AlignCenter);
        error->setWordWrap(true);
        error->setStyleSheet(QStringLiteral("color: %1;").arg(KitColors::red.name()));
        return error;
    }
}

TeachersPanel::TeachersPanel(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("teachersPanel"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *l = new QVBoxLayout(content);
    l->setContentsMargins(16, 12, 16, 16);

    auto *header = new QHBoxLayout;
    auto *title = new QLabel(content);
    textInLanguage(title, [] { return teachers_panel_detail::localized("Teacher Details", "Onderwyser Besonderhede", "Imininingwane Yothisha"); });
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    header->addWidget(title, 1);
    m_toggle = new QToolButton(content);
    m_toggle->setObjectName(QStringLiteral("teacherDetailsToggle"));
    m_toggle->setAutoRaise(true);
    m_toggle->setFont(MaterialIcons::font(24));
    m_toggle->setText(MaterialIcons::glyph(MaterialIcons::byName(QStringLiteral("keyboard_arrow_up"))));
    connect(m_toggle, &QToolButton::clicked, this, &TeachersPanel::toggleDetails);
    nameToggle();
    header->addWidget(m_toggle);
    l->addLayout(header);

    m_details = new QWidget(content);
    m_detailsLayout = new QVBoxLayout(m_details);
    m_detailsLayout->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_details);

    // A record that could not be read is not a teacher without details: a blank name would say so.
    LoadFailedOptions failed;
    failed.form = LoadFailedOptions::Form::Inline;
    failed.objectName = QStringLiteral("teacherRecordFailed");
    failed.retryName = QStringLiteral("teacherRecordRetry");
    failed.retryAccessibleName = QStringLiteral("Retry loading your teacher details");
    failed.onRetry = [] {
        if (auto *users = Di::tryFind<UserController>())
            fireAndForget(users->getTeacherDetails(), QStringLiteral("Teacher record"));
    };
    m_recordFailed = new LoadFailedView(QStringLiteral("Your teacher details could not be loaded."), failed, content);
    m_recordFailed->hide();
    l->addWidget(m_recordFailed, 0, Qt::AlignHCenter);

    m_presence = new QLabel(content);
    m_presence->setObjectName(QStringLiteral("presenceSentence"));
    m_presence->setAlignment(Qt::AlignCenter);
    m_presence->setWordWrap(true);
    m_presence->setStyleSheet(QStringLiteral("color: #555555;"));
    l->addWidget(m_presence);

    m_gridBox = new QWidget(content);
    m_grid = new QGridLayout(m_gridBox);
    m_grid->setSpacing(8);
    GridArrows::install(m_gridBox, [this] { return QList<QWidget *>(m_tiles.cbegin(), m_tiles.cend()); }, [this] { return m_columns; });
    l->addWidget(m_gridBox, 0, Qt::AlignHCenter);
    l->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    rebuildDetails();
    rebuildGrid();
    if (auto *users = Di::tryFind<UserController>()) {
        QPointer<UserController> source(users);
        auto showFailed = [this, source] {
            if (source)
                m_recordFailed->setVisible(source->teacherRecordFailed.get());
        };
        connect(&users->teacherRecordFailed, &Notifier::changed, this, showFailed);
        showFailed();
    }
    if (auto *users = Di::tryFind<UserController>())
        connect(&users->teacherRecord, &Notifier::changed, this, [this] {
            rebuildDetails();
            rebuildGrid();
            // The record came after the panel started (after a sign-in or a restart): the steps
            // that needed it run now, once per teacher.
            if (m_started && !teachers_panel_detail::teacher().id.isEmpty() && teachers_panel_detail::teacher().id != m_checkedTeacher) {
                onTypeChange();
                fireAndForget(checkTeacherProfileImage(), QStringLiteral("Teacher photo"));
            }
        });
    if (auto *channels = Di::tryFind<ChannelController>())
        connect(&channels->selectedChannel, &Notifier::changed, this, &TeachersPanel::rebuildGrid);
    if (auto *rules = Di::tryFind<PanelConfigController>()) // the school's rules may come after the panel
        connect(&rules->configList, &Notifier::changed, this, &TeachersPanel::rebuildGrid);
    connect(&PresenceController::ensure(), &Notifier::changed, this, &TeachersPanel::rebuildDetails);
    // The tiles' names follow a language switch made while the home screen is open.
    relabelOnLanguageChange(this, [this] { rebuildGrid(); });
    QPointer<TeachersPanel> self(this);
    Clock::singleShot(0, this, [self] {
        if (self)
            self->start();
    });
}

void TeachersPanel::start() {
    m_started = true;
    if (auto *misc = Di::tryFind<MiscellaneousController>()) {
        misc->selectedTab.set(0);
        misc->selectedMenuItem.set(-1);
    }
    onTypeChange();
    fireAndForget(loadMarksConfig(), QStringLiteral("Marks configuration"));
    fireAndForget(checkTeacherProfileImage(), QStringLiteral("Teacher photo"));
}

QCoro::Task<> TeachersPanel::loadMarksConfig() {
    QPointer alive(this);
    co_await MarksController::ensure().loadSchoolMarksConfig();
    if (alive)
        rebuildGrid();
}

void TeachersPanel::toggleDetails() {
    m_expanded = !m_expanded;
    m_details->setVisible(m_expanded);
    m_toggle->setText(MaterialIcons::glyph(
        MaterialIcons::byName(m_expanded ? QStringLiteral("keyboard_arrow_up") : QStringLiteral("keyboard_arrow_down"))));
    nameToggle();
}

// The arrow alone shows whether the details are open: its spoken name says what a press does.
void TeachersPanel::nameToggle() {
    m_toggle->setAccessibleName(m_expanded ? QStringLiteral("Hide the teacher details") : QStringLiteral("Show the teacher details"));
}

void TeachersPanel::rebuildDetails() {
    using namespace teachers_panel_detail;
    LayoutReset::clear(m_detailsLayout);
    const TeachersModel me = teacher();
    auto *head = new QWidget(m_details);
    head->setObjectName(QStringLiteral("teacherHeader"));
    auto *hl = new QVBoxLayout(head);
    hl->setContentsMargins(0, 4, 0, 4);
    auto *photoBox = new QWidget(head);
    photoBox->setFixedSize(60, 60);
    if (!m_defaultPhoto && !m_photo.isEmpty()) {
        auto *photo = new QLabel(photoBox);
        photo->setObjectName(QStringLiteral("teacherPhoto"));
        photo->setFixedSize(60, 60);
        if (!m_photoRound.isNull())
            photo->setPixmap(m_photoRound);
    } else {
        KNetworkFadeImageOptions o;
        o.fit = Qt::KeepAspectRatioByExpanding;
        o.radius = 30;
        o.fallback = [] {
            auto *logo = new QLabel;
            QPixmap pm(QStringLiteral(":/assets/images/only_logo_trans.png"));
            if (!pm.isNull())
                logo->setPixmap(pm.scaledToHeight(60, Qt::SmoothTransformation));
            logo->setAlignment(Qt::AlignCenter);
            return static_cast<QWidget *>(logo);
        };
        auto *image = new KNetworkFadeImage(QStringLiteral("/default/users/1.PNG"), o, photoBox);
        image->setObjectName(QStringLiteral("teacherPhoto"));
        image->setFixedSize(60, 60);
    }
    hl->addWidget(photoBox, 0, Qt::AlignHCenter);
    auto *name = KitText::plainLabel(me.fullName.isNull() ? QString() : me.fullName, head);
    name->setObjectName(QStringLiteral("teacherName"));
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    name->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    hl->addWidget(name);
    if (offersNewPhoto()) {
        auto *badge = new QToolButton(photoBox);
        badge->setObjectName(QStringLiteral("teacherPhotoBadge"));
        // The whole header is the control (below); the badge only shows where to tap.
        KitAccessibility::setDecorative(badge);
        badge->setFocusPolicy(Qt::NoFocus);
        badge->setFont(MaterialIcons::font(14));
        badge->setText(MaterialIcons::glyph(MaterialIcons::byName(QStringLiteral("camera_alt"))));
        badge->setFixedSize(22, 22);
        badge->move(38, 38);
        badge->setStyleSheet(QStringLiteral("QToolButton { background: #3279B6; color: white; border-radius: 11px; }"));
        connect(badge, &QToolButton::clicked, this, &TeachersPanel::onPhotoTapped);
        head->setCursor(Qt::PointingHandCursor);
        head->installEventFilter(this);
        head->setAccessibleName(QStringLiteral("Replace the profile photo"));
        KitAccessibility::setPressable(head, [this] { onPhotoTapped(); });
    }
    m_detailsLayout->addWidget(head);
    m_presence->setText(PresenceController::ensure().getPresenceMessage());
}

void TeachersPanel::rebuildGrid() {
    using namespace teachers_panel_detail;
    const TeachersModel me = teacher();
    const int w = width() > 0 ? width() : 800;
    const int tile = w > 800 ? 70 : 60;
    const int columns = w > 600 ? 4 : 3;
    m_columns = columns;
    // The old tiles leave the grid at once: deleted later, they were still laid out and shown
    // under the new ones until the event loop came round. The keyboard goes to the new tile of
    // the one it was on.
    KeyboardKeeper keyboard(m_gridBox);
    keyboard.note();
    for (TeacherMenuTile *t : std::as_const(m_tiles)) {
        m_grid->removeWidget(t);
        t->hide();
        t->setParent(nullptr);
        t->deleteLater();
    }
    m_tiles.clear();
    const QList<TeacherMenuItem> items = menuItemsFor(roleText(), teacherIdJson());
    for (int i = 0; i < items.size(); ++i) {
        auto *t = new TeacherMenuTile(items[i], tile, m_gridBox);
        t->setProperty(KeyboardKeeper::kKey, items[i].title);
        m_grid->addWidget(t, i / columns, i % columns);
        m_tiles.append(t);
    }
    // Every column as wide as the widest tile: a column holding a long name was wider than the
    // others, so the gaps between the tiles' boxes differed along a row.
    int widest = 0;
    for (const TeacherMenuTile *t : std::as_const(m_tiles))
        widest = std::max(widest, t->sizeHint().width());
    for (int c = 0; c < std::max(columns, m_grid->columnCount()); ++c)
        m_grid->setColumnMinimumWidth(c, c < columns ? widest : 0);
    keyboard.restore();
    m_gridBox->setMaximumWidth(w >= 900 ? 700 : QWIDGETSIZE_MAX);
    m_lastWidthClass = (w > 800 ? 2 : 0) + (w > 600 ? 1 : 0);
    Console::line(QStringLiteral("🔵 TeachersPanel build: width=") + QString::number(w) + QStringLiteral(", teacher=") +
                  (me.id.isNull() ? QStringLiteral("none") : me.id) +
                  QStringLiteral(", tiles=") + QString::number(items.size()));
}

void TeachersPanel::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    const int w = e->size().width();
    const int widthClass = (w > 800 ? 2 : 0) + (w > 600 ? 1 : 0);
    if (widthClass != m_lastWidthClass)
        rebuildGrid();
}

bool TeachersPanel::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonRelease && watched->objectName() == QLatin1String("teacherHeader")) {
        onPhotoTapped();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TeachersPanel::setDefaultPhoto(bool known) {
    m_defaultPhoto = true;
    m_photoKnown = known;
    m_photo.clear();
    m_photoRound = QPixmap();
    rebuildDetails();
}

void TeachersPanel::setCustomPhoto(QByteArray bytes) {
    const bool same = !m_defaultPhoto && bytes == m_photo && !m_photoRound.isNull();
    m_photo = bytes;
    m_defaultPhoto = false;
    m_photoKnown = true;
    if (!same) {
        m_photoRound = QPixmap();
        fireAndForget(decodePhoto(bytes), QStringLiteral("Teacher photo"));
    }
    rebuildDetails();
}

// A phone photo stored by another client can be 12 MP: decoded at the header's size on a worker.
QCoro::Task<> TeachersPanel::decodePhoto(QByteArray bytes) {
    QPointer alive(this);
    ++m_photoDecodes;
    const QImage image = co_await SafeImage::decodeCoveringOffThread(bytes, QSize(60, 60));
    if (!alive || m_defaultPhoto || bytes.constData() != m_photo.constData())
        co_return; // replaced meanwhile
    m_photoRound = teachers_panel_detail::roundPhoto(image, 60);
    rebuildDetails();
}

QCoro::Task<> TeachersPanel::checkTeacherProfileImage() {
    QPointer alive(this);
    const TeachersModel me = teachers_panel_detail::teacher();
    if (me.id.isEmpty())
        co_return;
    m_checkedTeacher = me.id;
    const quint64 asked = ++m_photoChecksAsked;
    auto *channels = Di::tryFind<ChannelController>();
    const QString sid = channels ? channels->selectedChannel.get().ChannelID : QString();
    Console::line(QStringLiteral("📷 Checking teacher profile image for ") + me.id);
    Json params{{"teacherId", me.id}, {"SID", sid.isNull() ? QString() : sid}};
    GatewayReply reply;
    try {
        reply = co_await HttpService::instance().send(std::move(params), QStringLiteral("getTeacherProfileImage"));
    } catch (const std::exception &e) {
        reply.error = QString::fromUtf8(e.what());
    }
    if (!alive) {
        Console::line(QStringLiteral("📷 Teacher photo check ended after the panel closed"));
        co_return;
    }
    // Another teacher record came meanwhile (another school): its own check decides.
    if (asked != m_photoChecksAsked)
        co_return;
    if (!reply.delivered() || reply.refused()) {
        Console::line(QStringLiteral("Error checking teacher profile image: ") + (reply.refused() ? reply.refusal : reply.error));
        setDefaultPhoto(false);
        co_return;
    }
    const std::optional<QByteArray> photo = customPhoto(reply.value);
    if (!photo) {
        Console::line(QStringLiteral("📷 No custom teacher photo"));
        setDefaultPhoto();
        co_return;
    }
    Console::line(QStringLiteral("📷 Custom teacher photo decoded: ") + QString::number(photo->size()) + QStringLiteral(" bytes"));
    setCustomPhoto(*photo);
}

void TeachersPanel::onPhotoTapped() {
    if (!offersNewPhoto())
        return;
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("profilePhotoDialog"));
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setStyleSheet(QStringLiteral("#profilePhotoDialog { background: white; border-radius: 12px; }"));
    box->setFixedWidth(360);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(20, 20, 20, 12);
    auto *title = new QLabel(teachers_panel_detail::localized("Profile Photo", "Profielfoto", "Isithombe Sephrofayili"), box);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    l->addWidget(title);
    auto *text = new QLabel(QStringLiteral("Would you like to take a selfie to replace your default profile photo?"), box);
    text->setWordWrap(true);
    l->addWidget(text);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(HomePanelUi::textButton(QStringLiteral("Cancel"), QStringLiteral("photoCancel"), [box] { Navigator::instance().backFrom(box); }, box));
    KButtonOptions take;
    QPointer<TeachersPanel> self(this);
    take.onTap = [box, self] {
        Navigator::instance().backFrom(box);
        if (self)
            fireAndForget(self->takeSelfie(), QStringLiteral("Selfie"));
    };
    const QString takeText = teachers_panel_detail::localized("Take Photo", "Neem Foto", "Thatha Isithombe");
    auto *takeButton = new KButton(takeText, take, box);
    takeButton->setObjectName(QStringLiteral("photoTake"));
    takeButton->setAccessibleName(takeText);
    row->addWidget(takeButton);
    l->addLayout(row);
    DialogOptions o;
    o.name = QStringLiteral("Profile Photo");
    fireAndForget(Navigator::instance().showDialog(box, o), QStringLiteral("Profile Photo"));
}

QCoro::Task<> TeachersPanel::takeSelfie() {
    QPointer alive(this);
    // The camera page hands a picture back only where a camera exists.
    auto captured = std::make_shared<QByteArray>();
    // The camera page closes itself once it has the picture, and only while it is the top entry.
    auto camera = std::make_shared<QPointer<QWidget>>();
    auto *navigator = &Navigator::instance();
    // Named: a capturing lambda made inside a co_await expression has its captures destroyed
    // twice by GCC 12.
    const auto build = [captured, camera] {
        auto *screen = new TakePictureScreen([captured, camera](const QByteArray &bytes) {
            *captured = bytes;
            if (!bytes.isEmpty() && *camera)
                Navigator::instance().backFrom(camera->data());
        });
        *camera = screen;
        return screen;
    };
    co_await navigator->push(build);
    if (!alive || captured->isEmpty())
        co_return;
    fireAndForget(uploadPhoto(*captured), QStringLiteral("Teacher photo upload"));
}

QCoro::Task<> TeachersPanel::uploadPhoto(QByteArray bytes) {
    QPointer alive(this);
    const TeachersModel me = teachers_panel_detail::teacher();
    if (me.id.isEmpty()) {
        Console::line(QStringLiteral("📷 Upload refused: the teacher record has no ID"));
        TopSnackBar::error(QStringLiteral("Error"),
                           QStringLiteral("The profile photo was not uploaded: your teacher details have not loaded."), 4000);
        co_return;
    }
    Console::line(QStringLiteral("📷 Uploading teacher photo: ") + QString::number(bytes.size()) + QStringLiteral(" bytes"));
    MiscellaneousService::PhotoUpload sent;
    QString error;
    const SentFor sentFor = SentFor::now();
    try {
        auto *misc = Di::tryFind<MiscellaneousController>();
        if (!misc)
            throw std::runtime_error("no upload service");
        sent = co_await misc->uploadImageWrite(me.id, bytes, QStringLiteral("Teacher") + me.id + QStringLiteral(".jpg"),
                                               QStringLiteral("teachers"));
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!alive) {
        Console::line(QStringLiteral("📷 Teacher photo upload ended after the panel closed"));
        co_return;
    }
    if (!sentFor.stillHere()) {
        // Sent for the teacher record at the last school: told here, or shown as this panel's
        // photo, it would read as this school's.
        Console::line(QStringLiteral("📷 Teacher photo upload ended after the sign-in or school changed"));
        co_return;
    }
    if (!error.isEmpty()) {
        Console::line(QStringLiteral("Error uploading teacher profile image: ") + error);
        TopSnackBar::error(QString(), QStringLiteral("Error uploading profile photo"), 4000);
        rebuildDetails();
        co_return;
    }
    if (sent.outcomeUnknown) {
        // The photo may be stored after all: the stored one is read again rather than "failed".
        TopSnackBar::error(QString(), QStringLiteral("No reply came in time: the profile photo may have been uploaded. Please check "
                                                     "your connection before uploading it again."), 6000);
        fireAndForget(checkTeacherProfileImage(), QStringLiteral("Teacher photo"));
        co_return;
    }
    if (!sent.ok) {
        TopSnackBar::error(QString(), QStringLiteral("Failed to upload profile photo"), 4000);
        co_return;
    }
    setCustomPhoto(bytes);
    TopSnackBar::success(QString(), QStringLiteral("Profile photo updated successfully"), 4000);
    co_await Clock::delay(500);
    if (alive)
        fireAndForget(checkTeacherProfileImage(), QStringLiteral("Teacher photo"));
}
