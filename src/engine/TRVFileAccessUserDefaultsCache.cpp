#include "engine/TRVFileAccessUserDefaults.h"

// Being written.
