#include "PushButtonWithTooltip.h"
#include "ShareTarget.h"
