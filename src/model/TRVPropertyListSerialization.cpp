#include "model/TRVPropertyListSerialization.h"
