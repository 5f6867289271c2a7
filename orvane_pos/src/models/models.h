#pragma once
// Every row and value type of the program, in one include.
#include "models/catalog.h"
#include "models/people.h"
#include "models/reports.h"
#include "models/row_format_error.h"
#include "models/row_reader.h"
#include "models/selling.h"
#include "models/settings.h"
#include "models/shortages.h"
