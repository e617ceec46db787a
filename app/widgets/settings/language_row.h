#pragma once
// One language in the language lists: the flag, the native name (with the English name under it
// when they differ) and an end mark (busy circle, check mark, or the list's unselected mark).
#include <QFrame>
#include <functional>

#include "controllers/settings/localization_controller.h"

class LanguageRow : public QFrame {
    Q_OBJECT
public:
    enum class EndMark { None, Radio };
    LanguageRow(const LocaleInfo &info, bool selected, bool busy, bool inert, EndMark unselectedMark,
                std::function<void()> onTap, QWidget *parent = nullptr);
    const LocaleInfo &info() const { return m_info; }
    bool selected() const { return m_selected; }
    bool inert() const { return m_inert; }
    QString endMarkName() const { return m_mark; }
    void tap();
    // The visible row `step` places after (negative: before) this one in its list, or null.
    LanguageRow *neighbour(int step) const;
    // Gives a row the keyboard and scrolls it into sight.
    static void focusRow(LanguageRow *row);

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    LocaleInfo m_info;
    bool m_selected;
    bool m_inert;
    QString m_mark;
    std::function<void()> m_onTap;
};
