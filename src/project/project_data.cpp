#include "project/project_data.h"
