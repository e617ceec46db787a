#pragma once
// The lazily drawn list of people shared by the learner and teacher pickers: each row a round
// avatar (photo or initials), a title, coloured badges, a grey detail line and a chevron. Rows are
// painted by a delegate, so a thousand teachers cost no widgets.
#include <QColor>
#include <QList>
#include <QListView>
#include <QString>
#include <functional>

class QPixmap;

struct KPersonBadge {
    QString text;
    QColor color;
    char16_t icon = 0; // none: text only
};

struct KPersonRow {
    QString title;
    QList<KPersonBadge> badges;
    QString detail;          // grey line under the title (or under the badges)
    char16_t detailIcon = 0; // small icon in front of the detail line
    QString photoUrl;        // photo avatar; empty shows the placeholder
    QString initials;        // initials avatar when not empty (no photo then)
    int avatarSize = 48;
    QColor avatarFill;       // invalid: light grey
    QColor avatarBorder;     // invalid: none
    QColor chevronColor;     // invalid: dark grey
    bool divider = true;     // light grey line under the row
};

class PersonListView : public QListView {
    Q_OBJECT
public:
    explicit PersonListView(QWidget *parent = nullptr);
    void setRows(const QList<KPersonRow> &rows);
    int count() const;
    const KPersonRow &row(int i) const;
    // Emits `rowClicked(i)` as a click on that row would (tests, keyboard).
    void activateRow(int i);
    // The rectangle of a row in viewport coordinates.
    QRect rowRect(int i) const;

    // Where photos come from: given an address, a pixmap when one is at hand (null otherwise);
    // `ready` is called once when a later call would have it. The default goes through the
    // default disk image cache; null restores it.
    using PhotoSource = std::function<QPixmap(const QString &url, std::function<void()> ready)>;
    static void setPhotoSource(PhotoSource source);
    static QPixmap photoFor(const QString &url, std::function<void()> ready);

    // Paints a round avatar (photo, initials or the grey person placeholder) into the rectangle.
    static void paintAvatar(class QPainter &p, const QRect &r, const KPersonRow &row, const QPixmap &photo);

Q_SIGNALS:
    void rowClicked(int index);

private:
    class Model;
    Model *m_model;
};
