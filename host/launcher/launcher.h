#pragma once
// The executable's start: the application object, the window and its first frame (the splash), then
// the host module (data/libhost.so), which loads the rest. Returns the process exit code: 0 after a
// normal close, 1 when a module is missing or broken or the window cannot be opened for want of a
// window system (said on the console), kAlreadyRunningExitCode
// when another copy of the program already runs on the same user data folder (said on the console
// and, where there is a screen, in a message box).
inline constexpr int kAlreadyRunningExitCode = 2;
int runLauncher(int argc, char **argv);

// Loads the host module at `path` and calls its entry with `launch`; false (and the reason on the
// console) when it is missing, broken or did not start.
struct HostLaunch;
class QString;
bool startHostModule(const QString &path, HostLaunch &launch);

// One copy of the program per user data folder: takes `lock` for the whole run. False only when
// another running copy holds it. A lock that names no one is taken over, except one made in the
// last moments, which another copy may be starting on: it is looked at again after `settleMs`.
class QLockFile;
bool takeInstanceLock(QLockFile &lock, int settleMs = 250);
// Where the lock of a data folder that cannot be written is held instead: a file named after the
// folder in the user's runtime folder (the temporary folder when there is none).
QString standInLockPath(const QString &dataFolder);

// Set by a restart for the copy it starts: the process id of the copy that is ending, whose lock
// the new one waits for (at most kRestartWaitMs) instead of ending as already running.
inline constexpr char kRestartOfVariable[] = "QUORVALE_RESTART_OF";
inline constexpr int kRestartWaitMs = 15000;
