#include "Recorder.h"
#include "ScreenGrabber.h"
#include "RecordingPreset.h"
