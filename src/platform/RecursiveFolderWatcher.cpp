#include "platform/RecursiveFolderWatcher.h"

// Being written.
