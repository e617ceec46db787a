#include "views/news/add_news_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <qcoro/qcorotimer.h>

#include "controllers/channels/channel_controller.h"
#include "controllers/home/menu_access.h"
#include "controllers/home/miscellaneous_controller.h"
#include "controllers/news/news_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "services/news/news_service.h"
#include "ui/navigator.h"
#include "utils/media/upload_runner.h"
#include "utils/news/news_rich_text.h"
#include "utils/top_snack_bar.h"
#include "views/notes/attachment_slots_panel.h"
#include "views/notes/note_ui.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/input/k_text_field.h"

namespace add_news_page_detail {
const PageRegistry::Add page(QStringLiteral("/AddNewsPage"), [](const RouteCtx &) { return new AddNewsPageImproved(); });

QString schoolId() {
    auto *c = Di::tryFind<ChannelController>();
    return c ? c->selectedChannel.get().ChannelID : QString();
}
bool isStaff() {
    auto *c = Di::tryFind<ChannelController>();
    const QString role = c ? c->selectedChannel.get().roleId : QString();
    return role == QLatin1String("1") || role == QLatin1String("2");
}
void setBusy(bool on) {
    if (auto *m = Di::tryFind<MiscellaneousController>())
        m->isLoading.set(on);
}
QCoro::Task<> wait(int ms) {
    QTimer t;
    t.setSingleShot(true);
    t.start(ms);
    co_await t;
}
} // namespace add_news_page_detail

QString AddNewsPageImproved::voiceUploadName(const QString &fileName, const QString &schoolId, const QString &newsId, qint64 ms) {
    const QString school = schoolId.isEmpty() ? QStringLiteral("0") : schoolId;
    QString base = fileName;
    base.remove(QRegularExpression(QStringLiteral("\\.[^.]*$")));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QStringLiteral("m4a") : fileName.mid(dot + 1);
    if (!newsId.isEmpty())
        return school + QLatin1Char('_') + base + QStringLiteral("_news") + newsId + QLatin1Char('.') + ext;
    return school + QLatin1Char('_') + base + QLatin1Char('_') + QString::number(ms) + QLatin1Char('.') + ext;
}

AddNewsPageImproved::AddNewsPageImproved(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("addNewsPage"));
    m_runner = new UploadRunner(this);
    m_allowed = NewsController::isNewsEditor();
    auto *outer = new QVBoxLayout(this);
    auto *news = Di::tryFind<NewsController>();
    const NewsModel article = news ? news->gNewsSelected.get() : NewsModel{};
    m_newsId = m_allowed ? article.id : QString();

    auto *bar = new QHBoxLayout;
    QPushButton *back = NoteUi::button(QStringLiteral("←"), QStringLiteral("backButton"), QStringLiteral("Back"));
    connect(back, &QPushButton::clicked, this, &AddNewsPageImproved::leave);
    bar->addWidget(back);
    QLabel *title = NoteUi::label(isEditMode() ? QStringLiteral("Edit News") : QStringLiteral("Add News"), 18, NoteUi::kBrand, 600);
    title->setObjectName(QStringLiteral("pageTitle"));
    bar->addWidget(title, 1);
    outer->addLayout(bar);

    if (!m_allowed) {
        QLabel *notice = NoteUi::label(MenuAccess::permissionMessage({QStringLiteral("News Editor")}), 14, NoteUi::kRed, 600);
        notice->setObjectName(QStringLiteral("permissionNotice"));
        notice->setAlignment(Qt::AlignCenter);
        outer->addWidget(notice, 1);
        return;
    }

    QPushButton *top = NoteUi::button(isEditMode() ? QStringLiteral("Update") : QStringLiteral("Publish"), QStringLiteral("appBarSave"));
    connect(top, &QPushButton::clicked, this, [this] { fireAndForget(saveNews(), QStringLiteral("Save news")); });
    bar->addWidget(top);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto *body = new QWidget;
    body->setMaximumWidth(1000);
    auto *column = new QVBoxLayout(body);
    buildEditor(column);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    QPushButton *save = NoteUi::button(isEditMode() ? QStringLiteral("Update News") : QStringLiteral("Publish News"), QStringLiteral("saveNewsButton"));
    save->setStyleSheet(QStringLiteral("QPushButton { background: #1E88E5; color: white; padding: 10px 18px; border-radius: 18px; }"));
    connect(save, &QPushButton::clicked, this, [this] { fireAndForget(saveNews(), QStringLiteral("Save news")); });
    auto *saveRow = new QHBoxLayout;
    saveRow->addStretch();
    saveRow->addWidget(save);
    outer->addLayout(saveRow);

    const QDate today = Clock::now().date();
    m_publishingText = today.toString(QStringLiteral("yyyy-MM-dd"));
    m_expiryText = today.addDays(7).toString(QStringLiteral("yyyy-MM-dd"));
    if (isEditMode())
        populateFieldsForEdit(article);
    m_publishing->setText(m_publishingText.isEmpty() ? QStringLiteral("Select date") : m_publishingText);
    m_expiry->setText(m_expiryText.isEmpty() ? QStringLiteral("Select date") : m_expiryText);
    if (news) {
        connect(&news->newsCategories, &Notifier::changed, this, &AddNewsPageImproved::refreshCategories);
        if (news->newsCategories.get().isEmpty())
            fireAndForget(news->fetchNewsCategory(add_news_page_detail::schoolId()), QStringLiteral("News categories"));
    }
    refreshCategories();
}

void AddNewsPageImproved::buildEditor(QVBoxLayout *column) {
    QVBoxLayout *cat = nullptr;
    column->addWidget(NoteUi::card(&cat, QStringLiteral("categoryCard")));
    cat->addWidget(NoteUi::label(QStringLiteral("Category"), 15, QColor(0x21, 0x21, 0x21), 700));
    m_categoryLoading = NoteUi::label(QStringLiteral("Loading categories..."), 12, NoteUi::kGrey);
    cat->addWidget(m_categoryLoading);
    m_categoryBox = new KDropDown({}, [this](const QString &name) { selectCategory(name); });
    m_categoryBox->setObjectName(QStringLiteral("categoryDropDown"));
    cat->addWidget(m_categoryBox);
    QPushButton *manage = NoteUi::button(QStringLiteral("＋ Manage Categories"), QStringLiteral("manageCategoriesLink"), QStringLiteral("Manage Categories"));
    connect(manage, &QPushButton::clicked, this, [this] { fireAndForget(manageCategories(), QStringLiteral("Manage categories")); });
    cat->addWidget(manage);

    QVBoxLayout *info = nullptr;
    column->addWidget(NoteUi::card(&info, QStringLiteral("basicInfoCard")));
    info->addWidget(NoteUi::label(QStringLiteral("Basic Information"), 15, QColor(0x21, 0x21, 0x21), 700));
    info->addWidget(NoteUi::label(QStringLiteral("Title")));
    m_title = new QLineEdit;
    m_title->setObjectName(QStringLiteral("titleField"));
    m_title->setPlaceholderText(QStringLiteral("Enter news title..."));
    m_title->setAccessibleName(QStringLiteral("Title"));
    info->addWidget(m_title);
    info->addWidget(NoteUi::label(QStringLiteral("Brief Description (Optional)")));
    m_description = new QLineEdit;
    m_description->setObjectName(QStringLiteral("descriptionField"));
    m_description->setPlaceholderText(QStringLiteral("Short summary of the news..."));
    m_description->setAccessibleName(QStringLiteral("Brief Description (Optional)"));
    info->addWidget(m_description);

    QVBoxLayout *schedule = nullptr;
    column->addWidget(NoteUi::card(&schedule, QStringLiteral("scheduleCard")));
    schedule->addWidget(NoteUi::label(QStringLiteral("Schedule"), 15, QColor(0x21, 0x21, 0x21), 700));
    auto *dates = new QHBoxLayout;
    m_publishing = NoteUi::button(QString(), QStringLiteral("publishingDateField"), QStringLiteral("Publishing Date"));
    m_expiry = NoteUi::button(QString(), QStringLiteral("expiryDateField"), QStringLiteral("Expiry Date"));
    connect(m_publishing, &QPushButton::clicked, this, [this] { fireAndForget(pickDate(true), QStringLiteral("Publishing date")); });
    connect(m_expiry, &QPushButton::clicked, this, [this] { fireAndForget(pickDate(false), QStringLiteral("Expiry date")); });
    auto *pubCol = new QVBoxLayout;
    pubCol->addWidget(NoteUi::label(QStringLiteral("Publishing Date")));
    pubCol->addWidget(m_publishing);
    auto *expCol = new QVBoxLayout;
    expCol->addWidget(NoteUi::label(QStringLiteral("Expiry Date")));
    expCol->addWidget(m_expiry);
    dates->addLayout(pubCol);
    dates->addLayout(expCol);
    schedule->addLayout(dates);

    QVBoxLayout *content = nullptr;
    column->addWidget(NoteUi::card(&content, QStringLiteral("contentCard")));
    content->addWidget(NoteUi::label(QStringLiteral("Content"), 15, QColor(0x21, 0x21, 0x21), 700));
    m_content = new QPlainTextEdit;
    m_content->setObjectName(QStringLiteral("contentField"));
    m_content->setAccessibleName(QStringLiteral("Content"));
    m_content->setTabChangesFocus(true);
    m_content->setPlaceholderText(QStringLiteral("Write your news content here...\n\nYou can:\n• Add links like https://www.example.com\n"
                                                 "• Use **bold** and _italic_ formatting\n• Write multiple paragraphs\n\n"
                                                 "Use the toolbar above for easy formatting!"));
    m_content->setMinimumHeight(220);
    content->addWidget(m_content);

    QVBoxLayout *media = nullptr;
    column->addWidget(NoteUi::card(&media, QStringLiteral("mediaCard")));
    media->addWidget(NoteUi::label(QStringLiteral("Media Attachments"), 15, QColor(0x21, 0x21, 0x21), 700));
    AttachmentPanelOptions po;
    po.tile = QSize(120, 80);
    po.voiceButtonSize = 50;
    po.staff = add_news_page_detail::isStaff();
    po.imagesTitle = QStringLiteral("Images");
    po.pdfsTitle = QStringLiteral("PDF Documents");
    po.pdfNameMax = 14;
    m_panel = new AttachmentSlotsPanel(m_runner, po);
    media->addWidget(m_panel);
    column->addStretch();
}

void AddNewsPageImproved::populateFieldsForEdit(const NewsModel &article) {
    m_title->setText(article.title);
    m_description->clear();
    m_expiryText = article.date.isValid() ? article.date.date().toString(QStringLiteral("yyyy-MM-dd")) : QString();
    m_publishingText = article.publishingDate.isValid() ? article.publishingDate.date().toString(QStringLiteral("yyyy-MM-dd")) : QString();
    auto *news = Di::tryFind<NewsController>();
    const QList<NewsCategory> cats = news ? news->newsCategories.get() : QList<NewsCategory>{};
    if (!article.category.isEmpty() && !cats.isEmpty()) {
        m_selected = cats.first();
        for (const NewsCategory &c : cats)
            if (QString::number(c.id) == article.category) {
                m_selected = c;
                break;
            }
    }
    m_statusText = article.status ? NewsStatusText::name(*article.status) : QString();
    m_content->setPlainText(NewsRichText::extractContentFromMessage(article.message));
    const QString stored = !article.image.isNull() ? article.image : article.media;
    const QString sid = add_news_page_detail::schoolId();
    const auto loaded = m_runner->media.loadExisting(stored, (sid.isEmpty() ? QStringLiteral("1") : sid) + QStringLiteral("/News"));
    Console::line(QStringLiteral("DEBUG: Loaded %1 images, %2 PDFs, %3 voice notes, %4 YouTube videos, %5 teacher videos")
                      .arg(loaded.images)
                      .arg(loaded.pdfs)
                      .arg(loaded.voiceNotes)
                      .arg(loaded.youTube)
                      .arg(loaded.videos));
    m_panel->refresh();
}

void AddNewsPageImproved::refreshCategories() {
    auto *news = Di::tryFind<NewsController>();
    const QList<NewsCategory> cats = news ? news->newsCategories.get() : QList<NewsCategory>{};
    m_categoryLoading->setVisible(cats.isEmpty());
    QStringList names;
    for (const NewsCategory &c : cats)
        names << c.name;
    if (!cats.isEmpty() && !m_selected)
        m_selected = cats.first();
    if (m_selected) {
        bool still = false;
        for (const NewsCategory &c : cats)
            still = still || c.id == m_selected->id;
        if (!still && !cats.isEmpty())
            m_selected = cats.first();
    }
    m_categoryBox->setItems(names);
    if (m_selected)
        m_categoryBox->setValue(m_selected->name);
}

void AddNewsPageImproved::selectCategory(const QString &name) {
    auto *news = Di::tryFind<NewsController>();
    const QList<NewsCategory> cats = news ? news->newsCategories.get() : QList<NewsCategory>{};
    if (cats.isEmpty())
        return;
    m_selected = cats.first();
    for (const NewsCategory &c : cats)
        if (c.name == name) {
            m_selected = c;
            break;
        }
}

QCoro::Task<> AddNewsPageImproved::manageCategories() {
    QPointer<AddNewsPageImproved> alive(this);
    const QVariant result = co_await AppNavigation::toNamed(QStringLiteral("/ManageCategoriesPage"));
    if (!alive || !(result.isValid() && result.toBool()))
        co_return;
    auto *news = Di::tryFind<NewsController>();
    if (news)
        co_await news->fetchNewsCategory(add_news_page_detail::schoolId());
}

QCoro::Task<> AddNewsPageImproved::pickDate(bool publishing) {
    QPointer<AddNewsPageImproved> alive(this);
    const std::optional<QDate> picked = co_await KTextField::selectDateTime();
    if (!alive || !picked)
        co_return;
    const QString text = picked->toString(QStringLiteral("yyyy-MM-dd"));
    (publishing ? m_publishingText : m_expiryText) = text;
    (publishing ? m_publishing : m_expiry)->setText(text);
}

QString AddNewsPageImproved::validateForm() const {
    if (!m_selected)
        return QStringLiteral("Please select a category");
    if (m_title->text().trimmed().isEmpty())
        return QStringLiteral("Please add a title");
    if (m_content->toPlainText().trimmed().isEmpty())
        return QStringLiteral("Please add some content to the news article");
    if (m_expiryText.trimmed().isEmpty())
        return QStringLiteral("Please add an expiry date");
    if (m_publishingText.trimmed().isEmpty())
        return QStringLiteral("Please add a publishing date");
    return {};
}

void AddNewsPageImproved::leave() {
    if (auto *news = Di::tryFind<NewsController>())
        news->gNewsSelected.set(NewsModel{});
    Navigator::instance().back();
}

QCoro::Task<> AddNewsPageImproved::afterSave(QString schoolId, std::optional<NewsCategory> category) {
    co_await add_news_page_detail::wait(500);
    auto *news = Di::tryFind<NewsController>();
    if (news && category)
        co_await news->fetchNews(schoolId, category, true);
}

QCoro::Task<> AddNewsPageImproved::saveNews() {
    using add_news_page_detail::setBusy;
    QPointer<AddNewsPageImproved> alive(this);
    if (!m_allowed || m_saving)
        co_return;
    if (QWidget *f = focusWidget())
        f->clearFocus();
    const QString problem = validateForm();
    if (!problem.isEmpty()) {
        TopSnackBar::error(QStringLiteral("Error"), problem, 4000);
        co_return;
    }
    if (m_runner->media.hasErrors()) {
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Remove or replace the attachments marked in red"), 4000);
        co_return;
    }
    m_saving = true;
    setBusy(true);
    const QString sid = add_news_page_detail::schoolId();
    if (m_runner->media.hasNewMedia()) {
        UploadRunnerSettings settings;
        settings.fileCategory = UploadCategory::News;
        settings.thumbnailQuality = 60;
        settings.thumbnailFromStoredName = false;
        settings.thumbnailFailureStops = true;
        const QString newsId = m_newsId;
        const qint64 ms = Clock::now().toMSecsSinceEpoch();
        settings.voiceUploadName = [sid, newsId, ms](const QString &name) { return voiceUploadName(name, sid, newsId, ms); };
        const int work = m_runner->countWork(settings);
        const UploadRunResult uploaded = co_await m_runner->run(settings, sid);
        if (!alive)
            co_return;
        if (!uploaded.ok) {
            // Nothing is saved with a file that is not on the server; everything typed stays.
            TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Error uploading files: ") + uploaded.message, 4000);
            m_saving = false;
            setBusy(false);
            co_return;
        }
        if (work > 0)
            TopSnackBar::success(QStringLiteral("Success"), QStringLiteral("All files uploaded successfully"));
    }
    NewsDraft draft;
    draft.categoryId = QString::number(m_selected->id);
    draft.expiryDate = m_expiryText;
    draft.attachments = m_runner->media.mediaText().value_or(QString());
    draft.message = NewsRichText::convertToSimpleRichTextFormat(m_content->toPlainText().trimmed());
    draft.publishingDate = m_publishingText;
    draft.schoolId = sid;
    if (isEditMode())
        draft.status = m_statusText;
    draft.title = m_title->text();
    Console::line(QStringLiteral("NewsDebug: media text: ") + draft.attachments);
    const bool edit = isEditMode();
    const QString newsId = m_newsId;
    const std::optional<NewsCategory> category = m_selected;
    bool ok = false;
    if (edit)
        ok = co_await NewsService::updateNews(draft, newsId);
    else
        ok = co_await NewsService::addNews(draft);
    setBusy(false);
    if (!ok) {
        if (alive) {
            m_saving = false;
            TopSnackBar::error(QStringLiteral("Error"),
                               QStringLiteral("Failed to save news: Exception: ") +
                                   (edit ? QStringLiteral("Failed to update news") : QStringLiteral("Failed to create news")),
                               4000);
        }
        co_return;
    }
    if (auto *news = Di::tryFind<NewsController>())
        news->gNewsSelected.set(NewsModel{});
    fireAndForget(AppNavigation::offNamed(QStringLiteral("/home")), QStringLiteral("Home"));
    TopSnackBar::success(QStringLiteral("Success"), edit ? QStringLiteral("News updated successfully!") : QStringLiteral("News created successfully!"),
                         2000);
    fireAndForget(afterSave(sid, category), QStringLiteral("Reload news"));
}
