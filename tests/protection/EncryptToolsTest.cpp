/*
 * Runs text and stream encryption in five cipher modes and compares the results with expected
 * layouts, error messages, round trips and Triple DES from OpenSSL. The helpers encryptStream and
 * decryptStream wrap strings in streams and check the returned byte count, so the tests built on
 * them can compare plain strings. EncryptConfigValue and DecryptConfigValue take no key, so the
 * fixtures around them install the test keys first; direct calls to TEncryptTools bring their own
 * key and hash, and for texts also two salts. Limits on size are reached with a stream buffer that
 * only reports a length.
 */
#include "EncryptTools.h"
#include "ConfigProfile.h"
#include "Errors.h"
#include "TestKeys.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <functional>
#include <sstream>

namespace velto {
namespace {

using M = TEncryptionMode;
using H = THashAlgorythm;

// Cyrillic letters make the conversion of the key matter: these 12 characters are 22 bytes in
// UTF-8 but 12 in Windows-1251, and the OpenSSL comparison below hashes the 12.
constexpr std::string_view kKey = "ключ за тест";
constexpr std::string_view kSalt1 = "S1-salt-1234";
constexpr std::string_view kSalt2 = "S2-salt-5678";

// Callers get the count check for free: the operation must report the whole input as processed.
// Exceptions pass through unchanged, which the invalid-choice cases rely on. The output can be
// turned back only with the same mode and hash.
std::string encryptStream(M mode, const std::string& input, H hash = H::haSHA256) {
    std::istringstream in(input);
    std::ostringstream out;
    const auto count = TEncryptTools::EncryptStream(mode, in, out, kKey, hash);
    EXPECT_EQ(count, input.size());
    return out.str();
}

std::string decryptStream(M mode, const std::string& input, H hash = H::haSHA256) {
    std::istringstream in(input);
    std::ostringstream out;
    const auto count = TEncryptTools::DecryptStream(mode, in, out, kKey, hash);
    EXPECT_EQ(count, input.size());
    return out.str();
}

// --- Invalid choices: HashType is looked up before the cipher is created.

struct InvalidChoice {
    // Plain integers, so that the table can hold numbers the tools refuse; the test casts them to
    // the enumerations.
    int mode;
    int hash;
    const char* message;
};

class InvalidChoices : public testing::TestWithParam<InvalidChoice> {};

TEST_P(InvalidChoices, EveryOperationFailsWithInvalidArgument) {
    const auto mode = static_cast<M>(GetParam().mode);
    const auto hash = static_cast<H>(GetParam().hash);
    // "AAAA" is well-formed Base64, so the text itself gives DecryptString no other reason to
    // fail.
    const std::vector<std::function<void()>> operations = {
        [&] { TEncryptTools::EncryptString(mode, "v", kKey, kSalt1, kSalt2, hash); },
        [&] { TEncryptTools::DecryptString(mode, "AAAA", kKey, kSalt1, kSalt2, hash); },
        [&] { encryptStream(mode, "abc", hash); },
        [&] { decryptStream(mode, "abc", hash); },
    };
    for (const auto& operation : operations) {
        try {
            operation();
            ADD_FAILURE() << "no error";
        } catch (const EInvalidArgument& e) {
            EXPECT_STREQ(e.what(), GetParam().message);
        }
    }
}

// The row with 5 and 4 is wrong twice and must name the hash, which pins the order of the two
// checks. In the last row hash 0 has to pass, because the message is about the mode.
INSTANTIATE_TEST_SUITE_P(
    Table, InvalidChoices,
    testing::Values(InvalidChoice{5, 1, "TEncryptTools.CreateCipher: invalid Mode (5)"},
                    InvalidChoice{1, 4, "TEncryptTools.GetHashClass: invalid HashType (4)"},
                    InvalidChoice{5, 4, "TEncryptTools.GetHashClass: invalid HashType (4)"},
                    InvalidChoice{255, 0, "TEncryptTools.CreateCipher: invalid Mode (255)"}));

// --- Layout of the encrypted value text with the profile.

struct Layout {
    std::size_t valueLength;
    std::size_t length;            // characters, line breaks included
    std::vector<std::size_t> crlf; // positions of CR
    bool endsWithDoublePad;
};

class TextLayout : public testing::TestWithParam<Layout> {
protected:
    // The profile functions take their key and salts from the installed keys, so these must be in
    // place before the first case runs.
    static void SetUpTestSuite() { test::InstallTestKeys(); }
};

TEST_P(TextLayout, LineBreakAfterEvery57CipherBytes) {
    const Layout& l = GetParam();
    const std::string value(l.valueLength, 'v');
    const std::string text = EncryptConfigValue(value);
    EXPECT_EQ(text.size(), l.length);
    std::vector<std::size_t> crlf;
    // Finds each CR and checks that LF follows. A stray LF without CR would slip past this scan
    // but shows up in the total length.
    for (std::size_t p = text.find('\r'); p != std::string::npos; p = text.find('\r', p + 1)) {
        EXPECT_EQ(text.substr(p, 2), "\r\n");
        crlf.push_back(p);
    }
    EXPECT_EQ(crlf, l.crlf);
    EXPECT_EQ(text.ends_with("=="), l.endsWithDoublePad);
    EXPECT_EQ(DecryptConfigValue(text), value);
}

// The cipher bytes are the value plus 24, and 57 of them fill a line of 76 characters. So 33 gives
// 57 bytes: one full line and its break, 78 characters, with the break kept at the very end. 34
// gives 58 bytes: 76 + 2 + 4 = 82, the last byte padded with "==". 32 gives 56 bytes and ends with
// a single "=", hence false.
INSTANTIATE_TEST_SUITE_P(Table, TextLayout,
                         testing::Values(Layout{0, 32, {}, false}, Layout{1, 36, {}, true},
                                         Layout{32, 76, {}, false}, Layout{33, 78, {76}, false},
                                         Layout{34, 82, {76}, true}, Layout{90, 156, {76, 154}, false}));

// --- Readable variants of one text.

struct Variant {
    const char* name;
    // Must alter only the form of the text; the value read from it is expected to stay the same.
    std::function<std::string(const std::string&)> change;
};

class DecryptVariants : public testing::TestWithParam<Variant> {
protected:
    static void SetUpTestSuite() { test::InstallTestKeys(); }
};

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text. Otherwise replacing CRLF by CRLF and blanks
    // would find its own result again and never end. For the same reason the searched text must
    // not be empty.
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) {
        s.replace(p, from.size(), to);
    }
    return s;
}

TEST_P(DecryptVariants, GiveTheSameValue) {
    const std::string value = "Парола с интервал и още малко текст 34";
    // The value is 38 characters, one byte each in the code page, so 62 cipher bytes: a line of
    // 57, a break, and 5 bytes that need one "=". The two assertions below guard this, since
    // without a break or padding some variants would change nothing.
    const std::string text = EncryptConfigValue(value);
    ASSERT_NE(text.find("\r\n"), std::string::npos);
    ASSERT_TRUE(text.ends_with("="));
    EXPECT_EQ(DecryptConfigValue(GetParam().change(text)), value);
}

// Position 10 lies inside a group of four Base64 characters and position 8 between two groups, so
// blanks may split a group and a "==" in the middle does not end the text. The labels become test
// names and must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Table, DecryptVariants,
    testing::Values(Variant{"LfOnly", [](const std::string& t) { return replaceAll(t, "\r\n", "\n"); }},
                    Variant{"Indented",
                            [](const std::string& t) {
                                return "\n      " + replaceAll(t, "\r\n", "\r\n      ") + "\n  ";
                            }},
                    Variant{"BlanksAndTabsInside",
                            [](const std::string& t) { return t.substr(0, 10) + " \t " + t.substr(10); }},
                    Variant{"NoPadding", [](const std::string& t) { return replaceAll(t, "=", ""); }},
                    Variant{"PaddingInside",
                            [](const std::string& t) { return t.substr(0, 8) + "==" + t.substr(8); }}),
    [](const testing::TestParamInfo<Variant>& info) { return info.param.name; });

// --- Behaviour of the profile texts.

class ProfileValues : public testing::Test {
protected:
    static void SetUpTestSuite() { test::InstallTestKeys(); }
};

// Nothing random enters the text: the same value under the same keys encrypts identically.
TEST_F(ProfileValues, EqualValuesGiveEqualTexts) {
    EXPECT_EQ(EncryptConfigValue("sa"), EncryptConfigValue("sa"));
}

// The loss happens per character, not per byte: the first three take 8 bytes in UTF-8 but come
// back as three question marks, while the Cyrillic letter survives.
TEST_F(ProfileValues, CharactersOutsideTheAnsiCodePageComeBackAsQuestionMarks) {
    EXPECT_EQ(DecryptConfigValue(EncryptConfigValue("Ω日本Ж")), "???Ж");
}

TEST_F(ProfileValues, AnotherKeySaltOrCipherFails) {
    const std::string text =
        TEncryptTools::EncryptString(M::em3DES, "value", kKey, kSalt1, kSalt2, H::haSHA256);
    // Each entry changes exactly one argument, so each one alone must be enough to fail. The salts
    // differ in their last character only, which shows that they are compared to the end.
    const std::vector<std::function<std::string()>> wrong = {
        [&] {
            return TEncryptTools::DecryptString(M::em3DES, text, "other key", kSalt1, kSalt2, H::haSHA256);
        },
        [&] {
            return TEncryptTools::DecryptString(M::em3DES, text, kKey, "S1-salt-1235", kSalt2, H::haSHA256);
        },
        [&] {
            return TEncryptTools::DecryptString(M::em3DES, text, kKey, kSalt1, "S2-salt-5679", H::haSHA256);
        },
        [&] { return TEncryptTools::DecryptString(M::emDES, text, kKey, kSalt1, kSalt2, H::haSHA256); },
        [&] { return TEncryptTools::DecryptString(M::em3DES, text, kKey, kSalt1, kSalt2, H::haSHA512); },
    };
    for (const auto& decrypt : wrong) {
        EXPECT_THROW(decrypt(), EEncodingError);
    }
}

// Encrypted are the 5 characters "abcab", but the salts given for decryption take 3 + 3 = 6. Both
// match, one at each end, and the length left over would be -1; the result has to be an empty
// value and not an error or a huge unsigned length.
TEST(DecryptString, OverlappingSaltsGiveAnEmptyValue) {
    // "abcab" begins with "abc" and ends with "cab": the salts overlap in the middle.
    const std::string text = TEncryptTools::EncryptString(M::emDES, "", kKey, "ab", "cab", H::haSHA1);
    EXPECT_EQ(TEncryptTools::DecryptString(M::emDES, text, kKey, "abc", "cab", H::haSHA1), "");
}

// --- Stream operations.

class StreamModes : public testing::TestWithParam<M> {
protected:
    // Block size in bytes, needed to build an input of exactly one block or of less than one.
    static std::size_t blockSize(M mode) { return mode == M::emTwofish || mode == M::emRijndael ? 16 : 8; }
};

TEST_P(StreamModes, EmptyInputWritesNothing) {
    EXPECT_EQ(encryptStream(GetParam(), ""), "");
    EXPECT_EQ(decryptStream(GetParam(), ""), "");
}

TEST_P(StreamModes, ShortInputIsXoredWithTheEncryptedInitialVector) {
    const std::size_t b = blockSize(GetParam());
    // One zero block encrypts to E(0 XOR IV) = E(IV): the key stream of a short input.
    const std::string keyStream = encryptStream(GetParam(), std::string(b, '\0'));
    // Must stay below one block to take the short path: 7 characters for 8-byte blocks, all 11 for
    // 16-byte blocks.
    const std::string input = std::string("short input").substr(0, b - 1);
    const std::string output = encryptStream(GetParam(), input);
    // Stops the test on a wrong size, because the loop indexes the output by input positions.
    ASSERT_EQ(output.size(), input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        EXPECT_EQ(output[i], static_cast<char>(input[i] ^ keyStream[i])) << i;
    }
    EXPECT_EQ(decryptStream(GetParam(), output), input);
}

TEST_P(StreamModes, RoundTripAcrossChunksWithAResidualBlock) {
    // The length leaves a partial block for both block sizes: 24589 bytes are 5 over a multiple of
    // 8 and 13 over a multiple of 16.
    std::string input(3 * 8192 + 13, '\0');
    for (std::size_t i = 0; i < input.size(); ++i) {
        // i * 7 alone repeats every 256 bytes, which would make all stretches of 8192 bytes equal.
        // The second term shifts them: byte 0 is 0, byte 8192 is 32, so stretches that are swapped
        // or repeated are noticed.
        input[i] = static_cast<char>(i * 7 + i / 251);
    }
    const std::string output = encryptStream(GetParam(), input, H::haSHA1);
    EXPECT_EQ(output.size(), input.size());
    // A copy without encryption would also survive the round trip; this comparison rules it out.
    EXPECT_NE(output.substr(0, 64), input.substr(0, 64));
    EXPECT_EQ(decryptStream(GetParam(), output, H::haSHA1), input);
}

INSTANTIATE_TEST_SUITE_P(AllModes, StreamModes,
                         testing::Values(M::emDES, M::em3DES, M::emBlowfish, M::emTwofish, M::emRijndael));

// Triple DES through OpenSSL: CBC with IV = E(0) over the whole blocks, the short
// tail XORed with E(last cipher block). Checks our chaining against another library.
TEST(StreamChaining, MatchesOpenSslCbcAcrossChunks) {
    // 16413 bytes: 2051 whole blocks, or 16408 bytes, and a tail of 5.
    std::string input(2 * 8192 + 8 * 3 + 5, '\0');
    for (std::size_t i = 0; i < input.size(); ++i) {
        input[i] = static_cast<char>(i * 13 + 1);
    }
    const std::string ours = encryptStream(M::em3DES, input);

    unsigned char digest[32];
    unsigned int digestLength = 0;
    // The key text converted to Windows-1251 by hand: "ключ за тест".
    const std::string keyBytes = "\xEA\xEB\xFE\xF7 \xE7\xE0 \xF2\xE5\xF1\xF2";
    ASSERT_EQ(EVP_Digest(keyBytes.data(), keyBytes.size(), digest, &digestLength, EVP_sha256(), nullptr), 1);

    // Encrypts n bytes with a new context, so chaining starts from iv at each call. The cipher
    // takes its 24 key bytes from the start of the 32-byte digest.
    auto run = [&](const EVP_CIPHER* type, const unsigned char* iv, const unsigned char* in, int n,
                   unsigned char* out) {
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int written = 0, last = 0;
        EVP_EncryptInit_ex(ctx, type, nullptr, digest, iv);
        // Without this OpenSSL would append a padding block and write past the output, which has
        // room for n bytes only; n must therefore be a multiple of the block size.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_EncryptUpdate(ctx, out, &written, in, n);
        EVP_EncryptFinal_ex(ctx, out + written, &last);
        EVP_CIPHER_CTX_free(ctx);
    };
    const unsigned char zero[8] = {};
    unsigned char iv[8];
    run(EVP_des_ede3_ecb(), nullptr, zero, 8, iv);
    const std::size_t whole = input.size() / 8 * 8;
    std::string expected(input.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(expected.data());
    run(EVP_des_ede3_cbc(), iv, reinterpret_cast<const unsigned char*>(input.data()), static_cast<int>(whole),
        out);
    unsigned char tail[8];
    // Reads the last cipher block, so the CBC run must come first. Of the 8 bytes produced, the
    // loop uses 5.
    run(EVP_des_ede3_ecb(), nullptr, out + whole - 8, 8, tail);
    for (std::size_t i = whole; i < input.size(); ++i) {
        out[i] = static_cast<unsigned char>(input[i] ^ tail[i - whole]);
    }
    EXPECT_EQ(ours, expected);
}

// Claims a size without holding the bytes, and counts what is read.
class HugeInput : public std::streambuf {
public:
    explicit HugeInput(std::uint64_t size) : FSize(size) {}
    std::uint64_t bytesRead = 0;

protected:
    // Refills the buffer with zeros and never reports an end. The returned 0 is the first
    // character, as underflow has to return it without consuming it. The whole refill is counted,
    // even if the reader takes a single byte.
    int_type underflow() override {
        bytesRead += FZeros.size();
        setg(FZeros.data(), FZeros.data(), FZeros.data() + FZeros.size());
        return 0;
    }
    // Lets a caller measure the size by seeking to the end, without touching bytesRead. A negative
    // offset wraps when made unsigned, and the addition wraps back to the right position.
    pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode) override {
        FPos = (dir == std::ios::end   ? FSize
                : dir == std::ios::cur ? FPos
                                       : 0) +
               static_cast<std::uint64_t>(off);
        return static_cast<off_type>(FPos);
    }
    // The base class refuses absolute seeks, so returning to a remembered position would fail
    // without this.
    pos_type seekpos(pos_type pos, std::ios::openmode which) override {
        return seekoff(pos, std::ios::beg, which);
    }

private:
    std::uint64_t FSize;
    std::uint64_t FPos = 0;
    std::array<char, 4096> FZeros{};
};

TEST(StreamSize, InputsOf4GiBOrMoreAreRefusedBeforeAnythingIsRead) {
    using Operation = std::uint32_t (*)(M, std::istream&, std::ostream&, std::string_view, H);
    const std::pair<Operation, std::string> operations[] = {{&TEncryptTools::EncryptStream, "EncryptStream"},
                                                            {&TEncryptTools::DecryptStream, "DecryptStream"}};
    // In the 32 bits of the returned count these sizes would become 0, 13 and 0, so a check made
    // after narrowing would take them for small inputs.
    for (const std::uint64_t size :
         {std::uint64_t{1} << 32, (std::uint64_t{1} << 32) + 13, std::uint64_t{1} << 40}) {
        for (const auto& [operation, name] : operations) {
            HugeInput input(size);
            std::istream in(&input);
            std::ostringstream out;
            try {
                operation(M::emDES, in, out, kKey, H::haSHA1);
                ADD_FAILURE() << name << " took " << size << " bytes";
            } catch (const EInOutError& e) {
                EXPECT_EQ(e.what(),
                          "TEncryptTools." + name +
                              ": the input stream holds 4 GiB or more, more than a stream operation "
                              "takes");
            }
            // Refusal must leave both streams alone: no refill was requested and nothing was
            // written.
            EXPECT_EQ(input.bytesRead, 0u);
            EXPECT_EQ(out.str(), "");
        }
    }
}

TEST(StreamPositions, ReadsFromTheCurrentPositionAndAppendsToTheOutput) {
    const std::string body = "payload of the stream";
    std::istringstream in("skipped:" + body);
    // Skips the 8 characters of "skipped:", so reading starts at the body and the count must leave
    // the prefix out.
    in.seekg(8);
    std::ostringstream out;
    out << "head:";
    EXPECT_EQ(TEncryptTools::EncryptStream(M::emBlowfish, in, out, kKey, H::haSHA1), body.size());
    // The bytes equal those of a separate run over the body alone, so neither the start position
    // nor earlier output influences the cipher.
    EXPECT_EQ(out.str(), "head:" + encryptStream(M::emBlowfish, body, H::haSHA1));
}

} // namespace
} // namespace velto
