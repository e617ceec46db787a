#pragma once
// A field that picks from a fixed list of texts, filtered as the user types. At least 600 px
// wide it is an auto-complete field in the page; below that a tappable field opens a search sheet.
#include <QStringList>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

#include "controllers/forms/k_text_controller.h"

class QCompleter;
class QLabel;
class QLineEdit;

class KAutoComplete : public QWidget {
    Q_OBJECT
public:
    KAutoComplete(const QStringList &options, const QString &label, std::function<void(const QString &)> onSelected,
                  bool required = false, QWidget *parent = nullptr);

    bool usesModal() const;
    QColor borderColor() const;
    // Drawn in the warning colour while required (a choice still missing), in the kit's blue after.
    void setRequired(bool required);
    // The options offered inline for a text: none for an empty text, else those containing it.
    QStringList inlineOptions(const QString &text) const;
    // The text the field shows, typed or picked, in either form.
    QString value() const { return m_controller.text(); }
    QLineEdit *inlineEdit() const { return m_edit; }
    QWidget *modalTrigger() const { return m_trigger; }
    // An inline choice (the completer's activation does the same).
    void chooseInline(const QString &option);
    QCoro::Task<> openSearchModal();

protected:
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void applyForm();

    QStringList m_options;
    QString m_label;
    std::function<void(const QString &)> m_onSelected;
    bool m_required;
    KTextController m_controller;
    QWidget *m_inline = nullptr;
    QLineEdit *m_edit = nullptr;
    QWidget *m_trigger = nullptr;
    QLabel *m_triggerText = nullptr;
    QLabel *m_triggerIcon = nullptr;
    void applyBorder();
};
