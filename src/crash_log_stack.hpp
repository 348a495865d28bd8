// Where each exception was thrown: the chain of calls at the throw, kept so
// that the crash log can show it when the exception reaches it.
#pragma once

#include <exception>
#include <string>

namespace crash_log {

// The chain of calls at the throw of `error`, most recent call first, one
// call a line ("  function at file:line"); "" when it was not recorded
// (an exception made without a throw, or one thrown so long ago that later
// throws have taken its place).
std::string thrown_from(const std::exception_ptr& error);

}  // namespace crash_log
