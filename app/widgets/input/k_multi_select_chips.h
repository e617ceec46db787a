#pragma once
// A titled box of choice chips for choosing several entries, with free entry of further texts.
// It keeps no selection of its own: it shows what the caller passes with setSelected and reports
// each change as a new list through onChanged.
#include <QStringList>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QPushButton;
class QLabel;
class QLineEdit;
class KFlowLayout;

class KMultiSelectChips : public QWidget {
    Q_OBJECT
public:
    KMultiSelectChips(const QString &title, const QStringList &options, const QStringList &selected,
                      std::function<void(const QStringList &)> onChanged, QWidget *parent = nullptr);

    void setSelected(const QStringList &selected);
    const QStringList &selected() const { return m_selected; }
    // The entries shown: the options, then selected texts that are not options.
    QStringList shownEntries() const;
    QString countText() const;
    bool isAdding() const { return m_adding; }

    // What a user does: tap a chip, open the free entry, confirm or cancel it.
    void toggleEntry(const QString &entry);
    void startAdding();
    void addCustom();
    void cancelAdding();
    QLineEdit *customInput() const { return m_input; }
    QAbstractButton *chip(const QString &entry) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void closeAdding();

    QString m_title;
    QStringList m_options;
    QStringList m_selected;
    std::function<void(const QStringList &)> m_onChanged;
    bool m_adding = false;
    QLabel *m_count = nullptr;
    QWidget *m_chipBox = nullptr;
    KFlowLayout *m_flow = nullptr;
    QLineEdit *m_input = nullptr;
    QWidget *m_inputRow = nullptr;
    QAbstractButton *m_addChip = nullptr;
    QList<QPushButton *> m_chips; // in the order shown
};
