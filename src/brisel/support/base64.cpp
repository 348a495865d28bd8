#include "brisel/support/base64.hpp"

#include <openssl/evp.h>

#include <algorithm>

namespace brisel {

std::string base64_encode(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    // EVP_EncodeBlock takes an int length: encode in slices a multiple of 3 long.
    constexpr std::size_t SLICE = 3u * 1024u * 1024u;
    std::size_t written = 0;
    for (std::size_t start = 0; start < bytes.size(); start += SLICE) {
        const std::size_t length = std::min(SLICE, bytes.size() - start);
        written += static_cast<std::size_t>(
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                            reinterpret_cast<const unsigned char*>(bytes.data() + start), static_cast<int>(length)));
    }
    out.resize(written);
    return out;
}

}  // namespace brisel
