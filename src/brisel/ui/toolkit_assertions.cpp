#include "brisel/ui/toolkit_assertions.hpp"

namespace brisel {

namespace {
void throw_assertion(const wxString& file, int line, const wxString& function, const wxString& condition,
                     const wxString& message) {
    wxString text = message.empty() ? condition : message;
    text << " (" << function << " in " << file << ":" << line << ")";
    throw ToolkitAssertion(text.utf8_string());
}
}  // namespace

ToolkitAssertionsRaise::ToolkitAssertionsRaise() : previous_(wxSetAssertHandler(throw_assertion)) {}

ToolkitAssertionsRaise::~ToolkitAssertionsRaise() { wxSetAssertHandler(previous_); }

}  // namespace brisel
