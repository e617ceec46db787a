#pragma once
// The host program's start: window, theme, plug-ins, module. Returns the process exit code:
// 0 after a normal close, 1 when the window or the module cannot be created.
int runHost(int argc, char **argv);
