#include "views/marks/marks_leave.h"

#include <QString>
#include <QVariant>
#include <functional>

#include "ui/navigator.h"
#include "views/marks/marks_texts.h"
#include "widgets/dialogs/k_popup.h"

QCoro::Task<> MarksLeave::askThenClose(QPointer<QWidget> page, bool pending) {
    if (pending) {
        // A named value: a closure made inside a co_await expression is destroyed twice by GCC 12.
        std::function<void()> onYes = [] { KPopup::closeTop(true); };
        const QString question = MarksTexts::discardQuestion();
        const QVariant answer = co_await KPopup::popUpDecision(question, std::move(onYes));
        if (!page || !answer.toBool())
            co_return;
    }
    Navigator::instance().backFrom(page);
}
