#include "engine/PreferenceTree.h"

// Being written.
