/*
 * Encrypts and decrypts strings and streams with a mode, hash and password chosen by the caller,
 * building a fresh KeyedCipher for each such call. The stream operations wrap the standard streams
 * in small adapters, which turn stream failures into EInOutError, and pass them to ProcessStream
 * with a direction. The string operations go through the same value text functions as the
 * configuration values.
 */
#include "EncryptTools.h"

#include "EncryptedValue.h"
#include "Errors.h"
#include "LegacyDecoding.h"
#include "StreamCipher.h"

#include <limits>

namespace velto {

namespace {

using internal::Direction;

// Holds a reference to the stream and the bare operation pointer, so both must outlive it; the
// callers here pass string literals.
class IStreamSource {
public:
    IStreamSource(std::istream& in, const char* operation) : FIn(in), FOperation(operation) {}

    // Bytes from the current position to the end, taken once.
    std::uint32_t size() {
        // Counted from where the stream stands: at position 100 of 1000 bytes the result is 900,
        // and the position returns to 100. tellg gives -1 on a failed stream, which ends in the
        // error below.
        const auto start = FIn.tellg();
        FIn.seekg(0, std::ios::end);
        const auto end = FIn.tellg();
        FIn.seekg(start);
        if (start == std::streampos(-1) || end == std::streampos(-1) || !FIn) {
            throw EInOutError(std::string(FOperation) + ": the input stream can't tell its size");
        }
        // The count is 32 bits wide; a larger input must not be cut short and reported as done.
        const std::streamoff size = end - start;
        // 4294967295 bytes still pass; one more would wrap to 0 in the cast below.
        if (size > static_cast<std::streamoff>(std::numeric_limits<std::uint32_t>::max())) {
            throw EInOutError(std::string(FOperation) +
                              ": the input stream holds 4 GiB or more, more than a stream operation takes");
        }
        return static_cast<std::uint32_t>(size);
    }

    void read(std::uint8_t* buffer, std::size_t n) {
        FIn.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(n));
        // A short read throws, so the caller never goes on with a partly filled buffer.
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
        // Bytes from earlier successful writes stay in the output when a later one throws.
        if (!FOut) {
            throw EInOutError(std::string(FOperation) + ": writing the output stream failed");
        }
    }

private:
    std::ostream& FOut;
    const char* FOperation;
};

} // namespace

std::uint32_t TEncryptTools::EncryptStream(TEncryptionMode Mode, std::istream& InStream,
                                           std::ostream& OutStream, std::string_view Pwd,
                                           THashAlgorythm HashType) {
    // Keyed before either stream is touched, so an error here leaves both as they were.
    const internal::KeyedCipher keyed(Mode, HashType, Pwd);
    IStreamSource source(InStream, "TEncryptTools.EncryptStream");
    OStreamSink sink(OutStream, "TEncryptTools.EncryptStream");
    return internal::ProcessStream(Direction::Encrypt, keyed, source, sink);
}

std::uint32_t TEncryptTools::DecryptStream(TEncryptionMode Mode, std::istream& InStream,
                                           std::ostream& OutStream, std::string_view Pwd,
                                           THashAlgorythm HashType) {
    const internal::KeyedCipher keyed(Mode, HashType, Pwd);
    IStreamSource source(InStream, "TEncryptTools.DecryptStream");
    OStreamSink sink(OutStream, "TEncryptTools.DecryptStream");
    return internal::ProcessStream(Direction::Decrypt, keyed, source, sink);
}

std::string TEncryptTools::EncryptString(TEncryptionMode Mode, std::string_view Value, std::string_view Key,
                                         std::string_view Salt1, std::string_view Salt2,
                                         THashAlgorythm HashType) {
    return internal::EncryptValueText(internal::KeyedCipher(Mode, HashType, Key), Value, Salt1, Salt2);
}

std::string TEncryptTools::DecryptString(TEncryptionMode Mode, std::string_view Value, std::string_view Key,
                                         std::string_view Salt1, std::string_view Salt2,
                                         THashAlgorythm HashType) {
    // Salts that overlap in the clear text give an empty string, not an error: with "abc" and
    // "bcd", the text "abcd" matches at both ends but is shorter than the six bytes of both salts.
    return internal::DecryptValueText(internal::KeyedCipher(Mode, HashType, Key), Value, Salt1, Salt2);
}

std::string TEncryptTools::DecodeString(std::string_view Str, bool Base64Input) {
    return internal::DecodeLegacyValue(Str, Base64Input);
}

} // namespace velto
