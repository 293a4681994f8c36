// edit_entries.h
#ifndef TOML_EDIT_ENTRIES_H
#define TOML_EDIT_ENTRIES_H

#include "editor.h"

#endif
