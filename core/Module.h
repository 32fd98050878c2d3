#pragma once

#include <string>

namespace korvan {

// Parts of the program built as modules of their own, shared objects loaded on first use, so that a run
// pays for loading the libraries they link (libavcodec and the dozens it pulls in, librsvg and its toolkit)
// only when it needs them: a command that draws no video starts without them.
//
// A module NAME is the file NAME.so, looked for in the folder that KORVAN_MODULES names when it is set, and
// otherwise beside the running program, then in the build tree's folder of modules. It exports one function,
// `extern "C" const void* NAME_entry()`, that gives its interface (a table the module's header describes);
// its table starts with a ModuleHeader holding the interface version the program was built with, which
// must match.
//
struct ModuleHeader {
  unsigned interfaceVersion = 0;
};

// The interface of a module, or nothing with the reason in error ("korvan_video_codec.so: cannot open
// shared object file"). A module is loaded once for the process and stays loaded; loading it again after a
// failure fails the same way without looking again. Safe to call from several threads.
const void* LoadModule(const std::string& name, unsigned interfaceVersion, std::string* error);

}  // namespace korvan
