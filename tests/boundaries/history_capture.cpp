#include "PushButtonWithTooltip.h"
#include "CropCtrl.h"
