#include "CaptureSources.h"
#include "PulseCapture.h"
