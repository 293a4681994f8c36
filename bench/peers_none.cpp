// peers_none.cpp - stands in for the peer readers when neither was found.
#include "peers.h"
