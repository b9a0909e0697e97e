// The contact objects' stubs are shared (tests/common); this name stays for the import and
// export tests.
#pragma once

#include "common/contact_object_stubs.h"
