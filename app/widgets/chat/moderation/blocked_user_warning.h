#pragma once
// Shown in place of the composer while the user is blocked in a room: why, and a way to ask the
// school administration.
#include <QWidget>
#include <functional>

#include "models/chat/block_details_model.h"

class BlockedUserWarning : public QWidget {
    Q_OBJECT
public:
    BlockedUserWarning(const BlockDetailsModel &blockDetails, std::function<void()> onContactAdmin, QWidget *parent = nullptr);
};
