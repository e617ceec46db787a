#include "home_panel_ui.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "controllers/learners/class_controller.h"
#include "controllers/learners/learner_photo.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "plugins/i_camera.h"
#include "plugins/i_file_picker.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "nav/route.h"
#include "routes/page_registry.h"
#include "services/busmanagement/bus_tracking_service.h"
#include "startup/image_memory_cache.h"
#include "ui/navigator.h"
#include "utils/image_orientation_fix.h"
#include "utils/image_cache/app_image_cache.h"
#include "utils/gateway/sent_for.h"
#include "utils/image_cache/disk_image_cache.h"
#include "utils/top_snack_bar.h"
#include "views/home/panels/panel_dialog_box.h"
#include "views/learners/time_table_page.h"
#include "widgets/buttons/k_button.h"
#include "widgets/cards/k_card_name.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/input/k_small_spinner.h"
#include "widgets/safe_image.h"
#include "widgets/style/material_icons.h"

QWidget *HomePanelUi::dialogHeader(const QString &title, QRgb color, QWidget *parent) {
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("itemDialogHeader"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral("#itemDialogHeader { background: %1; border-top-left-radius: 12px; "
                                      "border-top-right-radius: 12px; }")
                           .arg(QColor::fromRgba(color).name()));
    auto *l = new QHBoxLayout(bar);
    l->setContentsMargins(16, 10, 8, 10);
    auto *label = new QLabel(title, bar);
    label->setObjectName(QStringLiteral("itemDialogTitle"));
    label->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 18px;"));
    l->addWidget(label, 1);
    auto *close = new QPushButton(bar);
    close->setObjectName(QStringLiteral("itemDialogClose"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setToolTip(QStringLiteral("Close"));
    close->setIcon(MaterialIcons::icon(MaterialIcons::close, Qt::white));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    // Closes the dialog this header belongs to, when it is the top entry, as Escape would: a form
    // in it holding unsaved input asks first.
    QObject::connect(close, &QPushButton::clicked, bar, [bar] { Navigator::instance().dismiss(bar); });
    l->addWidget(close);
    return bar;
}

QCoro::Task<QVariant> HomePanelUi::showItemDialog(const QString &title, QWidget *body, double heightShare, int maxWidth,
                                                  bool dismissible, QRgb headerColor) {
    auto *box = new PanelDialogBox;
    box->setObjectName(QStringLiteral("itemDialog"));
    box->setAccessibleName(title);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(dialogHeader(title, headerColor, box));
    auto *scroll = new QScrollArea(box);
    scroll->setObjectName(QStringLiteral("itemDialogScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    l->addWidget(scroll, 1);
    // Its share of the window, whatever the view holds as it opens: placed by its size then, a
    // view still reading its rows (Books Out) kept a strip two lines high once they came, and one
    // of a set height (Going Home) was cut short. The share is of the window as it is now, and
    // again when it is resized.
    box->fitToWindow([box, maxWidth, heightShare](QSize window) {
        const int width = maxWidth > 0 ? std::min(maxWidth, int(window.width() * 0.95)) : int(window.width() * 0.95);
        box->setFixedSize(std::max(280, width), std::max(200, int(window.height() * heightShare)));
    });
    DialogOptions o;
    o.dismissible = dismissible;
    o.name = title;
    const QVariant result = co_await Navigator::instance().showDialog(box, o);
    co_return result;
}

KButton *HomePanelUi::textButton(const QString &text, const QString &objectName, std::function<void()> onTap, QWidget *parent) {
    KButtonOptions o;
    o.color = Qt::transparent;
    o.textColor = QColor::fromRgba(kAccent);
    o.onTap = std::move(onTap);
    auto *b = new KButton(text, o, parent);
    b->setObjectName(objectName);
    b->setAccessibleName(text);
    return b;
}

QWidget *HomePanelUi::learnerCardPlaceholder() {
    SafeImageOptions logo;
    logo.fit = Qt::KeepAspectRatio;
    logo.width = 120;
    logo.errorBuilder = [](const QString &) {
        auto *box = MaterialIcons::label(MaterialIcons::byName(QStringLiteral("person_outline")), 48, Qt::gray);
        box->setAlignment(Qt::AlignCenter);
        box->setStyleSheet(QStringLiteral("background: #EEEEEE;"));
        return static_cast<QWidget *>(box);
    };
    return SafeImage::asset(QStringLiteral("assets/images/only_logo_trans.png"), logo);
}

KCardName *HomePanelUi::learnerCard(const QColor &border, const QString &nameShown, const QString &numberShown, const QString &admissionNr,
                                    std::function<void()> onLongPress, QWidget *parent) {
    KCardNameOptions o;
    o.widthCard = 156;
    o.heightCard = 206;
    o.onLongPress = std::move(onLongPress);
    return new KCardName(border, {{{"title", "Name"}, {"desc", nameShown}}, {{"title", "AdminNr"}, {"desc", numberShown}}},
                         admissionNr.isEmpty() ? QString() : getLearnerImage(admissionNr), learnerCardPlaceholder(), o, parent);
}

void HomePanelUi::closeDialogOf(const QWidget *content) { Navigator::instance().backFrom(content); }

void HomePanelUi::Progress::open(const QString &text) { show(text, false); }
void HomePanelUi::Progress::openForRead() { show({}, true); }

void HomePanelUi::Progress::show(const QString &text, bool escapable) {
    if (m_content && !givenUp())
        return;
    auto *box = new PanelDialogBox;
    box->setObjectName(QStringLiteral("panelProgress"));
    box->setAccessibleName(text.isEmpty() ? QStringLiteral("Please wait") : text);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(24, 20, 24, 20);
    l->addWidget(new KSmallSpinner(32, QColor::fromRgba(kAccent), box), 0, Qt::AlignHCenter);
    if (!text.isEmpty()) {
        auto *label = new QLabel(text, box);
        label->setAlignment(Qt::AlignCenter);
        l->addWidget(label);
    }
    m_content = box;
    DialogOptions o;
    o.dismissible = false;
    o.escapeCloses = escapable;
    o.name = QStringLiteral("Progress");
    m_ended = Navigator::instance().openDialog(box, o);
}

void HomePanelUi::closeDialogOfOnceUncovered(QWidget *content) { Navigator::instance().closeWhenOnTop(content); }

void HomePanelUi::Progress::close() {
    if (!m_content)
        return;
    if (!givenUp())
        closeDialogOfOnceUncovered(m_content);
    m_content.clear();
}

void HomePanelUi::openPage(const QString &builderKey, Json arguments) {
    const QString key = builderKey;
    const Json args = std::move(arguments);
    fireAndForget(Navigator::instance().push([key, args] {
        RouteCtx ctx;
        ctx.name = key;
        ctx.builderKey = key;
        ctx.arguments = args;
        // Pushed by key, past the navigator's guard: a key with a route's rule keeps it.
        return PageRegistry::buildUnder(key, [&key, &ctx] { return PageRegistry::build(key, ctx); });
    }),
                  builderKey);
}

void HomePanelUi::openRoute(const QString &route, Json arguments) {
    RouteArgs args;
    if (!arguments.is_null())
        args.json = std::move(arguments);
    fireAndForget(Navigator::instance().toNamed(route, std::move(args)), route);
}

QWidget *HomePanelUi::sportTimeTablePage() {
    RouteCtx ctx;
    ctx.builderKey = QStringLiteral("SportCalendar");
    QWidget *calendar = PageRegistry::has(ctx.builderKey) ? PageRegistry::build(ctx.builderKey, ctx) : nullptr;
    return new SportTimeTablePage(calendar);
}

void HomePanelUi::snackError(const QString &title, const QString &message, int ms) {
    TopSnackBar::error(title, message, ms);
}
void HomePanelUi::snackSuccess(const QString &title, const QString &message, int ms) {
    TopSnackBar::success(title, message, ms);
}
void HomePanelUi::snackWarning(const QString &title, const QString &message, int ms) {
    TopSnackBar::warning(title, message, ms);
}

namespace home_panel_ui_detail {
void openTrip(const BusTripModel &trip) {
    HomePanelUi::openRoute(QStringLiteral("/bus-live-map"), Json{{"tripId", trip.id}, {"tripName", trip.title()}});
}
} // namespace home_panel_ui_detail

QCoro::Task<> HomePanelUi::showBusTrackingPicker(QPointer<QWidget> panel, QString schoolId, qint64 learnerId) {
    bool isNumber = false;
    const qint64 sid = (schoolId.isEmpty() ? QStringLiteral("0") : schoolId).toLongLong(&isNumber);
    if (!isNumber || sid == 0) {
        snackError(QStringLiteral("Error"), QStringLiteral("Invalid school ID"));
        co_return;
    }
    // The trips are the school's and the learner's asked for: once another school is chosen or
    // someone else signs in, they are neither opened nor told there.
    const SentFor askedFor = SentFor::now();
    Progress progress;
    progress.openForRead();
    const std::optional<QList<BusTripModel>> read = co_await BusTrackingService::getCurrentTrips(sid, learnerId);
    if (progress.givenUp())
        co_return;
    progress.close();
    if (!panel || !askedFor.stillHere())
        co_return;
    if (!read) {
        snackError(QStringLiteral("Error"), QStringLiteral("Failed to load bus trips"));
        co_return;
    }
    const QList<BusTripModel> &trips = *read;
    if (trips.isEmpty()) {
        snackWarning(QStringLiteral("No Active Trips"), QStringLiteral("There are no buses currently in transit."));
        co_return;
    }
    if (trips.size() == 1) {
        home_panel_ui_detail::openTrip(trips.first());
        co_return;
    }
    auto *box = new PanelDialogBox;
    box->setObjectName(QStringLiteral("busPicker"));
    box->setAccessibleName(QStringLiteral("Select a Bus to Track"));
    box->setFixedWidth(420);
    auto *l = new QVBoxLayout(box);
    auto *title = new QLabel(QStringLiteral("Select a Bus to Track"), box);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    l->addWidget(title);
    auto *list = new QListWidget(box);
    list->setObjectName(QStringLiteral("busPickerList"));
    list->setAccessibleName(QStringLiteral("Buses in transit"));
    for (const BusTripModel &t : trips) {
        auto *item = new QListWidgetItem(MaterialIcons::icon(MaterialIcons::byName(QStringLiteral("directions_bus")),
                                                             QColor::fromRgba(kAccent)),
                                         t.title() + QLatin1Char('\n') + t.subtitle());
        list->addItem(item);
    }
    list->setCurrentRow(0);
    l->addWidget(list);
    // Where one click both clicks and activates a row (single-click activation), the second
    // signal finds the picker closed and closes nothing else.
    const auto pick = [box, list](QListWidgetItem *item) { Navigator::instance().backFrom(box, QVariant(list->row(item))); };
    QObject::connect(list, &QListWidget::itemActivated, box, pick);
    QObject::connect(list, &QListWidget::itemClicked, box, pick);
    l->addWidget(textButton(QStringLiteral("Cancel"), QStringLiteral("busPickerCancel"), [box] { Navigator::instance().backFrom(box); }, box),
                 0, Qt::AlignRight);
    DialogOptions o;
    o.name = QStringLiteral("Select a Bus to Track");
    const QVariant chosen = co_await Navigator::instance().showDialog(box, o);
    if (!chosen.isValid() || chosen.isNull() || !askedFor.stillHere())
        co_return;
    const int row = chosen.toInt();
    if (row >= 0 && row < trips.size())
        home_panel_ui_detail::openTrip(trips.at(row));
}

void HomePanelUi::refreshLearnerPhotos() {
    ImageMemoryCache::clear();
    DefaultImageCache::instance().emptyCache();
    CustomCacheManager::instance().emptyCache();
    AppImageCache::clearCache();
    if (auto *classes = Di::tryFind<ClassController>()) {
        classes->refreshRequested.set(true);
        classes->photoVersion.set(Clock::nowMs());
    }
}

void HomePanelUi::evictPhoto(const QString &address) {
    if (address.isEmpty())
        return;
    DefaultImageCache::instance().removeFile(QUrl(address));
    ImageMemoryCache::clear();
}

QCoro::Task<QByteArray> HomePanelUi::reducePicture(QByteArray bytes) {
    QByteArray out = co_await ImageOrientationFix::fitWithin(bytes, kPictureMaxSide);
    co_return out;
}

QCoro::Task<std::optional<HomePanelUi::PickedPicture>> HomePanelUi::pickPicture(QString title, QString cameraText,
                                                                                 QString galleryText) {
    auto *box = new PanelDialogBox;
    box->setObjectName(QStringLiteral("pictureSource"));
    box->setAccessibleName(title);
    box->setFixedWidth(320);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(16, 16, 16, 12);
    auto *t = new QLabel(title, box);
    t->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    l->addWidget(t);
    const auto row = [box, l](const QString &text, const char *icon, const char *name, int choice) {
        auto *b = new QPushButton(MaterialIcons::icon(MaterialIcons::byName(QString::fromLatin1(icon)), QColor::fromRgba(kAccent)),
                                  text, box);
        b->setObjectName(QString::fromLatin1(name));
        b->setAccessibleName(text);
        b->setFlat(true);
        b->setStyleSheet(QStringLiteral("text-align: left; padding: 10px;"));
        QObject::connect(b, &QPushButton::clicked, box, [box, choice] { Navigator::instance().backFrom(box, QVariant(choice)); });
        l->addWidget(b);
    };
    row(cameraText, "camera_alt", "pictureFromCamera", 1);
    row(galleryText, "photo_library", "pictureFromGallery", 2);
    DialogOptions o;
    o.name = title;
    const QVariant choice = co_await Navigator::instance().showDialog(box, o);
    if (!choice.isValid() || choice.isNull())
        co_return std::nullopt;
    if (choice.toInt() == 1) {
        auto camera = Plugins::get<ICamera>();
        if (!camera)
            throw PluginError::unavailable(QStringLiteral("The camera"));
        const CapturedImage shot = co_await camera->takePicture();
        if (shot.bytes.isEmpty())
            co_return std::nullopt;
        co_return PickedPicture{shot.bytes, QStringLiteral("photo_%1.jpg").arg(Clock::nowMs()), true};
    }
    const std::optional<PickedPicture> file = co_await pickGalleryPicture(galleryText);
    co_return file;
}

QString HomePanelUi::pickFailureText(const std::exception &error) {
    const QString raw = QString::fromUtf8(error.what());
    Console::line(QStringLiteral("Picture not picked: ") + raw);
    const auto *plugin = dynamic_cast<const PluginError *>(&error);
    if (plugin && plugin->code() == QLatin1String(PluginError::kUnavailable))
        return raw.mid(plugin->code().size() + 2);
    return QStringLiteral("the picture could not be opened");
}

QCoro::Task<std::optional<HomePanelUi::PickedPicture>> HomePanelUi::pickGalleryPicture(QString title) {
    auto picker = Plugins::get<IFilePicker>();
    if (!picker)
        throw PluginError::unavailable(QStringLiteral("File selection"));
    FilePickRequest request;
    request.allowedExtensions = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif"),
                                 QStringLiteral("webp"), QStringLiteral("bmp")};
    request.withData = true;
    request.dialogTitle = title;
    const QList<PickedFile> files = co_await picker->pickFiles(request);
    if (files.isEmpty())
        co_return std::nullopt;
    co_return PickedPicture{files.first().bytes, files.first().name};
}
