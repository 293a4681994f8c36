// edit_entries.cpp
#include "edit_entries.h"
