#pragma once
// A paged or batched list asks for its next page (or builds its next batch) while its end is in
// sight, without a scroll: in a tall window the first page may leave nothing to scroll, and no
// scroll ever asked for the rest. Each change that may bring the end into sight (the view shown
// or resized, a page come: queue()) has the list looked at in a later turn of the event loop,
// once however many came in that turn. A hidden list asks nothing, and one page at a time: none
// while one is on its way, none once the list says it can have no more (the last page failed or
// came empty), so a list that never fills the view cannot make a loop. A batch built at once that
// moved the list's end on has the list looked at again in the next turn, one batch a turn.
#include <QObject>
#include <QPointer>
#include <functional>

class QAbstractScrollArea;
class QEvent;
class QWidget;

class ListEndFill : public QObject {
public:
    enum class End { Bottom, Top }; // where the list's next page joins it (the top: older messages)
    struct Hooks {
        std::function<bool()> asking;     // a page is on its way (none: never)
        std::function<bool()> canAskMore; // more to come, and the last page neither failed nor came empty
        std::function<void()> ask;        // asks for the next page, or builds the next batch
        // The list's own measure of its end being in sight (a view that lays out its rows later);
        // none: the view's scroll bar, or the content given to measure().
        std::function<bool()> inSight = {};
        // Brings the layouts up to date before the list is measured; none: those from the content
        // up to the scrolled page.
        std::function<void()> settle = {};
    };
    // Looks at the list whenever `area` is shown or resized. A child of `owner`, the object the
    // hooks work on, so that it goes with it (none: of `area`).
    ListEndFill(QAbstractScrollArea *area, End end, Hooks hooks, QObject *owner = nullptr);
    // The list's end is where `content`'s layout ends in the view (a sheet stretched to the view
    // says nothing by its own height; no content: the scroll bar's end), and in sight when at most
    // `margin` pixels lie beyond the view's edge. By default the scroll bar's end, `margin` 0.
    void measure(QWidget *content, int margin = 0);
    // Looks at the list in a later turn of the event loop.
    void queue();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void check();
    int beyond(); // pixels of the list beyond the view's edge at its end, the layouts brought up to date

    QPointer<QAbstractScrollArea> m_area;
    // The area as the filter meets it, only compared: an area going with the keyboard in it is
    // sent its focus-out once its own part is gone, when it is no longer a scroll area to point at.
    const QObject *m_watched;
    End m_end;
    Hooks m_hooks;
    QPointer<QWidget> m_content;
    int m_margin = 0;
    bool m_queued = false;
};
