// A package reaching beside itself for what it shares with another: the
// layer check must refuse this file.
#include "pkg/pack/packer.h"
