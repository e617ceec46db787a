#pragma once
#include <QStringList>

#include "plugins/i_restart.h"

// Starts the program again with the arguments of this run, then ends this run normally.
class LinuxRestart : public IRestart {
public:
    explicit LinuxRestart(QStringList arguments) : m_arguments(std::move(arguments)) {}
    QCoro::Task<bool> restartApp() override;

private:
    QStringList m_arguments;
};
