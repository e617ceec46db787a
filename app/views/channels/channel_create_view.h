#pragma once
// The picker's Create tab: the new organisation's name, contact details, addresses and logo (a
// picked picture, uploaded first, or the default logo), and "Add".
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "plugins/i_file_picker.h"

class KButton;
class KTextController;
class KTextField;
class QHBoxLayout;

class ChannelCreateView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kDefaultLogo = QStringLiteral("logos/Default.jpg");

    // `onCreated` runs after a school was created (the picker moves to its first tab).
    explicit ChannelCreateView(std::function<void()> onCreated = {}, QWidget *parent = nullptr);

    const QList<KTextField *> &fields() const { return m_fields; }
    KButton *chooseLogoButton() const { return m_choose; }
    KButton *defaultLogoButton() const { return m_default; }
    KButton *addButton() const { return m_add; }
    QString chosenLogoPath() const { return m_logoPath; }
    bool hasPickedFile() const { return m_picked.has_value(); }

    QCoro::Task<> chooseLogo();
    void chooseDefaultLogo();
    // Checks the form, uploads the picked logo when needed and creates the organisation.
    QCoro::Task<> add();

private:
    void updateLogoButtons();
    // The labels, hints and buttons in the language in force; what was typed or chosen stays.
    void retranslate();
    void clearForm();

    std::function<void()> m_onCreated;
    QList<KTextController *> m_controllers;
    QList<KTextField *> m_fields;
    QHBoxLayout *m_logoRow = nullptr;
    KButton *m_choose = nullptr;
    KButton *m_default = nullptr;
    KButton *m_add = nullptr;
    QString m_logoPath;
    std::optional<PickedFile> m_picked;
    // The picked logo's address once stored: a try again after a refused create sends it rather
    // than uploading another copy.
    QString m_uploadedLogo;
    bool m_busy = false;
};
