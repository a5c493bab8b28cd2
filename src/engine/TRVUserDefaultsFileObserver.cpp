#include "engine/TRVUserDefaultsFileObserver.h"

// Being written.
