/*
 * Checks the base64 encoder against known texts and then against a large input, which is decoded
 * again with OpenSSL so that the encoder is not judged by its own inverse.
 */
#include "brisel/support/base64.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

namespace brisel {
namespace {

TEST(Base64, EncodesWithPaddingAndRoundTripsAcrossItsInternalSlices) {
    EXPECT_EQ(base64_encode(""), "");
    EXPECT_EQ(base64_encode("f"), "Zg==");
    EXPECT_EQ(base64_encode("fo"), "Zm8=");
    EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
    // Five bytes in UTF-8, two and three, so the last group holds two bytes and gets one padding
    // sign.
    EXPECT_EQ(base64_encode("é♪"), "w6nimao=");

    // Larger than one slice of the encoder, and not a multiple of 3.
    std::string bytes(3 * 1024 * 1024 + 7, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) % 251);
    const std::string encoded = base64_encode(bytes);
    // 3145735 bytes make 1048579 groups, so 4194316 characters. Padding inside the text, between
    // slices, would make it longer.
    ASSERT_EQ(encoded.size(), 4 * ((bytes.size() + 2) / 3));
    std::string decoded(encoded.size(), '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                       reinterpret_cast<const unsigned char*>(encoded.data()),
                                       static_cast<int>(encoded.size()));
    ASSERT_GE(length, 0);
    // The input leaves one byte over after the groups of three, hence two padding bytes: 3145737 -
    // 2 = 3145735.
    decoded.resize(static_cast<std::size_t>(length) - 2);  // EVP_DecodeBlock keeps the padding as zero bytes
    EXPECT_TRUE(decoded == bytes);
}

}  // namespace
}  // namespace brisel
