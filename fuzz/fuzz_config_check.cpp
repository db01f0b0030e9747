// The checks over a configuration file of arbitrary bytes, with the bytes after the cut standing
// for every file the configuration names (certificates, key, log folder). The certificate and key
// readers are OpenSSL's; what is fuzzed is ours: the findings over whatever model loads. Every
// finding must name a place by a path the other commands take.
#include "FuzzParts.h"
#include "FuzzSupport.h"
#include "config/checks/ConfigChecks.h"
#include "config/model/ConfigFields.h"
#include "config/model/ConfigurationData.h"
#include "protection/Errors.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Every path is a regular file holding the given bytes, and the clock stands still.
class FakeEnvironment final : public velto::TCheckEnvironment {
public:
    explicit FakeEnvironment(std::string_view bytes) : FBytes(bytes) {}
    TPathFacts Inspect(const std::string& path) const override {
        TPathFacts facts;
        if (path.empty()) {
            return facts;
        }
        // A path ending in "/" or "." stands for a folder, so that the folder checks run too.
        facts.kind = path.back() == '/' || path.back() == '.' ? TKind::Folder : TKind::Regular;
        facts.size = FBytes.size();
        facts.uid = static_cast<uid_t>(path.size() % 3);
        facts.mode = static_cast<mode_t>(path.size() * 73 % 01000);
        return facts;
    }
    TRead Read(const std::string&, std::size_t limit) const override {
        if (FBytes.size() > limit) {
            return {std::nullopt, "too large"};
        }
        return {std::string(FBytes), {}};
    }
    std::time_t Now() const override { return 1700000000; }
    uid_t OwnerUid() const override { return 1; }
    gid_t OwnerGid() const override { return 1; }
    bool OwnerInGroup(gid_t gid) const override { return gid == 2; }

private:
    std::string_view FBytes;
};

bool namesAPlace(const std::string& where) {
    if (where == "version" || where == "file" || where == "dbConnections") {
        return true;
    }
    try {
        velto::ParseFieldPath(where);
        return true;
    } catch (const velto::EArgumentException&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velto::fuzz::InstallTestKeysOnce();
    static velto::fuzz::MemoryFile file;
    const auto [config, other] = velto::fuzz::SplitInput(data, size);
    const FakeEnvironment environment(other);
    for (const auto mode : {velto::TProtectedValues::Decode, velto::TProtectedValues::Skip}) {
        velto::TRestServerConfiguration loaded;
        velto::TLoadReport report;
        try {
            report = loaded.LoadConfiguration(
                file.write(reinterpret_cast<const std::uint8_t*>(config.data()), config.size()), {mode});
        } catch (const velto::Exception&) {
            continue;
        }
        for (const velto::TFinding& finding : velto::CheckConfiguration(loaded, report, environment)) {
            if (!namesAPlace(finding.where) || finding.code.empty() || finding.message.empty()) {
                std::fprintf(stderr, "finding without a place: \"%s\" %s\n", finding.where.c_str(),
                             finding.code.c_str());
                std::abort();
            }
        }
    }
    return 0;
}
