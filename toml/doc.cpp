// doc.cpp
#include "editor.h"
