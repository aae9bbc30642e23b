#include "CaptureBackend.h"
#include "CaptureSources.h"
#include "PipeWireStream.h"
#include "PortalScreen.h"
