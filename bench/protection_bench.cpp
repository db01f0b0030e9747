// Throughput of the stream operations next to OpenSSL, per-value cost with the
// configuration profile, and peak memory of a stream far larger than its buffer.
#include "ConfigProfile.h"
#include "EncryptTools.h"
#include "KeyFile.h"
#include "KeyStore.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

using velto::TEncryptionMode;
using velto::TEncryptTools;
using velto::THashAlgorythm;

// 67,108,864 bytes: a whole number of 8-byte DES blocks, which the unpadded OpenSSL run needs, and
// small enough for the int length it takes.
constexpr std::size_t kStreamBytes = 64u << 20;
constexpr std::string_view kKey = "benchmark key text";

// Reads a fixed memory range; seekable so that the stream size can be taken.
class MemoryInBuf : public std::streambuf {
public:
    MemoryInBuf(const char* data, std::size_t size) {
        // setg takes only non-const pointers; no put area is set, so the stream cannot write into
        // the range.
        char* p = const_cast<char*>(data);
        setg(p, p, p + size);
    }

protected:
    // Moves the read pointer and returns its distance from the start: seeking 0 from the end of
    // the 64 MiB input gives 67108864. The offset is not checked, so the target must lie within
    // the range.
    pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode) override {
        char* base = dir == std::ios::beg ? eback() : dir == std::ios::cur ? gptr() : egptr();
        setg(eback(), base + off, egptr());
        return gptr() - eback();
    }
    pos_type seekpos(pos_type pos, std::ios::openmode which) override {
        return seekoff(pos, std::ios::beg, which);
    }
};

// Writes into a preallocated range.
class MemoryOutBuf : public std::streambuf {
public:
    // overflow is not overridden, so writing past the range fails and marks the stream bad instead
    // of growing anything.
    MemoryOutBuf(char* data, std::size_t size) { setp(data, data + size); }
};

// Generates `size` bytes on the fly through a small window; seekable for the size.
class GeneratorBuf : public std::streambuf {
public:
    explicit GeneratorBuf(std::uint64_t size) : FSize(size) {}

protected:
    // Called when the window is used up. FPos moves on to the end of the new window, so it runs
    // ahead of the reader. A size of 20000 is served as 16384 bytes, then 3616, then end of file.
    int_type underflow() override {
        if (FPos >= FSize) {
            return traits_type::eof();
        }
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(FWindow.size(), FSize - FPos));
        for (std::size_t i = 0; i < n; ++i) {
            // The byte depends only on its absolute position, so a seek does not change the
            // content: position 0 gives 7, position 10 gives 317, kept as 61.
            FWindow[i] = static_cast<char>((FPos + i) * 31 + 7);
        }
        FPos += n;
        setg(FWindow.data(), FWindow.data(), FWindow.data() + n);
        return traits_type::to_int_type(FWindow[0]);
    }
    pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode) override {
        // FPos less what is still unread: after one fill and 100 bytes read, 16384 - 16284 = 100.
        const std::uint64_t current = FPos - static_cast<std::uint64_t>(egptr() - gptr());
        const std::uint64_t base = dir == std::ios::beg ? 0 : dir == std::ios::cur ? current : FSize;
        // A negative offset wraps as unsigned and the sum wraps back: 100 with -30 gives 70.
        FPos = base + static_cast<std::uint64_t>(off);
        // Empties the window, so that the next read calls underflow and refills from the new FPos.
        setg(FWindow.data(), FWindow.data(), FWindow.data());
        return static_cast<off_type>(FPos);
    }
    pos_type seekpos(pos_type pos, std::ios::openmode which) override {
        return seekoff(pos, std::ios::beg, which);
    }

private:
    std::uint64_t FSize;
    std::uint64_t FPos = 0;
    std::vector<char> FWindow = std::vector<char>(16384);
};

class NullOutBuf : public std::streambuf {
protected:
    // Without a put area each single character lands here; not_eof makes the result count as
    // success even for a character equal to eof.
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

std::vector<char> makeInput(std::size_t size) {
    std::vector<char> data(size);
    for (std::size_t i = 0; i < size; ++i) {
        // The product alone repeats every 256 bytes; the shift adds 1 every 512, so byte 0 is 0
        // and byte 512 is 1, and the pattern repeats only after 128 KiB.
        data[i] = static_cast<char>(i * 131 + (i >> 9));
    }
    return data;
}

// OpenSSL des-ede3-cbc with our key (first 24 bytes of SHA-256 of the key text, which is
// ASCII, so its Windows-1251 bytes are the same) and our IV (the encryption of a zero block).
struct OpenSslTripleDes {
    // Holds the whole 32-byte digest; the triple DES ciphers read the first 24.
    unsigned char key[32];
    unsigned char iv[8];

    OpenSslTripleDes() {
        unsigned int n = 0;
        EVP_Digest(kKey.data(), kKey.size(), key, &n, EVP_sha256(), nullptr);
        const unsigned char zero[8] = {};
        // Needs the key filled in above. ECB uses no IV, hence the nullptr.
        run(EVP_des_ede3_ecb(), true, nullptr, zero, 8, iv);
    }

    void run(const EVP_CIPHER* type, bool encrypt, const unsigned char* ivec, const unsigned char* in,
             std::size_t n, unsigned char* out) const {
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int written = 0, last = 0;
        EVP_CipherInit_ex(ctx, type, nullptr, key, ivec, encrypt ? 1 : 0);
        // With padding on, encryption would write 8 bytes past an output as long as the input, and
        // decryption would reject data that does not end in valid padding. Without it n must be a
        // multiple of 8.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_CipherUpdate(ctx, out, &written, in, static_cast<int>(n));
        EVP_CipherFinal_ex(ctx, out + written, &last);
        EVP_CIPHER_CTX_free(ctx);
    }
};

// Ours and OpenSSL on the same bytes in every iteration; the reported time is ours.
void tripleDesStream(benchmark::State& state, bool encrypt) {
    // Decryption gets these same bytes, not real ciphertext: unpadded CBC decrypts any whole
    // blocks, so the two outputs can still be compared.
    const std::vector<char> input = makeInput(kStreamBytes);
    // Zero-filling touches the pages here, outside the timed part.
    std::vector<char> ours(kStreamBytes), theirs(kStreamBytes);
    const OpenSslTripleDes openssl;
    double oursSeconds = 0, opensslSeconds = 0;
    for (auto _ : state) {
        // Built anew in each iteration, so that reading and writing start at the beginning again.
        MemoryInBuf inBuf(input.data(), input.size());
        MemoryOutBuf outBuf(ours.data(), ours.size());
        std::istream in(&inBuf);
        std::ostream out(&outBuf);
        auto t0 = std::chrono::steady_clock::now();
        const auto count = encrypt ? TEncryptTools::EncryptStream(TEncryptionMode::em3DES, in, out, kKey,
                                                                  THashAlgorythm::haSHA256)
                                   : TEncryptTools::DecryptStream(TEncryptionMode::em3DES, in, out, kKey,
                                                                  THashAlgorythm::haSHA256);
        auto t1 = std::chrono::steady_clock::now();
        openssl.run(EVP_des_ede3_cbc(), encrypt, openssl.iv,
                    reinterpret_cast<const unsigned char*>(input.data()), input.size(),
                    reinterpret_cast<unsigned char*>(theirs.data()));
        auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(count);
        const double a = std::chrono::duration<double>(t1 - t0).count();
        const double b = std::chrono::duration<double>(t2 - t1).count();
        oursSeconds += a;
        opensslSeconds += b;
        state.SetIterationTime(a);
    }
    // Compares the output of the last iteration, before any rate is reported.
    if (ours != theirs) {
        state.SkipWithError("our output differs from OpenSSL's");
        return;
    }
    // Three iterations make 192 MiB; if ours took 2 s and OpenSSL 3 s, the rates are 96 and 64 and
    // the ratio 1.5.
    const double mib =
        static_cast<double>(kStreamBytes) * static_cast<double>(state.iterations()) / (1 << 20);
    state.counters["ours_MiBps"] = mib / oursSeconds;
    state.counters["openssl_MiBps"] = mib / opensslSeconds;
    state.counters["ratio"] = opensslSeconds / oursSeconds; // > 1: ours is faster
    state.SetBytesProcessed(static_cast<std::int64_t>(kStreamBytes) * state.iterations());
}

void BM_EncryptStream_3DES_64MiB(benchmark::State& state) {
    tripleDesStream(state, true);
}
void BM_DecryptStream_3DES_64MiB(benchmark::State& state) {
    tripleDesStream(state, false);
}
// Manual time makes the value given to SetIterationTime the reported one; otherwise the OpenSSL
// run would be counted too.
BENCHMARK(BM_EncryptStream_3DES_64MiB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecryptStream_3DES_64MiB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_EncryptConfigValue(benchmark::State& state) {
    velto::InstallKeys(velto::LoadKeyFile(VELTO_TEST_KEY_FILE));
    const std::string value = "Парола123";
    for (auto _ : state) {
        benchmark::DoNotOptimize(velto::EncryptConfigValue(value));
    }
}
BENCHMARK(BM_EncryptConfigValue);

void BM_DecryptConfigValue(benchmark::State& state) {
    // Installed here as well, because a filter can run this benchmark without the one above.
    velto::InstallKeys(velto::LoadKeyFile(VELTO_TEST_KEY_FILE));
    const std::string text = velto::EncryptConfigValue("Парола123");
    for (auto _ : state) {
        benchmark::DoNotOptimize(velto::DecryptConfigValue(text));
    }
}
BENCHMARK(BM_DecryptConfigValue);

// Returns the number after the label: stol skips the blanks and stops at the unit, so "VmHWM:
// 1234 kB" gives 1234. The label is passed with its colon; -1 means that no line starts with it.
long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field)) {
            return std::stol(line.substr(std::strlen(field)));
        }
    }
    return -1;
}

// 1 GiB generated on the fly into a null sink: the peak must stay near the baseline.
// AES keeps the run short; the buffering does not depend on the cipher.
void BM_EncryptStreamPeakMemory_1GiB(benchmark::State& state) {
    for (auto _ : state) {
        // The stream closes at the semicolon, so the reset happens before the baseline is read.
        // Without it the peak left by the 64 MiB buffers of earlier benchmarks could hide the
        // growth.
        std::ofstream("/proc/self/clear_refs") << "5"; // resets VmHWM to the current RSS
        const long baseline = statusKiB("VmHWM:");
        GeneratorBuf generator(1ull << 30);
        NullOutBuf sink;
        std::istream in(&generator);
        std::ostream out(&sink);
        const auto count = TEncryptTools::EncryptStream(TEncryptionMode::emRijndael, in, out, kKey,
                                                        THashAlgorythm::haSHA256);
        const long peak = statusKiB("VmHWM:");
        state.counters["bytes"] = static_cast<double>(count);
        state.counters["baseline_KiB"] = static_cast<double>(baseline);
        state.counters["peak_KiB"] = static_cast<double>(peak);
        state.counters["growth_KiB"] = static_cast<double>(peak - baseline);
        state.SetBytesProcessed(static_cast<std::int64_t>(count));
    }
}
// One iteration, since the counters and the byte total are overwritten in the loop, not summed.
BENCHMARK(BM_EncryptStreamPeakMemory_1GiB)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
