#include "documents/RecordingPropertyListWindow.h"
