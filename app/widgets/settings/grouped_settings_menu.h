#pragma once
// The three-dot menu at the right of the page header: assistant, feedback to support, language,
// rating, sharing, the light/dark switch and (when the page gives a sign-out action) sign-out.
#include <QToolButton>
#include <functional>

class QMenu;

class GroupedSettingsMenu : public QToolButton {
    Q_OBJECT
public:
    explicit GroupedSettingsMenu(std::function<void()> logOutPressed = {}, QWidget *parent = nullptr);

    // The entries' values in menu order ("assistant", ..., "signout" when offered).
    QStringList entryValues() const;
    QString entryText(const QString &value) const;
    // Runs an entry's handler as choosing it does.
    void handleMenuSelection(const QString &value);
    QMenu *popup() const { return m_menu; }

    // The support messaging number ("support_whatsapp" setting, international form with "+").
    static QString supportNumber();
    // The chat with the support number and a text: "whatsapp_chat_host" ("https://wa.me"), the
    // number's digits as the path, the text as "text".
    static QString supportChatUrl(const QString &text);

private:
    void rebuild();
    // "Language" and, on a second line, the current language's own name.
    static QString languageEntryText();
    void handleFeedback();
    void handleLanguageSelection();
    void handleSignOut();
    std::function<void()> m_logOut;
    QMenu *m_menu = nullptr;
};
