#pragma once
// The news editor: writes a new article or changes the one the feed handed over through the
// news controller's selected article. Category, title, brief description, publishing and expiry
// dates, content and attachments; save uploads the attachments one after another, sends the
// article and returns to the home screen once the backend confirmed it. Only users with the
// news-editor right may use it; others see the permission notice and nothing is sent.
#include <QWidget>
#include <optional>
#include <utility>
#include <qcoro/qcorotask.h>

#include "models/news/news_category.h"
#include "models/news/news_model.h"
#include "views/notes/attachment_slots_panel.h"

class AttachmentSlotsPanel;
class KDropDown;
class KTextField;
class QBoxLayout;
class QLabel;
class QPlainTextEdit;
class QResizeEvent;
class QVBoxLayout;
class UploadRunner;

class AddNewsPageImproved : public QWidget {
    Q_OBJECT
public:
    explicit AddNewsPageImproved(QWidget *parent = nullptr);

    bool isEditMode() const { return !m_newsId.isEmpty(); }
    bool isAllowed() const { return m_allowed; }
    // The first failing check's text, or empty when the article may be sent.
    QString validateForm() const;
    QCoro::Task<> saveNews();
    QCoro::Task<> pickDate(bool publishing);
    QCoro::Task<> manageCategories();
    void selectCategory(const QString &name);
    // Anything typed, picked, removed or recorded that Save has not sent.
    bool hasUnsavedChanges() const;
    // Back: asks before unsaved changes are discarded.
    QCoro::Task<> leave();

    UploadRunner *runner() const { return m_runner; }
    AttachmentSlotsPanel *attachments() const { return m_panel; }
    std::optional<NewsCategory> selectedCategory() const { return m_selected; }

    // Formatting typed as marks: wraps the content's selection (or the caret) in prefix and suffix.
    // Nothing happens before the field was first focused or after the program replaced its text.
    void insertTextFormat(const QString &prefix, const QString &suffix);
    // The "Add Link" dialog; the link goes where the selection or caret is.
    QCoro::Task<> showAddUrlDialog();
    // The text the link dialog inserts for an address and an optional link text (both trimmed).
    static QString linkInsertText(const QString &address, const QString &linkText);
    // The body's arrangement for a width: 0 one column, 1 two cards abreast, 2 two columns.
    static int arrangementFor(int width);
    int arrangement() const { return m_arrangement; }
    // The voice note's upload name: school_base_news<ID>.ext when editing, else school_base_<ms>.ext.
    static QString voiceUploadName(const QString &fileName, const QString &schoolId, const QString &newsId, qint64 ms);

    // The "Media Attachments" card's panel for a user who is staff or not.
    static AttachmentPanelOptions mediaPanelOptions(bool staff);

    // The app bar's Publish/Update is shown only on a window wider than this (Publish News under
    // the form is always there).
    static constexpr int kAppBarSaveAbove = 600;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildEditor();
    QWidget *buildToolbar();
    // The first failing check's text and its field; empty and null when the article may be sent.
    std::pair<QString, QWidget *> firstProblem() const;
    void arrange(int width);
    void replaceContentSelection(const QString &text, int caretAfter);
    void refreshCategories();
    // The two date buttons show the dates chosen ("Select date" for none), and say them.
    void showDates();
    // The category to select when the list holds none selected: the edited article's own (none
    // when it is not listed), else the first.
    std::optional<NewsCategory> initialCategory(const QList<NewsCategory> &cats) const;
    void populateFieldsForEdit(const NewsModel &article);
    static QCoro::Task<> afterSave(QString schoolId, std::optional<NewsCategory> category);

    struct Snapshot {
        QString title, description, content, publishing, expiry, media, category;
        bool operator==(const Snapshot &o) const = default;
    };
    Snapshot snapshot() const;
    Snapshot m_initial;
    bool m_allowed = false;
    QString m_newsId;
    QString m_statusText;
    bool m_saving = false;
    std::optional<NewsCategory> m_selected;
    bool m_categoryPicked = false; // by the user, not put in by the editor as the list arrived
    QString m_articleCategory; // the edited article's stored category id ("" when adding)
    UploadRunner *m_runner = nullptr;
    KDropDown *m_categoryBox = nullptr;
    QWidget *m_categoryLoading = nullptr;
    QWidget *m_manageCategories = nullptr;
    QWidget *m_categoryFailed = nullptr; // the categories could not be read, with Retry
    KTextField *m_title = nullptr;
    KTextField *m_description = nullptr;
    KTextField *m_publishing = nullptr;
    KTextField *m_expiry = nullptr;
    QString m_publishingText, m_expiryText;
    QPlainTextEdit *m_content = nullptr;
    // The edited article's text as the content field first showed it, and its message as stored
    // (empty when it is not rich text): text left as it was goes back with its formatting.
    QString m_loadedContent, m_storedMessage;
    bool m_contentSelectionValid = false;
    QWidget *m_body = nullptr;
    QWidget *m_viewport = nullptr; // the body's scroll view: its width chooses the arrangement
    QList<QWidget *> m_cards; // category, basic information, schedule, content, media
    int m_arrangement = -1;
    QWidget *m_scheduleCard = nullptr;
    QBoxLayout *m_dates = nullptr;
    QWidget *m_toolbar = nullptr;
    QBoxLayout *m_toolbarLayout = nullptr;
    AttachmentSlotsPanel *m_panel = nullptr;
    QWidget *m_appBarSave = nullptr;
};
