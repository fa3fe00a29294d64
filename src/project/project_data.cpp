#include "project/project_data.h"
#include "base/result.h"
