#pragma once
// The dashboard's cards and year end's checklist items open the trial balance: once it has been
// generated there and left, the keyboard is back on the control that opened it.
#include <QString>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "controllers/channels/channel_controller.h"
#include "core/di.h"
#include "test_util.h"
#include "ui/navigator.h"
#include "views/accounting/reports/trial_balance_page.h"

namespace accounting_test {
inline void expectKeyboardBackFromTrialBalance(QWidget &window, QWidget *page, QWidget *control) {
    // The trial balance opens for the school's administrators only.
    auto *channels = Di::tryFind<ChannelController>();
    if (!channels)
        channels = &Di::put<ChannelController>();
    channels->selectedChannel.set(ChannelsModel::fromJson(Json{{"ChannelID", "77"}, {"roleId", "1"}}));
    const QString name = control->objectName();
    control->setFocus();
    ASSERT_EQ(window.focusWidget(), control);
    QTest::keyClick(control, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<TrialBalancePage *>(Navigator::instance().currentPage()); }));
    testutil::await(qobject_cast<TrialBalancePage *>(Navigator::instance().currentPage())->generate(), testutil::scaledWaitMs(20000));
    Navigator::instance().back();
    ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().currentPage() == page; }));
    EXPECT_TRUE(testutil::waitUntil([&] {
        QWidget *focus = window.focusWidget();
        return focus && focus->objectName() == name && focus->isVisible();
    })) << (window.focusWidget() ? window.focusWidget()->objectName().toStdString() : "no focus");
}
} // namespace accounting_test
