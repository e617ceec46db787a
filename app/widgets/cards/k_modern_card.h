#pragma once
// A summary card of one record: icon, title, subtitle, a coloured badge, label-value details two
// per row, extra parts, and optional edit and delete buttons in a fanning corner button.
#include <QColor>
#include <QList>
#include <QWidget>
#include <functional>

class KExpandableFabClass;
class QGridLayout;

struct KCardDetail {
    char16_t icon = 0;
    QString label;
    QString value; // callers show "N/A" for a missing value
};

struct KModernCardOptions {
    char16_t icon = 0;
    QColor accentColor = QColor::fromRgba(0xFF3279B6);
    QString title{};
    QString subtitle{};
    QString badgeText{};
    QColor badgeColor{};
    QList<KCardDetail> details{};
    std::function<void()> onEdit{};
    std::function<void()> onDelete{};
    QList<QWidget *> children{};
};

class KModernCard : public QWidget {
    Q_OBJECT
public:
    explicit KModernCard(KModernCardOptions options, QWidget *parent = nullptr);
    // The details in rows as laid out: two per row, a last odd one alone.
    QList<QList<QString>> detailRows() const;
    bool hasSubtitle() const;
    bool hasBadge() const;
    KExpandableFabClass *fab() const { return m_fab; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    KModernCardOptions m_o;
    KExpandableFabClass *m_fab = nullptr;
};
