#include "model/TRVDataFormatter.h"
