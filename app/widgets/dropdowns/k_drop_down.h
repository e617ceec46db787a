#pragma once
// The kit's drop-down over a list of texts with the placeholder "Please select" at the front and
// an optional small title above the box. A picked entry is shown even when the caller does not
// pass it back; setValue shows the caller's own value. With nothing chosen the title stands in the
// middle of the box, where the choice goes, as an empty text field's label does.
#include <QStringList>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QSpacerItem;

class KDropDown : public QWidget {
    Q_OBJECT
public:
    static inline const QString placeholder = QStringLiteral("Please select");

    KDropDown(QStringList items, std::function<void(const QString &)> onChanged, const QString &value = {},
              const QString &title = {}, QWidget *parent = nullptr);

    // The entries as offered, "Please select" first (it is absent only while onChanged runs).
    const QStringList &items() const { return m_items; }
    void setItems(const QStringList &items);
    // The entry shown.
    QString shownValue() const;
    void setValue(const QString &value);
    // A list whose first entry already means "no choice" (a filter's "All") offers no "Please
    // select": that entry shows while nothing else is chosen.
    void setPlaceholderShown(bool shown);
    // A user's pick of an entry (the combo box calls this too).
    void pick(const QString &entry);
    QComboBox *combo() const { return m_combo; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    void rebuild();
    void showTitleOrCaption();

    QStringList m_items;
    std::function<void(const QString &)> m_onChanged;
    QString m_value;
    bool m_placeholderShown = true;
    QComboBox *m_combo = nullptr;
    QLabel *m_title = nullptr; // the title, or the hidden label naming an untitled box
    QString m_caption;         // the title, shown in the box while nothing is chosen
    QSpacerItem *m_restAbove = nullptr;
    QSpacerItem *m_restBelow = nullptr;
};
