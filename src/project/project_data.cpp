#include "project/project_data.h"
#include "project/result.h"
