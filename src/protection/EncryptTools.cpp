#include "EncryptTools.h"

#include "Base64.h"
#include "CodePage.h"
#include "Errors.h"
#include "LegacyDecoding.h"
#include "SecretBuffer.h"
#include "StreamCipher.h"

#include <cstring>
#include <limits>

namespace velto {

namespace {

using internal::Direction;

class IStreamSource {
public:
    IStreamSource(std::istream& in, const char* operation) : FIn(in), FOperation(operation) {}

    // Bytes from the current position to the end, taken once.
    std::uint32_t size() {
        const auto start = FIn.tellg();
        FIn.seekg(0, std::ios::end);
        const auto end = FIn.tellg();
        FIn.seekg(start);
        if (start == std::streampos(-1) || end == std::streampos(-1) || !FIn) {
            throw EInOutError(std::string(FOperation) + ": the input stream can't tell its size");
        }
        // The count is 32 bits wide; a larger input must not be cut short and reported as done.
        const std::streamoff size = end - start;
        if (size > static_cast<std::streamoff>(std::numeric_limits<std::uint32_t>::max())) {
            throw EInOutError(std::string(FOperation) +
                              ": the input stream holds 4 GiB or more, more than a stream operation takes");
        }
        return static_cast<std::uint32_t>(size);
    }

    void read(std::uint8_t* buffer, std::size_t n) {
        FIn.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(n));
        if (static_cast<std::size_t>(FIn.gcount()) != n) {
            throw EInOutError(std::string(FOperation) + ": the input stream ended early");
        }
    }

private:
    std::istream& FIn;
    const char* FOperation;
};

class OStreamSink {
public:
    OStreamSink(std::ostream& out, const char* operation) : FOut(out), FOperation(operation) {}
    void write(const std::uint8_t* buffer, std::size_t n) {
        FOut.write(reinterpret_cast<const char*>(buffer), static_cast<std::streamsize>(n));
        if (!FOut) {
            throw EInOutError(std::string(FOperation) + ": writing the output stream failed");
        }
    }

private:
    std::ostream& FOut;
    const char* FOperation;
};

// Source and sink at once: each chunk is written back where it was read from.
class InPlaceBuffer {
public:
    explicit InPlaceBuffer(SecretBuffer& bytes) : FBytes(bytes) {}
    std::uint32_t size() const { return static_cast<std::uint32_t>(FBytes.size()); }
    void read(std::uint8_t* buffer, std::size_t n) {
        std::memcpy(buffer, FBytes.data() + FReadPos, n), FReadPos += n;
    }
    void write(const std::uint8_t* buffer, std::size_t n) {
        std::memcpy(FBytes.data() + FWritePos, buffer, n);
        FWritePos += n;
    }

private:
    SecretBuffer& FBytes;
    std::size_t FReadPos = 0;
    std::size_t FWritePos = 0;
};

} // namespace

std::uint32_t TEncryptTools::EncryptStream(TEncryptionMode Mode, std::istream& InStream,
                                           std::ostream& OutStream, std::string_view Pwd,
                                           THashAlgorythm HashType) {
    IStreamSource source(InStream, "TEncryptTools.EncryptStream");
    OStreamSink sink(OutStream, "TEncryptTools.EncryptStream");
    return internal::ProcessStream(Direction::Encrypt, Mode, source, sink, Pwd, HashType);
}

std::uint32_t TEncryptTools::DecryptStream(TEncryptionMode Mode, std::istream& InStream,
                                           std::ostream& OutStream, std::string_view Pwd,
                                           THashAlgorythm HashType) {
    IStreamSource source(InStream, "TEncryptTools.DecryptStream");
    OStreamSink sink(OutStream, "TEncryptTools.DecryptStream");
    return internal::ProcessStream(Direction::Decrypt, Mode, source, sink, Pwd, HashType);
}

std::string TEncryptTools::EncryptString(TEncryptionMode Mode, std::string_view Value, std::string_view Key,
                                         std::string_view Salt1, std::string_view Salt2,
                                         THashAlgorythm HashType) {
    SecretBuffer text;
    text.reserve(Salt1.size() + Value.size() + Salt2.size());
    text.insert(text.end(), Salt1.begin(), Salt1.end());
    text.insert(text.end(), Value.begin(), Value.end());
    text.insert(text.end(), Salt2.begin(), Salt2.end());
    SecretBuffer plain;
    codepage::FromUtf8(codepage::CodePage::Ansi, AsText(text), plain);

    InPlaceBuffer buffer(plain);
    const std::uint32_t count =
        internal::ProcessStream(Direction::Encrypt, Mode, buffer, buffer, Key, HashType);

    std::string result;
    base64::AppendWithLineBreaks(result, AsBytes(plain), count);
    return result;
}

std::string TEncryptTools::DecryptString(TEncryptionMode Mode, std::string_view Value, std::string_view Key,
                                         std::string_view Salt1, std::string_view Salt2,
                                         THashAlgorythm HashType) {
    std::string encoded;
    codepage::FromUtf8(codepage::CodePage::Ansi, Value, encoded);
    SecretBuffer plain;
    base64::DecodeSkipping(encoded, plain);
    InPlaceBuffer buffer(plain);
    internal::ProcessStream(Direction::Decrypt, Mode, buffer, buffer, Key, HashType);

    SecretBuffer text;
    codepage::ToUtf8(codepage::CodePage::Ansi, AsBytes(plain), plain.size(), text);
    // Only the two ends are compared, so a value may contain the salts itself. Both
    // UTF-8 ends match on character boundaries, so a byte comparison is exact.
    const std::string_view view = AsText(text);
    if (!view.starts_with(Salt1) || !view.ends_with(Salt2)) {
        throw EEncodingError("TEncryptTools.DecryptString: invalid encrypted value");
    }
    if (view.size() < Salt1.size() + Salt2.size()) {
        return {}; // overlapping salts
    }
    return std::string(view.substr(Salt1.size(), view.size() - Salt1.size() - Salt2.size()));
}

std::string TEncryptTools::DecodeString(std::string_view Str, bool Base64Input) {
    return internal::DecodeLegacyValue(Str, Base64Input);
}

} // namespace velto
