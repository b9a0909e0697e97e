// Plug-ins of the porting layers: what only some runs use (libcurl, Qt Multimedia) lives in a
// shared object beside the layers' libraries that the first use opens, so that a run that
// never needs it never maps it.
#pragma once

#include <string>

namespace vl {

// A function of the plug-in `file` ("libvlnetcurl.so") beside the layers' libraries, opened
// once and never closed. nullptr, with the reason in `error`, when it cannot be loaded.
void* LayerPluginSymbol(const char* file, const char* symbol, std::string* error);

} // namespace vl
