// Base64 (the standard alphabet, with padding) through OpenSSL.
#pragma once

#include <string>
#include <string_view>

namespace brisel {

std::string base64_encode(std::string_view bytes);

}  // namespace brisel
