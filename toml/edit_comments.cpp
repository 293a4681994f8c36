// edit_comments.cpp
#include "edit_comments.h"
