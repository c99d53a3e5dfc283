#include "StoreInstall.h"

void gl::store::install() {}
