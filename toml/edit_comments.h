// edit_comments.h
#ifndef TOML_EDIT_COMMENTS_H
#define TOML_EDIT_COMMENTS_H

#include "editor.h"

#endif
