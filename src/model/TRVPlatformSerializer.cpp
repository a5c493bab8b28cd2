#include "model/TRVPlatformSerializer.h"
