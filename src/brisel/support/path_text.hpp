// File paths as texts of our JSON files (practice records, preferences).
//
// JSON holds only valid UTF-8, but a Linux file name may be any bytes (a
// Latin-1 "café" is the byte E9). Such a path is stored in a reversible form
// that no real path can take: U+0000 (which no path can hold), then the path's
// bytes, each printable ASCII byte other than "%" as itself and every other
// byte as "%" and two upper-case hexadecimal digits:
//
//     /home/ana/caf\xE9.xml   ->   "\u0000/home/ana/caf%E9.xml"
//
// Every path that is valid UTF-8 is stored byte for byte as it is.
// docs/practice-file.md describes the form for the files' readers.
#pragma once

#include <string>
#include <string_view>

namespace brisel {

// The stored text of a path's bytes.
std::string path_to_text(std::string_view path);

// The path's bytes from its stored text; a text that does not begin with
// U+0000 is the path itself. A "%" without two hexadecimal digits after it
// stands for itself.
std::string path_from_text(std::string_view text);

}  // namespace brisel
