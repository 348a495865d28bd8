// Quoting a name inside a message so that the reader sees exactly what it is,
// blanks and invisible characters included.
#pragma once

#include <string>
#include <string_view>

namespace brisel {

// The text between single quotes, or between double quotes when it holds a
// single quote and no double quote. The chosen quote and backslashes are
// escaped with a backslash; tab, line feed and carriage return become \t, \n
// and \r; other invisible characters (controls, format characters, every
// blank but the plain space, unassigned code points) become \xNN, \uNNNN or
// \UNNNNNNNN, and bytes that are not UTF-8 become \xNN.
// "Keystation 61" -> 'Keystation 61'; "Ana's piano" -> "Ana's piano".
std::string quote_name(std::string_view text);

}  // namespace brisel
