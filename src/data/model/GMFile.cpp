#include "GMFile.h"
