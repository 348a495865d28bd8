// wxWidgets reports a call that broke one of its preconditions through its
// assertion handler, which in a windowed program opens a dialog. Around the
// optional toolkit calls of naming and dialog set-up the assertion becomes an
// error of the failing call instead, so that the caller can absorb it there.
#pragma once

#include <wx/debug.h>
#include <wx/string.h>

#include <stdexcept>

namespace brisel {

class ToolkitAssertion : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// While it exists, a toolkit assertion on this thread throws ToolkitAssertion
// out of the call that raised it. Main thread only; nests.
class ToolkitAssertionsRaise {
public:
    ToolkitAssertionsRaise();
    ~ToolkitAssertionsRaise();
    ToolkitAssertionsRaise(const ToolkitAssertionsRaise&) = delete;
    ToolkitAssertionsRaise& operator=(const ToolkitAssertionsRaise&) = delete;

private:
    wxAssertHandler_t previous_;
};

// Runs `call`; a toolkit assertion it raises is dropped, any other error passes on.
template <class Call>
void absorbing_toolkit_assertions(Call&& call) {
    ToolkitAssertionsRaise raise;
    try {
        call();
    } catch (const ToolkitAssertion&) {
    }
}

}  // namespace brisel
