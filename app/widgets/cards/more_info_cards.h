#pragma once
// A details card of titled text blocks that flow side by side ("newLine" "true" takes a full
// line), with extra parts and optional edit and delete buttons.
#include <QList>
#include <QMap>
#include <QMargins>
#include <QWidget>
#include <functional>

#include "widgets/style/app_style.h"

class KExpandableFabClass;

// The card's look: the app's standard card unless the caller gives its own (a bordered one).
struct MoreInfoCardsLook {
    KBoxDecoration decoration = kContainerDecoration();
    QMargins padding = kContainerPadding; // inner space
    QMargins margin = kContainerMargin;   // outer space
};

class MoreInfoCards : public QWidget {
    Q_OBJECT
public:
    // Each entry: "title" (optional caption), "desc" (the text), "newLine" ("true" for a full line).
    MoreInfoCards(const QList<QMap<QString, QString>> &entries, std::function<void()> onEdit = {},
                  std::function<void()> onDelete = {}, QList<QWidget *> children = {}, MoreInfoCardsLook look = {},
                  QWidget *parent = nullptr);
    KExpandableFabClass *fab() const { return m_fab; }
    // The blocks as laid out, one inner list per line.
    QList<QStringList> lines() const;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    QList<QMap<QString, QString>> m_entries;
    KExpandableFabClass *m_fab = nullptr;
    QWidget *m_box = nullptr;
};
