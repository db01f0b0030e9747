// Every vector of the independently made protection-vectors.json, one test case each.
#include "protection/ConfigProfile.h"
#include "protection/EncryptTools.h"
#include "protection/Errors.h"
#include "support/ErrorOf.h"
#include "support/TestKeys.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>

namespace velto {
namespace {

using nlohmann::json;

// One entry of the JSON file. The group picks the branch in Pass and, with the index, forms the
// case's name; data is an object in the first three groups and a bare string in the two error
// groups.
struct Vector {
    std::string group;
    std::size_t index;
    json data;
};

// Keeps gtest from dumping the whole vector when a case fails.
void PrintTo(const Vector& v, std::ostream* os) {
    *os << v.group << "[" << v.index << "]";
}

// gtest calls this while it registers the cases, before SetUpTestSuite, so it can't rely on the
// test keys. A missing file or group throws here, outside the cases, because json::parse rejects
// an empty stream and at() an unknown name.
std::vector<Vector> loadVectors() {
    std::ifstream in(test::SharedTestData() / "protection-vectors.json");
    const json all = json::parse(in);
    std::vector<Vector> vectors;
    // A name added here needs its own branch in Pass, whose last else treats whatever is left as
    // decrypt_errors.
    for (const char* group : {"profile", "all_modes", "legacy", "legacy_errors", "decrypt_errors"}) {
        for (std::size_t i = 0; i < all.at(group).size(); ++i) {
            vectors.push_back({group, i, all.at(group)[i]});
        }
    }
    return vectors;
}

TEncryptionMode modeByName(const std::string& name) {
    static const std::map<std::string, TEncryptionMode> modes = {{"emDES", TEncryptionMode::emDES},
                                                                 {"em3DES", TEncryptionMode::em3DES},
                                                                 {"emBlowfish", TEncryptionMode::emBlowfish},
                                                                 {"emTwofish", TEncryptionMode::emTwofish},
                                                                 {"emRijndael", TEncryptionMode::emRijndael}};
    // at() throws for an unlisted name, so a vector with a new mode fails its case instead of
    // running under some default.
    return modes.at(name);
}

THashAlgorythm hashByName(const std::string& name) {
    static const std::map<std::string, THashAlgorythm> hashes = {
        {"haSHA1", THashAlgorythm::haSHA1},
        {"haSHA256", THashAlgorythm::haSHA256},
        {"haSHA512", THashAlgorythm::haSHA512},
        {"haRIPEMD160", THashAlgorythm::haRIPEMD160}};
    return hashes.at(name);
}

class ProtectionVectors : public testing::TestWithParam<Vector> {
protected:
    // The legacy texts are decoded with these keys, as DecodeString is handed none; all_modes
    // brings its own key and salts.
    static void SetUpTestSuite() { test::InstallTestKeys(); }
};

TEST_P(ProtectionVectors, Pass) {
    const Vector& v = GetParam();
    const json& d = v.data;
    if (v.group == "profile") {
        // An exact match holds only while encryption gives the same text for the same value. The
        // decrypted value has its own field, so it may differ from the one encrypted.
        EXPECT_EQ(EncryptConfigValue(d.at("value").get<std::string>()), d.at("text").get<std::string>());
        EXPECT_EQ(DecryptConfigValue(d.at("text").get<std::string>()),
                  d.at("decrypts_to").get<std::string>());
    } else if (v.group == "all_modes") {
        const auto mode = modeByName(d.at("mode"));
        const auto hash = hashByName(d.at("hash"));
        const std::string key = d.at("key"), salt1 = d.at("salt1"), salt2 = d.at("salt2");
        EXPECT_EQ(
            TEncryptTools::EncryptString(mode, d.at("value").get<std::string>(), key, salt1, salt2, hash),
            d.at("text").get<std::string>());
        EXPECT_EQ(
            TEncryptTools::DecryptString(mode, d.at("text").get<std::string>(), key, salt1, salt2, hash),
            d.at("value").get<std::string>());
    } else if (v.group == "legacy") {
        EXPECT_EQ(TEncryptTools::DecodeString(d.at("text").get<std::string>(), false),
                  d.at("value").get<std::string>());
    } else if (v.group == "legacy_errors") {
        EXPECT_EQ(test::ErrorOf<Exception>([&] { TEncryptTools::DecodeString(d.get<std::string>(), false); },
                                           test::KindAndMessage),
                  "Exception: Unable to decode string!");
    } else {
        // The inner catch checks the message, then rethrows so that EXPECT_THROW still sees the
        // type; swallowed there, the exception would count as not thrown.
        EXPECT_THROW(
            {
                try {
                    DecryptConfigValue(d.get<std::string>());
                } catch (const EEncodingError& e) {
                    EXPECT_STREQ(e.what(), "TEncryptTools.DecryptString: invalid encrypted value");
                    throw;
                }
            },
            EEncodingError);
    }
}

INSTANTIATE_TEST_SUITE_P(SharedTestData, ProtectionVectors, testing::ValuesIn(loadVectors()),
                         [](const testing::TestParamInfo<Vector>& info) {
                             // gtest takes only letters, digits and underscores in a case name,
                             // and no duplicates: the fourth legacy vector becomes legacy_3, not
                             // the legacy[3] that PrintTo shows.
                             return info.param.group + "_" + std::to_string(info.param.index);
                         });

} // namespace
} // namespace velto
