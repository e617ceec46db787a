#include "views/news/add_news_page.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QTextCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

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
#include "utils/gateway/sent_for.h"
#include "utils/media/upload_runner.h"
#include "utils/news/news_media.h"
#include "utils/news/news_rich_text.h"
#include "utils/top_snack_bar.h"
#include "views/notes/attachment_slots_panel.h"
#include "views/notes/note_ui.h"
#include "widgets/buttons/k_button.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/style/app_style.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/input/k_small_spinner.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/input/k_text_field.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/unsaved_input.h"
#include "widgets/kit_keyboard.h"
#include "utils/formatters.h"

namespace add_news_page_detail {
const PageRegistry::Add page(QStringLiteral("/AddNewsPage"), [](const RouteCtx &) { return new AddNewsPageImproved(); });

QString schoolId() {
    auto *c = Di::tryFind<ChannelController>();
    return c ? c->selectedChannel.get().ChannelID : QString();
}
bool isStaff() {
    auto *c = Di::tryFind<ChannelController>();
    // roleId may list several roles ("3,2"): a teacher or administrator among them is staff.
    const QStringList roles = HomeTabs::rolesOf(c ? c->selectedChannel.get().roleId : QString());
    return roles.contains(QStringLiteral("1")) || roles.contains(QStringLiteral("2"));
}
void setBusy(bool on) {
    if (auto *m = Di::tryFind<MiscellaneousController>())
        m->isLoading.set(on);
}
// A section card's head: its icon and title over a thin divider.
void cardHead(QVBoxLayout *column, const QString &iconName, const QString &title) {
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(MaterialIcons::label(MaterialIcons::byName(iconName), 20, KitColors::primaryText));
    QLabel *text = NoteUi::label(title, 15, QColor(0x21, 0x21, 0x21), 700);
    text->setObjectName(QStringLiteral("cardTitle"));
    head->addWidget(text, 1);
    column->addLayout(head);
    auto *line = new QFrame;
    line->setObjectName(QStringLiteral("cardDivider"));
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("QFrame#cardDivider { background: #E0E0E0; }"));
    column->addWidget(line);
}
} // namespace add_news_page_detail

AttachmentPanelOptions AddNewsPageImproved::mediaPanelOptions(bool staff) {
    AttachmentPanelOptions po;
    po.tile = QSize(120, 80);
    po.voiceButtonSize = 50;
    po.staff = staff;
    po.imagesTitle = QStringLiteral("Images");
    po.pdfsTitle = QStringLiteral("PDF Documents");
    po.pdfNameMax = 14;
    po.sectionSpacing = 20;
    po.sectionHeads = true;
    po.slotLimit = QStringLiteral("Max 5 files");
    po.captionedSlots = true;
    po.imageGrid = true;
    po.pickErrorsInSnackBar = true;
    // A stored picture from where the feed shows it.
    po.storedPictureUrl = [](const QString &entry) { return NewsMedia::serverMediaUrl(entry, add_news_page_detail::schoolId()); };
    po.voiceAccent = QColor(0x19, 0x76, 0xD2);
    po.linkAccent = QColor(0xD3, 0x2F, 0x2F);
    po.videoAccent = QColor(0x7B, 0x1F, 0xA2);
    return po;
}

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
    UnsavedInput::watch(this, [this] { return !m_saving && hasUnsavedChanges(); });

    setObjectName(QStringLiteral("addNewsPage"));
    m_runner = new UploadRunner(this);
    m_allowed = NewsController::isNewsEditor();
    auto *outer = new QVBoxLayout(this);
    auto *news = Di::tryFind<NewsController>();
    const NewsModel article = news ? news->gNewsSelected.get() : NewsModel{};
    m_newsId = m_allowed ? article.id : QString();

    // The shared page frame, as the other editors have: the blue app bar with the page's title,
    // its back arrow (which asks before unsaved input goes) and Publish, the form in its
    // scrolling body and Publish News under it.
    outer->setContentsMargins(0, 0, 0, 0);
    CustomAppBarOptions o;
    o.leftActionFunction = [this] { fireAndForget(leave(), QStringLiteral("Leave news editor")); };
    const QString pageTitle = isEditMode() ? QStringLiteral("Edit News") : QStringLiteral("Add News");

    if (!m_allowed) {
        outer->addWidget(NoteUi::newsEditorRefused(pageTitle, std::move(o)));
        return;
    }

    // White on the bar's blue, lettered in the dark blue: it stands out there as Publish News
    // does on the page.
    KButtonOptions to;
    to.color = Qt::white;
    to.textColor = KitColors::blue800;
    to.height = 36;
    to.onTap = [this] { fireAndForget(saveNews(), QStringLiteral("Save news")); };
    auto *top = new KButton(isEditMode() ? QStringLiteral("Update") : QStringLiteral("Publish"), to);
    top->setObjectName(QStringLiteral("appBarSave"));
    top->setAccessibleName(top->text());
    top->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); // as wide as its label: the title takes the rest
    m_appBarSave = top;
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("editorBody"));
    buildEditor();
    KButtonOptions so;
    so.color = KitColors::blue800;
    so.width = 200;
    so.mainAction = true; // Enter goes on through the fields, then publishes
    so.onTap = [this] { fireAndForget(saveNews(), QStringLiteral("Save news")); };
    auto *save = new KButton(isEditMode() ? QStringLiteral("Update News") : QStringLiteral("Publish News"), so);
    save->setObjectName(QStringLiteral("saveNewsButton"));
    save->setAccessibleName(save->text());
    auto *saveBar = new QWidget;
    auto *saveRow = new QHBoxLayout(saveBar);
    saveRow->setContentsMargins(16, 8, 16, 8);
    saveRow->addStretch();
    saveRow->addWidget(save);

    o.children = QList<QWidget *>{m_body};
    o.optionMenu = top;
    o.bottomNavigationBar = saveBar;
    auto *frame = new CustomAppBar(pageTitle, std::move(o));
    frame->leftButton()->setObjectName(QStringLiteral("backButton"));
    outer->addWidget(frame);
    QScrollArea *scroll = frame->scrollArea();
    scroll->setObjectName(QStringLiteral("editorScroll"));
    m_viewport = scroll->viewport();
    m_viewport->installEventFilter(this);
    arrange(m_viewport->width());

    const QDate today = Clock::now().date();
    m_publishingText = today.toString(QStringLiteral("yyyy-MM-dd"));
    m_expiryText = today.addDays(7).toString(QStringLiteral("yyyy-MM-dd"));
    if (isEditMode())
        populateFieldsForEdit(article);
    showDates();
    m_initial = snapshot();
    if (news) {
        connect(&news->newsCategories, &Notifier::changed, this, &AddNewsPageImproved::refreshCategories);
        connect(&news->isCategoriesLoading, &Notifier::changed, this, &AddNewsPageImproved::refreshCategories);
        if (news->newsCategories.get().isEmpty() || news->categoriesUnread)
            fireAndForget(news->fetchNewsCategory(add_news_page_detail::schoolId()), QStringLiteral("News categories"));
    }
    refreshCategories();
}

void AddNewsPageImproved::buildEditor() {
    QVBoxLayout *cat = nullptr;
    m_cards << NoteUi::card(&cat, QStringLiteral("categoryCard"));
    add_news_page_detail::cardHead(cat, QStringLiteral("category"), QStringLiteral("Category"));
    // A small spinner over its words while the school's categories are read.
    m_categoryLoading = new QWidget;
    m_categoryLoading->setObjectName(QStringLiteral("categoryLoading"));
    auto *loading = new QVBoxLayout(m_categoryLoading);
    loading->setContentsMargins(0, 0, 0, 0);
    loading->addWidget(new KSmallSpinner(20), 0, Qt::AlignHCenter);
    loading->addWidget(NoteUi::label(QStringLiteral("Loading categories..."), 12, NoteUi::kGrey), 0, Qt::AlignHCenter);
    cat->addWidget(m_categoryLoading);
    LoadFailedOptions failed;
    failed.form = LoadFailedOptions::Form::Inline;
    failed.button = LoadFailedOptions::Button::Plain;
    failed.objectName = QStringLiteral("categoriesLoadFailed");
    failed.retryName = QStringLiteral("categoriesRetry");
    failed.retryAccessibleName = QStringLiteral("Retry loading categories");
    failed.onRetry = [] {
        if (auto *news = Di::tryFind<NewsController>())
            fireAndForget(news->fetchNewsCategory(add_news_page_detail::schoolId()), QStringLiteral("News categories"));
    };
    m_categoryFailed = new LoadFailedView(QStringLiteral("Categories could not be loaded."), failed);
    m_categoryFailed->hide();
    cat->addWidget(m_categoryFailed);
    m_categoryBox = new KDropDown({}, [this](const QString &name) { selectCategory(name); });
    m_categoryBox->setObjectName(QStringLiteral("categoryDropDown"));
    m_categoryBox->setAccessibleName(QStringLiteral("Category"));
    cat->addWidget(m_categoryBox);
    // A quieter kit button than Publish: white, outlined and lettered in the dark blue.
    KButtonOptions mo = KButtonOptions::outlined(KitColors::blue800);
    mo.height = 36;
    mo.icon = MaterialIcons::add;
    mo.onTap = [this] { fireAndForget(manageCategories(), QStringLiteral("Manage categories")); };
    auto *manage = new KButton(QStringLiteral("Manage Categories"), mo);
    m_manageCategories = manage;
    manage->setObjectName(QStringLiteral("manageCategoriesLink"));
    manage->setAccessibleName(QStringLiteral("Manage Categories"));
    cat->addWidget(manage, 0, Qt::AlignLeft);

    QVBoxLayout *info = nullptr;
    m_cards << NoteUi::card(&info, QStringLiteral("basicInfoCard"));
    add_news_page_detail::cardHead(info, QStringLiteral("info"), QStringLiteral("Basic Information"));
    // The kit's fields, each named by its label; Enter in them goes on through the form.
    KTextFieldOptions to;
    to.keyboardType = KInputKind::Text;
    to.hintText = QStringLiteral("Enter news title...");
    m_title = new KTextField(QStringLiteral("Title"), to);
    m_title->setObjectName(QStringLiteral("titleField"));
    info->addWidget(m_title);
    KTextFieldOptions dop;
    dop.keyboardType = KInputKind::Text;
    dop.hintText = QStringLiteral("Short summary of the news...");
    m_description = new KTextField(QStringLiteral("Brief Description (Optional)"), dop);
    m_description->setObjectName(QStringLiteral("descriptionField"));
    info->addWidget(m_description);

    QVBoxLayout *schedule = nullptr;
    m_scheduleCard = NoteUi::card(&schedule, QStringLiteral("scheduleCard"));
    m_cards << m_scheduleCard;
    m_scheduleCard->installEventFilter(this);
    add_news_page_detail::cardHead(schedule, QStringLiteral("schedule"), QStringLiteral("Schedule"));
    auto *dates = new QBoxLayout(QBoxLayout::LeftToRight);
    m_dates = dates;
    // The kit's date fields: picked (a click, Enter or Space), never typed.
    const auto dateField = [this](const QString &label, const QString &name, bool publishing) {
        KTextFieldOptions o;
        o.keyboardType = KInputKind::Text;
        o.disbaleEditing = true;
        o.hintText = QStringLiteral("Select date");
        o.prefixIcon = MaterialIcons::byName(QStringLiteral("calendar_today"));
        o.onClick = [this, publishing] {
            fireAndForget(pickDate(publishing), publishing ? QStringLiteral("Publishing date") : QStringLiteral("Expiry date"));
        };
        auto *f = new KTextField(label, o);
        f->setObjectName(name);
        return f;
    };
    m_publishing = dateField(QStringLiteral("Publishing Date"), QStringLiteral("publishingDateField"), true);
    m_expiry = dateField(QStringLiteral("Expiry Date"), QStringLiteral("expiryDateField"), false);
    dates->addWidget(m_publishing);
    dates->addWidget(m_expiry);
    schedule->addLayout(dates);

    QVBoxLayout *content = nullptr;
    m_cards << NoteUi::card(&content, QStringLiteral("contentCard"));
    add_news_page_detail::cardHead(content, QStringLiteral("edit_note"), QStringLiteral("Content"));
    m_content = new QPlainTextEdit;
    m_content->setObjectName(QStringLiteral("contentField"));
    m_content->setAccessibleName(QStringLiteral("Content"));
    m_content->setTabChangesFocus(true);
    m_content->setPlaceholderText(QStringLiteral("Write your news content here...\n\nYou can:\n• Add links like https://www.example.com\n"
                                                 "• Use **bold** and _italic_ formatting\n• Write multiple paragraphs\n\n"
                                                 "Use the toolbar above for easy formatting!"));
    m_content->setMinimumHeight(220);
    m_content->installEventFilter(this);
    content->addWidget(buildToolbar());
    content->addWidget(m_content);

    QVBoxLayout *media = nullptr;
    m_cards << NoteUi::card(&media, QStringLiteral("mediaCard"));
    add_news_page_detail::cardHead(media, QStringLiteral("attach_file"), QStringLiteral("Media Attachments"));
    m_panel = new AttachmentSlotsPanel(m_runner, mediaPanelOptions(add_news_page_detail::isStaff()));
    media->addWidget(m_panel);
}


QWidget *AddNewsPageImproved::buildToolbar() {
    m_toolbar = new QWidget;
    m_toolbar->setObjectName(QStringLiteral("formattingToolbar"));
    m_toolbar->installEventFilter(this);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    const struct {
        const char *text, *name;
        bool primary;
    } tools[] = {{"Bold", "boldButton", false}, {"Italic", "italicButton", false}, {"Link", "linkButton", true}};
    for (const auto &t : tools) {
        QPushButton *b = NoteUi::button(QString::fromLatin1(t.text), QString::fromLatin1(t.name));
        b->setStyleSheet(t.primary ? QStringLiteral("QPushButton { background: #1565C0; color: white; border-radius: 6px; padding: 4px 12px; }")
                                   : QStringLiteral("QPushButton { border: 1px solid #1565C0; color: #1565C0; border-radius: 6px; padding: 4px 12px; }"));
        buttons->addWidget(b);
        const QString which = QString::fromLatin1(t.text);
        connect(b, &QPushButton::clicked, this, [this, which] {
            if (which == QLatin1String("Bold"))
                insertTextFormat(QStringLiteral("**"), QStringLiteral("**"));
            else if (which == QLatin1String("Italic"))
                insertTextFormat(QStringLiteral("_"), QStringLiteral("_"));
            else
                fireAndForget(showAddUrlDialog(), QStringLiteral("Add link"));
        });
    }
    buttons->addStretch();
    QLabel *tip = NoteUi::label(QStringLiteral("💡 URLs become clickable automatically"), 12, NoteUi::kGrey);
    tip->setObjectName(QStringLiteral("toolbarNote"));
    tip->setWordWrap(true);
    m_toolbarLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_toolbar);
    m_toolbarLayout->setContentsMargins(0, 0, 0, 0);
    m_toolbarLayout->setSpacing(8);
    m_toolbarLayout->addLayout(buttons, 1);
    m_toolbarLayout->addWidget(tip);
    return m_toolbar;
}

int AddNewsPageImproved::arrangementFor(int width) { return width < 768 ? 0 : width < 1024 ? 1 : 2; }

void AddNewsPageImproved::arrange(int width) {
    const int mode = arrangementFor(width);
    if (mode == m_arrangement || m_cards.size() != 5)
        return;
    m_arrangement = mode;
    // Layouts do not own widgets: the cards stay children of the body while the layout is replaced.
    delete m_body->layout();
    auto *column = new QVBoxLayout(m_body);
    column->setSpacing(20);
    if (mode == 0) {
        column->setContentsMargins(12, 12, 12, 12);
        m_body->setMaximumWidth(QWIDGETSIZE_MAX);
        for (QWidget *card : m_cards)
            column->addWidget(card);
        column->addSpacing(100);
    } else if (mode == 1) {
        column->setContentsMargins(24, 24, 24, 24);
        m_body->setMaximumWidth(800 + 48);
        auto *row = new QHBoxLayout;
        row->setSpacing(20);
        row->addWidget(m_cards[0], 2, Qt::AlignTop);
        row->addWidget(m_cards[1], 3, Qt::AlignTop);
        column->addLayout(row);
        for (int i = 2; i < 5; ++i)
            column->addWidget(m_cards[i]);
        column->addSpacing(80);
    } else {
        column->setContentsMargins(24, 24, 24, 24);
        m_body->setMaximumWidth(1000 + 48);
        auto *row = new QHBoxLayout;
        row->setSpacing(30);
        auto *left = new QVBoxLayout;
        auto *right = new QVBoxLayout;
        left->setSpacing(20);
        right->setSpacing(20);
        for (int i = 0; i < 3; ++i)
            left->addWidget(m_cards[i]);
        left->addStretch();
        right->addWidget(m_cards[3]);
        right->addWidget(m_cards[4]);
        right->addStretch();
        row->addLayout(left, 3);
        row->addLayout(right, 4);
        column->addLayout(row);
    }
    column->addStretch();
}

void AddNewsPageImproved::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (m_appBarSave)
        m_appBarSave->setVisible(event->size().width() > kAppBarSaveAbove);
}

bool AddNewsPageImproved::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Resize) {
        const int w = static_cast<QResizeEvent *>(event)->size().width();
        if (m_body && watched == m_viewport)
            arrange(w);
        else if (watched == m_scheduleCard && m_dates)
            m_dates->setDirection(w - 32 >= 400 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        else if (watched == m_toolbar && m_toolbarLayout)
            m_toolbarLayout->setDirection(w >= 500 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    } else if (watched == m_content && event->type() == QEvent::FocusIn) {
        m_contentSelectionValid = true;
    }
    return QWidget::eventFilter(watched, event);
}

void AddNewsPageImproved::replaceContentSelection(const QString &text, int caretAfter) {
    QTextCursor cursor = m_content->textCursor();
    const int start = cursor.selectionStart();
    cursor.insertText(text);
    cursor.setPosition(start + caretAfter);
    m_content->setTextCursor(cursor);
}

void AddNewsPageImproved::insertTextFormat(const QString &prefix, const QString &suffix) {
    if (!m_content || !m_contentSelectionValid)
        return;
    const QString selected = m_content->textCursor().selectedText();
    replaceContentSelection(prefix + selected + suffix, int(prefix.size() + selected.size() + suffix.size()));
    m_content->setFocus();
}

QString AddNewsPageImproved::linkInsertText(const QString &address, const QString &linkText) {
    const QString url = address.trimmed();
    const QString text = linkText.trimmed();
    if (url.isEmpty())
        return {};
    // "Https://" or "HTTP://" as a phone's keyboard or a habit types it is a scheme too: it was
    // taken for part of the address and "https://" put before it.
    const bool hasScheme = url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                           url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    const QString full = hasScheme ? url : QStringLiteral("https://") + url;
    return text.isEmpty() ? full : text + QStringLiteral(" (") + full + QLatin1Char(')');
}

QCoro::Task<> AddNewsPageImproved::showAddUrlDialog() {
    QPointer<AddNewsPageImproved> alive(this);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("addLinkDialog"));
    auto *l = new QVBoxLayout(box);
    l->setSpacing(12);
    l->addWidget(NoteUi::label(QStringLiteral("Add Link"), 16, QColor(0x21, 0x21, 0x21), 700));
    // The kit's fields and buttons, as the editor's own. Enter in either field adds the link (the
    // text is optional), as it always has: Add Link is no form's main button, which would move
    // Enter on from the address first.
    KTextFieldOptions uo;
    uo.keyboardType = KInputKind::Url;
    uo.prefixIcon = 0xe157; // link
    uo.hintText = QStringLiteral("URL (https://www.example.com)");
    auto *url = new KTextField(QStringLiteral("URL"), uo);
    url->setObjectName(QStringLiteral("linkUrlField"));
    url->setAccessibleName(QStringLiteral("URL"));
    l->addWidget(url);
    KTextFieldOptions xo;
    xo.keyboardType = KInputKind::Text;
    xo.prefixIcon = MaterialIcons::byName(QStringLiteral("text_fields"));
    xo.hintText = QStringLiteral("Leave empty to use URL as text");
    auto *text = new KTextField(QStringLiteral("Link text (optional)"), xo);
    text->setObjectName(QStringLiteral("linkTextField"));
    text->setAccessibleName(QStringLiteral("Link text (optional)"));
    l->addWidget(text);
    auto *row = new QHBoxLayout;
    KButtonOptions co = KButtonOptions::outlined(KitColors::blue800);
    co.onTap = [] { Navigator::instance().back(); };
    auto *cancel = new KButton(QStringLiteral("Cancel"), co);
    cancel->setObjectName(QStringLiteral("linkCancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    KButtonOptions ao;
    ao.color = KitColors::blue800;
    ao.onTap = [url, text] { Navigator::instance().back(linkInsertText(url->text(), text->text())); };
    auto *add = new KButton(QStringLiteral("Add Link"), ao);
    add->setObjectName(QStringLiteral("linkAdd"));
    add->setAccessibleName(QStringLiteral("Add Link"));
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(add);
    l->addLayout(row);
    for (KTextField *f : {url, text})
        connect(qobject_cast<QLineEdit *>(f->editor()), &QLineEdit::returnPressed, add, &QAbstractButton::click);
    box->setMinimumWidth(440); // the address hint shown whole
    url->editor()->setFocus();
    const QVariant answer = co_await Navigator::instance().showDialog(box);
    if (!alive || !m_contentSelectionValid)
        co_return;
    const QString inserted = answer.toString();
    if (inserted.isEmpty())
        co_return;
    replaceContentSelection(inserted, int(inserted.size()));
    m_content->setFocus();
}

void AddNewsPageImproved::populateFieldsForEdit(const NewsModel &article) {
    m_title->controller()->setText(article.title);
    m_description->controller()->setText(QString());
    // The days here, as the news lists show them (a reply's UTC time near midnight is another day).
    m_expiryText = article.date.isValid() ? article.date.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd")) : QString();
    m_publishingText = article.publishingDate.isValid()
                           ? article.publishingDate.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"))
                           : QString();
    // The category is chosen from the list by refreshCategories, now or when the list arrives.
    m_articleCategory = article.category.trimmed();
    m_statusText = article.status ? NewsStatusText::name(*article.status) : QString();
    m_content->setPlainText(NewsRichText::extractContentFromMessage(article.message));
    m_contentSelectionValid = false; // the program replaced the text
    m_loadedContent = m_content->toPlainText().trimmed();
    m_storedMessage = NewsRichText::restoredMessage(article.message);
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
    // Categories that could not be read are only a stand-in: an article filed under one would go
    // to a category the school may not have.
    const bool unread = news && news->categoriesUnread;
    const QList<NewsCategory> cats = news && !unread ? news->newsCategories.get() : QList<NewsCategory>{};
    const bool failed = unread && !news->isCategoriesLoading.get();
    m_categoryFailed->setVisible(failed);
    const bool loading = cats.isEmpty() && !failed;
    m_categoryLoading->setVisible(loading);
    // No box to choose from before there is a category in it, and no way to manage the categories
    // before they are known.
    m_categoryBox->setVisible(!cats.isEmpty());
    m_manageCategories->setVisible(!loading);
    QStringList names;
    for (const NewsCategory &c : cats)
        names << c.name;
    // The category chosen, under its current name: renamed meanwhile (Manage Categories), it was
    // looked for in the box by its old name, and the box said "Please select".
    bool listed = false;
    for (const NewsCategory &c : cats)
        if (!listed && m_selected && c.id == m_selected->id) {
            m_selected = c;
            listed = true;
        }
    if (!cats.isEmpty() && !listed) {
        m_selected = initialCategory(cats);
        // The category the editor starts with is no change of the user's.
        if (!m_categoryPicked)
            m_initial.category = snapshot().category;
    }
    m_categoryBox->setItems(names);
    m_categoryBox->setValue(m_selected ? m_selected->name : QString());
}

std::optional<NewsCategory> AddNewsPageImproved::initialCategory(const QList<NewsCategory> &cats) const {
    // An article being edited keeps its own category: the listed one with its id, or none shown
    // when it is not listed (the update then sends the stored id rather than another category).
    if (!m_articleCategory.isEmpty()) {
        for (const NewsCategory &c : cats)
            if (QString::number(c.id) == m_articleCategory)
                return c;
        return std::nullopt;
    }
    if (cats.isEmpty())
        return std::nullopt;
    return cats.first();
}

void AddNewsPageImproved::selectCategory(const QString &name) {
    auto *news = Di::tryFind<NewsController>();
    const QList<NewsCategory> cats = news && !news->categoriesUnread ? news->newsCategories.get() : QList<NewsCategory>{};
    if (cats.isEmpty())
        return;
    m_categoryPicked = true;
    // Two categories of one name are two entries: the one picked is told by its place in the box
    // ("Please select" first), not by its name alone.
    const QComboBox *box = m_categoryBox->combo();
    const int at = box->currentIndex() - (box->itemText(0) == KDropDown::placeholder ? 1 : 0);
    if (at >= 0 && at < cats.size() && cats[at].name == name && box->itemText(box->currentIndex()) == name) {
        m_selected = cats[at];
        return;
    }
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
        co_await news->fetchNewsCategory(add_news_page_detail::schoolId(), true);
}

QCoro::Task<> AddNewsPageImproved::pickDate(bool publishing) {
    QPointer<AddNewsPageImproved> alive(this);
    const std::optional<QDate> picked = co_await KTextField::selectDateTime();
    if (!alive || !picked)
        co_return;
    (publishing ? m_publishingText : m_expiryText) = picked->toString(QStringLiteral("yyyy-MM-dd"));
    showDates();
}

void AddNewsPageImproved::showDates() {
    // A screen reader says the field by its name: the name carries the date ("Select date" for none).
    const struct {
        KTextField *field;
        const QString &text;
        QString label;
    } fields[] = {{m_publishing, m_publishingText, QStringLiteral("Publishing Date")}, {m_expiry, m_expiryText, QStringLiteral("Expiry Date")}};
    for (const auto &f : fields) {
        f.field->controller()->setText(f.text);
        const QString said = f.label + QLatin1Char(' ') + (f.text.isEmpty() ? QStringLiteral("Select date") : f.text);
        f.field->setAccessibleName(said);
        f.field->editor()->setAccessibleName(said); // the editor takes the keyboard and is what is read
    }
}

std::pair<QString, QWidget *> AddNewsPageImproved::firstProblem() const {
    if (!m_selected && m_articleCategory.isEmpty())
        return {QStringLiteral("Please select a category"), m_categoryBox->combo()};
    if (Formatters::nothingToSee(m_title->text()))
        return {QStringLiteral("Please add a title"), m_title->editor()};
    if (m_content->toPlainText().trimmed().isEmpty())
        return {QStringLiteral("Please add some content to the news article"), m_content};
    if (m_expiryText.trimmed().isEmpty())
        return {QStringLiteral("Please add an expiry date"), m_expiry->editor()};
    if (m_publishingText.trimmed().isEmpty())
        return {QStringLiteral("Please add a publishing date"), m_publishing->editor()};
    // Expired before it is published, the article would be shown to no reader at all.
    const QDate publishing = QDate::fromString(m_publishingText.trimmed(), QStringLiteral("yyyy-MM-dd"));
    const QDate expiry = QDate::fromString(m_expiryText.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (publishing.isValid() && expiry.isValid() && expiry < publishing)
        return {QStringLiteral("The expiry date must be on or after the publishing date"), m_expiry->editor()};
    return {};
}

QString AddNewsPageImproved::validateForm() const { return firstProblem().first; }

AddNewsPageImproved::Snapshot AddNewsPageImproved::snapshot() const {
    if (!m_allowed)
        return {};
    return {m_title->text(),
            m_description->text(),
            m_content->toPlainText(),
            m_publishingText,
            m_expiryText,
            m_runner->media.mediaText().value_or(QString()),
            m_selected ? QString::number(m_selected->id) : m_articleCategory};
}

bool AddNewsPageImproved::hasUnsavedChanges() const {
    return m_allowed && (!(snapshot() == m_initial) || m_runner->media.hasPendingUploads() || (m_panel && m_panel->voiceRecording()));
}

QCoro::Task<> AddNewsPageImproved::leave() {
    QPointer<AddNewsPageImproved> alive(this);
    // A save under way carries what was typed and says how it went.
    if (!m_saving && hasUnsavedChanges()) {
        const bool discard = co_await NoteUi::confirmDiscardChanges();
        if (!alive || !discard)
            co_return;
    }
    if (auto *news = Di::tryFind<NewsController>())
        news->gNewsSelected.set(NewsModel{});
    Navigator::instance().backFrom(this);
}

QCoro::Task<> AddNewsPageImproved::afterSave(QString schoolId, std::optional<NewsCategory> category) {
    co_await Clock::delay(500);
    if (add_news_page_detail::schoolId() != schoolId)
        co_return; // another school was chosen meanwhile: its feed is its own
    auto *news = Di::tryFind<NewsController>();
    // Only a feed showing the article's category is reloaded with it: one showing all followed
    // categories, another category or the archive would get this category's articles under its
    // own heading (it reloads itself when the editor closes).
    if (news && category && news->currentCategoryId == QString::number(category->id))
        co_await news->fetchNews(schoolId, category, true);
}

QCoro::Task<> AddNewsPageImproved::saveNews() {
    using add_news_page_detail::setBusy;
    QPointer<AddNewsPageImproved> alive(this);
    if (!m_allowed || m_saving)
        co_return;
    // The keyboard stays where it was (taken away, the next Tab began again at the window's top),
    // and goes to the field a refusal below is about.
    const std::pair<QString, QWidget *> problem = firstProblem();
    if (!problem.first.isEmpty()) {
        TopSnackBar::error(QStringLiteral("Error"), problem.first, 4000);
        // A screen reader there hears why, not only the field's name.
        KitKeyboard::toRefusedField(problem.second, problem.first);
        co_return;
    }
    if (AttachmentSlotsPanel::holdsSave(*m_runner, m_panel, 4000))
        co_return;
    m_saving = true;
    setBusy(true);
    const QString sid = add_news_page_detail::schoolId();
    const bool editing = isEditMode();
    // The editor left (or closed by a sign-out) while the save is out: how it ended is still said,
    // but only to the user and school it was sent for.
    const SentFor sentFor = SentFor::now();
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
        if (!alive) {
            setBusy(false); // the flag is app-wide: left on, every kit button would stay dead
            // Left while its files went up: nothing was sent, and what was written went with the
            // editor. Said, rather than nothing at all.
            if (sentFor.stillHere())
                TopSnackBar::error(QStringLiteral("Error"),
                                   editing ? QStringLiteral("The changes were not saved: the editor was closed before its files "
                                                            "were uploaded.")
                                           : QStringLiteral("The article was not published: the editor was closed before its "
                                                            "files were uploaded."),
                                   4000);
            co_return;
        }
        if (!uploaded.ok) {
            // Nothing is saved with a file that is not on the server; everything typed stays. A
            // file without a reply may be stored: its own text says so, not that it failed.
            TopSnackBar::error(QStringLiteral("Error"),
                               uploaded.outcomeUnknown ? uploaded.message : QStringLiteral("Error uploading files: ") + uploaded.message,
                               4000);
            m_saving = false;
            setBusy(false);
            co_return;
        }
        if (work > 0)
            TopSnackBar::success(QStringLiteral("Success"), QStringLiteral("All files uploaded successfully"));
    }
    NewsDraft draft;
    draft.categoryId = m_selected ? QString::number(m_selected->id) : m_articleCategory;
    draft.expiryDate = m_expiryText;
    draft.attachments = m_runner->media.mediaText().value_or(QString());
    // The field shows the article's words only: written from it, text left as it was would lose
    // its bold, italics and the addresses behind its links.
    const QString content = m_content->toPlainText().trimmed();
    draft.message = isEditMode() && !m_storedMessage.isEmpty() && content == m_loadedContent
                        ? m_storedMessage
                        : NewsRichText::convertToSimpleRichTextFormat(content);
    draft.publishingDate = m_publishingText;
    draft.schoolId = sid;
    if (isEditMode())
        draft.status = m_statusText;
    draft.title = m_title->text();
    Console::line(QStringLiteral("NewsDebug: media text: ") + draft.attachments);
    const bool edit = isEditMode();
    const QString newsId = m_newsId;
    std::optional<NewsCategory> category = m_selected;
    bool storedId = false;
    const int stored = m_articleCategory.toInt(&storedId);
    if (!category && storedId)
        category = NewsCategory{stored, QString()}; // the feed reloads the category the article kept
    NewsWrite saved;
    if (edit)
        saved = co_await NewsService::updateNewsWrite(draft, newsId);
    else
        saved = co_await NewsService::addNewsWrite(draft);
    const bool ok = saved.ok;
    setBusy(false);
    const bool tell = alive || sentFor.stillHere();
    // A failure is said also when the editor was left while the save was out (Back does not wait
    // for it): the success would have been.
    if (!ok && saved.outcomeUnknown) {
        // The article may be stored already: "failed" would invite a second, duplicate save.
        // Everything typed stays, and the user is told to look before saving again.
        if (alive)
            m_saving = false;
        if (tell)
            TopSnackBar::error(QStringLiteral("Error"),
                               edit ? QStringLiteral("No reply came in time: the changes may have been saved. Please check the "
                                                     "news feed before saving them again.")
                                    : QStringLiteral("No reply came in time: the article may have been published. Please check "
                                                     "the news feed before publishing it again."),
                               4000);
        co_return;
    }
    if (!ok) {
        if (alive)
            m_saving = false;
        // Said once: a reason the gateway has shown is not said again, one it has not is said here.
        if (tell && !saved.refusalShown)
            TopSnackBar::error(QStringLiteral("Error"),
                               QStringLiteral("Failed to save news: ") +
                                   (!saved.message.isEmpty()  ? saved.message
                                    : edit                    ? QStringLiteral("Failed to update news")
                                                              : QStringLiteral("Failed to create news")),
                               4000);
        co_return;
    }
    if (auto *news = Di::tryFind<NewsController>())
        news->gNewsSelected.set(NewsModel{});
    // Back to the home screen: the one below when the editor was opened from it (replacing the
    // editor stacked a second Home each save). No move at all once the editor was left (it
    // replaced whatever page the user had gone on to) or while a dialog or sheet is open over it
    // (that would close or be replaced instead): the editor stays under it, and its Back leaves it.
    if (alive) {
        Navigator &nav = Navigator::instance();
        if (nav.topWidget() == this && nav.previousRoute() == QLatin1String("/home"))
            nav.backFrom(this);
        else if (nav.topWidget() == this)
            fireAndForget(AppNavigation::offNamed(QStringLiteral("/home")), QStringLiteral("Home"));
    }
    if (tell)
        TopSnackBar::success(QStringLiteral("Success"),
                             edit ? QStringLiteral("News updated successfully!") : QStringLiteral("News created successfully!"), 2000);
    fireAndForget(afterSave(sid, category), QStringLiteral("Reload news"));
}
