// A package reaching beside itself: the layer check must refuse this file.
#include "pkg/unpack/unpacker.h"
