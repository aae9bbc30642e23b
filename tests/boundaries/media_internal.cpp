#include "Recorder.h"
#include "RecordingSession.h"
