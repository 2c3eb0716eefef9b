// The version of this build of the library, for hosts that ask the library they loaded.
#include <kestrix/version.h>

extern "C" const char* KestrixVersionString() noexcept { return KESTRIX_VERSION_STRING; }

extern "C" int KestrixVersionNumber() noexcept { return KESTRIX_VERSION_NUMBER; }
