#pragma once

#include "AppIdentity.h"

// Runs the whole program and returns the process exit code: 1 when another
// instance of this user holds the guard, 2 when there is no display to run
// on, otherwise the event loop's result. `argc` must outlive the call, as
// QApplication keeps a reference to it.
int startVidlark(int& argc, char** argv);
