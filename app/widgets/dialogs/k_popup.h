#pragma once
// The pop-up builders every feature asks, warns and confirms with: dialog frames sharing one size
// rule, the ready-made dialogs and the step and plain bottom sheets. Dialogs and sheets are
// navigator entries, so closing the top route closes them; each task resolves with the value the
// entry was closed with (null when dismissed).
#include <QList>
#include <QSize>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "widgets/style/app_style.h"

struct DialogStaticOptions {
    bool centerTitle = false;
    std::optional<int> height;                 // maximum height; else 80 % of the window height
    std::optional<KTextStyle> titleTextStyle;  // else black, 20, semi-bold
    int width = 0;                             // maximum width, honoured when not larger than the rule's
    // Shares of the window in place of `height` and `width` (0 for none), taken again when the
    // window is resized.
    double heightShare = 0;
    double widthShare = 0;
    Qt::Alignment crossAlignmentColum = Qt::AlignHCenter; // popUp only: the children's alignment
};

struct StepSheetOptions {
    double currentStep = 1;
    double totalSteps = 1;
    bool isDismissible = true;
    int heightGap = -1; // as tall as the window less this many pixels (-1: as tall as the content)
};

class KPopup {
public:
    // Size rules, from the window size in logical pixels.
    static int dialogStaticMaxWidth(int screenWidth, int width = 0);
    static int dialogCustomMaxWidth(int screenWidth);
    static int wrapperWidth(int screenWidth);
    static int maxHeight(int screenHeight) { return int(screenHeight * 0.8); }
    // The window the dialogs measure (the navigator's host window, else the active window).
    static QSize screenSize();

    // Where `content`'s column ends with a row of buttons (looking into the plain columns it ends
    // with), puts the rows above it into a scroll area of their own, so that in a small window
    // they scroll between the title and the buttons, which stay in sight; false when it ends with
    // none. The kit's dialogs do it to their content.
    static bool keepButtonsInSight(QWidget *content);

    // Frames (the caller shows them).
    static QWidget *dialogStatic(QWidget *content, const QString &title, DialogStaticOptions o = {});
    static QWidget *dialogCustom(QWidget *content);
    static QWidget *popupContentWrapper(QWidget *content, const QString &title);
    static QWidget *taskPopupWrapper(QList<QWidget *> column, int maxHeight, int maxWidth);
    // A question before something that would drop work (closing the window, leaving pages with
    // unsaved input): `text` centred over a grey `stayText` and a red `leaveText` button, which
    // close it with false and true. Its text and button row are named `name` + "Message" and
    // `name` + "Buttons".
    static QWidget *leaveQuestion(const QString &title, const QString &text, const QString &stayText,
                                  const QString &leaveText, const QString &name);

    // Ready-made dialogs; the task may be dropped ("returns at once").
    static QCoro::Task<QVariant> popUp(const QString &title, QList<QWidget *> children, DialogStaticOptions o = {});
    static QCoro::Task<QVariant> popUpDecision(const QString &message, std::function<void()> onYes);
    static QCoro::Task<QVariant> error(const QString &message);
    static QCoro::Task<QVariant> kShowBottomSheet(QWidget *content, StepSheetOptions o = {});
    static QCoro::Task<QVariant> kShowNormalBottomSheet(QList<QWidget *> children);
    // Closes the top page or dialog through the navigator with a result.
    static void closeTop(const QVariant &result = {});
};

class KPopupStateful {
public:
    // Shows the content in dialogCustom; a tap outside closes it.
    static QCoro::Task<QVariant> popUp(QWidget *content);
};

// The step bar of kShowBottomSheet: filled to currentStep / totalSteps.
class KStepBar : public QWidget {
    Q_OBJECT
public:
    KStepBar(double current, double total, QWidget *parent = nullptr);
    double fraction() const { return m_fraction; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    double m_fraction;
};
