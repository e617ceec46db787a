#pragma once
// The accounting setup wizard: twelve steps, one step screen at a time, every value kept in the
// setup controller. First-time mode resumes after the highest step saved; reconfigure mode (a
// start step from the route, or a setup that is already complete) opens the chosen step, offers
// "Save & Return" and a back arrow, and sends a step only when it holds the school's values
// (read back or edited), so stored settings are never overwritten with defaults. Until a status
// load has succeeded no step is shown or saved: a failed load shows an error and a retry.
#include <QMap>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "views/accounting/setup_wizard/setup_steps.h"
#include "widgets/utils/keyboard_keeper.h"

class AccountingSetupController;
class KButton;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

class AccountingSetupWizard : public QWidget {
    Q_OBJECT
public:
    explicit AccountingSetupWizard(const Json &arguments = Json(), QWidget *parent = nullptr);

    static const QStringList &stepTitles();
    static const QStringList &stepSubtitles();

    int currentStep() const { return m_currentStep; }
    bool isReconfiguring() const { return m_isReconfiguring; }
    bool isLoading() const { return m_isLoading; }
    // A status load has succeeded (a first-time setup without a record included).
    bool isLoaded() const { return m_loaded; }
    bool isSaving() const { return m_isSaving; }
    QWidget *stepScreen() const { return m_stepScreen; }

    void setStepValidation(int index, bool valid);
    bool _validateCurrentStep() const;
    // Moves to a step without saving (the review's "Edit").
    void goToStep(int index);

    QCoro::Task<> _nextStep();
    void _previousStep();
    QCoro::Task<> _saveAndReturn();
    QCoro::Task<> _completeSetup();
    QCoro::Task<> _loadExistingProgress();

private:
    void rebuild();
    void buildStepContent();
    void buildNavigationButtons();
    void showSnackBar(const QString &message, bool isError = false);
    // A step the backend already holds (any step when reconfiguring) that holds only defaults is
    // passed without saving.
    bool stepNeedsSave(int index) const;

    QPointer<AccountingSetupController> m_controller;
    int m_currentStep = 0;
    std::optional<int> m_routeStart; // the step the route asked for (reconfigure mode)
    bool m_isLoading = true; // until the first status load ends
    bool m_loaded = false;
    bool m_isSaving = false;
    // Save & Return or the completion confirmed: the wizard, left open under a dialog or page
    // opened meanwhile, sends neither again.
    bool m_finished = false;
    bool m_isReconfiguring = false;
    QMap<int, bool> m_stepValidation;

    QLabel *m_title = nullptr;
    QPushButton *m_backArrow = nullptr;
    QLabel *m_counter = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_stepNumber = nullptr;
    QLabel *m_stepTitle = nullptr;
    QLabel *m_stepSubtitle = nullptr;
    QProgressBar *m_progress = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QWidget *m_stepScreen = nullptr;
    int m_shownStep = -1;
    QWidget *m_navBar = nullptr;
    KeyboardKeeper m_navKeyboard{nullptr}; // the keyboard stays on a navigation button built again
    // Step screens are made anew each time; what the user would lose by leaving one (a file read
    // but not imported yet) is kept here while the wizard is open.
    SetupSteps::Kept m_kept;
};
